// The output set: each output's channels, paths, container, form and bytes, for the window's
// layouts and the command line's lists; and the files a conversion writes are the set's outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BlockRunner.h"
#include "ByteOrder.h"
#include "ContainerTable.h"
#include "ConversionJob.h"
#include "OutputList.h"
#include "OutputSet.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

// A finished file of this size or more takes the RF64 form. The cases below sit just under and on
// it, counting header, bext copy and pad byte.
constexpr uint64_t TWO_GIB = 2147483648u;

// A task of `channels` channels of `bits` (float or integer), output base "/out/Gig".
struct Task {
    // Sets the task fields that decide the output shape; layout applies when the shape has no
    // list.
    uint16_t channels;
    uint16_t bits;
    bool floatSamples;
    int layout;
};

// What the set must say of one output.
struct Want {
    const char* path;
    // Number of channels in the output, not a byte count; the expected data size is the audio per
    // channel times this.
    int32_t width;
    bool rf64;
    // Header, audio and pad byte together. No iXML is counted, since these tasks carry no track
    // data.
    uint64_t fileBytes;
};

// One input to PlanOutputSet with the result expected from it. headerBytes is given once because
// the outputs of a set share the container and the bext copy, while form and size are given per
// output, since they depend on its width.
struct Shape {
    const char* name;
    Task task;
    std::vector<std::vector<int32_t>> list;  // empty: the layout decides
    OutputSetBasis basis;                    // audio per channel, bext copy, where written
    uint32_t headerBytes;
    std::vector<Want> outputs;
};

}  // namespace

