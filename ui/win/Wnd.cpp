/*
 * Reads window text and swaps icons through ANSI calls on the wrapped handle.
 */
#include "Wnd.h"

#include <vector>

std::string CWnd::GetWindowText() const {
    int length = ::GetWindowTextLengthA(m_hWnd);
    // The extra char holds the terminator, which the size limit below includes.
    std::vector<char> text(size_t(length) + 1, '\0');
    ::GetWindowTextA(m_hWnd, text.data(), length + 1);
    // Stops at the terminator, as the reported length may exceed the text.
    return std::string(text.data());
}

// Returns the previous icon of that size, null if none was set.
HICON CWnd::SetIcon(HICON icon, bool big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}
