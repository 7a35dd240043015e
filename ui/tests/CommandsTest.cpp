// Adding, removing and configuring tasks through the main window's commands.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "DialogHarness.h"
#include "EngineIo.h"
#include "TempDir.h"

namespace {

// The recorded calls hold their texts as std::string, so EXPECT_EQ compares these constants by
// content, not by pointer.
const char* const ADD_TITLE = "Select first input file for new task";
const char* const OUTPUT_TITLE = "Enter output directory and basic file name";
// The refusal text is this prefix, which ends in a blank line, followed directly by the reason, so
// tests append the reason to it.
const char* const ADD_FAILED = "File could not be added to list.\n\n";

// The trailing backslash is part of what the tests expect of the remembered folders, and it lets a
// test append a file name directly, as in Folder(out) + "Gig.WAV".
std::string Folder(const TempDir& dir) { return WindowsPath(dir.Path()) + "\\"; }

TEST(Commands, AddShowsTheOpenDialogAndAppendsASelectedTaskWithoutOutput) {
    TempDir dir;
    std::string first = WriteChain(dir.Path(), 3, 2, 100);
    std::string second = WriteWav(dir.Path(), "single.wav", 1, 50);
    DialogHarness h;
    // One answer for each of the three clicks below; the empty string in the middle cancels the
    // second dialog.
    h.Dlg().fileAnswers = {first, "", second};
    h.Click(IDC_ADD);
    h.Click(IDC_ADD);  // cancelled: nothing changes
    EXPECT_EQ(1, h.RowCount());
    h.Click(IDC_ADD);

    // The cancelled dialog is recorded too, so three calls go with two rows.
    ASSERT_EQ(3u, h.Dlg().fileDialogs.size());
    const FileDialogCall& call = h.Dlg().fileDialogs[0];
    EXPECT_TRUE(call.open);
    EXPECT_EQ(ADD_TITLE, call.title);
    EXPECT_EQ("Wave Files (*.wav)", call.filterName);
    EXPECT_EQ("*.wav", call.filterPattern);
    EXPECT_EQ(DWORD(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_EXPLORER),
              call.flags);
    EXPECT_EQ("", call.initialFolder);
    // Call 1 is the cancelled one, but its starting folder was already set by the first add.
    EXPECT_EQ(Folder(dir), h.Dlg().fileDialogs[1].initialFolder);  // remembered

    EXPECT_EQ(2, h.RowCount());
    EXPECT_EQ(2, h.Dlg().m_taskCount);
    EXPECT_EQ(first, h.RowText(0));
    EXPECT_EQ(second, h.RowText(1));
    EXPECT_EQ(1, h.Dlg().m_selected);
    EXPECT_TRUE(h.RowSelected(1));
    EXPECT_EQ(IMAGE_WARNING, h.RowImage(1));
    EXPECT_EQ(IMAGE_WARNING, h.RowImage(0));  // set when it was the selected row
    EXPECT_EQ(Folder(dir), h.Dlg().m_inputFolder);
    EXPECT_EQ((std::vector<std::string>{"single.wav"}), h.ComboEntries(IDC_LAST_FILE));
    EXPECT_EQ("No output directory and file name selected.", h.Text(IDC_STATE));
    EXPECT_EQ("1 channels, 44100 Hz", h.Text(IDC_AUDIO_DATA));
    // Neither task has an output yet, so Start stays off while the controls that configure the
    // selected task are on.
    EXPECT_FALSE(h.Enabled(IDC_START));
    for (int id : {IDC_ADD, IDC_REMOVE, IDC_LAST_FILE, IDC_FORMAT, IDC_OUTPUT_BROWSE, IDC_OUTPUT}) {
        // The trace puts the control id into a failure message, which would otherwise not tell
        // which pass of the loop failed.
        SCOPED_TRACE(id);
        EXPECT_TRUE(h.Enabled(id));
    }
    EXPECT_TRUE(h.Dlg().messageBoxes.empty());
}

// The double click goes the same way as the button: same dialog title, and the chosen folder is
// remembered as the next input folder.
TEST(Commands, DoubleClickOnEmptySpaceAddsLikeTheButton) {
    TempDir dir;
    std::string path = WriteWav(dir.Path(), "a.wav", 2, 10);
    DialogHarness h;
    h.Dlg().fileAnswers = {path};
    h.DoubleClickList();
    ASSERT_EQ(1u, h.Dlg().fileDialogs.size());
    EXPECT_EQ(ADD_TITLE, h.Dlg().fileDialogs[0].title);
    EXPECT_EQ(1, h.RowCount());
    EXPECT_EQ(Folder(dir), h.Dlg().m_inputFolder);
}

// Every dropped file is added, in name order, without a message.
TEST(Commands, DropAddsEveryFileInNameOrderAndKeepsTheAddFolder) {
    TempDir dir;
    // Written and dropped out of order, with one upper-case name, to pin an order that ignores
    // case: a.wav, B.wav, c.wav. A plain byte comparison would put B.wav first, as 'B' (0x42) is
    // below 'a' (0x61).
    std::vector<std::string> paths = {WriteWav(dir.Path(), "c.wav", 2, 10),
                                      WriteWav(dir.Path(), "a.wav", 2, 10),
                                      WriteWav(dir.Path(), "B.wav", 2, 10)};
    DialogHarness h;
    h.Drop(paths);
    ASSERT_EQ(3, h.RowCount());
    EXPECT_EQ(paths[1], h.RowText(0));
    EXPECT_EQ(paths[2], h.RowText(1));
    EXPECT_EQ(paths[0], h.RowText(2));
    EXPECT_TRUE(h.RowSelected(2));
    // Unlike the Add dialog, a drop leaves the remembered input folder alone, so it is still empty
    // here.
    EXPECT_EQ("", h.Dlg().m_inputFolder);
    EXPECT_TRUE(h.Dlg().fileDialogs.empty());
    EXPECT_TRUE(h.Dlg().messageBoxes.empty());
}

TEST(Commands, RefusedFilesShowTheReasonAndAddNoRow) {
    TempDir dir;
    std::string tiny = WindowsPath(dir.File("tiny.wav"));
    // Twenty bytes of 'x' get the file refused for its size, before its content could be named as
    // the reason.
    WriteBytes(tiny, std::vector<uint8_t>(20, 'x'));
    DialogHarness h;
    h.Dlg().fileAnswers = {tiny};
    h.Dlg().boxAnswers = {IDOK};
    h.Click(IDC_ADD);
    ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
    EXPECT_EQ(std::string(ADD_FAILED) + "Selected input file is too small.",
              h.Dlg().messageBoxes[0].text);
    EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), h.Dlg().messageBoxes[0].type);
    EXPECT_EQ(0, h.RowCount());
    EXPECT_EQ(0, h.Dlg().m_taskCount);
    EXPECT_EQ(Folder(dir), h.Dlg().m_inputFolder);  // remembered all the same
}

