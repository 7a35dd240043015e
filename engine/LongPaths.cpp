#include "LongPaths.h"

#ifdef _WIN32

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> g_longPaths{false};

// Below this many characters every call takes a path as it is; the system's limit is 260 with
// the final NUL, and a folder must leave room for an 8.3 name (12 characters) inside it.
constexpr size_t SHORT_PATH_LIMIT = MAX_PATH - 12;

}  // namespace

std::wstring WideText(const std::string& path) {
    if (path.empty()) {
        return std::wstring();
    }
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(),
                                          static_cast<int>(path.size()), nullptr, 0);
    if (units <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        &wide[0], units);
    return wide;
}

namespace {

bool HasVerbatimPrefix(const std::wstring& path) {
    return path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' &&
           (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\';
}

// The full path: the current folder put in front, "/" turned into "\", "." and ".." resolved,
// as the system does for a short path; the "\\?\" form takes none of that itself.
std::wstring FullPath(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return std::wstring();
    }
    std::wstring full(size, L'\0');
    DWORD used = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (used == 0 || used >= size) {
        return std::wstring();
    }
    full.resize(used);
    return full;
}

}  // namespace

void AllowLongPaths() {
    g_longPaths = true;
}

std::wstring SystemPath(const std::string& path) {
    std::wstring wide = WideText(path);
    if (!g_longPaths || wide.empty() || HasVerbatimPrefix(wide)) {
        return wide;
    }
    const std::wstring full = FullPath(wide);  // a short name in a long current folder is long
    if (full.size() < SHORT_PATH_LIMIT) {
        return wide;
    }
    if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') {
        return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    }
    return L"\\\\?\\" + full;
}

#else

void AllowLongPaths() {}

#endif
