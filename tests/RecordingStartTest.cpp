// A task that starts at a later file of a recording cut in the middle of frames: the frame skip
// that keeps channel K of the outputs channel K of the recording, in the engine's steps and in the
// command line's block runner, and the warning when the members before it are not all there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "BlockRunner.h"
#include "ConversionJob.h"
#include "RecordingChain.h"
#include "RecordingNotes.h"
#include "RecordingStart.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

std::string Member(int number) {
    char name[32];
    snprintf(name, sizeof name, "QMR05_%02i.WAV", number);
    return name;
}

// A recording of `frames` random frames, cut by the "recorder" every `cutBytes` data bytes into
// members numbered from `firstNumber` on. Returns the whole data stream.
std::vector<uint8_t> WriteCutRecording(const TempDir& dir, int channels, int bits, uint32_t frames,
                                       uint32_t cutBytes, int firstNumber = 1) {
    const uint32_t frameBytes = uint32_t(channels) * uint32_t(bits / 8);
    std::vector<uint8_t> stream = RandomBytes(size_t{frames} * frameBytes, 77);
    int number = firstNumber;
    for (size_t at = 0; at < stream.size(); at += cutBytes, ++number) {
        size_t end = at + cutBytes < stream.size() ? at + cutBytes : stream.size();
        WavBytes wav =
            WavBytes()
                .Channels(uint16_t(channels))
                .Bits(uint16_t(bits))
                .Audio(std::vector<uint8_t>(stream.begin() + long(at), stream.begin() + long(end)));
        WriteBytes(dir.File(Member(number)), wav.Build());
    }
    return stream;
}

// Channel `k` of the stream's whole frames from byte `start` on.
std::vector<uint8_t> ChannelFrom(const std::vector<uint8_t>& stream, size_t start, int channels,
                                 int bytesPerSample, int k) {
    const size_t frameBytes = size_t(channels) * size_t(bytesPerSample);
    std::vector<uint8_t> out;
    for (size_t f = start; f + frameBytes <= stream.size(); f += frameBytes) {
        const uint8_t* sample = stream.data() + f + size_t(k) * size_t(bytesPerSample);
        out.insert(out.end(), sample, sample + bytesPerSample);
    }
    return out;
}

// The audio of one-channel output `k` (1-based name) of base `base`, without its 80-byte header
// and anything behind its data.
std::vector<uint8_t> OutputAudio(const std::string& base, int k, size_t bytes) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, "_%02i.wav", k);
    std::vector<uint8_t> file = ReadBytes(base + suffix);
    if (file.size() < 80 + bytes) {
        return file;
    }
    return std::vector<uint8_t>(file.begin() + 80, file.begin() + 80 + long(bytes));
}

struct CutCase {
    int channels;
    int bits;
    uint32_t cutBytes;  // the recorder's cut: in the middle of a frame
};

// 24-bit files hold whole samples (the scanner lowers their sizes to them), cut anywhere in a
// frame.
const CutCase kCutCases[] = {
    {2, 16, 1001},  {3, 16, 1000},  {5, 24, 1002}, {8, 24, 4098},
    {32, 16, 6002}, {32, 24, 9003}, {3, 24, 1005},
};

}  // namespace