TEST(OutputSet, EachShapeGetsItsChannelsPathsContainerAndBytes) {
    const OutputWrite FINAL = OutputWrite::FINAL;
    const Task MONO_24{3, 24, false, LAYOUT_MONO};
    const Task BYTES{1, 8, false, LAYOUT_MONO};  // 1-byte samples: any data size is whole
    // The file sizes follow from header + audio per channel * width + pad. Three mono files of 15
    // bytes each give 80 + 15 + 1 = 96; a stereo pair of 10 bytes per channel gives 80 + 20 = 100.
    // At the limit, 80 + (2^31 - 82) = 2^31 - 2 stays plain, while one byte more is odd, gains a
    // pad byte and reaches 2^31. Behind a 602-byte bext copy the header is 690, so the same limit
    // is met with less audio.
    const Shape shapes[] = {
        {"mono, 3 ch 24-bit, odd audio: a pad byte",
         MONO_24,
         {},
         {15, 0, FINAL, {}, "", {}},
         80,
         {{"/out/Gig_01.wav", 1, false, 96},
          {"/out/Gig_02.wav", 1, false, 96},
          {"/out/Gig_03.wav", 1, false, 96}}},
        {"stereo, 4 ch 16-bit",
         {4, 16, false, LAYOUT_STEREO},
         {},
         {10, 0, FINAL, {}, "", {}},
         80,
         {{"/out/Gig_01.wav", 2, false, 100}, {"/out/Gig_03.wav", 2, false, 100}}},
        {"multi, 6 ch 16-bit",
         {6, 16, false, LAYOUT_MULTI},
         {},
         {10, 0, FINAL, {}, "", {}},
         80,
         {{"/out/Gig_01.wav", 6, false, 140}}},
        {"stereo over an odd count: the last group as the listings name it",
         {3, 16, false, LAYOUT_STEREO},
         {},
         {10, 0, FINAL, {}, "", {}},
         80,
         {{"/out/Gig_01.wav", 2, false, 100}, {"/out/Gig_03.wav", 2, false, 100}}},
        {"a list: channel 3, then 1 and 4",
         {4, 16, false, LAYOUT_MONO},
         {{2}, {0, 3}},
         {10, 0, FINAL, {}, "", {}},
         80,
         {{"/out/Gig_03.wav", 1, false, 90}, {"/out/Gig_01.wav", 2, false, 100}}},
        {"float, 32-bit: fmt with cbSize and fact",
         {2, 32, true, LAYOUT_MONO},
         {},
         {20, 0, FINAL, {}, "", {}},
         94,
         {{"/out/Gig_01.wav", 1, false, 114}, {"/out/Gig_02.wav", 1, false, 114}}},
        {"an odd bext copy in front of the data",
         {1, 16, false, LAYOUT_MONO},
         {},
         {10, 603, FINAL, {}, "", {}},
         80 + 8 + 603 + 1,
         {{"/out/Gig_01.wav", 1, false, 702}}},
        {"float with a bext copy",
         {1, 32, true, LAYOUT_MONO},
         {},
         {8, 602, FINAL, {}, "", {}},
         94 + 8 + 602,
         {{"/out/Gig_01.wav", 1, false, 712}}},
        {"the largest plain file",
         BYTES,
         {},
         {TWO_GIB - 82, 0, FINAL, {}, "", {}},
         80,
         {{"/out/Gig_01.wav", 1, false, TWO_GIB - 2}}},
        {"one byte more: its pad byte makes 2 GiB, RF64",
         BYTES,
         {},
         {TWO_GIB - 81, 0, FINAL, {}, "", {}},
         80,
         {{"/out/Gig_01.wav", 1, true, TWO_GIB}}},
        {"the largest plain file behind a bext copy",
         BYTES,
         {},
         {TWO_GIB - 692, 602, FINAL, {}, "", {}},
         690,
         {{"/out/Gig_01.wav", 1, false, TWO_GIB - 2}}},
        {"two bytes more behind the bext copy: RF64",
         BYTES,
         {},
         {TWO_GIB - 690, 602, FINAL, {}, "", {}},
         690,
         {{"/out/Gig_01.wav", 1, true, TWO_GIB}}},
        {"a list whose wider output alone passes 2 GiB",
         {3, 8, false, LAYOUT_MONO},
         {{0}, {1, 2}},
         {TWO_GIB / 2, 0, FINAL, {}, "", {}},
         80,
         {{"/out/Gig_01.wav", 1, false, TWO_GIB / 2 + 80},
          {"/out/Gig_02.wav", 2, true, TWO_GIB + 80}}},
        {"under temporary names",
         BYTES,
         {},
         {10, 0, OutputWrite::TEMPORARY, {}, "", {}},
         80,
         {{"/out/Gig_01.wav", 1, false, 90}}},
        {"discarded",
         BYTES,
         {},
         {10, 0, OutputWrite::DISCARDED, {}, "", {}},
         80,
         {{"/out/Gig_01.wav", 1, false, 90}}},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        auto table = NewTable();
        TaskRecord& task = table->tasks[0];
        task.channels = s.task.channels;
        task.bitsPerSample = s.task.bits;
        task.floatSamples = s.task.floatSamples ? 1 : 0;
        task.layout = s.task.layout;
        snprintf(task.outputBase, PATH_CAPACITY, "/out/Gig");
        OutputList list;
        list.outputs = s.list;
        // A null list makes the layout decide the channels. An empty OutputList is not passed in
        // its place.
        const OutputSet set = PlanOutputSet(*table, 0, s.list.empty() ? nullptr : &list, s.basis);
        // Compares addresses: the set must point to the very entry ChooseContainer returns, not to
        // an equal copy.
        EXPECT_EQ(&ChooseContainer(s.task.floatSamples), set.container);
        EXPECT_EQ(s.task.floatSamples ? 3u : 1u, set.container->formatTag);
        EXPECT_EQ(s.headerBytes, set.headerBytes);
        EXPECT_EQ(s.task.bits / 8u, set.bytesPerSample);
        EXPECT_TRUE(set.pathsFit);
        EXPECT_TRUE(set.namesFit);
        // Stops here on a wrong count, because the loop below indexes both vectors with the same
        // k.
        ASSERT_EQ(s.outputs.size(), set.outputs.size());
        for (size_t k = 0; k < set.outputs.size(); ++k) {
            SCOPED_TRACE(k);
            const Want& want = s.outputs[k];
            const PlannedOutput& output = set.outputs[k];
            EXPECT_EQ(want.path, output.path);
            EXPECT_EQ(size_t(want.width), output.channels.size());
            // List channels count from 0 and keep the order given, while file names count from 1:
            // {2} becomes Gig_03 and {0, 3} is named after its first channel, Gig_01.
            if (!s.list.empty()) {
                EXPECT_EQ(s.list[k], output.channels);
            }
            // The temporary name stays in the output's folder, with a dot in front and .partial
            // behind: /out/Gig_01.wav gives /out/.Gig_01.wav.partial.
            const std::string temporary =
                "/out/." + std::string(want.path).substr(std::strlen("/out/")) + ".partial";
            EXPECT_EQ(temporary, output.temporary);
            const OutputWrite write = s.basis.write;
            // path and temporary are filled in for each kind of write; writePath alone tells them
            // apart, and is empty when the output is discarded.
            const std::string written = write == OutputWrite::TEMPORARY   ? temporary
                                        : write == OutputWrite::DISCARDED ? ""
                                                                          : want.path;
            EXPECT_EQ(written, output.writePath);
            // The width of the group counts, not the channels left in the task: the second stereo
            // output of a 3-channel task is still planned with 10 * 2 = 20 bytes.
            EXPECT_EQ(s.basis.channelBytes * uint64_t(want.width), output.dataBytes);
            EXPECT_EQ(output.dataBytes % 2, output.padBytes);
            EXPECT_TRUE(output.ixml.empty());  // no track data, no names
            // The form is decided per output, so one set can mix both: with 2^30 bytes per channel
            // the one-channel output stays plain and the two-channel one becomes RF64.
            EXPECT_EQ(want.rf64, output.rf64);
            EXPECT_EQ(want.fileBytes, output.fileBytes);
            EXPECT_FALSE(output.leftOut);
        }
    }
}

