#include "Dialog.h"

#include "WinApp.h"

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    control.Attach(::GetDlgItem(pDX->dialog, id));
}

CDialogEx::CDialogEx(UINT templateId, HWND parent) : m_templateId(templateId), m_parent(parent) {}

CDialogEx::~CDialogEx() {
    if (m_hWnd) {
        ::DestroyWindow(m_hWnd);
    }
}

INT_PTR CDialogEx::DoModal() {
    m_ended = false;
    m_result = -1;
    // The parent waits from the start: a dialog that finds its owner disabled knows it is modal
    // (and is centred over it).
    bool parentDisabled = m_parent && ::IsWindowEnabled(m_parent);
    if (parentDisabled) {
        ::EnableWindow(m_parent, FALSE);
    }
    if (!Create()) {
        if (parentDisabled) {
            ::EnableWindow(m_parent, TRUE);
        }
        return -1;
    }
    m_modal = true;
    ::ShowWindow(m_hWnd, SW_SHOW);
    MSG msg;
    while (!m_ended) {
        BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {  // WM_QUIT: leave it for the loop outside, as a modal loop must
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        if (got == -1) {
            break;
        }
        if (!::IsDialogMessageA(m_hWnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    // The parent gets the activation back before this window goes, so the focus returns to it.
    if (parentDisabled) {
        ::EnableWindow(m_parent, TRUE);
        ::SetActiveWindow(m_parent);
    }
    m_modal = false;
    if (m_hWnd) {
        ::DestroyWindow(m_hWnd);
    }
    return m_result;
}

bool CDialogEx::Create() {
    HWND hwnd = ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_templateId),
                                     m_parent, Proc, reinterpret_cast<LPARAM>(this));
    return hwnd != nullptr;
}

void CDialogEx::EndDialog(INT_PTR result) {
    m_result = result;
    m_ended = true;
    if (!m_modal && m_hWnd) {
        ::DestroyWindow(m_hWnd);
    }
}

BOOL CDialogEx::OnInitDialog() {
    CDataExchange dx{m_hWnd};
    DoDataExchange(&dx);
    return TRUE;
}

void CDialogEx::DoDataExchange(CDataExchange*) {}

void CDialogEx::OnHelpInfo() {
    if (CWinApp* app = AfxGetApp()) {
        app->OnCommand(ID_HELP);
    }
}

// As the dialog framework does: a top-level dialog that has no place of its own (no DS_CENTER,
// not moved by OnInitDialog) and is modal or unowned opens centred: over its owner when that is
// on screen, otherwise on the work area of its monitor. It never hangs out of the work area.
void CDialogEx::CenterIfUnplaced(const RECT& before) {
    LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
    if (style & (WS_CHILD | DS_CENTER | DS_CENTERMOUSE)) {
        return;
    }
    RECT now;
    ::GetWindowRect(m_hWnd, &now);
    if (now.left != before.left || now.top != before.top) {
        return;
    }
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner && ::IsWindowEnabled(owner)) {
        return;  // a modeless window of its owner stays where it was put
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoA(::MonitorFromWindow(owner ? owner : m_hWnd, MONITOR_DEFAULTTOPRIMARY),
                      &monitor);
    const RECT& work = monitor.rcWork;
    RECT around = work;
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &around);
    }
    LONG width = now.right - now.left, height = now.bottom - now.top;
    LONG x = (around.left + around.right - width) / 2;
    LONG y = (around.top + around.bottom - height) / 2;
    x = x + width > work.right ? work.right - width : x;
    y = y + height > work.bottom ? work.bottom - height : y;
    x = x < work.left ? work.left : x;
    y = y < work.top ? work.top : y;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

const MessageMap* CDialogEx::GetThisMessageMap() {
    static const MessageMapEntry entries[] = {
        OnCommand(IDOK, BN_CLICKED, &CDialogEx::OnOK),
        OnCommand(IDCANCEL, BN_CLICKED, &CDialogEx::OnCancel),
        OnMessage(WM_HELP, &CDialogEx::OnHelpInfo),
    };
    static const MessageMap map{nullptr, entries, sizeof(entries) / sizeof(entries[0])};
    return &map;
}

const MessageMap* CDialogEx::GetMessageMap() const { return GetThisMessageMap(); }

INT_PTR CALLBACK CDialogEx::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {  // Create passed `this` as the init parameter
        ::SetWindowLongPtrA(hwnd, DWLP_USER, lp);
        reinterpret_cast<CDialogEx*>(lp)->m_hWnd = hwnd;
    }
    auto* self = reinterpret_cast<CDialogEx*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!self) {
        return FALSE;  // messages before WM_INITDIALOG get the default processing
    }
    INT_PTR result = self->HandleMessage(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        self->m_hWnd = nullptr;
    }
    return result;
}

INT_PTR CDialogEx::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        RECT before;
        ::GetWindowRect(m_hWnd, &before);
        BOOL result = OnInitDialog();
        CenterIfUnplaced(before);
        return result;
    }
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (size_t i = 0; i < map->count; ++i) {
            if (Matches(map->entries[i], msg, wp, lp)) {
                return Call(map->entries[i], wp, lp);
            }
        }
    }
    return FALSE;
}

bool CDialogEx::Matches(const MessageMapEntry& e, UINT msg, WPARAM wp, LPARAM lp) const {
    if (e.message != msg) {
        return false;
    }
    if (msg == WM_COMMAND) {
        return e.id == LOWORD(wp) && e.code == HIWORD(wp);
    }
    if (msg == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
        return e.id == hdr->idFrom && e.code == hdr->code;
    }
    return true;
}

// Calls the handler with its own signature. The dialog procedure's result: TRUE for a message
// handled, FALSE when the handler asked for the default processing too; WM_QUERYDRAGICON
// returns its cursor directly and WM_NOTIFY its result through DWLP_MSGRESULT.
INT_PTR CDialogEx::Call(const MessageMapEntry& e, WPARAM wp, LPARAM lp) {
    bool outerDefault = m_callDefault;  // a handler may run a nested loop that dispatches more
    m_callDefault = false;
    INT_PTR result = TRUE;
    switch (e.sig) {
    case MessageSig::PLAIN:
    case MessageSig::COMMAND:
        (this->*e.handler.plain)();
        break;
    case MessageSig::NOTIFY: {
        LRESULT notifyResult = 0;
        (this->*e.handler.notify)(reinterpret_cast<NMHDR*>(lp), &notifyResult);
        if (m_hWnd) {
            ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, notifyResult);
        }
        break;
    }
    case MessageSig::SYS_COMMAND:
        (this->*e.handler.sysCommand)(UINT(wp), lp);
        break;
    case MessageSig::TIMER:
        (this->*e.handler.timer)(UINT_PTR(wp));
        break;
    case MessageSig::DROP_FILES:
        (this->*e.handler.dropFiles)(reinterpret_cast<HDROP>(wp));
        break;
    case MessageSig::QUERY_ICON:
        result = reinterpret_cast<INT_PTR>((this->*e.handler.queryIcon)());
        break;
    }
    if (m_callDefault && e.sig != MessageSig::QUERY_ICON) {
        result = FALSE;
    }
    m_callDefault = outerDefault;
    return result;
}
