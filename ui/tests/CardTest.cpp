// A card of recordings at once: several files from one Add or one drop, each through the add
// sequence in name order, refusals told once at the end, one output folder offered to every
// task still without one; a recording already in the list is refused; Del removes a row.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "DialogHarness.h"
#include "TempDir.h"

namespace {

std::string Folder(const TempDir& dir) { return WindowsPath(dir.Path()) + "\\"; }

std::string Joined(const std::vector<std::string>& paths) {
    std::string joined;
    for (const std::string& path : paths) {
        joined += (joined.empty() ? "" : "\n") + path;
    }
    return joined;
}

struct FolderCase {
    const char* name;
    int answer;  // to the folder question
    bool given;  // the other tasks get the folder
};

// Five files: a chain of two members, two single files and one too small to be a recording.
TEST(Card, AMultiSelectionAddsInNameOrderAndOffersTheFolderForTheOthers) {
    const FolderCase cases[] = {
        {"Yes", IDYES, true},
        {"No", IDNO, false},
        {"Enter", ANSWER_ENTER, false},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir in, out;
        const std::string first = WriteChain(in.Path(), 2, 2, 100);
        const std::string second = WindowsPath(in.File("QMR03_02.WAV"));
        const std::string take = WriteWav(in.Path(), "Take 1.wav", 2, 50);
        const std::string room = WriteWav(in.Path(), "Room.wav", 2, 50);
        const std::string tiny = WindowsPath(in.File("Bad.wav"));
        WriteBytes(tiny, std::vector<uint8_t>(20, 'x'));

        DialogHarness h;
        h.Dlg().fileAnswers = {Joined({take, second, tiny, first, room})};
        h.Dlg().boxAnswers = {IDOK};
        h.Click(IDC_ADD);
        ASSERT_EQ(1u, h.Dlg().fileDialogs.size());
        EXPECT_NE(0u, h.Dlg().fileDialogs[0].flags & OFN_ALLOWMULTISELECT);
        // The chain's second file goes with its first; the small one is refused.
        ASSERT_EQ(3, h.RowCount());
        EXPECT_EQ(first, std::string(h.Dlg().m_table.tasks[0].inputPath));
        EXPECT_EQ(room, std::string(h.Dlg().m_table.tasks[1].inputPath));
        EXPECT_EQ(take, std::string(h.Dlg().m_table.tasks[2].inputPath));
        EXPECT_EQ(2, h.Dlg().m_table.tasks[0].chainLength);
        ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
        EXPECT_EQ("File could not be added to list.\n\nBad.wav: Selected input file is too small.",
                  h.Dlg().messageBoxes[0].text);
        EXPECT_EQ(Folder(in), h.Dlg().m_inputFolder);

        h.SelectRow(1);
        h.Dlg().fileAnswers = {Folder(out) + "Gig.wav"};
        h.Dlg().boxAnswers = {c.answer};
        h.Click(IDC_OUTPUT_BROWSE);
        ASSERT_EQ(2u, h.Dlg().messageBoxes.size());
        EXPECT_EQ("Use " + WindowsPath(out.Path()) +
                      " for the 2 other tasks without an output? Each keeps its own file name.",
                  h.Dlg().messageBoxes[1].text);
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2), h.Dlg().messageBoxes[1].type);
        const std::string bases[] = {c.given ? Folder(out) + "QMR03_01" : "", Folder(out) + "Gig",
                                     c.given ? Folder(out) + "Take 1" : ""};
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(bases[row], std::string(h.Dlg().m_table.tasks[row].outputBase));
            EXPECT_EQ(c.given || row == 1 ? NO_IMAGE : IMAGE_WARNING, h.RowImage(row));
        }
        EXPECT_EQ(c.given, h.Enabled(IDC_START));
        EXPECT_EQ(1, h.Dlg().m_selected);  // the task that was chosen for stays selected
    }
}

// The same recording twice would write the same outputs twice: the second is refused, naming
// the row that has it, also a later file of a listed chain that comes with other files.
TEST(Card, ARecordingAlreadyInTheListIsRefusedNamingItsRow) {
    TempDir in;
    const std::string single = WriteWav(in.Path(), "a.wav", 2, 10);
    const std::string first = WriteChain(in.Path(), 2, 2, 100);
    const std::string second = WindowsPath(in.File("QMR03_02.WAV"));
    DialogHarness h;
    h.Drop({single});
    h.Drop({first});
    ASSERT_EQ(2, h.RowCount());
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        const char* text;  // the one message
    };
    const Case cases[] = {
        {"the same file", {single}, "File could not be added to list.\n\nIt is already in the list as row 1."},
        {"the same file, other letter case", {WindowsPath(in.File("A.WAV"))},
         "File could not be added to list.\n\nIt is already in the list as row 1."},
        {"a later file of a listed chain", {second},
         "File could not be added to list.\n\nIt is part of the recording in row 2."},
        {"with another file", {second, first},
         "Files could not be added to list.\n\nQMR03_01.WAV: It is already in the list as row 2.\n"
         "QMR03_02.WAV: It is part of the recording in row 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.Dlg().messageBoxes.clear();
        h.Dlg().boxAnswers = {IDOK};
        h.Drop(c.paths);
        EXPECT_EQ(2, h.RowCount());
        ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
        EXPECT_EQ(c.text, h.Dlg().messageBoxes[0].text);
    }
}

