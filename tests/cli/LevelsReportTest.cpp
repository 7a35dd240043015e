#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LevelScan.h"
#include "LevelsReport.h"
#include "TaskFixtures.h"

namespace {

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
