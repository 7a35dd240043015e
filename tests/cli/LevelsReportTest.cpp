// The rows of --levels: track names as the output file names read them, columns aligned by the
// width the names take on screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DisplayWidth.h"
#include "LevelScan.h"
#include "LevelsReport.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

// The lines PrintLevels writes for `names` of a 16-bit recording whose every channel peaks at
// half of full scale (-6.0 dBFS).
std::vector<std::string> LevelRows(const std::vector<IxmlTrack>& tracks) {
    TempDir dir;
    const int channels = static_cast<int>(tracks.size());
    WriteBytes(
        dir.File("in.wav"),
        WavBytes().Channels(channels).Bits(16).Frames(10).Ixml(IxmlDocument(tracks)).Build());
    auto table = NewTable();
    EXPECT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
    std::vector<ChannelLevel> levels(static_cast<size_t>(channels));
    for (ChannelLevel& level : levels) {
        level.peak = 16384;
    }
    std::FILE* out = std::tmpfile();
    PrintLevels(*table, 0, levels, {}, out);
    std::rewind(out);
    std::vector<std::string> lines;
    char line[512];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        lines.emplace_back(line);
    }
    std::fclose(out);
    return lines;
}

std::vector<std::string> Lines(std::FILE* file) {
    std::rewind(file);
    std::vector<std::string> lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(LevelsReport, NamesAreDecodedAndAlignedByTheirWidthOnScreen) {
    const std::vector<std::string> rows = LevelRows({{1, 1, "R&amp;B"}, {2, 2, "ボーカル"}});
    ASSERT_EQ(4u, rows.size());
    // "ボーカル" takes 8 columns: the header's "Track" and "R&B" are padded to 8, it is not.
    EXPECT_EQ(0u, rows[1].find("  Ch  Input  Track     Peak dBFS")) << rows[1];
    EXPECT_EQ(0u, rows[2].find("   1  I_01   R&B            -6.0  ")) << rows[2];
    EXPECT_EQ(0u, rows[3].find("   2  I_02   ボーカル       -6.0  ")) << rows[3];
}

TEST(DisplayWidth, WideEastAsianCharactersTakeTwoColumns) {
    const struct {
        const char* text;
        size_t width;
    } cases[] = {
        {"Kick", 4},
        {"Größe", 5},
        {"ボーカル", 8},
        {"録音 A", 6},
        {"ｔａｋｅ", 8},
        {"e\u0301", 1},
        {"한국", 4},
        // The Hangul syllables' bounds, at them and one past.
        {"\uAC00", 2},
        {"\uABFF", 1},
        {"\uD7A3", 2},
        {"\uD7A4", 1},
        {"\xff"
         "a",
         2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.width, DisplayWidth(c.text)) << c.text;
    }
    EXPECT_EQ("ボー  ", PadToWidth("ボー", 6));
    EXPECT_EQ("ボーカル", PadToWidth("ボーカル", 6));
}

TEST(DisplayWidth, CutsKeepWholeCharactersWithinTheColumns) {
    EXPECT_EQ("録音 ", WidthHead("録音 Take", 5));  // the space is the 5th column: it fits
    EXPECT_EQ("録", WidthHead("録音 Take", 3));
    EXPECT_EQ("音 Take", WidthTail("録音 Take", 7));
    EXPECT_EQ(" Take", WidthTail("録音 Take", 6));
    EXPECT_EQ("", WidthTail("録", 1));
}

// Each row's bar has one '#' per 2 dB of its peak above -60 dBFS, rounded: full at 0 dBFS, empty at
// -60 and below; "silent" for digital silence. The peak column is the figure --skip-silent judges.
TEST(LevelsReport, EachBarShowsItsOwnPeak) {
    auto table = NewTable();
    TaskRecord& task = table->tasks[0];
    snprintf(task.inputPath, sizeof task.inputPath, "gig.wav");
    task.bitsPerSample = 16;
    struct Row {
        uint32_t peak;  // of 32768
        size_t filled;  // '#' of the bar's 30
    };
    const std::vector<Row> rows = {{32768, 30}, {23170, 28}, {16384, 27}, {10362, 25}, {3277, 20},
                                   {1036, 15},  {33, 0},     {32, 0},     {1, 0},      {0, 0}};
    task.channels = static_cast<int32_t>(rows.size());
    std::vector<ChannelLevel> levels(rows.size());
    for (size_t c = 0; c < rows.size(); ++c) {
        levels[c].peak = rows[c].peak;
    }
    std::FILE* out = std::tmpfile();
    ASSERT_NE(nullptr, out);
    PrintLevels(*table, 0, levels, {}, out);
    const std::vector<std::string> lines = Lines(out);
    std::fclose(out);
    ASSERT_EQ(2 + rows.size(), lines.size());
    for (size_t c = 0; c < rows.size(); ++c) {
        const std::string& row = lines[2 + c];
        SCOPED_TRACE(row);
        if (rows[c].peak == 0) {
            EXPECT_NE(std::string::npos, row.find("-inf"));
            EXPECT_NE(std::string::npos, row.find("silent"));
            continue;
        }
        char shown[32];
        snprintf(shown, sizeof shown, " %.1f ", ShownPeakDbfs(rows[c].peak, 2));
        EXPECT_NE(std::string::npos, row.find(shown));
        const size_t open = row.find('|');
        ASSERT_NE(std::string::npos, open);
        const std::string bar = row.substr(open);
        ASSERT_EQ(32u, bar.size());
        EXPECT_EQ("|" + std::string(rows[c].filled, '#') + std::string(30 - rows[c].filled, '.') +
                      "|",
                  bar);
    }
}