// A chain cut short by a file that is there but refused is added all the same, and a warning
// names the file and the reason.
TEST(Commands, ChainStoppedByARefusedFileIsAddedWithAWarning) {
    // How the third member is spoiled. In all three cases the first two members are good, so the
    // chain has to stop at the same place.
    enum Spoil { LOCKED, FOLDER, OTHER_RATE };
    // The member's own wording (the user did not select it) and the system's reason.
    struct Case {
        const char* name;
        Spoil spoil;
        const char* reason;
        DWORD systemError;  // 0: the system gave none
    };
    const Case cases[] = {
        {"locked", LOCKED, "it can not be opened", ERROR_SHARING_VIOLATION},
        {"a folder", FOLDER, "it can not be opened", ERROR_ACCESS_DENIED},
        {"other sample rate", OTHER_RATE, "it does not match the format of the first file", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that the name QMR03_03.WAV is free to be a locked file, a
        // directory or a file of another rate.
        TempDir dir;
        // A locked third member is a good one, held open by another opener.
        std::string first = WriteChain(dir.Path(), c.spoil == LOCKED ? 3 : 2, 2, 100);
        std::string third = WindowsPath(dir.File("QMR03_03.WAV"));
        // Stays NO_FILE in the two cases that hold nothing open; FileClose is called with it all
        // the same.
        FileHandle held = NO_FILE;
        if (c.spoil == LOCKED) {
            held = FileOpenRead(third.c_str());
            ASSERT_NE(NO_FILE, held);
        } else if (c.spoil == FOLDER) {
            ASSERT_TRUE(::CreateDirectoryA(third.c_str(), nullptr));
        } else {
            WriteWav(dir.Path(), "QMR03_03.WAV", 2, 100);  // 44100 Hz, the chain 48000 Hz
        }
        DialogHarness h;
        h.Dlg().boxAnswers = {IDOK};
        // Only the first file is dropped; the dialog finds the further members itself.
        h.Drop({first});
        // The handle has to stay open during the drop, because that is when the third member is
        // tried. It is closed before the checks, so an ASSERT that ends the test does not leave it
        // open.
        FileClose(held);
        EXPECT_EQ(1, h.RowCount());
        EXPECT_TRUE(h.RowSelected(0));
        EXPECT_EQ((std::vector<std::string>{"QMR03_01.WAV", "QMR03_02.WAV"}),
                  h.ComboEntries(IDC_LAST_FILE));
        ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
        // The system's wording is fetched at run time instead of being written into the table.
        // With code 0 the buffer is filled but not used in the expected text.
        char system[256] = {};
        FormatSystemError(int32_t(c.systemError), system, sizeof(system));
        // With a system error the reason is followed by its text in parentheses, then the full
        // stop. For the other sample rate the parentheses are left out: "... stops before
        // QMR03_03.WAV: it does not match the format of the first file."
        EXPECT_EQ(std::string("The chain QMR03_01.WAV stops before QMR03_03.WAV: ") + c.reason +
                      (c.systemError != 0 ? std::string(" (") + system + ")" : "") + ".",
                  h.Dlg().messageBoxes[0].text);
        EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), h.Dlg().messageBoxes[0].type);
    }
}

