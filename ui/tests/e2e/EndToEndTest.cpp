// Drives the real Tolvane.exe as a user does: mouse clicks on its buttons and typing into its
// file dialogs, found as the real windows of the running program. The wrapper script
// (run-end-to-end) prepares the folders, runs this under Wine and checks the outputs with sox.
// Arguments: <Tolvane.exe> <work folder> <artefact folder>.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DialogHarness.h"
#include "EngineConvert.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "TempDir.h"
#include "TolvaneVersion.h"
#include "WavBytes.h"
#include "resource.h"

namespace {

std::string g_exe, g_work, g_artefacts;
// "Aufnahmen Größe 録音\2024-05-01 Festival Hauptbühne\Tag 2\Abend": deep enough that the
// row cannot show the whole path (the wrapper script expects the inputs there).
const char* const INPUT_FOLDERS[] = {
    "Aufnahmen Gr\xC3\xB6\xC3\x9F"
    "e \xE9\x8C\xB2\xE9\x9F\xB3",
    "2024-05-01 Festival Hauptb\xC3\xBChne", "Tag 2", "Abend"};

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The visible top-level window of this caption, or null.
HWND VisibleWindow(const char* caption) {
    HWND found = ::FindWindowA(nullptr, caption);
    return found != nullptr && ::IsWindowVisible(found) ? found : nullptr;
}

HWND WaitForWindow(const char* caption, int timeoutMs = 20000) {
    HWND found = nullptr;
    WaitFor([&] { return (found = VisibleWindow(caption)) != nullptr; }, timeoutMs);
    return found;
}

std::string WindowText(HWND hwnd) {
    char text[1024] = {};
    // WM_GETTEXT itself: GetWindowText does not ask the controls of another process.
    ::SendMessageA(hwnd, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
    return text;
}

// A left click through the system's input queue at a point of the screen.
void ClickAt(int x, int y) {
    ::SetCursorPos(x, y);
    INPUT input[2] = {};
    input[0].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].type = INPUT_MOUSE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, input, sizeof(INPUT));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// A click in the middle of a window, or at the point `fromRight`, `fromTop` pixels in from its
// top right corner.
void Click(HWND hwnd, int fromRight = -1, int fromTop = -1) {
    RECT r;
    ::GetWindowRect(hwnd, &r);
    ClickAt(fromRight < 0 ? (r.left + r.right) / 2 : r.right - fromRight,
            fromTop < 0 ? (r.top + r.bottom) / 2 : r.top + fromTop);
}

// A click on a busy desktop may only activate the window or arrive before the window takes
// input; a user clicks again. Clicks until `effect` shows, at most three times.
bool ClickUntil(HWND hwnd, const std::function<bool()>& effect, int timeoutMs = 5000) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        Click(hwnd);
        if (WaitFor(effect, timeoutMs)) {
            return true;
        }
    }
    return false;
}

void Key(WORD vk) {
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = vk;
    input[1].type = INPUT_KEYBOARD;
    input[1].ki.wVk = vk;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, input, sizeof(INPUT));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Types UTF-8 text as the characters it holds (UTF-16 units, as the keyboard delivers them).
void Type(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(size_t(::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0],
                                             int(wide.size()))));
    for (wchar_t c : wide) {
        INPUT input[2] = {};
        input[0].type = INPUT_KEYBOARD;
        input[0].ki.wScan = WORD(c);
        input[0].ki.dwFlags = KEYEVENTF_UNICODE;
        input[1] = input[0];
        input[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        ::SendInput(2, input, sizeof(INPUT));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The control that has the keyboard focus in the thread that owns `window`.
HWND FocusOf(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) {
        return nullptr;
    }
    return info.hwndFocus;
}

bool IsEdit(HWND hwnd) {
    char name[32] = {};
    ::GetClassNameA(hwnd, name, sizeof(name));
    return lstrcmpiA(name, "Edit") == 0;
}

// Types a full path into the file dialog's name field, once that field has the focus, checks
// what arrived there and clicks the dialog's Open/Save button. (An Enter key could close the
// dialog on its key-down and reach the main window with its character, pressing the button
// there that has the focus.)
void AnswerFileDialog(HWND dialog, const std::string& path) {
    ::SetForegroundWindow(dialog);
    HWND field = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            field = FocusOf(dialog);
            return field && IsEdit(field) && ::IsChild(dialog, field);
        },
        10000))
        << "the file dialog's name field never got the focus";
    Type(path);
    ASSERT_TRUE(WaitFor([&] { return WindowText(field) == path; }, 5000))
        << "typed into the name field: " << WindowText(field);
    HWND confirm = ::GetDlgItem(dialog, IDOK);
    auto closed = [&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); };
    if (confirm != nullptr && ::IsWindowVisible(confirm)) {
        ASSERT_TRUE(ClickUntil(confirm, closed)) << "the file dialog did not close";
    } else {
        Key(VK_RETURN);
        ASSERT_TRUE(WaitFor(closed, 10000)) << "the file dialog did not close";
    }
}

