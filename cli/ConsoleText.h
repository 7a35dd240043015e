// Text on its way out: to a console as the console's own wide characters, so that every name shows
// as it is whatever the console's code page; to a file or a pipe as the program's bytes (UTF-8).
#pragma once

#include <cstdio>
#include <string>

// Where text meets the system. The command line uses SystemConsolePort(); tests put their own in
// place to see what would reach a console.
struct ConsolePort {
    // True when `stream` is a console that takes wide text (Windows only).
    bool (*isConsole)(std::FILE* stream);
    // The program's text as UTF-16: from UTF-8, or from the system's code page where it ignored
    // the program's manifest.
    std::u16string (*toWide)(const std::string& text);
    // Writes `text` (UTF-16) to the console behind `stream`; false when it could not.
    bool (*writeWide)(std::FILE* stream, const std::u16string& text);
};

ConsolePort SystemConsolePort();

// Puts `port` in place of the current one and returns the one it replaces.
ConsolePort UseConsolePort(const ConsolePort& port);

// `text` (in the program's code page: UTF-8) as UTF-16; a byte that starts no well-formed
// character becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

// Writes `text` to `stream`: through the port's wide call when the stream is a console (after what
// is still buffered for it), as bytes otherwise. False when the console write failed.
bool WriteText(std::FILE* stream, const std::string& text);