// A folder of the tempdir's, made for the test: "<dir>\\<name>".
std::string MakeFolder(const TempDir& dir, const std::string& name) {
    const std::string path = WindowsPath(dir.File(name));
    EXPECT_TRUE(::CreateDirectoryA(path.c_str(), nullptr)) << path;
    return path;
}

// Two recorder cards number their files alike: the folder question gives each of the two
// QMR01_01.WAV its card's folder name in front, says so before Yes, and both convert.
TEST(Card, TheFolderQuestionTellsTwoCardsFilesOfOneNameApart) {
    TempDir in, out;
    const std::string a = MakeFolder(in, "A"), b = MakeFolder(in, "B");
    const std::string fromA = WriteWav(in.Path() + "/A", "QMR01_01.WAV", 2, 50);
    const std::string fromB = WriteWav(in.Path() + "/B", "QMR01_01.WAV", 2, 70);
    const std::string room = WriteWav(in.Path() + "/B", "Room.wav", 2, 30);
    DialogHarness h;
    h.Drop({room, fromB, fromA});
    ASSERT_EQ(3, h.RowCount());
    h.SelectRow(2);
    h.Dlg().fileAnswers = {Folder(out) + "Gig"};
    h.Dlg().boxAnswers = {IDYES};
    h.Click(IDC_OUTPUT_BROWSE);
    ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
    EXPECT_EQ("Use " + WindowsPath(out.Path()) +
                  " for the 2 other tasks without an output? Each keeps its own file name. Files "
                  "of the same name get their folder's name in front, as A_QMR01_01.",
              h.Dlg().messageBoxes[0].text);
    EXPECT_EQ(Folder(out) + "A_QMR01_01", std::string(h.Dlg().m_table.tasks[0].outputBase));
    EXPECT_EQ(Folder(out) + "B_QMR01_01", std::string(h.Dlg().m_table.tasks[1].outputBase));
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(0, h.Dlg().m_table.tasks[row].error);
        EXPECT_EQ(NO_IMAGE, h.RowImage(row));
    }
    ASSERT_TRUE(h.Enabled(IDC_START));
    h.Click(IDC_START);
    for (int i = 0; i < 100 && h.Dlg().m_running; ++i) {
        h.Tick();
    }
    EXPECT_EQ((std::vector<std::string>{"A_QMR01_01_01.wav", "A_QMR01_01_02.wav",
                                        "B_QMR01_01_01.wav", "B_QMR01_01_02.wav", "Gig_01.wav",
                                        "Gig_02.wav"}),
              out.List());
    EXPECT_EQ(80u + 50 * 2, ReadBytes(out.File("A_QMR01_01_02.wav")).size());
    EXPECT_EQ(80u + 70 * 2, ReadBytes(out.File("B_QMR01_01_02.wav")).size());
    EXPECT_EQ(80u + 30 * 2, ReadBytes(out.File("Gig_01.wav")).size());
}

// Cards in folders of one name too: the question names the tasks it leaves without an output,
// and gives the folder to the others only.
TEST(Card, TheFolderQuestionNamesTheTasksItCannotFill) {
    TempDir in, out;
    MakeFolder(in, "X");
    MakeFolder(in, "Y");
    MakeFolder(in, "X/A");
    MakeFolder(in, "Y/A");
    const std::string fromX = WriteWav(in.Path() + "/X/A", "QMR01_01.WAV", 2, 50);
    const std::string fromY = WriteWav(in.Path() + "/Y/A", "QMR01_01.WAV", 2, 70);
    const std::string room = WriteWav(in.Path() + "/X", "Room.wav", 2, 30);
    const std::string take = WriteWav(in.Path() + "/X", "Take.wav", 2, 30);
    DialogHarness h;
    h.Drop({room, fromY, fromX, take});
    ASSERT_EQ(4, h.RowCount());
    h.SelectRow(2);  // Room
    h.Dlg().fileAnswers = {Folder(out) + "Gig"};
    h.Dlg().boxAnswers = {IDYES};
    h.Click(IDC_OUTPUT_BROWSE);
    ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
    EXPECT_EQ("Use " + WindowsPath(out.Path()) +
                  " for the other task without an output? Each keeps its own file name.\n\n"
                  "Left without an output, their names being taken even so:\n" +
                  fromX + "\n" + fromY,
              h.Dlg().messageBoxes[0].text);
    EXPECT_EQ("", std::string(h.Dlg().m_table.tasks[0].outputBase));
    EXPECT_EQ("", std::string(h.Dlg().m_table.tasks[1].outputBase));
    EXPECT_EQ(Folder(out) + "Take", std::string(h.Dlg().m_table.tasks[3].outputBase));
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(0, h.Dlg().m_table.tasks[row].error);
    }
}