// The recorder's channel numbers name the outputs and go into each one's iXML chunk; a list's
// given names do too; a path past 999 characters leaves the set without it, and says so.
TEST(OutputSet, TrackDataGivesChunksAndTooLongPathsAreToldApart) {
    auto table = NewTable();
    TaskRecord& task = table->tasks[0];
    task.channels = 3;
    task.bitsPerSample = 16;
    task.layout = LAYOUT_MONO;
    task.trackDataValid = 1;
    // The third number differs from the channel's position, so the checks can tell which was used:
    // the file name shows it as O_03, the chunk as the full 203.
    const int16_t numbers[] = {1, 2, 203};
    for (int c = 0; c < 3; ++c) {
        task.channelIndex[c] = numbers[c];
    }
    snprintf(task.originator, META_TEXT_CAPACITY, "REC");
    snprintf(task.outputBase, PATH_CAPACITY, "/out/Gig");
    OutputSetBasis basis;
    // Three 16-bit samples per channel. The size is even, so no pad byte enters the sums below.
    basis.channelBytes = 6;
    const OutputSet layout = PlanOutputSet(*table, 0, nullptr, basis);
    ASSERT_EQ(3u, layout.outputs.size());
    EXPECT_EQ("/out/Gig_O_03.wav", layout.outputs[2].path);
    for (const PlannedOutput& output : layout.outputs) {
        // The chunk has to be longer than its 8-byte head before its tag and size field are read.
        ASSERT_GT(output.ixml.size(), 8u);
        EXPECT_TRUE(IsTag(output.ixml.data(), "iXML"));
        EXPECT_EQ(output.ixml.size() - 8, GetLe32(output.ixml.data() + 4));
        // ixml already includes its own head, so the whole vector is added to the 80-byte header
        // and the 6 audio bytes.
        EXPECT_EQ(80 + 6 + output.ixml.size(), output.fileBytes);
    }
    const std::string chunk(layout.outputs[2].ixml.begin(), layout.outputs[2].ixml.end());
    EXPECT_NE(std::string::npos, chunk.find("<CHANNEL_INDEX>203</CHANNEL_INDEX>"));

    OutputList list;
    list.outputs = {{1, 0}};
    // Names are indexed by channel, not by output: the single output starts with channel 1, so
    // entry 1 names it, and the empty entry for channel 0 gives nothing.
    list.names = {"", "Snare"};
    const OutputSet listed = PlanOutputSet(*table, 0, &list, basis);
    ASSERT_EQ(1u, listed.outputs.size());
    EXPECT_EQ("/out/Gig_I_02_Snare.wav", listed.outputs[0].path);
    const std::string named(listed.outputs[0].ixml.begin(), listed.outputs[0].ixml.end());
    EXPECT_NE(std::string::npos, named.find("<NAME>Snare</NAME>"));
    // Two channels of 6 bytes make 12 bytes of audio.
    EXPECT_EQ(80 + 12 + listed.outputs[0].ixml.size(), listed.outputs[0].fileBytes);

    // The base alone has 5 + 990 = 995 characters and is within the limit; a suffix such as
    // _I_01.wav adds 9 and takes the path to 1004.
    snprintf(task.outputBase, PATH_CAPACITY, "/out/%s", std::string(990, 'a').c_str());
    const OutputSet tooLong = PlanOutputSet(*table, 0, nullptr, basis);
    // The outputs stay in the set when their paths do not fit. Callers have to look at pathsFit,
    // since a path is then an empty string.
    ASSERT_EQ(3u, tooLong.outputs.size());
    EXPECT_FALSE(tooLong.pathsFit);
    EXPECT_FALSE(tooLong.namesFit);
    EXPECT_EQ("", tooLong.outputs[0].path);
    EXPECT_EQ("", tooLong.outputs[0].temporary);
}

