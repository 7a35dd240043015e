#include "ToolTip.h"

#include <vector>

namespace {

// Long enough for a full path and the system's reason side by side.
constexpr int MAX_TIP_WIDTH = 900;
constexpr size_t MAX_TIP_CHARS = 4096;

TTTOOLINFOW ToolFor(HWND owner, HWND control) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    return tool;
}

}  // namespace

bool CToolTipCtrl::Create(HWND owner) {
    m_owner = owner;
    m_hWnd = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    if (m_hWnd == nullptr) {
        return false;
    }
    // A maximum width lets the tip break its text at "\n".
    ::SendMessageW(m_hWnd, TTM_SETMAXTIPWIDTH, 0, MAX_TIP_WIDTH);
    return true;
}

bool CToolTipCtrl::AddTool(HWND control) {
    TTTOOLINFOW tool = ToolFor(m_owner, control);
    tool.lpszText = const_cast<wchar_t*>(L"");
    return ::SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
}

// The refresh sets the texts on every tick of a run: a tip on screen is touched only when its
// text changes.
void CToolTipCtrl::SetToolText(HWND control, const std::wstring& text) {
    if (GetToolText(control) == text) {
        return;
    }
    TTTOOLINFOW tool = ToolFor(m_owner, control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(m_hWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring CToolTipCtrl::GetToolText(HWND control) const {
    std::vector<wchar_t> text(MAX_TIP_CHARS, L'\0');
    TTTOOLINFOW tool = ToolFor(m_owner, control);
    tool.lpszText = text.data();
    ::SendMessageW(m_hWnd, TTM_GETTEXTW, WPARAM(text.size()), reinterpret_cast<LPARAM>(&tool));
    return std::wstring(text.data());
}