// Started at member 3 with members 1 and 2 on the disk: the bytes before member 3's first whole
// frame are skipped, in the window's steps and in the command line's runner alike.
TEST(RecordingStart, TaskStartedInsideARecordingStartsOnItsFirstWholeFrame) {
    for (const CutCase& c : kCutCases) {
        for (bool inBlocks : {false, true}) {
            SCOPED_TRACE(std::to_string(c.channels) + " ch " + std::to_string(c.bits) +
                         " bit, cut " + std::to_string(c.cutBytes) +
                         (inBlocks ? ", runner" : ", steps"));
            TempDir dir;
            const int bytesPerSample = c.bits / 8;
            const uint32_t frameBytes = uint32_t(c.channels * bytesPerSample);
            std::vector<uint8_t> stream =
                WriteCutRecording(dir, c.channels, c.bits, 5 * c.cutBytes / frameBytes, c.cutBytes);
            auto table = NewTable();
            ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(3)).c_str()));
            const TaskRecord& task = table->tasks[0];
            EXPECT_EQ(2u * c.cutBytes, task.precedingDataBytes);
            EXPECT_EQ(0, task.startGapNumber);
            const uint32_t skip = (frameBytes - 2 * c.cutBytes % frameBytes) % frameBytes;
            ASSERT_NE(0u, skip) << "the case must cut inside a frame";
            EXPECT_EQ(skip, GetStartSkipBytes(*table, 0));
            EXPECT_EQ((2 * c.cutBytes + skip) / frameBytes, GetStartFrame(*table, 0));
            char warning[PATH_CAPACITY];
            EXPECT_FALSE(FormatStartWarning(*table, 0, warning));

            const std::string base = dir.File("out");
            ASSERT_TRUE(SetTaskOutput(*table, 0, base.c_str(), 1));
            if (inBlocks) {
                RunBatchInBlocks(*table, 3 * frameBytes + 1);
            } else {
                RunBatch(*table, 1);
            }
            ASSERT_TRUE(task.done) << task.error;
            for (int k = 0; k < c.channels; ++k) {
                std::vector<uint8_t> expected =
                    ChannelFrom(stream, 2 * c.cutBytes + skip, c.channels, bytesPerSample, k);
                ASSERT_EQ(expected, OutputAudio(base, k + 1, expected.size())) << "channel " << k;
            }
        }
    }
}

// A member before the first file missing or refused: converted as the file stands (from its first
// byte), with the warning that names the file.
TEST(RecordingStart, MembersBeforeItNotAllThereWarnAndConvertAsBefore) {
    struct GapCase {
        const char* name;
        int removed;  // number whose file is removed (0: none)
        int spoiled;  // number whose file is replaced by one of another format (0: none)
        const char* reason;
    };
    const GapCase cases[] = {
        {"member 2 missing", 2, 0, "QMR05_02.WAV is missing"},
        {"member 1 missing", 1, 0, "QMR05_01.WAV is missing"},
        {"member 2 of another format", 0, 2,
         "QMR05_02.WAV is refused: Following input file does not match start file format"},
    };
    for (const GapCase& c : cases) {
        for (bool inBlocks : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inBlocks ? ", runner" : ", steps"));
            TempDir dir;
            std::vector<uint8_t> stream = WriteCutRecording(dir, 3, 16, 1000, 1001);
            if (c.removed != 0) {
                std::remove(dir.File(Member(c.removed)).c_str());
            }
            if (c.spoiled != 0) {
                WriteBytes(dir.File(Member(c.spoiled)), WavBytes().Channels(4).Frames(10).Build());
            }
            auto table = NewTable();
            ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(3)).c_str()));
            EXPECT_EQ(0u, GetStartSkipBytes(*table, 0));
            char warning[PATH_CAPACITY];
            ASSERT_TRUE(FormatStartWarning(*table, 0, warning));
            EXPECT_EQ(std::string("QMR05_03.WAV does not start its recording (") + c.reason +
                          "): if the recorder cut the file in the middle of a frame, its channels "
                          "are shifted.",
                      warning);
            const std::string base = dir.File("out");
            ASSERT_TRUE(SetTaskOutput(*table, 0, base.c_str(), 1));
            if (inBlocks) {
                RunBatchInBlocks(*table, 4096);
            } else {
                RunBatch(*table, 1);
            }
            ASSERT_TRUE(table->tasks[0].done);
            for (int k = 0; k < 3; ++k) {
                std::vector<uint8_t> expected = ChannelFrom(stream, 2002, 3, 2, k);
                EXPECT_EQ(expected, OutputAudio(dir.File("out"), k + 1, expected.size()));
            }
        }
    }
}

