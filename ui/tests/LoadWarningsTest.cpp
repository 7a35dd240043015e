// The warnings of an added task that the conversion does not stop for, through the message-box
// seam like the chain-stop warning: a first file that does not start its recording, a 24-bit size
// that is no whole number of samples before the last member.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

std::string WriteMember(const TempDir& dir, int number, const WavBytes& wav) {
    char name[32];
    std::snprintf(name, sizeof name, "QMR02_%02d.WAV", number);
    std::string path = WindowsPath(dir.File(name));
    WriteBytes(path, wav.Build());
    return path;
}

}  // namespace

TEST(LoadWarnings, AFileThatDoesNotStartItsRecordingIsAddedWithAWarning) {
    TempDir dir;
    const WavBytes wav = WavBytes().Channels(3).Frames(333).Audio(RandomBytes(1001, 1));
    WriteMember(dir, 1, wav);
    WriteMember(dir, 2, wav);
    std::string fourth = WriteMember(dir, 4, wav);  // 03 is missing
    std::string fifth = WriteMember(dir, 5, wav);

    DialogHarness h;
    h.Dlg().boxAnswers = {IDOK};
    h.Drop({fourth});
    EXPECT_EQ(1, h.RowCount());
    ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
    EXPECT_EQ(
        "QMR02_04.WAV does not start its recording (QMR02_03.WAV is missing): if the "
        "recorder cut the file in the middle of a frame, its channels are shifted.",
        h.Dlg().messageBoxes[0].text);
    EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), h.Dlg().messageBoxes[0].type);

    // With every file before it there, the start is known: no warning.
    WriteMember(dir, 3, wav);
    DialogHarness other;  // in the first list, 05 is part of 04's recording
    other.Drop({fifth});
    EXPECT_EQ(1, other.RowCount());
    EXPECT_TRUE(other.Dlg().messageBoxes.empty());
}

// The warning stays with its row after its box is closed: the warning mark, the tip and the
// State text's line below the state, before the run and after it.
TEST(LoadWarnings, TheShiftWarningStaysWithTheRowAlsoAfterTheConversion) {
    TempDir dir, out;
    const WavBytes wav = WavBytes().Channels(3).Frames(333).Audio(RandomBytes(1001, 1));
    std::string fourth = WriteMember(dir, 4, wav);  // 01 to 03 are missing
    const std::string warning =
        "QMR02_04.WAV does not start its recording (QMR02_03.WAV is missing): if the "
        "recorder cut the file in the middle of a frame, its channels are shifted.";
    std::string plain = WriteWav(dir.Path(), "plain.wav", 3, 333);

    DialogHarness h;
    h.Dlg().boxAnswers = {IDOK};
    h.Drop({fourth});
    h.Drop({plain});
    ASSERT_EQ(2, h.RowCount());
    const std::string folder = WindowsPath(out.Path()) + "\\";
    h.Dlg().fileAnswers = {folder + "Plain"};
    h.Click(IDC_OUTPUT_BROWSE);
    h.SelectRow(0);
    h.Dlg().fileAnswers = {folder + "Shifted"};
    h.Click(IDC_OUTPUT_BROWSE);
    EXPECT_EQ(IMAGE_WARNING, h.RowImage(0));  // ready, yet marked
    EXPECT_EQ("File(s) prepared for conversion.\n" + warning, h.Text(IDC_STATE));
    EXPECT_EQ(fourth + "\n" + warning, h.TipOverRow(0));
    EXPECT_EQ(plain, h.TipOverRow(1));

    h.Click(IDC_START);
    for (int i = 0; i < 50 && h.Dlg().m_running; ++i) {
        h.Tick();
    }
    ASSERT_FALSE(h.Dlg().m_running);
    EXPECT_EQ(IMAGE_DONE, h.RowImage(1));
    h.SelectRow(0);
    ASSERT_TRUE(h.Dlg().m_table.tasks[0].done);
    EXPECT_EQ(IMAGE_WARNING, h.RowImage(0));
    EXPECT_EQ("Conversion done.\n" + warning, h.Text(IDC_STATE));
    EXPECT_EQ(fourth + "\n" + warning, h.TipOverRow(0));
}

TEST(LoadWarnings, A24BitSizeOfNoWholeSamplesBeforeTheLastMemberIsWarnedOf) {
    TempDir dir;
    const WavBytes wav = WavBytes().Channels(2).Bits(24).Frames(100);
    std::string first = WriteMember(dir, 1, WavBytes(wav).StatedDataBytes(601));
    WriteMember(dir, 2, WavBytes(wav).StatedDataBytes(601));  // the last one: no warning

    DialogHarness h;
    h.Dlg().boxAnswers = {IDOK};
    h.Drop({first});
    EXPECT_EQ(1, h.RowCount());
    ASSERT_EQ(1u, h.Dlg().messageBoxes.size());
    EXPECT_EQ(
        "QMR02_01.WAV states 601 data bytes, not whole 24-bit samples: its last byte is "
        "skipped and the audio after it may be wrong.",
        h.Dlg().messageBoxes[0].text);
    EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), h.Dlg().messageBoxes[0].type);
}
