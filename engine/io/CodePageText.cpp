#include "CodePageText.h"

#ifdef _WIN32

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

UINT Resolve(unsigned codePage) {
    return codePage == 0 ? ::GetACP() : codePage;
}

// UTF-8 refuses unpaired surrogates; other code pages must not fall back on look-alikes.
// (WC_NO_BEST_FIT_CHARS and the default-character report are not allowed for UTF-8.)
std::string Convert(const wchar_t* wide, UINT codePage, DWORD flags, BOOL* usedDefault) {
    int bytes = ::WideCharToMultiByte(codePage, flags, wide, -1, nullptr, 0, nullptr, usedDefault);
    if (bytes <= 0) {
        return std::string();
    }
    std::vector<char> narrow(size_t(bytes), '\0');
    ::WideCharToMultiByte(codePage, flags, wide, -1, narrow.data(), bytes, nullptr, usedDefault);
    return std::string(narrow.data());
}

std::wstring Widen(const std::string& narrow, UINT codePage) {
    int chars =
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow.c_str(), -1, nullptr, 0);
    if (chars <= 0) {
        return std::wstring();
    }
    std::vector<wchar_t> wide(size_t(chars), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow.c_str(), -1, wide.data(), chars);
    return std::wstring(wide.data());
}

}  // namespace

bool ToCodePageExactly(const wchar_t* wide, std::string& narrow, unsigned codePage) {
    narrow.clear();
    UINT cp = Resolve(codePage);
    BOOL usedDefault = FALSE;
    std::string converted = cp == CP_UTF8 ? Convert(wide, cp, WC_ERR_INVALID_CHARS, nullptr)
                                          : Convert(wide, cp, WC_NO_BEST_FIT_CHARS, &usedDefault);
    // The way back must give the very same characters: this also catches the code pages that
    // map a character to a different one without reporting a default character.
    if (usedDefault || (converted.empty() && wide[0] != L'\0') || Widen(converted, cp) != wide) {
        return false;
    }
    narrow = converted;
    return true;
}

std::string ToCodePageForDisplay(const wchar_t* wide, unsigned codePage) {
    UINT cp = Resolve(codePage);
    return Convert(wide, cp, cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, nullptr);
}

#endif
