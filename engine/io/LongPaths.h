// Paths longer than the system's old limit of 260 characters. Windows takes them only through its
// wide file calls with the "\\?\" form of a path; the command line asks for that, so that every
// path up to the engine's 999 characters works without any system setting. The window keeps the
// system's own handling. Nothing changes on other systems.
#pragma once

#ifdef _WIN32
#include <string>
#endif

// From now on the file calls of this process take long paths (see above). Call once at start-up.
void AllowLongPaths();

#ifdef _WIN32
// `path` (in the active code page, as the narrow calls take it) in the form for the wide calls:
// as given while its full form is short or long paths are not allowed; otherwise its full
// "\\?\" form ("\\?\UNC\server\share\..." for a network path). A path given in that form
// already is taken as it is. Empty when `path` does not convert.
std::wstring SystemPath(const std::string& path);

// `text` in the active code page as wide text, converted as the narrow calls convert it. Empty
// when it does not convert.
std::wstring WideText(const std::string& text);
#endif