// A recording numbered from 00 starts there: a task at 01 counts the 00 beside it like any file
// before it. A 00 that is missing or of another format means the recording starts at 01: no skip,
// no warning.
TEST(RecordingStart, ZeroStartsARecordingAndOneCountsAMatchingZero) {
    struct ZeroCase {
        const char* name;
        int firstNumber;  // the recording's first file
        bool spoilZero;   // 00 replaced by a file of another format
        uint32_t preceding;
        uint32_t skip;
    };
    // 1001 = 166 frames of 6 bytes and 5 bytes of one; 2002 = 333 frames and 4 bytes.
    const ZeroCase cases[] = {
        {"numbered from 00", 0, false, 1001, 1},
        {"numbered from 01", 1, false, 0, 0},
        {"a 00 of another format beside it", 0, true, 0, 0},
    };
    for (const ZeroCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteCutRecording(dir, 3, 16, 1000, 1001, c.firstNumber);
        if (c.spoilZero) {
            WriteBytes(dir.File(Member(0)), WavBytes().Channels(4).Frames(10).Build());
        }
        auto table = NewTable();
        char warning[PATH_CAPACITY];
        if (c.firstNumber == 0) {
            ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(0)).c_str()));
            EXPECT_EQ(0u, GetStartSkipBytes(*table, 0));
            EXPECT_FALSE(FormatStartWarning(*table, 0, warning));
            RemoveTask(*table, 0);
        }
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(1)).c_str()));
        EXPECT_EQ(c.preceding, table->tasks[0].precedingDataBytes);
        EXPECT_EQ(c.skip, GetStartSkipBytes(*table, 0));
        EXPECT_FALSE(FormatStartWarning(*table, 0, warning));
        RemoveTask(*table, 0);
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(2)).c_str()));
        EXPECT_EQ(c.preceding + 1001, table->tasks[0].precedingDataBytes);
        EXPECT_FALSE(FormatStartWarning(*table, 0, warning));
    }
}

// A 24-bit member before the task whose data chunk states 3k+1 bytes: the conversion takes its 3k
// bytes of whole samples, so the task at the next member starts where the chain read from 01 has
// its next frame. Counting the stray byte would skip 5 bytes and shift every channel.
TEST(RecordingStart, ALoweredTwentyFourBitSizeBeforeTheTaskKeepsItsFrames) {
    for (bool inBlocks : {false, true}) {
        SCOPED_TRACE(inBlocks ? "runner" : "steps");
        TempDir dir;
        const std::vector<uint8_t> first = RandomBytes(6001, 5);  // 1000 frames of 6 bytes and 1
        WriteBytes(dir.File(Member(1)), WavBytes().Channels(2).Bits(24).Audio(first).Build());
        WriteBytes(dir.File(Member(2)), WavBytes().Channels(2).Bits(24).Frames(500).Seed(6).Build());
        WriteBytes(dir.File(Member(3)), WavBytes().Channels(2).Bits(24).Frames(300).Seed(7).Build());
        auto whole = NewTable();
        auto from2 = NewTable();
        ASSERT_EQ(0, LoadTask(*whole, 0, dir.File(Member(1)).c_str()));
        ASSERT_EQ(0, LoadTask(*from2, 0, dir.File(Member(2)).c_str()));
        EXPECT_EQ(6000u, from2->tasks[0].precedingDataBytes);
        EXPECT_EQ(0u, GetStartSkipBytes(*from2, 0));
        ASSERT_TRUE(SetTaskOutput(*whole, 0, dir.File("whole").c_str(), 1));
        ASSERT_TRUE(SetTaskOutput(*from2, 0, dir.File("from2").c_str(), 1));
        for (TaskTable* table : {whole.get(), from2.get()}) {
            if (inBlocks) {
                RunBatchInBlocks(*table, 4096);
            } else {
                RunBatch(*table, 1);
            }
            ASSERT_TRUE(table->tasks[0].done);
        }
        for (int k = 1; k <= 2; ++k) {
            std::vector<uint8_t> all = OutputAudio(dir.File("whole"), k, 1800 * 3);
            std::vector<uint8_t> tail = OutputAudio(dir.File("from2"), k, 800 * 3);
            ASSERT_EQ(1800u * 3, all.size());
            EXPECT_EQ(std::vector<uint8_t>(all.begin() + 1000 * 3, all.end()), tail)
                << "channel " << k;
        }
    }
}

