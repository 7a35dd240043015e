// The output text beside "...": the control holds the whole base, and its own painting draws it
// shortened in the middle as the task list's rows are (the static's own path ellipsis would drop
// the drive and first folder for a long file name).
#include "PathEllipsis.h"
#include "TolvaneDlg.h"

namespace {

const wchar_t* const OUTPUT_OWNER_PROPERTY = L"TolvaneDlgOutput";

}  // namespace

void CTolvaneDlg::InitOutputText() {
    HWND text = m_outputText.GetSafeHwnd();
    ::SetPropW(text, OUTPUT_OWNER_PROPERTY, this);
    m_outputTextProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CTolvaneDlg::OutputTextProc)));
}

void CTolvaneDlg::ReleaseOutputText() {
    HWND text = m_outputText.GetSafeHwnd();
    if (m_outputTextProc == nullptr || !::IsWindow(text)) {
        return;
    }
    ::SetWindowLongPtrW(text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_outputTextProc));
    ::RemovePropW(text, OUTPUT_OWNER_PROPERTY);
    m_outputTextProc = nullptr;
}

std::wstring CTolvaneDlg::ShownOutputText() const {
    HWND text = m_outputText.GetSafeHwnd();
    const int length = ::GetWindowTextLengthW(text);
    std::wstring whole(size_t(length) + 1, L'\0');
    whole.resize(size_t(::GetWindowTextW(text, &whole[0], length + 1)));
    RECT rect;
    ::GetClientRect(text, &rect);
    return ShortenPathForWindow(text, whole, rect.right - rect.left);
}

// Colours and background as the dialog gives them to its statics (WM_CTLCOLORSTATIC); grey text
// while the control is disabled.
void CTolvaneDlg::PaintOutputText() {
    HWND text = m_outputText.GetSafeHwnd();
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(text, &paint);
    RECT rect;
    ::GetClientRect(text, &rect);
    auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
        m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(text)));
    ::FillRect(dc, &rect, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
    if (!::IsWindowEnabled(text)) {
        ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
    }
    ::SetBkMode(dc, TRANSPARENT);
    auto font = reinterpret_cast<HFONT>(::SendMessageW(text, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    const std::wstring shown = ShownOutputText();
    ::DrawTextW(dc, shown.c_str(), int(shown.size()), &rect, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE);
    if (oldFont != nullptr) {
        ::SelectObject(dc, oldFont);
    }
    ::EndPaint(text, &paint);
}

LRESULT CALLBACK CTolvaneDlg::OutputTextProc(HWND text, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<CTolvaneDlg*>(::GetPropW(text, OUTPUT_OWNER_PROPERTY));
    if (self == nullptr) {
        return ::DefWindowProcW(text, msg, wp, lp);
    }
    WNDPROC next = self->m_outputTextProc;
    if (msg == WM_PAINT) {
        self->PaintOutputText();
        return 0;
    }
    if (msg == WM_SETTEXT) {
        // The static would draw the new text itself at once, without WM_PAINT: the text is
        // only stored, and drawn by the paint above.
        LRESULT result = ::DefWindowProcW(text, msg, wp, lp);
        ::InvalidateRect(text, nullptr, TRUE);
        return result;
    }
    if (msg == WM_ENABLE) {
        LRESULT result = ::CallWindowProcW(next, text, msg, wp, lp);
        ::InvalidateRect(text, nullptr, TRUE);
        return result;
    }
    if (msg == WM_NCDESTROY) {
        ::RemovePropW(text, OUTPUT_OWNER_PROPERTY);
    }
    return ::CallWindowProcW(next, text, msg, wp, lp);
}
