#include <gtest/gtest.h>

#include "OutputList.h"
#include "OutputSet.h"
#include "SizeText.h"
#include "SpaceCheck.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

// The figure the check uses is what the conversion then writes, headers, pad bytes and iXML
// chunks included; the allocation unit rounds each file up.
TEST(SpaceCheck, TaskOutputBytesAreTheBytesTheConversionWrites) {
    struct Case {
        const char* name;
        uint16_t channels, bits;
        int layout;
        bool ixml;
        uint32_t bextBytes = 0;  // a bext chunk the command line copies into every output
        bool floatSamples = false;  // 32-bit float: 94-byte headers
    };
    const Case cases[] = {
        {"3 ch 24-bit mono, odd audio, iXML", 3, 24, LAYOUT_MONO, true},
        {"4 ch 16-bit stereo", 4, 16, LAYOUT_STEREO, false},
        {"2 ch 16-bit multi, iXML", 2, 16, LAYOUT_MULTI, true},
        {"3 ch 24-bit mono, iXML and an odd bext", 3, 24, LAYOUT_MONO, true, 603},
        {"3 ch 32-bit float mono", 3, 32, LAYOUT_MONO, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WavBytes wav = WavBytes().Channels(c.channels).Bits(c.bits).Frames(1001);
        if (c.ixml) {
            wav.Ixml(IxmlDocument({{1, 1, "Kick"}, {2, 2, "Snare"}, {203, 3, "Mon"}}, "REC"));
        }
        if (c.bextBytes != 0) {
            wav.ChunkBeforeFmt("bext", std::vector<uint8_t>(c.bextBytes, 0));
        }
        if (c.floatSamples) {
            wav.FormatTag(3);
        }
        WriteBytes(dir.File("in.wav"), wav.Build());
        auto table = NewTable();
        SetReadRules(*table, EngineOptions{c.bextBytes != 0 || c.floatSamples, c.bextBytes != 0});
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
        table->tasks[0].layout = c.layout;
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("Gig").c_str(), 1));
        const uint64_t predicted = TaskOutputBytes(*table, 0, 1);
        const uint64_t rounded = TaskOutputBytes(*table, 0, 4096);
        RunBatch(*table, 1);
        ASSERT_TRUE(table->tasks[0].done);
        uint64_t written = 0, units = 0;
        for (const std::string& name : dir.List()) {
            if (name != "in.wav") {
                const uint64_t bytes = ReadBytes(dir.File(name)).size();
                written += bytes;
                units += (bytes + 4095) / 4096;
            }
        }
        EXPECT_EQ(written, predicted);
        // The float outputs hold 4004 audio bytes: their 94-byte header takes them past one unit.
        EXPECT_EQ(units * 4096, rounded);
    }
}

// A recorder that lost power leaves a header stating far more than the file holds; the conversion
// takes the file's bytes, and the check must not refuse the task for the stated size.
TEST(SpaceCheck, AHeaderStatingMoreThanTheFileHoldsNeedsNoMoreThanTheFile) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"),
               WavBytes().Channels(2).Frames(1000).StatedDataBytes(0xFFFFFFF0u).Build());
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
    ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("Gig").c_str(), 1));
    const uint64_t predicted = TaskOutputBytes(*table, 0, 1);
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    const uint64_t written =
        ReadBytes(dir.File("Gig_01.wav")).size() + ReadBytes(dir.File("Gig_02.wav")).size();
    EXPECT_GE(predicted, written);
    EXPECT_LT(predicted, written + 200);  // the input's own header bytes, counted as audio
}

TEST(SpaceCheck, RefusesATaskThatDoesNotFitBesideTheTasksBeforeIt) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(2).Frames(1000).Build());
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
    ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("Gig").c_str(), 1));
    EXPECT_EQ("", CheckTaskSpace(*table, 0));

    // As if earlier tasks of a dry run had claimed all but a few bytes of every file system.
    std::map<std::string, uint64_t> claimed;
    EXPECT_EQ("", CheckTaskSpace(*table, 0, &claimed));
    ASSERT_EQ(1u, claimed.size());
    claimed.begin()->second = UINT64_MAX - 100;
    std::string refusal = CheckTaskSpace(*table, 0, &claimed);
    // Two outputs of two allocation units or less: a few KB, shown as such, not as "0.00 GB".
    const std::string head = "not enough space on " + dir.Path() + ": needs ";
    EXPECT_EQ(head, refusal.substr(0, head.size()));
    EXPECT_NE(std::string::npos, refusal.find(" KB, 0 bytes free")) << refusal;
}

// A silent output the run deletes when its task is done takes no space from the tasks after it:
// the dry run counts, for them, only the outputs a task keeps.
TEST(SpaceCheck, SilentOutputsLeftOutTakeNoSpaceFromLaterTasks) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(2).Frames(100000).Build());
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
    ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("Gig").c_str(), 1));
    OutputList list = LayoutOutputList(2, 1);  // two mono outputs of the same size
    std::map<std::string, uint64_t> all;
    EXPECT_EQ("", CheckTaskSpace(*table, 0, &all, &list));
    ASSERT_EQ(1u, all.size());
    const std::vector<bool> leftOut = {true, false};
    std::map<std::string, uint64_t> kept;
    EXPECT_EQ("", CheckTaskSpace(*table, 0, &kept, &list, leftOut));
    ASSERT_EQ(1u, kept.size());
    EXPECT_GT(kept.begin()->second, 0u);
    EXPECT_EQ(all.begin()->second, 2 * kept.begin()->second);
}

