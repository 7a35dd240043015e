/*
 * Completes drive-relative paths through the system and looks for characters that a Windows name
 * cannot hold. The two functions share no state, and elsewhere they return the path unchanged and
 * an empty reason. Where a path cannot be completed, it comes back as given, with no error told.
 */
#include "WindowsNames.h"

#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "EngineIo.h"

namespace {

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string WithoutDriveRelative(const std::string& path) {
    if (path.size() < 2 || !IsDriveLetter(path[0]) || path[1] != ':' ||
        (path.size() > 2 && (path[2] == '\\' || path[2] == '/'))) {
        return path;
    }
    const std::wstring wide = WideText(path);
    // Asked without a buffer, the call returns the size with the terminator; the second call
    // returns the length without it. For "E:\a" that is 5, then 4, so `used >= size` means the
    // path no longer fitted.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (wide.empty() || size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD used = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    std::string narrow;
    if (used == 0 || used >= size) {
        return path;
    }
    full.resize(used);
    return ToCodePageExactly(full.c_str(), narrow) ? narrow : path;
}

std::string ForbiddenNameReason(const std::string& path) {
    size_t start = 0;
    // Skipped first, as the prefix's own '?' would be refused; in "\\?\E:\a" the scan starts at 6,
    // behind the colon.
    if (path.compare(0, 4, "\\\\?\\") == 0 || path.compare(0, 4, "\\\\.\\") == 0) {
        start = 4;
    }
    if (path.size() >= start + 2 && IsDriveLetter(path[start]) && path[start + 1] == ':') {
        start += 2;
    }
    for (size_t i = start; i < path.size(); ++i) {
        // Unsigned, so bytes from 0x80 up are not taken for control characters.
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x20) {
            char text[64];
            snprintf(text, sizeof text, "the control character 0x%02x cannot be in a file name", c);
            return text;
        }
        if (strchr("<>:\"|?*", c) != nullptr) {
            return std::string("'") + static_cast<char>(c) + "' cannot be in a file name";
        }
    }
    return "";
}

#else

std::string WithoutDriveRelative(const std::string& path) {
    return path;
}

std::string ForbiddenNameReason(const std::string&) {
    return "";
}

#endif
