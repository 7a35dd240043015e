// The command line's choice of outputs: the lists each layout makes of --channels and --pair, the
// space a list's outputs take, and the names file.
#include <gtest/gtest.h>

#include "BlockRunner.h"
#include "ConversionJob.h"
#include "NamesFile.h"
#include "OutputPlan.h"
#include "SpaceCheck.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

using Outputs = std::vector<std::vector<int32_t>>;

// Makes an eight-channel recording in the given folder and loads it as task 0, with its outputs
// named from "Gig" in the same folder. The folder must outlive the table's use of the file.
std::unique_ptr<TaskTable> LoadEightChannels(const TempDir& dir, bool ixml) {
    // At 24 bits, 1001 frames of one channel are 1001 * 3 = 3003 bytes. That is an odd size, and
    // RIFF pads an odd chunk by one byte, which a size forecast has to count.
    WavBytes wav = WavBytes().Channels(8).Bits(24).Frames(1001);
    if (ixml) {
        wav.Ixml(IxmlDocument({{1, 1, "Kick"},
                               {2, 2, "Snare"},
                               {3, 3, "OH"},
                               {4, 4, "OH"},
                               {5, 5, "Bass"},
                               {6, 6, "Gtr"},
                               {7, 7, "Keys"},
                               {208, 8, "Mon"}},
                              "REC"));
    }
    WriteBytes(dir.File("in.wav"), wav.Build());
    auto table = NewTable();
    EXPECT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
    EXPECT_TRUE(SetTaskOutput(*table, 0, dir.File("Gig").c_str(), 1));
    return table;
}

}  // namespace