// The whole screen (the Wine virtual desktop) as a 24-bit BMP.
void Screenshot(const std::string& name) {
    int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    DWORD rowBytes = DWORD((width * 3 + 3) & ~3);
    DWORD imageBytes = rowBytes * DWORD(height);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageBytes;
    std::string path = g_artefacts + "\\" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof(file), 1, f);
        std::fwrite(&info.bmiHeader, sizeof(BITMAPINFOHEADER), 1, f);
        std::fwrite(bits, 1, imageBytes, f);
        std::fclose(f);
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

// Moves the pointer as a user does, through the system's input queue.
void MoveTo(int x, int y) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = LONG(x * 65535 / (::GetSystemMetrics(SM_CXSCREEN) - 1));
    input.mi.dy = LONG(y * 65535 / (::GetSystemMetrics(SM_CYSCREEN) - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &input, sizeof(INPUT));
}

struct TipSearch {
    DWORD processId;
    std::string text;
};

BOOL CALLBACK FindVisibleTip(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<TipSearch*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    char kind[64] = {};
    ::GetClassNameA(hwnd, kind, sizeof(kind));
    if (owner == search->processId && lstrcmpiA(kind, TOOLTIPS_CLASSA) == 0 &&
        ::IsWindowVisible(hwnd)) {
        search->text = WindowText(hwnd);  // a tooltip answers WM_GETTEXT with its shown text
        return FALSE;
    }
    return TRUE;
}

// Rests the pointer on the first row of the program's list (its first row lies at the top
// left) until the program shows a tip; returns the tip's text, or empty.
std::string TipOverFirstRow(DWORD processId, HWND list) {
    POINT row{40, 8};
    ::ClientToScreen(list, &row);
    TipSearch search{processId, ""};
    auto shown = [&] {
        ::EnumWindows(FindVisibleTip, reinterpret_cast<LPARAM>(&search));
        return !search.text.empty();
    };
    // A move that a busy desktop delivered late may have come before the window was ready:
    // the pointer comes in again from beside the row.
    for (int attempt = 0; attempt < 3 && !shown(); ++attempt) {
        MoveTo(row.x - 20, row.y);
        MoveTo(row.x, row.y);
        WaitFor(shown, 4000);
    }
    return search.text;
}

// Ends the program under test if the test stops early, so no window is left behind.
struct ProcessGuard {
    PROCESS_INFORMATION info = {};
    ~ProcessGuard() {
        if (info.hProcess) {
            if (::WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
                ::TerminateProcess(info.hProcess, 1);
            }
            ::CloseHandle(info.hThread);
            ::CloseHandle(info.hProcess);
        }
    }
};

// The output names the engine gives a two-channel split of `input` with base `base`.
// The names of the outputs, each with the channel count that sox must read from it.
std::vector<std::string> ExpectedOutputs(const std::string& input, const std::string& base,
                                         int layout) {
    auto table = std::make_unique<TaskTable>();
    std::vector<std::string> names;
    if (LoadTask(*table, 0, input.c_str()) != 0 || !SetTaskOutput(*table, 0, base.c_str(), 1)) {
        return names;
    }
    table->tasks[0].layout = layout;
    const int width = layout == LAYOUT_STEREO ? 2 : 1;
    for (int channel = 0; channel < table->tasks[0].channels; channel += width) {
        char path[JOB_PATH_CAPACITY] = {};
        BuildOutputPath(*table, 0, channel, path);
        std::string full(path);
        names.push_back(std::to_string(width) + " " + full.substr(full.find_last_of('\\') + 1));
    }
    return names;
}