// Under the program's UTF-8 code page any name converts; a name with a lone surrogate (legal
// on the file system, no text in any code page) has no narrow form: it is refused with a
// message, never added under a look-alike name. A Japanese name is taken as it is.
TEST(Commands, DroppedNamesAreTakenExactlyOrRefused) {
    TempDir dir;
    // These six bytes are the UTF-8 form of U+65E5 U+672C, the two characters that the wide name
    // dropped below spells out. The row must show the same UTF-8 path that WriteWav returned.
    std::string japanese = WriteWav(dir.Path(), "\xE6\x97\xA5\xE6\x9C\xAC.wav", 2, 10);
    std::wstring folder(dir.Path().begin(), dir.Path().end());  // the test's folder is ASCII
    DialogHarness h;
    h.DropWide(folder + L"\\\x65E5\x672C.wav");
    ASSERT_EQ(1, h.RowCount());
    EXPECT_EQ(japanese, h.RowText(0));
    EXPECT_TRUE(h.Dlg().messageBoxes.empty());

    // No file is written for this name. The box must come from the name that cannot be converted,
    // and the row count must stay at 1.
    h.DropWide(folder + L"\\a\xD800.wav");
    EXPECT_EQ(1, h.RowCount());
    ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
    EXPECT_NE(std::string::npos,
              h.Dlg().messageBoxes[0].text.find("cannot pass on to the program unchanged"));
}

