// What the window shows of long paths and failed tasks: rows shortened in the middle with the
// file name kept, tooltips with the whole path, the output shortened the same way, and the file
// and system reason of a failure from the engine's failure record.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "DialogHarness.h"
#include "EngineIo.h"
#include "FileFaults.h"
#include "PathEllipsis.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

const std::string ELLIPSIS = "\xE2\x80\xA6";  // "…" in UTF-8, the program's code page

std::string Utf8(const std::wstring& wide) {
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string text(size_t(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), &text[0], bytes, nullptr,
                          nullptr);
    return text;
}

std::string Folder(const TempDir& dir) {
    return WindowsPath(dir.Path()) + "\\";
}

//--- The shortening itself, one unit of width per UTF-16 unit: exact bounds.

struct ShortenCase {
    const char* name;
    const wchar_t* path;
    int maxWidth;
    const wchar_t* shown;
};

const ShortenCase SHORTEN_CASES[] = {
    {"fits exactly", L"D:\\Rec\\2024 Fest\\Tag 2\\QMR03_01.WAV", 35,
     L"D:\\Rec\\2024 Fest\\Tag 2\\QMR03_01.WAV"},
    {"one unit short: the first folder after the head goes",
     L"D:\\Rec\\2024 Fest\\Tag 2\\QMR03_01.WAV", 34, L"D:\\Rec\\\u2026\\Tag 2\\QMR03_01.WAV"},
    {"the head and the name alone, exactly", L"D:\\Rec\\2024 Fest\\Tag 2\\QMR03_01.WAV", 21,
     L"D:\\Rec\\\u2026\\QMR03_01.WAV"},
    {"one short of that: the head goes too", L"D:\\Rec\\2024 Fest\\Tag 2\\QMR03_01.WAV", 20,
     L"\u2026\\QMR03_01.WAV"},
    {"the name alone fits", L"D:\\Rec\\2024 Fest\\Tag 2\\QMR03_01.WAV", 12, L"QMR03_01.WAV"},
    {"the name cut in its middle, its end kept", L"D:\\Rec\\2024 Fest\\Tag 2\\QMR03_01.WAV", 11,
     L"QMR\u2026_01.WAV"},
    {"a very long name", L"D:\\Rec\\Festival Hauptbuehne Tag 2 Abend Kanal 1-32_07.WAV", 16,
     L"Festi\u2026-32_07.WAV"},
    {"a long name: the drive and first folder stay, the name is cut",
     L"D:\\Rec\\2024 Fest\\Sehr langer Dateiname der Sicherung.wav", 30,
     L"D:\\Rec\\\u2026\\Sehr l\u2026 Sicherung.wav"},
    {"too little of the name would stay beside them: they go",
     L"D:\\Rec\\2024 Fest\\Sehr langer Dateiname der Sicherung.wav", 21,
     L"Sehr l\u2026 Sicherung.wav"},
    {"a share's root stays with its first folder", L"\\\\nas\\audio\\Rec\\Gig\\Tag 2\\take.wav", 30,
     L"\\\\nas\\audio\\Rec\\\u2026\\take.wav"},
    {"a character beyond 16 bits is never split", L"D:\\A\xD83D\xDE00\xD83D\xDE00Z.wav", 9,
     L"A\u2026\xD83D\xDE00Z.wav"},
};

TEST(PathEllipsis, ShortensInTheMiddleKeepingTheFileName) {
    auto length = [](const std::wstring& text) { return int(text.size()); };
    for (const ShortenCase& c : SHORTEN_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8(c.shown), Utf8(ShortenPath(c.path, c.maxWidth, length)));
    }
}

//--- Through the window

int LabelWidth(DialogHarness& h, int row) {
    RECT label{};
    label.left = LVIR_LABEL;
    ::SendMessageA(h.Item(IDC_TASK_LIST), LVM_GETITEMRECT, WPARAM(row),
                   reinterpret_cast<LPARAM>(&label));
    return label.right - label.left;
}

int DrawnWidth(HWND window, const std::string& utf8) {
    std::wstring text(utf8.size(), L'\0');
    text.resize(size_t(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &text[0],
                                             int(text.size()))));
    HDC dc = ::GetDC(window);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return size.cx;
}