void AnswerYes();

// The chain lies in a folder named in Japanese and with umlauts, the outputs get an umlaut:
// the program (UTF-8 under its manifest, as this driver) must keep every name as it is.
TEST(EndToEnd, ConvertsACardAddedAtOnceThroughTheRealWindow) {
    std::string in = g_work + "\\in", out = g_work + "\\out";
    for (const char* folder : INPUT_FOLDERS) {
        in += std::string("\\") + folder;
        ASSERT_TRUE(::CreateDirectoryA(in.c_str(), nullptr));
    }
    std::string first = WriteChain(in, 3, 8, 400000);  // about 19 MiB: several ticks of work
    std::string base = out +
                       "\\Gig Gr\xC3\xB6\xC3\x9F"
                       "e";
    std::vector<std::string> expected = ExpectedOutputs(first, base, LAYOUT_STEREO);
    ASSERT_EQ(4u, expected.size());
    // A second recording of the card, one channel, named to come first in the list.
    std::string ambience = WriteWav(in, "Ambience.wav", 1, 44100);
    std::vector<std::string> more = ExpectedOutputs(ambience, out + "\\Ambience", LAYOUT_MONO);
    ASSERT_EQ(1u, more.size());
    expected.insert(expected.end(), more.begin(), more.end());

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    ProcessGuard guard;
    PROCESS_INFORMATION& process = guard.info;
    std::string command = "\"" + g_exe + "\"";
    ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 g_work.c_str(), &startup, &process));
    HWND main = WaitForWindow(TOLVANE_CAPTION);
    ASSERT_NE(nullptr, main);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    HWND add = nullptr;
    ClickUntil(::GetDlgItem(main, IDC_ADD),
               [&] { return (add = VisibleWindow("Select first input file for new task")); });
    ASSERT_NE(nullptr, add);
    // The whole card at once, as a multi-selection names its files: each in quotes. The later
    // files of the chain go with its first: two tasks, in name order, the chain selected.
    std::string card;
    for (const char* name : {"QMR03_03.WAV", "QMR03_01.WAV", "Ambience.wav", "QMR03_02.WAV"}) {
        card += (card.empty() ? "\"" : " \"") + in + "\\" + name + "\"";
    }
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog(add, card));
    ASSERT_TRUE(WaitFor(
        [&] {
            return ::SendMessageA(::GetDlgItem(main, IDC_TASK_LIST), LVM_GETITEMCOUNT, 0, 0) == 2;
        },
        10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(2, ::SendMessageA(::GetDlgItem(main, IDC_TASK_LIST), LVM_GETITEMCOUNT, 0, 0));
    EXPECT_EQ("No output directory and file name selected.",
              WindowText(::GetDlgItem(main, IDC_STATE)));
    // The row shows the path shortened; resting the pointer on it shows the whole.
    EXPECT_EQ(ambience, TipOverFirstRow(process.dwProcessId, ::GetDlgItem(main, IDC_TASK_LIST)));
    Screenshot("end-to-end-row-tip.bmp");

    HWND output = nullptr;
    ClickUntil(::GetDlgItem(main, IDC_OUTPUT_BROWSE), [&] {
        return (output = VisibleWindow("Enter output directory and basic file name"));
    });
    ASSERT_NE(nullptr, output);
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog(output, base));
    // The other task gets the same folder, with its own name.
    ASSERT_NO_FATAL_FAILURE(AnswerYes());
    ASSERT_TRUE(WaitFor([&] { return WindowText(::GetDlgItem(main, IDC_OUTPUT)) == base; }, 10000));

    HWND format = ::GetDlgItem(main, IDC_FORMAT);
    // The drop-down arrow opens the list, which lies below the box, one entry per item height:
    // a click on the second entry chooses it. While the list is open the selection follows the
    // pointer, so the choice counts only once the list has closed on the click. A click that a
    // busy desktop swallowed (the arrow's, or the entry's) is repeated, as a user would.
    auto dropped = [&] { return ::SendMessageA(format, CB_GETDROPPEDSTATE, 0, 0) != 0; };
    auto chosen = [&] {
        return !dropped() && ::SendMessageA(format, CB_GETCURSEL, 0, 0) == LAYOUT_STEREO;
    };
    for (int attempt = 0; attempt < 4 && !chosen(); ++attempt) {
        if (!dropped()) {
            Click(format, 9, 9);
            if (!WaitFor(dropped, 1500)) {
                continue;
            }
        }
        RECT box;
        ::GetWindowRect(format, &box);
        int itemHeight = int(::SendMessageA(format, CB_GETITEMHEIGHT, 0, 0));
        ClickAt((box.left + box.right) / 2, box.bottom + 2 + itemHeight + itemHeight / 2);
        WaitFor(chosen, 3000);
    }
    if (!chosen()) {
        Screenshot("end-to-end-format-failed.bmp");
    }
    ASSERT_TRUE(chosen());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(LAYOUT_STEREO, ::SendMessageA(format, CB_GETCURSEL, 0, 0));
    ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(main, IDC_START)));
    Screenshot("end-to-end-ready.bmp");

    HWND start = ::GetDlgItem(main, IDC_START);
    ASSERT_TRUE(ClickUntil(start, [&] { return WindowText(start) != "Start"; }));
    HWND progress = ::GetDlgItem(main, IDC_PROGRESS);
    WaitFor([&] { return ::SendMessageA(progress, PBM_GETPOS, 0, 0) > 0; }, 10000);
    Screenshot("end-to-end-running.bmp");
    ASSERT_TRUE(WaitFor([&] { return WindowText(start) == "Start"; }, 60000));
    EXPECT_EQ("Conversion done.", WindowText(::GetDlgItem(main, IDC_STATE)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Screenshot("end-to-end-done.bmp");

    // Help opens the viewer on Tolvane.CHM beside the program at its context 200; without the
    // file or the topic the program would show its failure message box instead.
    // The viewer's first start in a fresh Wine prefix can take long on a loaded machine, and a
    // click that only activated the window is clicked again.
    Click(::GetDlgItem(main, IDC_HELP_BUTTON));
    HWND help = WaitForWindow("Tolvane Help", 20000);
    if (help == nullptr && ::FindWindowA(nullptr, "Tolvane") == nullptr) {
        Click(::GetDlgItem(main, IDC_HELP_BUTTON));
        help = WaitForWindow("Tolvane Help", 60000);
    }
    ASSERT_NE(nullptr, help);
    EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "Tolvane"));
    ::PostMessageA(help, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(help); }, 5000));

    ::PostMessageA(main, WM_CLOSE, 0, 0);  // all done: no question
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.hProcess, 20000));
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(0u, code);

    // The wrapper script checks these names against the folder and reads each file with sox.
    if (FILE* f = std::fopen((g_artefacts + "\\expected-outputs.txt").c_str(), "w")) {
        for (const std::string& name : expected) {
            std::fprintf(f, "%s\n", name.c_str());
        }
        std::fclose(f);
    }
}

