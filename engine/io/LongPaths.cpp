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

// A name that the system's own path rules would change or take for a device: one that ends in
// '.' or ' ' (those are cut off) or a device's name with or without an extension ("Aux",
// "NUL.wav", "COM1"). Cards written on other systems hold such names; only the "\\?\" form
// reaches them.
bool IsAlteredName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") {
        return false;
    }
    if (name.back() == L'.' || name.back() == L' ') {
        return true;
    }
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') {
        stem.pop_back();
    }
    for (wchar_t& c : stem) {
        c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    }
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") {
        return true;
    }
    return stem.size() == 4 &&
           (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

// Where the first altered name of `path` ('\' between names) starts; npos when none.
size_t FirstAlteredName(const std::wstring& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        end = end == std::wstring::npos ? path.size() : end;
        // "E:Aux": the drive is no part of the name.
        const size_t at = start == 0 && end >= 2 && path[1] == L':' ? 2 : start;
        if (IsAlteredName(path.substr(at, end - at))) {
            return at;
        }
        start = end + 1;
    }
    return std::wstring::npos;
}

// The full path of `path` (separators '\') whose altered names start at `altered`: the part in
// front of them made full by the system, the rest joined to it as written, "." and ".." resolved
// here, as the system would resolve them, without cutting any name.
std::wstring FullPathKeepingNames(const std::wstring& path, size_t altered) {
    std::wstring front = path.substr(0, altered);
    std::wstring full = FullPath(front.empty() ? L"." : front);
    if (full.empty()) {
        return full;
    }
    if (full.back() != L'\\') {
        full += L'\\';
    }
    // Nothing goes above the root: "C:\" or "\\server\share\".
    size_t root = 3;
    if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') {
        root = full.find(L'\\', full.find(L'\\', 2) + 1) + 1;
    }
    size_t start = altered;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        end = end == std::wstring::npos ? path.size() : end;
        const std::wstring name = path.substr(start, end - start);
        if (name == L"..") {
            if (full.size() > root) {
                full.erase(full.find_last_of(L'\\', full.size() - 2) + 1);
            }
        } else if (!name.empty() && name != L".") {
            full += name + L'\\';
        }
        start = end + 1;
    }
    if (full.size() > root && path.back() != L'\\') {
        full.pop_back();
    }
    return full;
}

std::wstring VerbatimForm(const std::wstring& full) {
    if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') {
        return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    }
    return L"\\\\?\\" + full;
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
    for (wchar_t& c : wide) {
        c = c == L'/' ? L'\\' : c;
    }
    // A device's name alone ("NUL", "CON") names the device, as the user means it.
    const size_t altered = FirstAlteredName(wide);
    const bool deviceAlone = wide.find_first_of(L"\\.:") == std::wstring::npos;
    if (altered != std::wstring::npos && !deviceAlone) {
        const std::wstring full = FullPathKeepingNames(wide, altered);
        return full.empty() ? full : VerbatimForm(full);
    }
    const std::wstring full = FullPath(wide);  // a short name in a long current folder is long
    if (full.size() < SHORT_PATH_LIMIT) {
        return wide;
    }
    return VerbatimForm(full);
}

#else

void AllowLongPaths() {}

#endif
