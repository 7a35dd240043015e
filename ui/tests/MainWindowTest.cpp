// The main window as it opens, its system menu with the About box, and the application start.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "DialogHarness.h"
#include "TempDir.h"
#include "TolvaneApp.h"
#include "TolvaneVersion.h"

namespace {

// Reads real window handles and the dialog's own members to check how the main dialog opens, what
// its system menu holds, and how the About box and the application object behave. A modal window
// keeps the calling test blocked, so those tests first set a thread timer. Its callback runs
// inside the modal loop, finds the window by caption, notes what it sees in a global and posts the
// message that closes it. The test compares that global once the blocked call has returned. The
// last test works from outside instead, on the built program in a process of its own.
TEST(MainWindow, OpensWithAnEmptyListAndEveryPropertyControlDisabled) {
    DialogHarness h;
    EXPECT_EQ(TOLVANE_CAPTION, h.Caption());
    struct EnableCase {
        int id;
        bool enabled;
    };
    const EnableCase cases[] = {
        {IDC_TASK_LIST, true},      {IDC_ADD, true},     {IDC_REMOVE, false},
        {IDC_START, false},         {IDC_LAST_FILE, false}, {IDC_FORMAT, false},
        {IDC_OUTPUT_BROWSE, false}, {IDC_OUTPUT, false}, {IDC_HELP_BUTTON, true},
    };
    for (const EnableCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.enabled, h.Enabled(c.id));
    }
    for (int id : {IDC_AUDIO_DATA, IDC_AUDIO_TIME, IDC_REQ_SPACE, IDC_STATE, IDC_IXML, IDC_OUTPUT}) {
        SCOPED_TRACE(id);
        EXPECT_EQ("", h.Text(id));  // the template's placeholders are gone
    }
    EXPECT_EQ("Start", h.Text(IDC_START));
    EXPECT_EQ((std::vector<std::string>{"1-Channel Files", "2-Channel Files", "Multi Channel File"}),
              h.ComboEntries(IDC_FORMAT));
    // CB_ERR means no entry is selected: the formats are filled in at once, but without a task
    // none is chosen.
    EXPECT_EQ(CB_ERR, h.ComboSelection(IDC_FORMAT));
    EXPECT_TRUE(h.ComboEntries(IDC_LAST_FILE).empty());