//--- The README's pictures (run by `make screenshot`, not by the tests): the drive letters D: and
// E: are temporary folders that the script maps; the recordings are sparse files.

const char* const TRACKS[] = {
    "Kick In",   "Kick Out", "Snare Top", "Snare Bottom", "Hi-Hat",   "Tom 1",     "Tom 2",
    "Floor Tom", "OH L",     "OH R",      "Bass DI",      "Bass Mic", "Gtr Clean", "Gtr Crunch",
    "Keys L",    "Keys R",   "Piano L",   "Piano R",      "Vox Lead", "Vox BV 1",  "Vox BV 2",
    "Vox BV 3",  "Sax",      "Trumpet",   "Trombone",     "Perc",     "Click",     "Talkback",
    "Amb FL",    "Amb FR",   "Amb RL",    "Amb RR"};

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += char((v >> (8 * i)) & 0xFF);
    }
}

// One file of a recorder's chain: 32 channels, 24 bits, 48 kHz, `seconds` long, its audio a
// hole in the file (sparse), iXML track names behind the data in the first file.
bool WriteSparseMember(const std::string& path, uint32_t seconds, bool withIxml) {
    const uint32_t channels = 32, rate = 48000, align = channels * 3;
    const uint32_t dataBytes = align * rate * seconds;
    std::string ixml;
    if (withIxml) {
        std::vector<IxmlTrack> tracks;
        for (int c = 0; c < int(channels); ++c) {
            tracks.push_back({c + 1, c + 1, TRACKS[c]});
        }
        std::string doc = IxmlDocument(tracks, "QMR-32", "2024-05-01", "20:04:12");
        if (doc.size() % 2 != 0) {
            doc += ' ';
        }
        ixml = "iXML";
        Put32(ixml, uint32_t(doc.size()));
        ixml += doc;
    }
    std::string header = "RIFF";
    Put32(header, uint32_t(4 + 24 + 8 + uint64_t(dataBytes) + ixml.size()));
    header += "WAVEfmt ";
    Put32(header, 16);
    Put32(header, 1 | (channels << 16));
    Put32(header, rate);
    Put32(header, rate * align);
    Put32(header, align | (24u << 16));
    header += "data";
    Put32(header, dataBytes);
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD put = 0;
    bool ok = ::WriteFile(file, header.data(), DWORD(header.size()), &put, nullptr) != 0;
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(header.size()) + dataBytes;
    ok = ok && ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    ok = ok &&
         (ixml.empty() ? ::SetEndOfFile(file) != 0
                       : ::WriteFile(file, ixml.data(), DWORD(ixml.size()), &put, nullptr) != 0);
    ::CloseHandle(file);
    return ok;
}