// The member before the task is sized as the conversion would size it were it a member: a size
// its header does not state (0 with audio behind, also audio whose first bytes read as a chunk
// header; 0xFFFFFFFF) is the bytes to the end of its file; a file of the other sample kind
// (extensible integer before extensible float) is a gap.
TEST(RecordingStart, EarlierFilesSizedAsTheConversionSizesThem) {
    std::vector<uint8_t> chunkLike = RandomBytes(1002, 9);
    const uint8_t header[8] = {'a', 'b', 'c', 'd', 0, 0, 0, 0};  // a 32-bit 0.0 behind "abcd"
    std::copy(header, header + 8, chunkLike.begin());
    struct Case {
        const char* name;
        WavBytes earlier;
        uint64_t preceding;
        int32_t gap;
    };
    const WavBytes floatKind = WavBytes().Channels(2).Bits(32).Extensible(32, 3);
    const WavBytes integerKind = WavBytes().Channels(2).Bits(32).Extensible(32, 1);
    const Case cases[] = {
        {"0 stated, audio behind",
         WavBytes(floatKind).Audio(RandomBytes(1002, 1)).StatedDataBytes(0), 1002, 0},
        {"0 stated, audio that reads as a chunk header",
         WavBytes(floatKind).Audio(chunkLike).StatedDataBytes(0), 1002, 0},
        {"0xFFFFFFFF stated", WavBytes(floatKind).Audio(RandomBytes(1002, 2)).StatedDataBytes(
                                  0xFFFFFFFF),
         1002, 0},
        {"extensible integer", WavBytes(integerKind).Audio(RandomBytes(1002, 3)), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.File(Member(1)), c.earlier.Build());
        WriteBytes(dir.File(Member(2)), WavBytes(floatKind).Frames(20).Build());
        auto table = NewTable();
        SetReadRules(*table, EngineOptions{true});
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(2)).c_str()));
        EXPECT_EQ(c.preceding, table->tasks[0].precedingDataBytes);
        EXPECT_EQ(c.gap, table->tasks[0].startGapNumber);
        EXPECT_EQ(c.gap == 0 ? (8 - c.preceding % 8) % 8 : 0, GetStartSkipBytes(*table, 0));
    }
}

#if !defined(_WIN32)
// An unfinished earlier file past 4 GiB (sparse) counts whole, 64-bit, on the command line; the
// window's sizes stop at 4 GiB - 1, as its header's field does.
TEST(RecordingStart, AnUnfinishedEarlierFilePastFourGibibytesCountsWhole) {
    const uint64_t behind = (4ull << 30) + 1003;
    TempDir dir;
    const std::vector<uint8_t> header = WavBytes().Channels(2).StatedDataBytes(0).Build();
    WriteBytes(dir.File(Member(1)), header);
    ASSERT_EQ(0, truncate(dir.File(Member(1)).c_str(), off_t(header.size() + behind)));
    WriteBytes(dir.File(Member(2)), WavBytes().Channels(2).Frames(20).Build());
    for (bool commandLine : {true, false}) {
        SCOPED_TRACE(commandLine ? "command line" : "window");
        auto table = NewTable();
        SetReadRules(*table, EngineOptions{commandLine});
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(2)).c_str()));
        const uint64_t preceding = commandLine ? behind : 0xFFFFFFFFu;
        EXPECT_EQ(preceding, table->tasks[0].precedingDataBytes);
        EXPECT_EQ((4 - preceding % 4) % 4, GetStartSkipBytes(*table, 0));
    }
}
#endif
