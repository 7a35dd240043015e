// The input's bext chunk in every output of the command line, with its time reference; none in the
// window's outputs.
#include <gtest/gtest.h>

#include "BextChunk.h"
#include "BlockRunner.h"
#include "ByteOrder.h"
#include "ContainerTable.h"
#include "ConversionJob.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

constexpr uint64_t TIME_REFERENCE = 0x0000000123456789ull;

// A bext body as recorders write it: the fixed 602 bytes with a time reference and a UMID, then a
// coding history of `historyBytes`.
std::vector<uint8_t> BextBody(uint32_t historyBytes) {
    std::vector<uint8_t> body(602 + historyBytes, 0);
    memcpy(body.data(), "Scene 12 take 3", 15);
    for (int i = 0; i < 8; ++i) {
        body[BEXT_TIME_REFERENCE_AT + i] = uint8_t(TIME_REFERENCE >> (8 * i));
    }
    body[346] = 2;  // version
    for (uint32_t i = 0; i < BEXT_UMID_BYTES; ++i) {
        body[BEXT_UMID_AT + i] = uint8_t(0xA0 + i);
    }
    for (uint32_t i = 0; i < historyBytes; ++i) {
        body[602 + i] = uint8_t('a' + i % 26);
    }
    return body;
}

// Converts `wav` (4 channels, 16 bits) to mono files "<base>_0K.wav" with the command line's
// options (`keepTimeStamp`) or the window's, in the engine's steps or the runner's blocks.
void Convert(const TempDir& dir, const std::vector<uint8_t>& wav, const std::string& base,
             bool commandLine, bool keepTimeStamp, bool inBlocks) {
    WriteBytes(dir.File(base + "-in.wav"), wav);
    auto table = NewTable();
    SetReadRules(*table, EngineOptions{commandLine, commandLine && keepTimeStamp});
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File(base + "-in.wav").c_str()));
    ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File(base).c_str(), 1));
    StartConversion(*table, 1);
    for (int steps = 0; steps < 100000; ++steps) {
        JobState state = inBlocks && table->job.state == JOB_COPY
                             ? RunCopyInBlocks(
                                   *table, [] { return true; }, 4096)
                             : RunConversionStep(*table);
        if (state == JOB_COMPLETE) {
            break;
        }
    }
    ASSERT_TRUE(table->tasks[0].done) << table->tasks[0].error;
}

}  // namespace

TEST(BextChunk, EveryOutputGetsTheInputsTimeReference) {
    for (uint32_t history : {0u, 27u}) {  // an even and an odd body
        for (bool inBlocks : {false, true}) {
            SCOPED_TRACE(std::to_string(history) + (inBlocks ? " runner" : " steps"));
            TempDir dir;
            const std::vector<uint8_t> bext = BextBody(history);
            const std::string doc =
                IxmlDocument({{1, 1, "A"}, {2, 2, "B"}, {3, 3, "C"}, {4, 4, "D"}});
            WavBytes wav =
                WavBytes().Channels(4).Frames(3001).ChunkBeforeFmt("bext", bext).Ixml(doc);
            Convert(dir, wav.Build(), "out", true, true, inBlocks);
            const uint32_t headerBytes = 80 + 8 + uint32_t(bext.size() + bext.size() % 2);
            for (const char* name :
                 {"out_I_01_A.wav", "out_I_02_B.wav", "out_I_03_C.wav", "out_I_04_D.wav"}) {
                SCOPED_TRACE(name);
                std::vector<uint8_t> out = ReadBytes(dir.File(name));
                ASSERT_GT(out.size(), headerBytes);
                EXPECT_EQ(out.size() - 8, GetLe32(out.data() + 4));  // RIFF size covers it all
                ASSERT_TRUE(IsTag(out.data() + 72, "bext"));
                ASSERT_EQ(bext.size(), GetLe32(out.data() + 76));
                const uint8_t* copy = out.data() + 80;
                EXPECT_EQ(TIME_REFERENCE, GetLe64(copy + BEXT_TIME_REFERENCE_AT));
                EXPECT_EQ(std::vector<uint8_t>(BEXT_UMID_BYTES, 0),
                          std::vector<uint8_t>(copy + BEXT_UMID_AT,
                                               copy + BEXT_UMID_AT + BEXT_UMID_BYTES));
                EXPECT_EQ(0, memcmp(copy, bext.data(), BEXT_UMID_AT));  // description to version
                EXPECT_EQ(0, memcmp(copy + BEXT_MIN_BYTES, bext.data() + BEXT_MIN_BYTES,
                                    bext.size() - BEXT_MIN_BYTES));  // the coding history kept
                ASSERT_TRUE(IsTag(out.data() + headerBytes - 8, "data"));
                EXPECT_EQ(3001u * 2, GetLe32(out.data() + headerBytes - 4));
                EXPECT_TRUE(IsTag(out.data() + headerBytes + 3001 * 2, "iXML"));
            }
        }
    }
}