// A chain QMR<nn>_<first>.. in `folder`; returns the path of its first file.
std::string WriteSparseChain(const std::string& folder, int number, int first, int members,
                             uint32_t seconds) {
    std::string firstPath;
    for (int m = 0; m < members; ++m) {
        char name[32];
        std::snprintf(name, sizeof(name), "\\QMR%02d_%02d.WAV", number, first + m);
        std::string path = folder + name;
        EXPECT_TRUE(WriteSparseMember(path, seconds, m == 0)) << path;
        if (m == 0) {
            firstPath = path;
        }
    }
    return firstPath;
}

// Clicks `button` until the window `caption` opens: a click that arrives while the main window
// still waits for a closing dialog is lost, as a user would find and click again.
HWND ClickFor(HWND main, HWND button, const char* caption) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        WaitFor([&] { return ::IsWindowEnabled(main) != FALSE; }, 10000);
        Click(button);
        if (HWND opened = WaitForWindow(caption, 8000)) {
            return opened;
        }
    }
    return nullptr;
}

void AddThroughTheWindow(HWND main, const std::string& input, const std::string& output) {
    int before = int(::SendMessageA(::GetDlgItem(main, IDC_TASK_LIST), LVM_GETITEMCOUNT, 0, 0));
    HWND add = ClickFor(main, ::GetDlgItem(main, IDC_ADD), "Select first input file for new task");
    ASSERT_NE(nullptr, add);
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog(add, input));
    ASSERT_TRUE(WaitFor(
        [&] {
            return ::SendMessageA(::GetDlgItem(main, IDC_TASK_LIST), LVM_GETITEMCOUNT, 0, 0) ==
                   before + 1;
        },
        10000));
    HWND dialog = ClickFor(main, ::GetDlgItem(main, IDC_OUTPUT_BROWSE),
                           "Enter output directory and basic file name");
    ASSERT_NE(nullptr, dialog);
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog(dialog, output));
    ASSERT_TRUE(
        WaitFor([&] { return WindowText(::GetDlgItem(main, IDC_OUTPUT)) == output; }, 10000));
}

// Answers the program's Yes/No question with Yes, as a user clicks it.
void AnswerYes() {
    HWND box = WaitForWindow("Tolvane", 10000);
    ASSERT_NE(nullptr, box);
    // A click that a busy desktop swallowed is repeated, as a user would.
    ASSERT_TRUE(ClickUntil(::GetDlgItem(box, IDYES),
                           [&] { return !::IsWindow(box) || !::IsWindowVisible(box); }));
}