// What a conversion writes is what the set says: every output's length, form, header length and
// the iXML chunk at its end; by the engine's steps and by the block runner for a layout, by the
// runner for a list.
TEST(OutputSet, TheFilesWrittenAreTheSetsOutputs) {
    struct Case {
        const char* name;
        bool floatSamples;
        uint32_t bextBytes;
        int layout;
        std::vector<std::vector<int32_t>> list;
    };
    const Case cases[] = {
        {"mono with iXML", false, 0, LAYOUT_MONO, {}},
        {"stereo, float, a bext copy", true, 603, LAYOUT_STEREO, {}},
        {"a list with a name", false, 602, LAYOUT_MONO, {{3}, {2, 0}}},
    };
    for (const Case& c : cases) {
        // Each layout case runs both ways against the same expectations, in a fresh folder with a
        // fresh table.
        for (bool inBlocks : {false, true}) {
            if (!c.list.empty() && !inBlocks) {
                continue;  // only the runner splits into a list
            }
            SCOPED_TRACE(std::string(c.name) + (inBlocks ? ", runner" : ", steps"));
            TempDir dir;
            // An odd frame count makes the pad byte matter: one 24-bit channel is 1001 * 3 = 3003
            // bytes and needs one, while two channels are 6006 and do not.
            WavBytes wav = WavBytes().Channels(4).Bits(c.floatSamples ? 32 : 24).Frames(1001);
            wav.Ixml(IxmlDocument({{1, 1, "Kick"}, {2, 2, "Snare"}, {3, 3, "Hat"}, {4, 4, "Ox"}},
                                  "REC"));
            if (c.floatSamples) {
                wav.FormatTag(3);
            }
            if (c.bextBytes != 0) {
                wav.ChunkBeforeFmt("bext", std::vector<uint8_t>(c.bextBytes, 0));
            }
            WriteBytes(dir.File("in.wav"), wav.Build());
            auto table = NewTable();
            // Set before LoadTask, which reads the input. The second option is on just for the
            // cases whose input has a bext chunk, and those expect its copy in the header.
            SetReadRules(*table, EngineOptions{true, c.bextBytes != 0});
            ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
            table->tasks[0].layout = c.layout;
            ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("Gig").c_str(), 1));
            OutputList list;
            list.outputs = c.list;
            // Entry 3 belongs to the fourth channel, which the list case puts in an output of its
            // own; the input's iXML calls that channel Ox.
            list.names = {"", "", "", "Ride"};
            const OutputList* chosen = c.list.empty() ? nullptr : &list;
            const uint64_t channelBytes = 1001u * (c.floatSamples ? 4 : 3);
            // Planned from the loaded task and its output base, so both must be in place by now,
            // and before the conversion, so the expectations owe nothing to the files written.
            const OutputSet set =
                PlanOutputSet(*table, 0, chosen, TaskOutputBasis(*table, 0, channelBytes));
            // 603 bytes give 8 + 603 + 1 = 612 and a float header of 706; 602 bytes give 610 and
            // an integer header of 690.
            const uint32_t bextChunk = c.bextBytes != 0 ? 8 + c.bextBytes + c.bextBytes % 2 : 0;
            EXPECT_EQ((c.floatSamples ? 94u : 80u) + bextChunk, set.headerBytes);
            TaskRequest request;
            // The request carries the address of list, or null for a layout, so list must outlive
            // the run. The empty request set afterwards replaces it before list goes out of scope.
            request.outputs = chosen;
            SetTaskRequest(*table, request);
            if (inBlocks) {
                RunBatchInBlocks(*table, 4096);
            } else {
                RunBatch(*table, 1);
            }
            SetTaskRequest(*table, TaskRequest());
            ASSERT_TRUE(table->tasks[0].done);
            // The one extra file is in.wav. A temporary file left behind or an output too many
            // would break the count.
            ASSERT_EQ(set.outputs.size() + 1, dir.List().size());
            for (const PlannedOutput& output : set.outputs) {
                SCOPED_TRACE(output.path);
                const std::vector<uint8_t> bytes = ReadBytes(output.path);
                // Also guards the reads below, which reach to the end of the header and back from
                // the end of the file.
                ASSERT_EQ(output.fileBytes, bytes.size());
                const OutputFileFacts facts = InspectOutputFile(output.path);
                EXPECT_TRUE(facts.whole);
                EXPECT_EQ(output.rf64, facts.rf64);
                EXPECT_EQ(set.container->formatTag, facts.formatTag);
                EXPECT_EQ(output.channels.size(), facts.channels);
                // The data chunk's tag and size are the last 8 bytes of the header, whatever
                // chunks come before them.
                EXPECT_TRUE(IsTag(bytes.data() + set.headerBytes - 8, "data"));
                ASSERT_FALSE(output.ixml.empty());
                // The iXML chunk comes after the audio and its pad byte, so it is compared with
                // the last bytes of the file.
                EXPECT_TRUE(std::equal(output.ixml.begin(), output.ixml.end(),
                                       bytes.end() - long(output.ixml.size())));
            }
        }
    }
}