// --no-bext, and the window whatever it reads: the same files as from the input without bext.
TEST(BextChunk, OutputsWithoutBextAreUnchanged) {
    TempDir dir;
    WavBytes plain = WavBytes().Channels(4).Frames(2001);
    WavBytes withBext = WavBytes(plain).ChunkBeforeFmt("bext", BextBody(10));
    Convert(dir, plain.Build(), "plain", false, false, false);
    Convert(dir, withBext.Build(), "window", false, false, false);
    Convert(dir, withBext.Build(), "nobext", true, false, true);
    for (int k = 1; k <= 4; ++k) {
        const std::string suffix = "_0" + std::to_string(k) + ".wav";
        const std::vector<uint8_t> expected = ReadBytes(dir.File("plain" + suffix));
        EXPECT_EQ(expected, ReadBytes(dir.File("window" + suffix))) << k;
        EXPECT_EQ(expected, ReadBytes(dir.File("nobext" + suffix))) << k;
    }
}

TEST(BextChunk, CopyRules) {
    std::vector<uint8_t> body = BextBody(5);
    PrepareOutputBext(body.data(), uint32_t(body.size()), 48000);
    EXPECT_EQ(TIME_REFERENCE + 48000, GetLe64(body.data() + BEXT_TIME_REFERENCE_AT));
    EXPECT_EQ(0, body[BEXT_UMID_AT]);
    EXPECT_EQ(0, body[BEXT_UMID_AT + BEXT_UMID_BYTES - 1]);
    EXPECT_EQ('a', body[602]);

    EXPECT_EQ(0u, BextBytesToCopy(BEXT_MIN_BYTES - 1));  // no room for the UMID: left out
    EXPECT_EQ(BEXT_MIN_BYTES, BextBytesToCopy(BEXT_MIN_BYTES));
    EXPECT_EQ(BEXT_MAX_COPY_BYTES, BextBytesToCopy(BEXT_MAX_COPY_BYTES));
    EXPECT_EQ(BEXT_MAX_COPY_BYTES, BextBytesToCopy(BEXT_MAX_COPY_BYTES + 1));
    EXPECT_EQ(80u, ChooseContainer(false).headerBytes(0));
    EXPECT_EQ(80u + 8 + 603 + 1, ChooseContainer(false).headerBytes(603));
}

// The longer header counts where the file reaches 2 GiB.
TEST(BextChunk, Rf64ThresholdCountsTheBextChunk) {
    const OutputContainer& pcm = ChooseContainer(false);
    const uint32_t headerBytes = pcm.headerBytes(602);         // 690
    const uint64_t lastPlain = 2147483648u - headerBytes - 2;  // even: no pad byte
    EXPECT_FALSE(IsRf64Output(pcm, lastPlain, headerBytes));
    EXPECT_TRUE(IsRf64Output(pcm, lastPlain + 2, headerBytes));
    // The same data under the 80-byte header.
    EXPECT_FALSE(IsRf64Output(pcm, lastPlain + 2, pcm.headerBytes(0)));

    const std::vector<uint8_t> body(602, 0);
    const bool rf64 = IsRf64Output(pcm, lastPlain + 2, headerBytes);
    OutputHeader h{lastPlain + 2, lastPlain + 2 + headerBytes - 8, 1, 48000, 2, rf64};
    h.bext = body.data();
    h.bextBytes = 602;
    std::vector<uint8_t> header(headerBytes);
    pcm.composeHeader(h, header.data());
    EXPECT_TRUE(IsTag(header.data(), "RF64"));
}

// A task started at the second file of a recording that the recorder cut inside a frame begins at
// that file's first whole frame: its outputs' time reference is one frame past the file's own.
// Cut on a frame, nothing is skipped and the time reference is the file's.
TEST(BextChunk, ATaskStartedAtALaterFileCountsTheFrameItSkips) {
    struct Case {
        const char* name;
        uint32_t firstFileBytes;  // data of QMR06_01.WAV; 4 channels of 16 bits: 8-byte frames
        uint64_t expected;
    };
    const Case cases[] = {
        {"cut inside a frame", 8 * 100 + 2, TIME_REFERENCE + 1},
        {"cut on a frame", 8 * 100, TIME_REFERENCE},
    };
    for (const Case& c : cases) {
        for (bool inBlocks : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inBlocks ? " runner" : " steps"));
            TempDir dir;
            const std::vector<uint8_t> audio = RandomBytes(c.firstFileBytes + 8 * 500, 5);
            const std::vector<uint8_t> first(audio.begin(), audio.begin() + c.firstFileBytes);
            const std::vector<uint8_t> second(audio.begin() + c.firstFileBytes, audio.end());
            WriteBytes(dir.File("QMR06_01.WAV"), WavBytes().Channels(4).Audio(first).Build());
            WriteBytes(
                dir.File("QMR06_02.WAV"),
                WavBytes().Channels(4).Audio(second).ChunkBeforeFmt("bext", BextBody(0)).Build());
            auto table = NewTable();
            SetReadRules(*table, EngineOptions{true, true});
            ASSERT_EQ(0, LoadTask(*table, 0, dir.File("QMR06_02.WAV").c_str()));
            ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));
            StartConversion(*table, 1);
            for (int steps = 0; steps < 100000 && table->job.state != JOB_COMPLETE; ++steps) {
                if (inBlocks && table->job.state == JOB_COPY) {
                    RunCopyInBlocks(
                        *table, [] { return true; }, 4096);
                } else {
                    RunConversionStep(*table);
                }
            }
            ASSERT_TRUE(table->tasks[0].done) << table->tasks[0].error;
            const std::vector<uint8_t> out = ReadBytes(dir.File("out_01.wav"));
            ASSERT_GT(out.size(), 80u + BEXT_TIME_REFERENCE_AT + 8);
            ASSERT_TRUE(IsTag(out.data() + 72, "bext"));
            EXPECT_EQ(c.expected, GetLe64(out.data() + 80 + BEXT_TIME_REFERENCE_AT));
        }
    }
}

