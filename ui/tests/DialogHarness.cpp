/*
 * Acts on the dialog as a user would: each action sends a window message synchronously, so the
 * dialog's handler has run by the time the send returns, and then Pump delivers what the handler
 * posted. Boxes and file dialogs opened on the way are logged and answered from the queues in
 * TestTolvaneDlg, so a test must fill those queues before the action that opens them. Timer
 * messages are held back, and the conversion moves on when Tick is called. The readers query the
 * live controls, and the functions at the end write the WAV input.
 */
#include "DialogHarness.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "TempDir.h"
#include "WavBytes.h"

namespace {

// The button that Enter presses in a box of `type`: the one its MB_DEFBUTTONn names.
int DefaultButton(UINT type) {
    // Slots that a box type does not fill keep IDOK, so each of the three indexes below yields a
    // button id.
    int buttons[3] = {IDOK, IDOK, IDOK};
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons[1] = IDCANCEL;
        break;
    case MB_YESNO:
        buttons[0] = IDYES;
        buttons[1] = IDNO;
        break;
    case MB_YESNOCANCEL:
        buttons[0] = IDYES;
        buttons[1] = IDNO;
        buttons[2] = IDCANCEL;
        break;
    default:
        break;
    }
    // MB_YESNOCANCEL | MB_DEFBUTTON2, for example, picks buttons[1], which is IDNO.
    switch (type & MB_DEFMASK) {
    case MB_DEFBUTTON2:
        return buttons[1];
    case MB_DEFBUTTON3:
        return buttons[2];
    default:
        return buttons[0];
    }
}

}  // namespace

int TestTolvaneDlg::ShowMessageBox(const char* text, UINT type) {
    // Logged before an answer is looked up, so a box that finds the queue empty still leaves its
    // text and type for the test.
    messageBoxes.push_back({text, type});
    if (boxAnswers.empty()) {
        return IDCANCEL;  // an unexpected question: the test sees it in messageBoxes
    }
    int answer = boxAnswers.front();
    boxAnswers.pop_front();
    return answer == ANSWER_ENTER ? DefaultButton(type) : answer;
}

INT_PTR TestTolvaneDlg::ShowFileDialog(CFileDialog& dialog) {
    fileDialogs.push_back({dialog.IsOpen(), dialog.GetTitle(), dialog.GetFilterName(),
                           dialog.GetFilterPattern(), dialog.GetFlags(),
                           dialog.GetInitialFolder()});
    // Two ways to cancel: no answer is queued, or the queued one is empty. An empty one is used up
    // here, so the next dialog gets the answer after it.
    if (fileAnswers.empty() || fileAnswers.front().empty()) {
        if (!fileAnswers.empty()) {
            fileAnswers.pop_front();
        }
        return IDCANCEL;
    }
    std::vector<std::string> paths;
    // For "a\nb" (size 3) the first round takes "a" and sets at to 2; the second finds no '\n',
    // takes "b" up to 3 and sets at to 4, which ends the loop. Because of <=, an answer ending in
    // '\n' adds an empty last path.
    for (size_t at = 0; at <= fileAnswers.front().size();) {
        size_t end = fileAnswers.front().find('\n', at);
        end = end == std::string::npos ? fileAnswers.front().size() : end;
        paths.push_back(fileAnswers.front().substr(at, end - at));
        at = end + 1;
    }
    dialog.SetPathNames(paths);
    fileAnswers.pop_front();
    return IDOK;
}

DialogHarness::DialogHarness() : m_dlg(std::make_unique<TestTolvaneDlg>()) {
    // Shared by all harnesses in the process, so the control classes are registered once.
    static bool controlsReady = false;
    if (!controlsReady) {
        INITCOMMONCONTROLSEX controls{8, ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
        controlsReady = true;
    }
    m_dlg->Create();
    Pump();
}

DialogHarness::~DialogHarness() {
    // m_dlg is already null if the test called DestroyDialogObject. Otherwise the window goes
    // first, while the object behind it still exists to receive the messages of its destruction.
    if (m_dlg && m_dlg->GetSafeHwnd()) {
        ::DestroyWindow(m_dlg->GetSafeHwnd());
    }
    m_dlg.reset();
    Pump();
}

std::string DialogHarness::Text(int id) const {
    // Zero-filled, so a control that is not there reads as an empty string; text beyond 1023 bytes
    // is cut.
    char text[1024] = {};
    ::GetWindowTextA(Item(id), text, sizeof(text));
    return text;
}

std::string DialogHarness::Caption() const {
    char text[256] = {};
    ::GetWindowTextA(Hwnd(), text, sizeof(text));
    return text;
}

// The command goes straight to the dialog, not through the button, so a disabled button does not
// stop it. Check Enabled where that matters.
void DialogHarness::Click(int id) {
    ::SendMessageA(Hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Item(id)));
    Pump();
}

// CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
// user's choice would cause is sent separately.
void DialogHarness::ChooseCombo(int id, int index) {
    ::SendMessageA(Item(id), CB_SETCURSEL, WPARAM(index), 0);
    ::SendMessageA(Hwnd(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(Item(id)));
    Pump();
}

void DialogHarness::DoubleClickList() {
    NMITEMACTIVATE activate{};
    activate.hdr.hwndFrom = Item(IDC_TASK_LIST);
    activate.hdr.idFrom = IDC_TASK_LIST;
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = -1;  // empty space
    ::SendMessageA(Hwnd(), WM_NOTIFY, IDC_TASK_LIST, reinterpret_cast<LPARAM>(&activate));
    Pump();
}

// The shell's drop data: DROPFILES followed by the paths, each NUL-terminated, and one more NUL.
void DialogHarness::Drop(const std::vector<std::string>& paths) {
    // The extra byte is the NUL that ends the list. Paths of 4 and 5 characters need 20 + 1 + 5 +
    // 6 = 32 bytes.
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& p : paths) {
        bytes += p.size() + 1;
    }
    // GHND zero-fills the block, which supplies the closing NUL that the copy loop never writes.
    // The block is not freed here: by the WM_DROPFILES convention the receiver releases it with
    // DragFinish.
    HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    char* out = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
    for (const std::string& p : paths) {
        std::memcpy(out, p.c_str(), p.size() + 1);
        out += p.size() + 1;
    }
    ::GlobalUnlock(memory);
    ::SendMessageA(Hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    Pump();
}

void DialogHarness::DropWide(const std::wstring& path) {
    // Two more characters than the path: its own NUL, copied below, and the one that ends the
    // list, left by the zero fill.
    size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(),
                (path.size() + 1) * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    ::SendMessageA(Hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    Pump();
}

void DialogHarness::SelectRow(int row) {
    LVITEMA item{};
    item.state = LVIS_SELECTED;
    // Limits the change to the selection bit, so the row's other states, such as focus, stay as
    // they are.
    item.stateMask = LVIS_SELECTED;
    ::SendMessageA(Item(IDC_TASK_LIST), LVM_SETITEMSTATE, WPARAM(row),
                   reinterpret_cast<LPARAM>(&item));
    Pump();
}

void DialogHarness::Tick(UINT_PTR id) {
    ::SendMessageA(Hwnd(), WM_TIMER, id, 0);
    Pump();
}

void DialogHarness::Pump() {
    MSG msg;
    for (;;) {
        // The two ranges cover every message number except WM_TIMER, and ticks stay in the queue.
        // The second peek runs when the first finds nothing, so msg is never overwritten before it
        // is dispatched.
        if (!::PeekMessageA(&msg, nullptr, 0, WM_TIMER - 1, PM_REMOVE) &&
            !::PeekMessageA(&msg, nullptr, WM_TIMER + 1, 0xFFFFFFFF, PM_REMOVE)) {
            return;
        }
        // Read again each round, since a dispatched message may destroy the window; it is also
        // null when the destructor pumps after the object is gone.
        HWND dlg = m_dlg ? m_dlg->GetSafeHwnd() : nullptr;
        // A nonzero result means the message has been handled as dialog input, such as Tab or
        // Enter, and must not be dispatched a second time.
        if (!dlg || !::IsDialogMessageA(dlg, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

std::string DialogHarness::TipOverRow(int row) {
    RECT rect{};
    // LVM_GETITEMRECT takes the wanted part in rect.left and then overwrites the whole rectangle
    // with the result.
    rect.left = LVIR_LABEL;
    ::SendMessageA(Item(IDC_TASK_LIST), LVM_GETITEMRECT, WPARAM(row),
                   reinterpret_cast<LPARAM>(&rect));
    ::SendMessageA(Item(IDC_TASK_LIST), WM_MOUSEMOVE, 0,
                   MAKELPARAM(rect.left + 5, (rect.top + rect.bottom) / 2));
    Pump();
    std::wstring tip = m_dlg->m_tips.GetToolText(Item(IDC_TASK_LIST));
    // One UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair needs 4 for its two
    // units, so the buffer is large enough. It is then cut to the bytes written; an empty tip
    // gives 0.
    std::string text(tip.size() * 3, '\0');
    text.resize(size_t(::WideCharToMultiByte(CP_UTF8, 0, tip.c_str(), int(tip.size()), &text[0],
                                             int(text.size()), nullptr, nullptr)));
    return text;
}

int DialogHarness::RowCount() const {
    return int(::SendMessageA(Item(IDC_TASK_LIST), LVM_GETITEMCOUNT, 0, 0));
}

int DialogHarness::RowImage(int row) const {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    ::SendMessageA(Item(IDC_TASK_LIST), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

std::string DialogHarness::RowText(int row) const {
    char text[1024] = {};
    LVITEMA item{};
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    ::SendMessageA(Item(IDC_TASK_LIST), LVM_GETITEMTEXTA, WPARAM(row),
                   reinterpret_cast<LPARAM>(&item));
    return text;
}

bool DialogHarness::RowSelected(int row) const {
    return (::SendMessageA(Item(IDC_TASK_LIST), LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
}

std::vector<std::string> DialogHarness::ComboEntries(int id) const {
    std::vector<std::string> entries;
    int count = int(::SendMessageA(Item(id), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // CB_GETLBTEXT is given no buffer size, so an entry must fit in 1023 characters plus its
        // NUL.
        char text[1024] = {};
        ::SendMessageA(Item(id), CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// Returns CB_ERR (-1) when nothing is selected.
int DialogHarness::ComboSelection(int id) const {
    return int(::SendMessageA(Item(id), CB_GETCURSEL, 0, 0));
}

int DialogHarness::ProgressPos() const {
    return int(::SendMessageA(Item(IDC_PROGRESS), PBM_GETPOS, 0, 0));
}

// Swaps the separators and nothing else: "Z:/a/b" becomes "Z:\a\b". Tests compare the results
// directly with the row tips.
std::string WindowsPath(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '/') {
            c = '\\';
        }
    }
    return out;
}

std::string WriteChain(const std::string& folder, int members, uint16_t channels,
                       uint32_t framesPerFile) {
    std::string first;
    for (int m = 0; m < members; ++m) {
        char name[32];
        std::snprintf(name, sizeof(name), "QMR03_%02d.WAV", 1 + m);  // a whole recording
        WavBytes wav;
        // Each member gets its own seed, its number in the chain. The short-member test rebuilds
        // QMR03_02.WAV with the same format and Seed(2), so keep the two in step.
        wav.Channels(channels).Bits(16).Rate(48000).Frames(framesPerFile).Seed(uint32_t(m + 1));
        if (m == 0) {
            std::vector<IxmlTrack> tracks;
            const char* names[] = {"Kick", "Snare", "Bass", "Vox", "Gtr", "Keys", "Amb L", "Amb R"};
            for (int c = 0; c < channels; ++c) {
                // Track numbers count from 1, and the names repeat after eight: channel 9 is
                // "Kick" again.
                tracks.push_back({c + 1, c + 1, names[c % 8]});
            }
            wav.Ixml(IxmlDocument(tracks, "TestRecorder", "2024-05-01", "20:00:00"));
        }
        std::string path = WindowsPath(folder + "/" + name);
        WriteBytes(path, wav.Build());
        if (m == 0) {
            first = path;
        }
    }
    return first;
}

std::string WriteWav(const std::string& folder, const std::string& name, uint16_t channels,
                     uint32_t frames) {
    std::string path = WindowsPath(folder + "/" + name);
    WriteBytes(path, WavBytes().Channels(channels).Bits(16).Rate(44100).Frames(frames).Build());
    return path;
}