// A dropped folder adds the WAV files in it, in name order, not those of its sub-folders, with
// one message for what cannot be added; a folder without any says so, naming it.
TEST(Card, ADroppedFolderAddsItsRecordings) {
    TempDir in;
    const std::string card = MakeFolder(in, "Card");
    const std::string b = WriteWav(in.Path() + "/Card", "b.wav", 2, 10);
    const std::string a = WriteWav(in.Path() + "/Card", "a.WAV", 2, 10);
    WriteBytes(WindowsPath(in.File("Card/tiny.wav")), std::vector<uint8_t>(20, 'x'));
    WriteBytes(WindowsPath(in.File("Card/notes.txt")), std::vector<uint8_t>(60, 'x'));
    MakeFolder(in, "Card/Sub");
    WriteWav(in.Path() + "/Card/Sub", "c.wav", 2, 10);
    const std::string empty = MakeFolder(in, "Empty");
    MakeFolder(in, "Empty/Sub");
    WriteWav(in.Path() + "/Empty/Sub", "d.wav", 2, 10);

    DialogHarness h;
    h.Dlg().boxAnswers = {IDOK, IDOK};
    h.Drop({card});
    ASSERT_EQ(2, h.RowCount());
    EXPECT_EQ(a, std::string(h.Dlg().m_table.tasks[0].inputPath));
    EXPECT_EQ(b, std::string(h.Dlg().m_table.tasks[1].inputPath));
    ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
    EXPECT_EQ("File could not be added to list.\n\ntiny.wav: Selected input file is too small.",
              h.Dlg().messageBoxes[0].text);

    h.Drop({empty});
    EXPECT_EQ(2, h.RowCount());
    ASSERT_EQ(2u, h.Dlg().messageBoxes.size());
    EXPECT_EQ("The folder " + empty + " holds no WAV files to add.", h.Dlg().messageBoxes[1].text);
}

// Refused files of one name from two cards are told apart by their paths.
TEST(Card, RefusalsOfFilesOfOneNameNameTheirPaths) {
    TempDir in;
    MakeFolder(in, "A");
    MakeFolder(in, "B");
    const std::string fromA = WindowsPath(in.File("A/QMR09_01.WAV"));
    const std::string fromB = WindowsPath(in.File("B/QMR09_01.WAV"));
    WriteBytes(fromA, std::vector<uint8_t>(20, 'x'));
    WriteBytes(fromB, std::vector<uint8_t>(20, 'x'));
    const std::string tiny = WindowsPath(in.File("A/tiny.wav"));
    WriteBytes(tiny, std::vector<uint8_t>(20, 'x'));
    DialogHarness h;
    h.Dlg().boxAnswers = {IDOK};
    h.Drop({fromB, tiny, fromA});
    ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
    EXPECT_EQ("Files could not be added to list.\n\n" + fromA +
                  ": Selected input file is too small.\n" + fromB +
                  ": Selected input file is too small.\ntiny.wav: Selected input file is too "
                  "small.",
              h.Dlg().messageBoxes[0].text);
}

TEST(Card, DelOnTheListRemovesTheSelectedRowOutsideARun) {
    TempDir in;
    DialogHarness h;
    h.Drop({WriteWav(in.Path(), "a.wav", 2, 10), WriteWav(in.Path(), "b.wav", 2, 10)});
    h.SelectRow(0);
    ::SetFocus(h.Item(IDC_TASK_LIST));
    ::PostMessageA(h.Item(IDC_TASK_LIST), WM_KEYDOWN, VK_DELETE, 0x01530001);
    ::PostMessageA(h.Item(IDC_TASK_LIST), WM_KEYUP, VK_DELETE, 0xC1530001);
    h.Pump();
    ASSERT_EQ(1, h.RowCount());
    EXPECT_EQ(WindowsPath(in.File("b.wav")), h.RowText(0));
    EXPECT_TRUE(h.Dlg().messageBoxes.empty());
}

}  // namespace
