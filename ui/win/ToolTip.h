// A tooltip control whose tools are whole child windows: the tip shows when the pointer rests
// on the window, with the text last given for it. Texts are UTF-16: they hold the "…" of
// shortened paths and the system's own error texts.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "Wnd.h"

class CToolTipCtrl : public CWnd {
public:
    // A tooltip owned by `owner`, destroyed with it. Multi-line texts break at "\n".
    bool Create(HWND owner);
    // Adds `control` as a tool; the tooltip watches the pointer over it. `control` must receive
    // mouse messages (a static needs SS_NOTIFY).
    bool AddTool(HWND control);
    // The text shown for `control` from now on; an empty text shows no tip.
    void SetToolText(HWND control, const std::wstring& text);
    std::wstring GetToolText(HWND control) const;
    // Hides the tip now; it shows again, with its new text, once the pointer rests.
    void Pop() { ::SendMessageW(m_hWnd, TTM_POP, 0, 0); }

private:
    HWND m_owner = nullptr;
};