// Two bext chunks in front of the audio (a tool that added its own without removing the
// recorder's): the first one is the recording's, and it is the one every output gets.
TEST(BextChunk, OfTwoBextChunksTheFirstIsCopied) {
    for (bool inBlocks : {false, true}) {
        SCOPED_TRACE(inBlocks ? "runner" : "steps");
        TempDir dir;
        const std::vector<uint8_t> first = BextBody(3);
        std::vector<uint8_t> second = BextBody(40);
        memcpy(second.data(), "Another tool ", 13);
        second[BEXT_TIME_REFERENCE_AT] ^= 0xFF;
        WavBytes wav = WavBytes()
                           .Channels(4)
                           .Frames(500)
                           .ChunkBeforeData("bext", first)
                           .ChunkBeforeData("bext", second);
        Convert(dir, wav.Build(), "out", true, true, inBlocks);
        std::vector<uint8_t> out = ReadBytes(dir.File("out_01.wav"));
        ASSERT_GT(out.size(), 80u + 8 + first.size());
        ASSERT_TRUE(IsTag(out.data() + 72, "bext"));
        ASSERT_EQ(first.size(), GetLe32(out.data() + 76));
        EXPECT_EQ(TIME_REFERENCE, GetLe64(out.data() + 80 + BEXT_TIME_REFERENCE_AT));
        EXPECT_EQ(0, memcmp(out.data() + 80, first.data(), BEXT_UMID_AT));
        EXPECT_EQ(0, memcmp(out.data() + 80 + BEXT_MIN_BYTES, first.data() + BEXT_MIN_BYTES,
                            first.size() - BEXT_MIN_BYTES));
    }
}

// A bext chunk of 6 MiB (a coding history that a tool kept appending to) in front of the format:
// larger than the header probe and than an input block. Through the engine's steps (the window's
// path) and the runner alike, with the command line's options, every output gets its first 64 KiB
// with the time reference, and the audio as without it.
TEST(BextChunk, ASixMebibyteBextChunkIsCopiedUpToItsLimit) {
    const std::vector<uint8_t> bext = BextBody(6 * 1048576 - 602);
    WavBytes plain = WavBytes().Channels(4).Frames(3001);
    WavBytes withBext = WavBytes(plain).ChunkBeforeFmt("bext", bext);
    for (bool inBlocks : {false, true}) {
        SCOPED_TRACE(inBlocks ? "runner" : "steps");
        TempDir dir;
        Convert(dir, plain.Build(), "plain", true, true, inBlocks);
        Convert(dir, withBext.Build(), "big", true, true, inBlocks);
        const uint32_t headerBytes = ChooseContainer(false).headerBytes(BEXT_MAX_COPY_BYTES);
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(k);
            const std::string suffix = "_0" + std::to_string(k) + ".wav";
            const std::vector<uint8_t> expected = ReadBytes(dir.File("plain" + suffix));
            const std::vector<uint8_t> out = ReadBytes(dir.File("big" + suffix));
            ASSERT_EQ(expected.size() + headerBytes - 80, out.size());
            ASSERT_TRUE(IsTag(out.data() + 72, "bext"));
            ASSERT_EQ(BEXT_MAX_COPY_BYTES, GetLe32(out.data() + 76));
            EXPECT_EQ(TIME_REFERENCE, GetLe64(out.data() + 80 + BEXT_TIME_REFERENCE_AT));
            EXPECT_EQ(0, memcmp(out.data() + 80 + BEXT_MIN_BYTES, bext.data() + BEXT_MIN_BYTES,
                                BEXT_MAX_COPY_BYTES - BEXT_MIN_BYTES));
            EXPECT_EQ(0, memcmp(out.data() + headerBytes, expected.data() + 80,
                                expected.size() - 80));
        }
    }
}