    PBRANGE range{};
    ::SendMessageA(h.Item(IDC_PROGRESS), PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(0, range.iLow);
    EXPECT_EQ(1000, range.iHigh);
    EXPECT_EQ(0, h.ProgressPos());

    EXPECT_EQ(h.Item(IDC_TASK_LIST), ::GetFocus());
    EXPECT_EQ(0, h.RowCount());
    EXPECT_EQ(7, h.Dlg().m_statusImages.GetImageCount());
    // Comparing handles shows that the list draws from the dialog's own image list.
    EXPECT_EQ(h.Dlg().m_statusImages.GetSafeHandle(),
              reinterpret_cast<HIMAGELIST>(
                  ::SendMessageA(h.Item(IDC_TASK_LIST), LVM_GETIMAGELIST, LVSIL_SMALL, 0)));
    EXPECT_EQ(TIMER_ID, h.Dlg().m_timerId);
    EXPECT_EQ(0, h.Dlg().m_taskCount);
    EXPECT_EQ(0, h.Dlg().m_selected);
    EXPECT_FALSE(h.Dlg().m_running);
    EXPECT_EQ(JOB_IDLE, h.Dlg().m_table.job.state);
    EXPECT_TRUE(h.Dlg().m_inputFolder.empty());
    EXPECT_TRUE(h.Dlg().m_outputFolder.empty());
    EXPECT_EQ(reinterpret_cast<LRESULT>(h.Dlg().m_hIcon),
              ::SendMessageA(h.Hwnd(), WM_GETICON, ICON_BIG, 0));
    EXPECT_NE(0, ::GetWindowLongA(h.Hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

TEST(MainWindow, SystemMenuEndsWithSeparatorAndAbout) {
    DialogHarness h;
    // FALSE returns the window's own menu as it stands; TRUE would reset it to the system default
    // and drop the added entries.
    HMENU menu = ::GetSystemMenu(h.Hwnd(), FALSE);
    ASSERT_NE(nullptr, menu);
    int count = ::GetMenuItemCount(menu);
    // The checks below address positions count - 1 and count - 2, so fewer than two items must
    // stop the test here.
    ASSERT_GE(count, 2);
    char text[64] = {};
    ::GetMenuStringA(menu, UINT(count - 1), text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ("&About...", text);
    EXPECT_EQ(UINT(IDM_ABOUTBOX), ::GetMenuItemID(menu, count - 1));
    EXPECT_NE(0u, ::GetMenuState(menu, UINT(count - 2), MF_BYPOSITION) & MF_SEPARATOR);
}

//--- The About box runs a modal loop of its own: a thread timer inside that loop looks at it and
// presses its OK button, as a user would.

struct AboutSeen {
    // Stays null when no box came up; once set, it also keeps FindAbout from acting again.
    HWND about = nullptr;
    HWND owner = nullptr;
    std::vector<std::string> texts;
    bool mainDisabled = false;
    // Screen coordinates, copied while the box is open because its window is gone when the test
    // compares them.
    RECT rect{};
};
// Global because a timer callback gets no pointer of the caller's. SystemCommand resets it before
// each command.
AboutSeen g_about;
HWND g_main = nullptr;

// Appends the texts in the order EnumChildWindows delivers the controls, and the expected list in
// the About test depends on that order.
BOOL CALLBACK CollectText(HWND child, LPARAM) {
    char text[128] = {};
    ::GetWindowTextA(child, text, sizeof(text));
    // The icon static's text is a resource ordinal, not text (in UTF-8 it reads as U+FFFD).
    bool icon = (::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
    if (text[0] != '\0' && !icon) {
        g_about.texts.push_back(text);
    }
    return TRUE;
}

// The timer can fire again before the box has closed; the check on g_about.about then keeps the
// texts from being collected twice. The click is posted, not sent, so the enumeration is finished
// before the box closes.
BOOL CALLBACK FindAbout(HWND hwnd, LPARAM) {
    char caption[64] = {};
    ::GetWindowTextA(hwnd, caption, sizeof(caption));
    if (std::string(caption) == "About" && ::IsWindowVisible(hwnd) && !g_about.about) {
        g_about.about = hwnd;
        g_about.owner = ::GetWindow(hwnd, GW_OWNER);
        g_about.mainDisabled = !::IsWindowEnabled(g_main);
        ::GetWindowRect(hwnd, &g_about.rect);
        ::EnumChildWindows(hwnd, CollectText, 0);
        ::PostMessageA(::GetDlgItem(hwnd, IDOK), BM_CLICK, 0, 0);
    }
    return TRUE;
}

void CALLBACK AboutCloser(HWND, UINT, UINT_PTR, DWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), FindAbout, 0);
}

// The timer has to be set before the command is sent, because SendMessage does not return while a
// modal box is open. A command that opens no box leaves about null in the result.
AboutSeen SystemCommand(DialogHarness& h, UINT command) {
    g_about = AboutSeen();
    g_main = h.Hwnd();
    // With no window the system picks the timer's id, so the returned value is the one to give to
    // KillTimer.
    UINT_PTR timer = ::SetTimer(nullptr, 0, 20, AboutCloser);
    ::SendMessageA(h.Hwnd(), WM_SYSCOMMAND, command, 0);
    ::KillTimer(nullptr, timer);
    h.Pump();
    return g_about;
}

// Windows uses the low four bits of a WM_SYSCOMMAND value itself, so a handler has to mask them
// off: 31 & 0xFFF0 is 16, as is each value from 16 to 31.
TEST(MainWindow, AboutCommandAndItsLowBitsOpenTheAboutBox) {
    DialogHarness h;
    for (UINT command = 16; command <= 31; ++command) {
        SCOPED_TRACE(command);
        AboutSeen seen = SystemCommand(h, command);
        ASSERT_NE(nullptr, seen.about);
        EXPECT_EQ(h.Hwnd(), seen.owner);
        EXPECT_TRUE(seen.mainDisabled);  // modal: the main window waits
        EXPECT_EQ((std::vector<std::string>{"Tolvane", "OK", "Version " TOLVANE_VERSION}),
                  seen.texts);
        EXPECT_FALSE(::IsWindow(seen.about));
        EXPECT_TRUE(::IsWindowEnabled(h.Hwnd()));
    }
}

// Integer division drops half a pixel: edges 10 and 25 give 17, not 17.5. The comparisons
// therefore allow a difference of 1.
POINT Centre(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The main window opens centred on the screen's work area, the About box centred over it.
TEST(MainWindow, OpensCentredAndTheAboutBoxCentredOverIt) {
    DialogHarness h;
    RECT work, main;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(h.Hwnd(), &main);
    EXPECT_NEAR(Centre(work).x, Centre(main).x, 1);
    EXPECT_NEAR(Centre(work).y, Centre(main).y, 1);

    AboutSeen seen = SystemCommand(h, IDM_ABOUTBOX);
    ASSERT_NE(nullptr, seen.about);
    EXPECT_NEAR(Centre(main).x, Centre(seen.rect).x, 1);
    EXPECT_NEAR(Centre(main).y, Centre(seen.rect).y, 1);
}

TEST(MainWindow, OtherSystemCommandsKeepTheirEffect) {
    DialogHarness h;
    // 32 is the first value past the About range; masked with 0xFFF0 it is still 32.
    EXPECT_EQ(nullptr, SystemCommand(h, 32).about);
    EXPECT_EQ(nullptr, SystemCommand(h, SC_MINIMIZE).about);
    EXPECT_TRUE(::IsIconic(h.Hwnd()));
    EXPECT_EQ(reinterpret_cast<LRESULT>(h.Dlg().m_hIcon),
              ::SendMessageA(h.Hwnd(), WM_QUERYDRAGICON, 0, 0));
    SystemCommand(h, SC_RESTORE);
    EXPECT_FALSE(::IsIconic(h.Hwnd()));
    SystemCommand(h, SC_CLOSE);  // an empty list closes without a question
    EXPECT_FALSE(::IsWindow(h.Hwnd()));
    EXPECT_TRUE(h.Dlg().messageBoxes.empty());
}

//--- The application object runs the real main dialog modally.

struct StartSeen {
    std::string caption;
    // Starts as true, so the test's expectation of false can hold only after FindMain has looked
    // at the button.
    bool startEnabled = true;
    bool closed = false;
};
StartSeen g_start;

// Setting closed on the first match means a later timer tick neither overwrites the findings nor
// posts a second WM_CLOSE.
BOOL CALLBACK FindMain(HWND hwnd, LPARAM) {
    char caption[64] = {};
    ::GetWindowTextA(hwnd, caption, sizeof(caption));
    if (std::string(caption) == TOLVANE_CAPTION && !g_start.closed) {
        g_start.caption = caption;
        g_start.startEnabled = ::IsWindowEnabled(::GetDlgItem(hwnd, IDC_START)) != FALSE;
        g_start.closed = true;
        ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

void CALLBACK MainCloser(HWND, UINT, UINT_PTR, DWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), FindMain, 0);
}

// Records message boxes instead of showing them, since a real one would block the test until
// somebody answered it.
class TestApp : public CTolvaneApp {
public:
    std::vector<std::string> boxes;
    int DoMessageBox(const char* text, UINT) override {
        boxes.push_back(text);
        return IDOK;
    }
};

TEST(Application, InitInstanceRunsTheMainDialogUntilItIsClosed) {
    TestApp app;
    g_start = StartSeen();
    // Must be running before InitInstance, which returns only after MainCloser has had the dialog
    // closed.
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, MainCloser);
    EXPECT_FALSE(app.InitInstance());  // no message loop of the application follows
    ::KillTimer(nullptr, timer);
    EXPECT_TRUE(g_start.closed);
    EXPECT_EQ(TOLVANE_CAPTION, g_start.caption);
    EXPECT_FALSE(g_start.startEnabled);
    EXPECT_EQ(nullptr, app.m_pMainWnd);
    EXPECT_EQ("Vom lokalen Anwendungs-Assistenten generierte Anwendungen", app.GetRegistryKey());
}

TEST(Application, HelpWithoutAHelpFileSaysSoAndTheWindowStaysUsable) {
    TestApp app;  // the test program has no .CHM beside it
    ASSERT_EQ(".CHM", app.GetHelpFilePath().substr(app.GetHelpFilePath().size() - 4));
    DialogHarness h;
    h.Click(IDC_HELP_BUTTON);
    EXPECT_EQ((std::vector<std::string>{"Help could not be opened.\n\nThe help file is missing: " +
                                        app.GetHelpFilePath()}),
              app.boxes);
    ::SendMessageA(h.Hwnd(), WM_HELP, 0, 0);  // F1 takes the same way
    // The count covers both requests: one box from the button, one from WM_HELP.
    EXPECT_EQ(2u, app.boxes.size());
    EXPECT_TRUE(::IsWindow(h.Hwnd()));
    EXPECT_TRUE(h.Enabled(IDC_ADD));
}

}  // namespace

namespace {

// Travels through the enumeration's LPARAM, so this search needs no global; found stays null until
// a window matches.
struct ProcessWindow {
    DWORD processId;
    HWND found;
};

// Both the process id and the caption must match. Returning FALSE ends the enumeration at the
// first hit.
BOOL CALLBACK FindProcessMain(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<ProcessWindow*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    char caption[64] = {};
    ::GetWindowTextA(hwnd, caption, sizeof(caption));
    if (owner == search->processId && std::string(caption) == TOLVANE_CAPTION) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The real program: started, its window closed by the system's close command, the process ends
// and has written nothing into its working folder.
TEST(Application, TheProgramEndsWhenItsWindowClosesAndWritesNothing) {
    TempDir work;
    // Z: is the drive under which Wine shows the Linux root, so an absolute Linux path becomes one
    // that CreateProcess can open.
    std::string exe = WindowsPath(std::string("Z:") + TOLVANE_EXE);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // The quotes keep a path with spaces together as one argument, and the string supplies the
    // writable buffer that CreateProcess asks for.
    std::string command = "\"" + exe + "\"";
    ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 WindowsPath(work.Path()).c_str(), &startup, &process));
    // Its own window: other test programs in the same desktop show the same caption.
    ProcessWindow search{process.dwProcessId, nullptr};
    // The window appears some time after the process starts, so it is polled for: 1000 rounds of
    // 20 ms, about 20 seconds at least before giving up.
    for (int i = 0; i < 1000 && !search.found; ++i) {
        ::EnumWindows(FindProcessMain, reinterpret_cast<LPARAM>(&search));
        ::Sleep(20);
    }
    HWND main = search.found;
    ASSERT_NE(nullptr, main);
    ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.hProcess, 20000));
    // Starts at 1 so that a failed query cannot pass for the exit code 0.
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(0u, code);
    // STILL_ACTIVE is reported for a process that has not ended, here after the 20 second wait; it
    // is terminated so that it does not outlive the test.
    if (code == STILL_ACTIVE) {
        ::TerminateProcess(process.hProcess, 1);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // The temporary folder was the program's working directory, so a file it created under a
    // relative name and left behind would be listed here.
    EXPECT_TRUE(work.List().empty());
}

}  // namespace