// A chain whose last file states 0xFFFFFFF0 bytes but holds a few frames needs the space of what
// the files hold: the conversion takes the last file's bytes up to its end.
TEST(SpaceCheck, AChainWhoseLastFileStatesFarMoreNeedsWhatTheFilesHold) {
    // Members of different lengths: the last file's length bounds the last member, not another's.
    const std::vector<std::vector<uint32_t>> chains = {
        {10, 10}, {300, 10}, {10, 700}, {50, 120, 10}};
    for (const std::vector<uint32_t>& frames : chains) {
        SCOPED_TRACE(std::to_string(frames.size()) + " members, the first of " +
                     std::to_string(frames[0]) + " frames, the last of " +
                     std::to_string(frames.back()));
        TempDir dir;
        for (size_t m = 0; m < frames.size(); ++m) {
            WavBytes member = WavBytes().Channels(2).Frames(frames[m]).Seed(uint32_t(m + 1));
            if (m + 1 == frames.size()) {
                member.StatedDataBytes(0xFFFFFFF0u);
            }
            WriteBytes(dir.File("QMR01_0" + std::to_string(m + 1) + ".WAV"), member.Build());
        }
        auto table = NewTable();
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("QMR01_01.WAV").c_str()));
        ASSERT_EQ(int(frames.size()), table->tasks[0].chainLength);
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("Gig").c_str(), 1));
        const uint64_t predicted = TaskOutputBytes(*table, 0, 1);
        EXPECT_EQ("", CheckTaskSpace(*table, 0));
        RunBatch(*table, 1);
        ASSERT_TRUE(table->tasks[0].done);
        const uint64_t written =
            ReadBytes(dir.File("Gig_01.wav")).size() + ReadBytes(dir.File("Gig_02.wav")).size();
        EXPECT_GE(predicted, written);
        EXPECT_LT(predicted, written + 200);
    }
}

// "needs" must read as more than "free": where the short figures would be equal, both are exact.
TEST(SpaceCheck, SizesSideBySideDifferWhereTheyDiffer) {
    struct Case {
        uint64_t a, b;
        const char* aText;
        const char* bText;
    };
    const Case cases[] = {
        {8589934592u, 5497558139u, "8.00 GB", "5.12 GB"},
        {2147483648u, 2147483647u, "2147483648 bytes", "2147483647 bytes"},
        {2147483648u, 2146483648u, "2147483648 bytes", "2146483648 bytes"},  // both "2.00 GB"
        {4004, 4000, "4004 bytes", "4000 bytes"},                            // both "3.9 KB"
        {4004, 4004, "3.9 KB", "3.9 KB"},
        {1000, 999, "1000 bytes", "999 bytes"},
    };
    for (const Case& c : cases) {
        std::string a, b;
        DistinctSizeTexts(c.a, c.b, a, b);
        EXPECT_EQ(c.aText, a);
        EXPECT_EQ(c.bText, b);
    }
}

// The space check counts the output set's files, no list of its own: for the window's layouts
// and the command line's lists (a silent one included), with bext copies, float headers and iXML
// chunks, each file rounded up to whole units.
TEST(SpaceCheck, CountsTheOutputSetsFiles) {
    struct Case {
        const char* name;
        int layout;
        std::vector<std::vector<int32_t>> list;  // empty: the layout's
        bool floatSamples;
        uint32_t bextBytes;
    };
    const Case cases[] = {
        {"mono with iXML", LAYOUT_MONO, {}, false, 0},
        {"stereo, float, an odd bext copy", LAYOUT_STEREO, {}, true, 603},
        {"multi", LAYOUT_MULTI, {}, false, 0},
        {"a list, one output silent", LAYOUT_MONO, {{2}, {0, 3}, {1}}, false, 602},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WavBytes wav = WavBytes().Channels(4).Bits(c.floatSamples ? 32 : 24).Frames(1001);
        wav.Ixml(IxmlDocument({{1, 1, "Kick"}, {2, 2, "Snare"}, {3, 3, "Hat"}, {4, 4, "Ox"}}));
        if (c.floatSamples) {
            wav.FormatTag(3);
        }
        if (c.bextBytes != 0) {
            wav.ChunkBeforeFmt("bext", std::vector<uint8_t>(c.bextBytes, 0));
        }
        WriteBytes(dir.File("in.wav"), wav.Build());
        auto table = NewTable();
        SetReadRules(*table, EngineOptions{true, c.bextBytes != 0});
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
        table->tasks[0].layout = c.layout;
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("Gig").c_str(), 1));
        OutputList list;
        list.outputs = c.list;
        const OutputList* chosen = c.list.empty() ? nullptr : &list;
        const uint64_t channelBytes = 1001u * (c.floatSamples ? 4 : 3);
        OutputSetBasis basis = TaskOutputBasis(*table, 0, channelBytes);
        basis.leftOut.assign(c.list.size(), false);
        if (!c.list.empty()) {
            basis.leftOut.back() = true;
        }
        const OutputSet set = PlanOutputSet(*table, 0, chosen, basis);
        ASSERT_FALSE(set.outputs.empty());
        for (uint64_t unit : {uint64_t{1}, uint64_t{512}, uint64_t{4096}}) {
            SCOPED_TRACE(unit);
            uint64_t files = 0;
            for (const PlannedOutput& output : set.outputs) {
                files += (output.fileBytes + unit - 1) / unit * unit;
            }
            EXPECT_EQ(files, TaskOutputBytes(*table, 0, unit, chosen));
        }
    }
}