std::string FileName(const std::string& path) {
    return path.substr(path.rfind('\\') + 1);
}

// The head that stays: the drive and the first folder, with their backslashes.
std::string Head(const std::string& path) {
    return path.substr(0, path.find('\\', 3) + 1);
}

TEST(LongPaths, ARowShowsItsFileNameAndItsTipTheWholePath) {
    TempDir dir;
    const std::string longFolder =
        dir.Path() +
        "/2024-05-01 Festival Hauptb\xC3\xBChne, Tag 2, Abend, B\xC3\xBChne Nord, "
        "Multitrack vom FOH-Pult, alle 32 Kan\xC3\xA4le";
    ASSERT_TRUE(::CreateDirectoryA(WindowsPath(longFolder).c_str(), nullptr));
    const std::string longName =
        "Festival Hauptb\xC3\xBChne Tag 2 Abend FOH Mitschnitt aller 32 Kan\xC3\xA4le, "
        "Sicherung vom zweiten Recorder, Take 7.wav";
    const std::string fits = WriteWav(dir.Path(), "a.wav", 2, 10);
    const std::string deep = WriteChain(longFolder, 1, 2, 10);
    const std::string named = WriteWav(dir.Path(), longName, 2, 10);

    DialogHarness h;
    for (const std::string& path : {fits, deep, named}) {
        h.Drop({path});
    }
    ASSERT_EQ(3, h.RowCount());
    HWND list = h.Item(IDC_TASK_LIST);
    EXPECT_EQ(fits, h.RowText(0));
    EXPECT_EQ(Head(deep) + ELLIPSIS + "\\QMR03_01.WAV", h.RowText(1));
    std::string cut = h.RowText(2);
    EXPECT_EQ(Head(named), cut.substr(0, Head(named).size()));  // the drive and first folder
    EXPECT_NE(std::string::npos, cut.find(ELLIPSIS));
    EXPECT_EQ("Take 7.wav", cut.substr(cut.size() - 10));
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_LE(DrawnWidth(list, h.RowText(row)), LabelWidth(h, row));
    }
    // Just as wide as the label allows: with one more folder the row would not fit.
    EXPECT_GT(DrawnWidth(list, Head(deep) + ELLIPSIS + "\\" + FileName(WindowsPath(longFolder)) +
                                   "\\QMR03_01.WAV"),
              LabelWidth(h, 1));

    EXPECT_EQ(deep, h.TipOverRow(1));
    EXPECT_EQ(named, h.TipOverRow(2));
    EXPECT_EQ(fits, h.TipOverRow(0));
    // The whole row holds the tip, also beside its short text.
    RECT row{};
    row.left = LVIR_BOUNDS;
    ::SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    RECT client{};
    ::GetClientRect(list, &client);
    ASSERT_LT(DrawnWidth(list, fits) + 40, client.right);
    ::SendMessageA(list, WM_MOUSEMOVE, 0, MAKELPARAM(client.right - 10, (row.top + row.bottom) / 2));
    h.Pump();
    EXPECT_EQ(fits, Utf8(h.Dlg().m_tips.GetToolText(list)));
}

TEST(LongPaths, TheOutputIsShortenedAsTheRowsAreAndItsTipHoldsTheWhole) {
    TempDir dir;
    DialogHarness h;
    h.Drop({WriteWav(dir.Path(), "a.wav", 2, 10)});
    const std::string base = Folder(dir) +
                             "Split\\2024-05-01 Festival Hauptb\xC3\xBChne\\Tag 2\\"
                             "Abend\\Gig";
    h.Dlg().fileAnswers = {base};
    h.Click(IDC_OUTPUT_BROWSE);

    HWND output = h.Item(IDC_OUTPUT);
    char kind[32] = {};
    ::GetClassNameA(output, kind, sizeof(kind));
    EXPECT_STRCASEEQ("Static", kind);
    LONG style = ::GetWindowLongA(output, GWL_STYLE);
    EXPECT_EQ(SS_PATHELLIPSIS, style & SS_ELLIPSISMASK);
    EXPECT_NE(0, style & SS_NOPREFIX);    // a folder named "Rock & Roll" keeps its "&"
    EXPECT_NE(0, style & SS_NOTIFY);      // it takes the pointer, for its tip
    // Shortened as the rows are: the drive and first folder stay, and the basic file name.
    RECT client{};
    ::GetClientRect(output, &client);
    const std::string shown =
        Utf8(ShortenPathForWindow(output, WidenText(base.c_str()), client.right - client.left));
    EXPECT_NE(base, shown);
    EXPECT_EQ(Folder(dir).substr(0, Folder(dir).find('\\', 3) + 1),
              shown.substr(0, Folder(dir).find('\\', 3) + 1));
    EXPECT_EQ("\\Gig", shown.substr(shown.size() - 4));
    EXPECT_EQ(shown, Utf8(h.Dlg().ShownOutputText()));
    EXPECT_EQ(base, h.Text(IDC_OUTPUT));  // the control keeps the whole base
    EXPECT_EQ(base, Utf8(h.Dlg().m_tips.GetToolText(output)));
}

