// A recorder's track name on its way into a file name: the iXML text decoded as XML, then every
// byte a file name cannot hold replaced by a full stop, one per byte. Recorders write names in
// UTF-8: a well-formed character stays where file names take UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes, in place, the five predefined entities (&amp; &lt; &gt; &quot; &apos;) and numeric
// character references (&#233; &#xE9;, written as UTF-8). A reference to no character that XML
// allows, and an '&' that starts no reference, stay as written. The text never grows.
void DecodeXmlText(char* text);

// The length of the well-formed UTF-8 character at `text` (of `available` bytes): 2 to 4 for a
// sequence that encodes a character of U+0080..U+10FFFF in its shortest form and no surrogate,
// 0 otherwise (a byte below 0x80 included).
size_t Utf8CharacterBytes(const uint8_t* text, size_t available);

// True where file names are UTF-8: always on POSIX; on Windows when the active code page is
// UTF-8 (a system that ignores the programs' manifest keeps its legacy code page).
bool FileNamesTakeUtf8();

// Replaces, in place, each byte that a file name cannot hold by '.': control characters, the
// characters "*/:<>?\| and bytes of 0x80 or more, except (when `keepUtf8`) those of a well-formed
// UTF-8 character. The byte count stays as it is.
void MakeFileNameSafeText(char* text, bool keepUtf8);
