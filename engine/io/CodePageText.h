// Text between the system's wide (UTF-16) form and the programs' narrow form, the active code
// page: UTF-8 wherever the manifest is honoured. A narrow path is only ever the exact form of
// the wide one: a character replaced by a look-alike ("best fit") would name another file.
#pragma once

#ifdef _WIN32

#include <string>

// Converts `wide` (NUL-terminated) into `codePage` (0: the active code page). False, with
// `narrow` empty, when some character has no exact form there.
bool ToCodePageExactly(const wchar_t* wide, std::string& narrow, unsigned codePage = 0);

// The readable form of a text that failed ToCodePageExactly, for a message only: UTF-8 when the
// code page is UTF-8, otherwise with '?' for what it cannot show.
std::string ToCodePageForDisplay(const wchar_t* wide, unsigned codePage = 0);

#endif
