/*
 * Checks how the time stamps of consecutive recording members are compared and worded as warnings.
 * Member builds the timings, Warnings runs them through FindChainGaps and ChainGapWarning, and a
 * table of cases compares the resulting text. A second test reads the found gap directly, without
 * the text. Times are counted in samples since midnight at one shared rate, so no audio files are
 * needed.
 */
#include "ChainGaps.h"
#include "RecordingNotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t RATE = 48000;
constexpr uint64_t TEN_AM = 36000ull * RATE;
constexpr uint64_t DAY = 86400ull * RATE;

// A negative start stands for a member without a time reference. Zero is a real start, midnight,
// so it still sets hasTimeReference.
ChainMemberTiming Member(const char* name, uint64_t frames, int64_t start) {
    ChainMemberTiming m;
    m.name = name;
    m.frames = frames;
    m.hasTimeReference = start >= 0;
    m.timeReference = start >= 0 ? static_cast<uint64_t>(start) : 0;
    return m;
}

std::vector<std::string> Warnings(const std::vector<ChainMemberTiming>& members) {
    std::vector<std::string> lines;
    // A gap refers to its member by index, so ChainGapWarning must get the same list that was
    // searched.
    for (const ChainGap& gap : FindChainGaps(members, RATE)) {
        lines.push_back(ChainGapWarning(members, gap, RATE));
    }
    return lines;
}

}  // namespace

TEST(ChainGaps, WarnsExactlyWhereTheTimeReferencesDisagree) {
    const int64_t T = static_cast<int64_t>(TEN_AM);
    const int64_t M = 60 * RATE;  // a member of one minute
    struct Case {
        const char* name;
        std::vector<ChainMemberTiming> members;
        std::vector<std::string> warnings;
    };
    // Expected times are frames divided by RATE: 120000 / 48000 gives 2.50 s. Across midnight the
    // start wraps: N_01 begins 30 s before midnight and ends 30 s after it, so N_02 at M / 2 is on
    // time, while one starting 1 s before midnight overlaps by 31 s.
    const Case cases[] = {
        {"one member after the other",
         {Member("QMR03_01.WAV", M, T), Member("QMR03_02.WAV", M, T + M),
          Member("QMR03_03.WAV", M, T + 2 * M)},
         {}},
        {"a gap of 2.5 s before the fourth",
         {Member("QMR03_01.WAV", M, T), Member("QMR03_02.WAV", M, T + M),
          Member("QMR03_03.WAV", M, T + 2 * M), Member("QMR03_04.WAV", M, T + 3 * M + 120000)},
         {"QMR03_04.WAV starts 2.50 s after QMR03_03.WAV ends: the recorder may have lost audio "
          "there"}},
        {"an overlap of 0.75 s",
         {Member("QMR03_01.WAV", M, T), Member("QMR03_02.WAV", M, T + M - 36000)},
         {"QMR03_02.WAV starts 0.75 s before QMR03_01.WAV ends: their time stamps overlap "
          "there"}},
        {"one sample late, told in samples",
         {Member("A_01.WAV", M, T), Member("A_02.WAV", M, T + M + 1)},
         {"A_02.WAV starts 1 sample after A_01.WAV ends: the recorder may have lost audio there"}},
        {"across midnight, on time",
         {Member("N_01.WAV", M, static_cast<int64_t>(DAY) - M / 2), Member("N_02.WAV", M, M / 2)},
         {}},
        {"across midnight, 1 s late",
         {Member("N_01.WAV", M, static_cast<int64_t>(DAY) - M / 2),
          Member("N_02.WAV", M, M / 2 + RATE)},
         {"N_02.WAV starts 1.00 s after N_01.WAV ends: the recorder may have lost audio there"}},
        {"an overlap whose start is before midnight and whose end after it",
         {Member("N_01.WAV", M, static_cast<int64_t>(DAY) - M / 2),
          Member("N_02.WAV", M, static_cast<int64_t>(DAY) - RATE)},
         {"N_02.WAV starts 31.00 s before N_01.WAV ends: their time stamps overlap there"}},
        {"members without time references are not judged",
         {Member("B_01.WAV", M, -1), Member("B_02.WAV", M, -1)},
         {}},
        {"nor the pair where one lacks it",
         {Member("C_01.WAV", M, T), Member("C_02.WAV", M, -1), Member("C_03.WAV", M, T + 5 * M),
          Member("C_04.WAV", M, T + 6 * M + RATE * 2)},
         {"C_04.WAV starts 2.00 s after C_03.WAV ends: the recorder may have lost audio there"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole lists are compared, so a surplus warning fails a case just as a missing one does.
        EXPECT_EQ(c.warnings, Warnings(c.members));
    }
}

TEST(ChainGaps, NamesTheMemberAndTheFrames) {
    const std::vector<ChainMemberTiming> members = {Member("X_01.WAV", 1000, 5000),
                                                    Member("X_02.WAV", 1000, 6000),
                                                    Member("X_03.WAV", 1000, 6990)};
    const std::vector<ChainGap> gaps = FindChainGaps(members, RATE);
    // Must stop the test on failure, because gaps[0] is read next.
    ASSERT_EQ(1u, gaps.size());
    EXPECT_EQ(2u, gaps[0].member);
    // X_02 ends at 6000 + 1000 = 7000 and X_03 starts at 6990: an overlap is negative, and the
    // later member is the one named.
    EXPECT_EQ(-10, gaps[0].frames);
}