TEST(Screenshots, DISABLED_TheReadmePictures) {
    // The gig lies deep, as a festival's recordings do: its row and its output are shortened in
    // the middle. "Hauptbühne", "Zkouška Größe": characters the dialog font of Wine can show.
    const std::string festival =
        "\\2024-05-01 Festival Hauptb\xC3\xBChne\\Tag 2 - Samstag\\Abend - B\xC3\xBChne Nord";
    const std::string gig = "D:\\Recordings" + festival;
    const std::string gigOutput = "E:\\Split" + festival;
    const std::string rehearsal =
        "D:\\Recordings\\2024-05-02 Zkou\xC5\xA1ka Gr\xC3\xB6\xC3\x9F"
        "e";
    for (const std::string& path : {gig, gigOutput, rehearsal}) {
        for (size_t slash = path.find('\\', 3); slash != std::string::npos;
             slash = path.find('\\', slash + 1)) {
            ::CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
        }
        ::CreateDirectoryA(path.c_str(), nullptr);
    }
    // An hour in four files of 15 minutes, as the recorder splits below 4 GiB.
    std::string rehearsalFirst = WriteSparseChain(rehearsal, 5, 1, 4, 900);
    std::string gigFirst = WriteSparseChain(gig, 3, 1, 4, 900);
    std::string encore = WriteSparseChain(gig, 4, 1, 1, 600);

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    ProcessGuard guard;
    std::string command = "\"" + g_exe + "\"";
    ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &guard.info));
    HWND main = WaitForWindow("Tolvane - V. 1.31");
    ASSERT_NE(nullptr, main);
    ASSERT_NO_FATAL_FAILURE(AddThroughTheWindow(main, rehearsalFirst, "E:\\Split\\Probe"));
    ASSERT_NO_FATAL_FAILURE(AddThroughTheWindow(main, gigFirst, gigOutput + "\\Gig"));
    ASSERT_NO_FATAL_FAILURE(AddThroughTheWindow(main, encore, "E:\\Split\\Encore"));

    // The ready list with the hour-long chain of the gig selected.
    // (A click on the first row, then the Down key: a row's rectangle cannot be asked across
    // processes.)
    HWND list = ::GetDlgItem(main, IDC_TASK_LIST);
    POINT top{40, 8};
    ::ClientToScreen(list, &top);
    ClickAt(top.x, top.y);
    HWND output = ::GetDlgItem(main, IDC_OUTPUT);
    ASSERT_TRUE(WaitFor([&] { return WindowText(output) == "E:\\Split\\Probe"; }, 5000));
    Key(VK_DOWN);
    ASSERT_TRUE(WaitFor([&] { return WindowText(output) == gigOutput + "\\Gig"; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Screenshot("screenshot.bmp");

    // Mid-run on the first task, the one in the folder with the non-ASCII name; then stopped.
    HWND start = ::GetDlgItem(main, IDC_START);
    ASSERT_TRUE(ClickUntil(start, [&] { return WindowText(start) == "Stop"; }));
    HWND progress = ::GetDlgItem(main, IDC_PROGRESS);
    ASSERT_TRUE(WaitFor([&] { return ::SendMessageA(progress, PBM_GETPOS, 0, 0) >= 30; }, 120000));
    Screenshot("screenshot-running.bmp");
    ASSERT_NE(nullptr, ClickFor(main, start, "Tolvane"));  // the stop question
    ASSERT_NO_FATAL_FAILURE(AnswerYes());
    ASSERT_TRUE(WaitFor([&] { return WindowText(start) == "Start"; }, 20000));
    ::PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_NO_FATAL_FAILURE(AnswerYes());
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(guard.info.hProcess, 20000));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: ui_e2e <Tolvane.exe> <work folder> <artefact folder>\n");
        return 2;
    }
    g_exe = argv[1];
    g_work = argv[2];
    g_artefacts = argv[3];
    return RUN_ALL_TESTS();
}
