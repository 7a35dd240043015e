// Modal dialogs from templates in the resources. One static dialog procedure finds the object
// and walks its message map (most derived class first, entries in declared order); handlers
// get typed arguments. Enter and Escape reach OnOK and OnCancel, which end the dialog. A modal
// or unowned dialog without a place of its own opens centred (over its owner, or on the screen).
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstddef>

#include "Wnd.h"

class CDialogEx;

// Control binding: DoDataExchange attaches each wrapper to its control by id.
struct CDataExchange {
    HWND dialog;
};
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

//--- Message map

enum class MessageSig {
    PLAIN,        // void ()                       WM_PAINT, WM_DESTROY, WM_CLOSE
    COMMAND,      // void ()                       WM_COMMAND by control id and notification
    NOTIFY,       // void (NMHDR*, LRESULT*)       WM_NOTIFY by control id and code
    SYS_COMMAND,  // void (UINT id, LPARAM)        WM_SYSCOMMAND
    TIMER,        // void (UINT_PTR id)            WM_TIMER
    DROP_FILES,   // void (HDROP)                  WM_DROPFILES
    QUERY_ICON,   // HCURSOR ()                    WM_QUERYDRAGICON
};

// The handler, as a member of CDialogEx with the signature that the entry's `sig` names.
union MessageHandler {
    void (CDialogEx::*plain)();
    void (CDialogEx::*notify)(NMHDR*, LRESULT*);
    void (CDialogEx::*sysCommand)(UINT, LPARAM);
    void (CDialogEx::*timer)(UINT_PTR);
    void (CDialogEx::*dropFiles)(HDROP);
    HCURSOR (CDialogEx::*queryIcon)();
};

struct MessageMapEntry {
    UINT message;
    UINT code;  // notification code of WM_COMMAND / WM_NOTIFY
    UINT id;    // control id of WM_COMMAND / WM_NOTIFY
    MessageSig sig;
    MessageHandler handler;
};

struct MessageMap {
    const MessageMap* base;
    const MessageMapEntry* entries;
    size_t count;
};

// Entry builders, one per handler signature; T is the dialog class that declares the handler.
template <class T>
MessageMapEntry OnMessage(UINT message, void (T::*fn)()) {
    MessageMapEntry e{message, 0, 0, MessageSig::PLAIN, {}};
    e.handler.plain = static_cast<void (CDialogEx::*)()>(fn);
    return e;
}
template <class T>
MessageMapEntry OnCommand(UINT id, UINT code, void (T::*fn)()) {
    MessageMapEntry e{WM_COMMAND, code, id, MessageSig::COMMAND, {}};
    e.handler.plain = static_cast<void (CDialogEx::*)()>(fn);
    return e;
}
template <class T>
MessageMapEntry OnNotify(UINT id, UINT code, void (T::*fn)(NMHDR*, LRESULT*)) {
    MessageMapEntry e{WM_NOTIFY, code, id, MessageSig::NOTIFY, {}};
    e.handler.notify = static_cast<void (CDialogEx::*)(NMHDR*, LRESULT*)>(fn);
    return e;
}
template <class T>
MessageMapEntry OnSysCommandMessage(void (T::*fn)(UINT, LPARAM)) {
    MessageMapEntry e{WM_SYSCOMMAND, 0, 0, MessageSig::SYS_COMMAND, {}};
    e.handler.sysCommand = static_cast<void (CDialogEx::*)(UINT, LPARAM)>(fn);
    return e;
}
template <class T>
MessageMapEntry OnTimerMessage(void (T::*fn)(UINT_PTR)) {
    MessageMapEntry e{WM_TIMER, 0, 0, MessageSig::TIMER, {}};
    e.handler.timer = static_cast<void (CDialogEx::*)(UINT_PTR)>(fn);
    return e;
}
template <class T>
MessageMapEntry OnDropFilesMessage(void (T::*fn)(HDROP)) {
    MessageMapEntry e{WM_DROPFILES, 0, 0, MessageSig::DROP_FILES, {}};
    e.handler.dropFiles = static_cast<void (CDialogEx::*)(HDROP)>(fn);
    return e;
}
template <class T>
MessageMapEntry OnQueryDragIconMessage(HCURSOR (T::*fn)()) {
    MessageMapEntry e{WM_QUERYDRAGICON, 0, 0, MessageSig::QUERY_ICON, {}};
    e.handler.queryIcon = static_cast<HCURSOR (CDialogEx::*)()>(fn);
    return e;
}

//--- The dialog

class CDialogEx : public CWnd {
public:
    // `parent` may be null: the dialog is then a top-level window of its own.
    explicit CDialogEx(UINT templateId, HWND parent = nullptr);
    ~CDialogEx() override;
    CDialogEx(const CDialogEx&) = delete;
    CDialogEx& operator=(const CDialogEx&) = delete;

    // Creates the dialog, disables the parent and runs a message loop until EndDialog.
    // Returns the value given to EndDialog, or -1 when the dialog could not be created.
    INT_PTR DoModal();
    // Creates the dialog without a loop of its own (the caller pumps messages); EndDialog then
    // destroys the window at once. False when the template could not be loaded.
    bool Create();
    void EndDialog(INT_PTR result);
    bool HasEnded() const { return m_ended; }
    UINT GetTemplateId() const { return m_templateId; }

protected:
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual const MessageMap* GetMessageMap() const;
    static const MessageMap* GetThisMessageMap();

    // Called by a handler that wants the system's default processing of its message as well.
    void Default() { m_callDefault = true; }

    // F1: the application's Help command.
    void OnHelpInfo();

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    bool Matches(const MessageMapEntry& e, UINT msg, WPARAM wp, LPARAM lp) const;
    INT_PTR Call(const MessageMapEntry& e, WPARAM wp, LPARAM lp);
    void CenterIfUnplaced(const RECT& before);

    UINT m_templateId;
    HWND m_parent;
    bool m_modal = false;
    bool m_ended = false;
    INT_PTR m_result = -1;
    bool m_callDefault = false;
};
