// The base of every window wrapper: a handle we do not own plus one-line calls on it.
#pragma once

#include <windows.h>

#include <string>

class CWnd {
public:
    virtual ~CWnd() = default;

    HWND GetSafeHwnd() const { return m_hWnd; }
    void Attach(HWND hwnd) { m_hWnd = hwnd; }

    void EnableWindow(bool enable) { ::EnableWindow(m_hWnd, enable ? TRUE : FALSE); }
    bool IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd) != FALSE; }
    void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
    // For display texts that hold characters beyond the code page ("…", the system's texts).
    void SetWindowTextW(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text); }
    std::string GetWindowText() const;
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    bool IsIconic() const { return ::IsIconic(m_hWnd) != FALSE; }
    HMENU GetSystemMenu(bool revert) const { return ::GetSystemMenu(m_hWnd, revert ? TRUE : FALSE); }
    HICON SetIcon(HICON icon, bool big);
    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
        return ::SendMessageA(m_hWnd, msg, wp, lp);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT periodMs) { return ::SetTimer(m_hWnd, id, periodMs, nullptr); }
    void KillTimer(UINT_PTR id) { ::KillTimer(m_hWnd, id); }

    // A message box owned by this window; returns the button pressed (IDOK, IDYES, ...).
    int MessageBox(const char* text, const char* caption, UINT type) {
        return ::MessageBoxA(m_hWnd, text, caption, type);
    }

protected:
    HWND m_hWnd = nullptr;  // not owned: a control dies with its dialog
};