//--- A failure names its file and the system's reason

struct FailureCase {
    const char* name;
    bool outputExists;           // else the output folder takes no new file
    std::vector<DWORD> reasons;  // the system errors that may be recorded
};

// sysfs takes no new file from anyone, root included: a folder no one may write to on every
// Linux machine that runs these tests (read-only mounted in some containers).
const char* const READ_ONLY_FOLDER = "Z:\\sys";

TEST(Failures, TheRowTipAndTheStateNameTheFileAndTheSystemsReason) {
    const FailureCase cases[] = {
        {"an existing output", true, {ERROR_FILE_EXISTS}},
        {"a read-only folder", false, {ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir in, out;
        std::string folder = c.outputExists ? WindowsPath(out.Path()) : READ_ONLY_FOLDER;
        std::string failed = folder + "\\Gig_01.wav";
        if (c.outputExists) {
            WriteBytes(failed, {1, 2, 3});
        }
        DialogHarness h;
        // The failing task between two good ones: the one after it clears the engine's record
        // in the job; removing the one before it moves it up a row.
        const std::string before = WriteWav(in.Path(), "before.wav", 2, 100);
        const std::string input = WriteWav(in.Path(), "take.wav", 2, 100);
        const std::string after = WriteWav(in.Path(), "after.wav", 2, 100);
        const std::string bases[] = {Folder(out) + "Before", folder + "\\Gig",
                                     Folder(out) + "After"};
        const std::string inputs[] = {before, input, after};
        for (int i = 0; i < 3; ++i) {
            h.Drop({inputs[i]});
            h.Dlg().fileAnswers = {bases[i]};
            h.Click(IDC_OUTPUT_BROWSE);
        }
        h.Click(IDC_START);
        for (int i = 0; i < 50 && h.Dlg().m_running; ++i) {
            h.Tick();
        }
        ASSERT_FALSE(h.Dlg().m_running);
        ASSERT_EQ(IMAGE_ERROR, h.RowImage(1));
        EXPECT_STREQ("", h.Dlg().m_table.job.failedPath);  // the task after it cleared it

        std::vector<std::string> details;
        for (DWORD reason : c.reasons) {
            char text[256] = {};
            FormatSystemError(int32_t(reason), text, sizeof(text));
            ASSERT_NE('\0', text[0]);
            details.push_back(failed + " (" + text + ")");
        }
        const std::string state = "Output file can not be created.";
        auto tipNamesTheFailure = [&](const std::string& tip) {
            for (const std::string& detail : details) {
                if (tip == input + "\n" + state + "\n" + detail) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_PRED1(tipNamesTheFailure, h.TipOverRow(1));
        EXPECT_EQ(after, h.TipOverRow(2));  // done: the path alone

        h.SelectRow(0);
        h.Click(IDC_REMOVE);  // the failed task is row 0 now, its failure with it
        ASSERT_EQ(input, std::string(h.Dlg().m_table.tasks[0].inputPath));
        EXPECT_PRED1(tipNamesTheFailure, h.TipOverRow(0));
        h.SelectRow(0);
        std::string shown = h.Text(IDC_STATE);
        size_t lineBreak = shown.find('\n');
        ASSERT_NE(std::string::npos, lineBreak) << shown;
        EXPECT_EQ(state, shown.substr(0, lineBreak));  // the first line as it always was
        std::string second = shown.substr(lineBreak + 1);
        bool named = false;
        for (const std::string& detail : details) {
            // Whole, or shortened in the folders: the drive, the file and the reason stay.
            std::string end = detail.substr(detail.rfind('\\'));
            named = named || second == detail ||
                    (second.compare(0, 3, detail, 0, 3) == 0 && second.size() >= end.size() &&
                     second.compare(second.size() - end.size(), end.size(), end) == 0);
        }
        EXPECT_TRUE(named) << second;
        // The State static has the room for the second line.
        RECT rect;
        ::GetClientRect(h.Item(IDC_STATE), &rect);
        TEXTMETRICA metrics{};
        HDC dc = ::GetDC(h.Item(IDC_STATE));
        HGDIOBJ old = ::SelectObject(
            dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(h.Item(IDC_STATE), WM_GETFONT, 0, 0)));
        ::GetTextMetricsA(dc, &metrics);
        ::SelectObject(dc, old);
        ::ReleaseDC(h.Item(IDC_STATE), dc);
        EXPECT_GE(rect.bottom - rect.top, 2 * metrics.tmHeight);
        EXPECT_LE(DrawnWidth(h.Item(IDC_STATE), second), rect.right - rect.left);

        h.SelectRow(1);
        EXPECT_EQ("Conversion done.", h.Text(IDC_STATE));
    }
}

// A chain member before the last that ends short, and an output write that comes back short
// without an error code (a full disk under Wine): the tip gives the file and the reason in
// full, the State's second line the file and a short reason.
TEST(Failures, AShortMemberAndAShortWriteNameTheFileAndWhy) {
    struct Case {
        const char* name;
        bool shortMember;   // else a write comes back short
        std::string tipReason;
        std::string stateReason;
    };
    const Case cases[] = {
        {"a short member", true,
         " (it ends 400 bytes before its stated data size; choose it as the last file to convert "
         "the part before it)",
         " (400 bytes missing)"},
        {"a short write", false, " (disk full?)", " (disk full?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir in, out;
        const std::string input = WriteChain(in.Path(), 3, 2, 100);
        const std::string member = WindowsPath(in.File("QMR03_02.WAV"));
        if (c.shortMember) {  // 400 bytes of audio where its header states 800
            WriteBytes(member, WavBytes().Channels(2).Bits(16).Rate(48000).Frames(100).Seed(2)
                                   .StatedDataBytes(800).Build());
        }
        DialogHarness h;
        h.Dlg().boxAnswers = {IDOK, IDOK};
        h.Drop({input});
        ASSERT_EQ(1, h.RowCount());
        ASSERT_EQ(2, h.Dlg().m_table.tasks[0].lastMember);
        h.Dlg().fileAnswers = {Folder(out) + "Gig"};
        h.Click(IDC_OUTPUT_BROWSE);

        FileFaultPlan plan;
        if (!c.shortMember) {
            plan.op = FILE_OP_WRITE;
            plan.failAtCall = 1;
            plan.shortWrite = true;
            plan.silent = true;
        }
        {
            ScopedFileFaults faults(plan);
            h.Click(IDC_START);
            for (int i = 0; i < 50 && h.Dlg().m_running; ++i) {
                h.Tick();
            }
        }
        ASSERT_FALSE(h.Dlg().m_running);
        ASSERT_EQ(IMAGE_ERROR, h.RowImage(0));
        EXPECT_EQ(!c.shortMember, plan.fired);
        const std::string failed = c.shortMember ? member : h.Dlg().m_table.job.failedPath;
        if (!c.shortMember) {
            EXPECT_EQ(Folder(out), failed.substr(0, Folder(out).size()));
        }
        const std::string state = c.shortMember ? "Input file can not be read."
                                                : "Output file can not be written.";
        EXPECT_EQ(input + "\n" + state + "\n" + failed + c.tipReason, h.TipOverRow(0));
        std::string shown = h.Text(IDC_STATE);
        const std::string end = FileName(failed) + c.stateReason;
        ASSERT_GE(shown.size(), end.size());
        EXPECT_EQ(end, shown.substr(shown.size() - end.size())) << shown;
        EXPECT_EQ(state + "\n", shown.substr(0, state.size() + 1));
    }
}

}  // namespace