// Each layout over each choice: the outputs in the listed order; pairs in place of their first
// channel; stereo over an odd count of the recording's own channels left to the layout's mismatch.
TEST(OutputPlan, EachLayoutMakesItsListOfTheChosenChannels) {
    struct Case {
        const char* name;
        int32_t layout;
        std::vector<int32_t> channels;  // empty: --channels not given
        // Each number is the first channel of a pair, counted from 0: 2 stands for channels 2 and
        // 3.
        std::vector<int32_t> pairs;
        Outputs expected;
    };
    // Chosen channels are grouped by their place in the list and not by their number: stereo over
    // 4, 0, 1, 7 gives 4 with 0 and 1 with 7. In "mono, pair among chosen" both halves of the pair
    // are listed, 3 before 2; they come out once, as 2 and 3, and neither gets an output of its
    // own.
    const Case cases[] = {
        {"mono, all", LAYOUT_MONO, {}, {}, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
        {"mono, chosen", LAYOUT_MONO, {7, 0, 2}, {}, {{7}, {0}, {2}}},
        {"mono, pairs", LAYOUT_MONO, {}, {2, 5}, {{0}, {1}, {2, 3}, {4}, {5, 6}, {7}}},
        {"mono, pair first and last",
         LAYOUT_MONO,
         {},
         {0, 6},
         {{0, 1}, {2}, {3}, {4}, {5}, {6, 7}}},
        {"mono, pair among chosen", LAYOUT_MONO, {5, 3, 2}, {2}, {{5}, {2, 3}}},
        {"stereo, all", LAYOUT_STEREO, {}, {}, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
        {"stereo, chosen", LAYOUT_STEREO, {4, 0, 1, 7}, {}, {{4, 0}, {1, 7}}},
        {"multi, all", LAYOUT_MULTI, {}, {}, {{0, 1, 2, 3, 4, 5, 6, 7}}},
        {"multi, chosen", LAYOUT_MULTI, {6, 0, 2}, {}, {{6, 0, 2}}},
    };
    TempDir dir;
    auto table = LoadEightChannels(dir, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliOptions options;
        options.layout = c.layout;
        // An empty list in the table means the option was not given, which selects all channels.
        options.channelsGiven = !c.channels.empty();
        options.channels = c.channels;
        options.pairs = c.pairs;
        EXPECT_EQ(c.expected, PlanTaskOutputs(*table, 0, options, {}).outputs);
    }
    // Positions past the recording and too many names are refused before anything runs.
    CliOptions outside;
    // Eight channels have the positions 0 to 7, so 7 is the last one accepted. Eight names pass
    // here with a single channel chosen: the limit on names does not follow the number of outputs.
    outside.channelsGiven = true;
    outside.channels = {7};
    EXPECT_TRUE(CheckOutputChoice(*table, 1, outside, std::vector<std::string>(8), stderr));
    outside.channels = {8};
    EXPECT_FALSE(CheckOutputChoice(*table, 1, outside, {}, stderr));
    CliOptions pair;
    // A pair needs its second channel too: 6 takes 6 and 7, while 7 would need a channel 8.
    pair.pairs = {6};
    EXPECT_TRUE(CheckOutputChoice(*table, 1, pair, {}, stderr));
    pair.pairs = {7};
    EXPECT_FALSE(CheckOutputChoice(*table, 1, pair, {}, stderr));
    // Nine names are one more than the recording has channels.
    EXPECT_FALSE(CheckOutputChoice(*table, 1, CliOptions(), std::vector<std::string>(9), stderr));
}

// The space check counts every output of the list as the run writes it (the silent ones too: they
// are deleted only after the run), iXML chunks with the given names included.
TEST(OutputPlan, TheSpaceOfAListIsWhatTheRunWrites) {
    for (bool ixml : {false, true}) {
        SCOPED_TRACE(ixml ? "with iXML" : "without iXML");
        TempDir dir;
        auto table = LoadEightChannels(dir, ixml);
        CliOptions options;
        options.channelsGiven = true;
        // With the pair at 2 these four channels make three outputs: 7, then 2 with 3, then 0.
        options.channels = {7, 2, 3, 0};
        options.pairs = {2};
        // The ampersand takes five bytes in XML and not one, so a forecast from the plain length
        // of the name would fall short. The empty name in the middle keeps the third one with the
        // third output.
        std::vector<std::string> names = {"Kick drum & more", "", "Overheads"};
        OutputList list = PlanTaskOutputs(*table, 0, options, names);
        // Taken before the run, from the same list that the run is given below.
        const uint64_t predicted = TaskOutputBytes(*table, 0, 1, &list);
        TaskRequest request;
        // The request holds only a pointer, so the list has to stay alive until the run is over.
        request.outputs = &list;
        SetTaskRequest(*table, request);
        StartConversion(*table, 1);
        // The limit turns a job that never completes into a failure at the ASSERT below instead of
        // a test that hangs. The copy state has its own runner; the other states advance by single
        // steps.
        for (int steps = 0; steps < 1000 && table->job.state != JOB_COMPLETE; ++steps) {
            if (table->job.state == JOB_COPY) {
                RunCopyInBlocks(*table, [] { return true; });
            } else {
                RunConversionStep(*table);
            }
        }
        ASSERT_TRUE(table->tasks[0].done);
        uint64_t written = 0;
        size_t files = 0;
        for (const std::string& name : dir.List()) {
            // The recording lies in the same folder as the outputs and must not be counted.
            if (name != "in.wav") {
                written += ReadBytes(dir.File(name)).size();
                files += 1;
            }
        }
        EXPECT_EQ(3u, files);
        // An exact match: a forecast that is too high fails as well as one that is too low.
        EXPECT_EQ(written, predicted);
    }
}

TEST(OutputPlan, TheNamesFileGivesOneNamePerLine) {
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        // Empty lines between names are kept, since they hold a place in the order, but those at
        // the end are dropped. "Kick\n\nSnare\n\n\r\n" has five lines, and the last two go.
        std::vector<std::string> names;
    };
    // The UTF-16 text needs its length of 6 spelled out, or the string would end at the first zero
    // byte. "Gro\xC3\x9F" is split from "e Trommel" because the e would be read as another hex
    // digit. The bad sequences are one of each kind: E2 82 lacks its third byte, C0 AF is a
    // two-byte form of the slash, ED A0 80 is U+D800, and F4 90 80 80 is U+110000, one past the
    // last code point.
    const Case cases[] = {
        {"LF, last line ended", "Kick\nSnare\n", true, {"Kick", "Snare"}},
        {"CR LF, last line open", "Kick\r\n\r\nBass", true, {"Kick", "", "Bass"}},
        {"byte order mark", "\xEF\xBB\xBFKick\n", true, {"Kick"}},
        {"empty file", "", true, {}},
        {"one empty line", "\n", true, {}},  // empty lines at the end name nothing
        {"empty lines at the end", "Kick\n\nSnare\n\n\r\n", true, {"Kick", "", "Snare"}},
        {"UTF-16 without a byte order mark", std::string("K\0i\0\n\0", 6), false, {}},
        {"an ESC", "Kick\nSn\x1b[2Jare\n", false, {}},
        {"a CR inside a line", "Kick\rSnare\n", false, {}},
        {"UTF-8 names",
         "Gro\xC3\x9F"
         "e Trommel\n\xF0\x9F\xA5\x81\n",
         true,
         {"Gro\xC3\x9F"
          "e Trommel",
          "\xF0\x9F\xA5\x81"}},
        {"Latin-1", "Gro\xDF\n", false, {}},
        {"a cut sequence at the end", "Kick\n\xE2\x82", false, {}},
        {"an overlong form", "\xC0\xAF\n", false, {}},
        {"a surrogate", "\xED\xA0\x80\n", false, {}},
        {"past U+10FFFF", "\xF4\x90\x80\x80\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.File("names.txt"), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        std::vector<std::string> names;
        std::string error;
        EXPECT_EQ(c.ok, ReadNamesFile(dir.File("names.txt"), names, error)) << error;
        // After a refusal only the result counts; what the list then holds is left open.
        if (c.ok) {
            EXPECT_EQ(c.names, names);
        }
    }
    std::vector<std::string> names;
    std::string error;
    // A refusal names the line to mend.
    TempDir dir;
    WriteBytes(dir.File("esc.txt"), {'K', '\n', '\n', 'S', 0x1b, '\n'});
    EXPECT_FALSE(ReadNamesFile(dir.File("esc.txt"), names, error));
    EXPECT_EQ("--names: " + dir.File("esc.txt") + " line 3 holds the control character 0x1b",
              error);
    // The error still holds the previous message, which does not contain this path, so finding the
    // path shows that a new one was set.
    EXPECT_FALSE(ReadNamesFile("/nonexistent/names.txt", names, error));
    EXPECT_NE(std::string::npos, error.find("/nonexistent/names.txt")) << error;
}