TEST(Commands, ThirtyTasksRefuseAnotherByEveryWayOfAdding) {
    TempDir dir;
    DialogHarness h;
    // Each file is dropped by itself, which fills the list to exactly MAX_TASKS before the extra
    // file is tried.
    for (int i = 0; i < MAX_TASKS; ++i) {
        h.Drop({WriteWav(dir.Path(), "t" + std::to_string(i) + ".wav", 2, 10)});
    }
    std::string path = WriteWav(dir.Path(), "one more.wav", 2, 10);
    ASSERT_EQ(MAX_TASKS, h.RowCount());
    std::string expected = std::string(ADD_FAILED) + "Maximum number of tasks reached.";
    // The lambdas capture nothing, so they convert to plain function pointers. Add and
    // double-click would take the path from fileAnswers, and the drop takes it as an argument.
    struct Way {
        const char* name;
        void (*add)(DialogHarness&, const std::string&);
    };
    const Way ways[] = {
        {"Add", [](DialogHarness& d, const std::string&) { d.Click(IDC_ADD); }},
        {"double-click", [](DialogHarness& d, const std::string&) { d.DoubleClickList(); }},
        {"drop", [](DialogHarness& d, const std::string& p) { d.Drop({p}); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The harness collects boxes over its whole life; without clearing, the count of 1 below
        // would fail from the second way on.
        h.Dlg().messageBoxes.clear();
        // Assigning replaces the whole queue, so an answer that one way did not use cannot reach
        // the next.
        h.Dlg().fileAnswers = {path};
        h.Dlg().boxAnswers = {IDOK};
        way.add(h, path);
        ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
        EXPECT_EQ(expected, h.Dlg().messageBoxes[0].text);
        EXPECT_EQ(MAX_TASKS, h.RowCount());
        EXPECT_EQ(MAX_TASKS, h.Dlg().m_taskCount);
    }
}

// Three small files a.wav, b.wav, c.wav dropped in turn: three rows, the last one selected.
std::vector<std::string> DropThreeFiles(DialogHarness& h, const TempDir& dir) {
    std::vector<std::string> paths = {WriteWav(dir.Path(), "a.wav", 2, 10),
                                      WriteWav(dir.Path(), "b.wav", 2, 10),
                                      WriteWav(dir.Path(), "c.wav", 2, 10)};
    // Separate drops fix the row order as a, b, c and leave c.wav, row 2, selected. The callers
    // rely on both.
    for (const std::string& p : paths) {
        h.Drop({p});
    }
    return paths;
}

TEST(Commands, RemoveKeepsTheIndexOrTakesTheNewLastRow) {
    TempDir dir;
    DialogHarness h;
    std::vector<std::string> paths = DropThreeFiles(h, dir);
    h.SelectRow(1);
    h.Click(IDC_REMOVE);  // a middle row: the next task moves into the selection
    EXPECT_EQ(2, h.RowCount());
    EXPECT_EQ(1, h.Dlg().m_selected);
    EXPECT_EQ(paths[2], h.RowText(1));
    EXPECT_TRUE(h.RowSelected(1));
    // The list row and the task table must shift together: after b.wav is removed, index 1 is
    // c.wav in both.
    EXPECT_STREQ(paths[2].c_str(), h.Dlg().m_table.tasks[1].inputPath);

    h.Click(IDC_REMOVE);  // the last row: the new last row is selected
    EXPECT_EQ(1, h.RowCount());
    EXPECT_EQ(0, h.Dlg().m_selected);
    EXPECT_TRUE(h.RowSelected(0));
    EXPECT_EQ(paths[0], h.RowText(0));

    h.Click(IDC_REMOVE);  // the only row: an empty panel
    EXPECT_EQ(0, h.RowCount());
    // -1 stands for no selection, and goes with an empty list.
    EXPECT_EQ(-1, h.Dlg().m_selected);
    EXPECT_EQ(0, h.Dlg().m_taskCount);
    for (int id : {IDC_REMOVE, IDC_START, IDC_LAST_FILE, IDC_FORMAT, IDC_OUTPUT_BROWSE,
                   IDC_OUTPUT}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(h.Enabled(id));
    }
    for (int id : {IDC_AUDIO_DATA, IDC_AUDIO_TIME, IDC_REQ_SPACE, IDC_STATE, IDC_IXML, IDC_OUTPUT}) {
        SCOPED_TRACE(id);
        EXPECT_EQ("", h.Text(id));
    }
    EXPECT_TRUE(h.Enabled(IDC_ADD));
}

int NextRow(DialogHarness& h, UINT which) {
    // Starting from -1 makes the search include row 0. The result is the first row with the asked
    // state, or -1 if there is none.
    return int(::SendMessageA(h.Item(IDC_TASK_LIST), LVM_GETNEXTITEM, WPARAM(-1), which));
}

// A left click of the mouse on the list at a point of its client area.
void ClickList(DialogHarness& h, POINT at) {
    // The position is packed as the mouse messages carry it, x in the low word and y in the high
    // word. Both messages are posted before pumping because a list view, on a button press, can
    // wait in its own loop for the release; a press that was sent would wait there before the
    // release was queued.
    LPARAM where = MAKELPARAM(at.x, at.y);
    ::PostMessageA(h.Item(IDC_TASK_LIST), WM_LBUTTONDOWN, MK_LBUTTON, where);
    ::PostMessageA(h.Item(IDC_TASK_LIST), WM_LBUTTONUP, 0, where);
    h.Pump();
}

TEST(Commands, AClickOnEmptyListSpaceKeepsTheHighlightOnTheTaskThatRemoveRemoves) {
    TempDir dir;
    DialogHarness h;
    std::vector<std::string> paths = DropThreeFiles(h, dir);
    EXPECT_EQ(2, NextRow(h, LVNI_FOCUSED));  // the focus mark is on the highlighted row

    // LVM_GETITEMRECT reads the wanted part from the left field before it overwrites the
    // rectangle, so LVIR_BOUNDS has to be set there before the call.
    RECT first{LVIR_BOUNDS, 0, 0, 0}, last{LVIR_BOUNDS, 0, 0, 0};
    ::SendMessageA(h.Item(IDC_TASK_LIST), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    ::SendMessageA(h.Item(IDC_TASK_LIST), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&last));
    ClickList(h, {(first.left + first.right) / 2, (first.top + first.bottom) / 2});
    ASSERT_EQ(0, h.Dlg().m_selected);  // a click on a row still selects it
    ASSERT_TRUE(h.RowSelected(0));

    ClickList(h, {last.left + 5, last.bottom + 30});  // empty space below the rows
    EXPECT_TRUE(h.RowSelected(0));
    EXPECT_EQ(0, h.Dlg().m_selected);
    EXPECT_EQ(0, NextRow(h, LVNI_FOCUSED));

    h.Click(IDC_REMOVE);  // removes the highlighted row, and only that one
    ASSERT_EQ(2, h.RowCount());
    EXPECT_EQ(paths[1], h.RowText(0));
    EXPECT_EQ(paths[2], h.RowText(1));
    // After the removal the highlight and the focus mark must again share a row, whichever row
    // that is.
    EXPECT_EQ(NextRow(h, LVNI_SELECTED), NextRow(h, LVNI_FOCUSED));
}

// In list mode the column's width is every row's width: the whole list, from the first row on
// and after a longer one.
TEST(Commands, EveryRowIsAsWideAsTheList) {
    TempDir dir;
    std::string gig = dir.Path() + "/Recordings 2024-05-01 Gig at the Old Town Hall";
    std::string deep = gig + "/Stage Box A";
    // CreateDirectoryA makes one level at a time, so the parent has to come first.
    ASSERT_TRUE(::CreateDirectoryA(WindowsPath(gig).c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(WindowsPath(deep).c_str(), nullptr));
    DialogHarness h;
    HWND list = h.Item(IDC_TASK_LIST);
    RECT client;
    ::GetClientRect(list, &client);
    // Both files are written while the list is built, before the first pass. The short path is
    // dropped first, so the second pass shows whether a longer one changes the width.
    for (const std::string& path : {WriteWav(dir.Path(), "a.wav", 2, 10),
                                    WriteWav(deep, "QMR03_07 with a long name.wav", 2, 10)}) {
        SCOPED_TRACE(path);
        h.Drop({path});
        ::GetClientRect(list, &client);
        // The client area is read again after the drop, since a scroll bar would make it narrower.
        // The column must match its present width.
        EXPECT_EQ(client.right - client.left, ::SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
        RECT row{LVIR_BOUNDS, 0, 0, 0};
        int last = h.RowCount() - 1;
        ::SendMessageA(list, LVM_GETITEMRECT, WPARAM(last), reinterpret_cast<LPARAM>(&row));
        EXPECT_EQ(client.right - client.left, row.right - row.left);
    }
}

TEST(Commands, LastFileAndFormatChangeTheTaskAndItsTexts) {
    TempDir dir;
    // 48000 frames at the chain's 48000 Hz make one second per member, hence 00:00:03 for three
    // members and 00:00:01 once the first is chosen as the last file.
    std::string first = WriteChain(dir.Path(), 3, 2, 48000);
    DialogHarness h;
    h.Drop({first});
    EXPECT_EQ((std::vector<std::string>{"QMR03_01.WAV", "QMR03_02.WAV", "QMR03_03.WAV"}),
              h.ComboEntries(IDC_LAST_FILE));
    EXPECT_EQ(2, h.ComboSelection(IDC_LAST_FILE));
    EXPECT_EQ("00:00:03", h.Text(IDC_AUDIO_TIME));
    EXPECT_NE(std::string::npos, h.Text(IDC_IXML).find("Valid Track Data incl. Names"));

    h.ChooseCombo(IDC_LAST_FILE, 0);
    EXPECT_EQ(0, h.Dlg().m_table.tasks[0].lastMember);
    EXPECT_EQ(0, h.ComboSelection(IDC_LAST_FILE));
    // Choosing an earlier last file shortens the task but not the choice: all three names stay, so
    // a later one can be picked again.
    EXPECT_EQ(3u, h.ComboEntries(IDC_LAST_FILE).size());
    EXPECT_EQ("00:00:01", h.Text(IDC_AUDIO_TIME));

    // Combo positions are compared directly with the layout constants, so the order of the entries
    // has to follow their values.
    EXPECT_EQ(LAYOUT_MONO, h.ComboSelection(IDC_FORMAT));
    h.ChooseCombo(IDC_FORMAT, LAYOUT_MULTI);
    EXPECT_EQ(LAYOUT_MULTI, h.Dlg().m_table.tasks[0].layout);
    EXPECT_EQ(LAYOUT_MULTI, h.ComboSelection(IDC_FORMAT));
}

TEST(Commands, OddChannelsWithTwoChannelFilesShowTheMismatch) {
    TempDir dir;
    DialogHarness h;
    h.Drop({WriteWav(dir.Path(), "three.wav", 3, 10)});
    h.Dlg().fileAnswers = {Folder(dir) + "out"};
    h.Click(IDC_OUTPUT_BROWSE);
    // Start is on with the default format. This shows that the format change below is what turns
    // it off, not a lacking output.
    EXPECT_TRUE(h.Enabled(IDC_START));
    h.ChooseCombo(IDC_FORMAT, LAYOUT_STEREO);
    EXPECT_EQ("Missmatch: 2 channel format / odd channel count.", h.Text(IDC_STATE));
    EXPECT_EQ(IMAGE_WARNING, h.RowImage(0));
    EXPECT_FALSE(h.Enabled(IDC_START));
}

TEST(Commands, OutputStoresTheBaseAndRemembersItsFolder) {
    TempDir dir;
    // A second folder keeps the output apart from the input, so the checks can tell which folder
    // was remembered.
    TempDir out;
    DialogHarness h;
    h.Drop({WriteWav(dir.Path(), "a.wav", 2, 10)});
    h.Drop({WriteWav(dir.Path(), "b.wav", 2, 10)});
    // One answer for each Browse click: "Gig.WAV" is stored as the base "Gig" without its
    // extension, "Other" has none to lose, and the empty string cancels.
    h.Dlg().fileAnswers = {Folder(out) + "Gig.WAV", Folder(dir) + "Other", ""};
    h.Click(IDC_OUTPUT_BROWSE);  // task 1 is selected

    ASSERT_EQ(1u, h.Dlg().fileDialogs.size());
    const FileDialogCall& call = h.Dlg().fileDialogs[0];
    EXPECT_FALSE(call.open);
    EXPECT_EQ(OUTPUT_TITLE, call.title);
    EXPECT_EQ("", call.filterPattern);
    EXPECT_EQ(DWORD(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), call.flags);
    EXPECT_EQ("", call.initialFolder);
    EXPECT_STREQ((Folder(out) + "Gig").c_str(), h.Dlg().m_table.tasks[1].outputBase);
    EXPECT_EQ(Folder(out) + "Gig", h.Text(IDC_OUTPUT));
    EXPECT_EQ(Folder(out), h.Dlg().m_outputFolder);
    EXPECT_EQ("File(s) prepared for conversion.", h.Text(IDC_STATE));
    EXPECT_EQ(NO_IMAGE, h.RowImage(1));
    EXPECT_FALSE(h.Enabled(IDC_START));  // task 0 still has no output

    h.SelectRow(0);  // no output yet: the folder last chosen
    h.Click(IDC_OUTPUT_BROWSE);
    EXPECT_EQ(Folder(out), h.Dlg().fileDialogs[1].initialFolder);
    EXPECT_TRUE(h.Enabled(IDC_START));

    h.SelectRow(1);  // with an output: the folder of its base
    h.Click(IDC_OUTPUT_BROWSE);  // cancelled
    // By now the folder last chosen is that of "Other", yet the dialog opens in that of "Gig": the
    // task's own base comes before the remembered folder.
    EXPECT_EQ(Folder(out), h.Dlg().fileDialogs[2].initialFolder);
    EXPECT_STREQ((Folder(out) + "Gig").c_str(), h.Dlg().m_table.tasks[1].outputBase);
    // The cancelled dialog changed neither the base nor the remembered folder, which is still the
    // one from the second choice.
    EXPECT_EQ(Folder(dir), h.Dlg().m_outputFolder);
}

TEST(Commands, ADuplicateOutputBaseShowsInUseAndKeepsStartDisabled) {
    TempDir dir;
    DialogHarness h;
    h.Drop({WriteWav(dir.Path(), "a.wav", 2, 10)});
    h.Drop({WriteWav(dir.Path(), "b.wav", 2, 10)});
    // "Same" and "Same.wav" give the same base once the extension is dropped. Both tasks then have
    // an output, so the clash is what keeps Start off.
    h.Dlg().fileAnswers = {Folder(dir) + "Same", Folder(dir) + "Same.wav"};
    h.SelectRow(0);
    h.Click(IDC_OUTPUT_BROWSE);
    h.SelectRow(1);
    h.Click(IDC_OUTPUT_BROWSE);
    EXPECT_EQ("Output file name is already in use.", h.Text(IDC_STATE));
    EXPECT_FALSE(h.Enabled(IDC_START));
}

}  // namespace
