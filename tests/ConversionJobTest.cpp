#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ByteOrder.h"
#include "ConversionJob.h"
#include "FileFaults.h"
#include "OutputNames.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TaskTexts.h"
#include "TempDir.h"
#include "TrackNameText.h"
#include "WavBytes.h"

namespace {

// The samples of channels first..first+width-1 of every whole frame, packed: what one output holds.
std::vector<uint8_t> GroupBytes(const std::vector<uint8_t>& audio, int channels, int bytes,
                                int first, int width) {
    std::vector<uint8_t> out;
    size_t frame = size_t(channels) * bytes;
    for (size_t f = 0; f + frame <= audio.size(); f += frame) {
        out.insert(out.end(), audio.begin() + f + first * bytes,
                   audio.begin() + f + (first + width) * bytes);
    }
    return out;
}

// Loads `input` as task `index` with the output base `base`.
void AddTask(TaskTable& table, int index, const std::string& input, const std::string& base,
             int layout = LAYOUT_MONO) {
    ASSERT_EQ(0, LoadTask(table, index, input.c_str())) << input;
    table.tasks[index].layout = layout;
    ASSERT_TRUE(SetTaskOutput(table, index, base.c_str(), index + 1));
}

std::vector<uint8_t> DataOf(const std::vector<uint8_t>& file, uint32_t dataBytes) {
    return std::vector<uint8_t>(file.begin() + 80, file.begin() + 80 + dataBytes);
}

}  // namespace

TEST(ConversionJob, SplitsEveryLayoutIntoGroupFiles) {
    struct Case {
        const char* name;
        uint16_t channels, bits;
        int layout;
        std::vector<const char*> outputs;  // suffixes, one per output in channel order
    };
    const Case cases[] = {
        {"3 ch 16-bit mono", 3, 16, LAYOUT_MONO, {"_01", "_02", "_03"}},
        {"4 ch 24-bit stereo", 4, 24, LAYOUT_STEREO, {"_01", "_03"}},
        {"4 ch 8-bit multi", 4, 8, LAYOUT_MULTI, {"_01"}},
        {"2 ch 32-bit stereo", 2, 32, LAYOUT_STEREO, {"_01"}},
        {"12-bit in 2-byte containers", 2, 12, LAYOUT_MONO, {"_01", "_02"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WavBytes wav = WavBytes().Channels(c.channels).Bits(c.bits).Frames(1001);
        WriteBytes(dir.File("in.wav"), wav.Build());
        auto table = NewTable();
        AddTask(*table, 0, dir.File("in.wav"), dir.File("Gig"), c.layout);
        RunBatch(*table, 1);
        ASSERT_TRUE(table->tasks[0].done);
        int bytes = (c.bits + 7) / 8;
        int width = GroupWidthFor(c.layout, c.channels);
        ASSERT_EQ(c.outputs.size() + 1, dir.List().size());
        for (size_t k = 0; k < c.outputs.size(); ++k) {
            std::vector<uint8_t> file =
                ReadBytes(dir.File(std::string("Gig") + c.outputs[k] + ".wav"));
            std::vector<uint8_t> expected =
                GroupBytes(wav.AudioBytes(), c.channels, bytes, int(k) * width, width);
            uint32_t data = uint32_t(expected.size());
            ASSERT_EQ(80 + data + data % 2, file.size());
            EXPECT_EQ(expected, DataOf(file, data));
            EXPECT_EQ(file.size() - 8, GetLe32(file.data() + 4));  // R
            EXPECT_EQ(data, GetLe32(file.data() + 76));            // D
            EXPECT_EQ(width, GetLe16(file.data() + 58));
            EXPECT_EQ(8 * bytes, GetLe16(file.data() + 70));  // container bits
        }
    }
}

TEST(ConversionJob, OutputNamesFromTrackData) {
    auto table = NewTable();
    TaskRecord& t = table->tasks[0];
    strcpy(t.outputBase, "Gig");
    struct Case {
        int16_t channel;
        const char* name;
        bool names;
        const char* expected;
    };
    const Case cases[] = {
        {3, "Kick", true, "Gig_I_03_Kick.wav"},
        {202, "Mon L/R", true, "Gig_O_02_Mon L.R.wav"},
        {200, "", false, "Gig_I_200.wav"},
        {201, "", false, "Gig_O_01.wav"},
        {7, "a:b*c?\"<>|\\", true, "Gig_I_07_a.b.c.......wav"},
    };
    for (const Case& c : cases) {
        t.trackDataValid = 1;
        t.trackNamesValid = c.names;
        t.channelIndex[0] = c.channel;
        strcpy(t.trackName[0], c.name);
        char path[PATH_CAPACITY];
        ASSERT_TRUE(BuildOutputPath(*table, 0, 0, path));
        EXPECT_STREQ(c.expected, path);
    }
    t.trackDataValid = 0;
    char path[PATH_CAPACITY];
    ASSERT_TRUE(BuildOutputPath(*table, 0, 0, path));
    EXPECT_STREQ("Gig_01.wav", path);

    memset(t.outputBase, 'x', 994);  // 994 + "_01.wav" = 1001 characters: does not fit
    t.outputBase[994] = '\0';
    EXPECT_FALSE(BuildOutputPath(*table, 0, 0, path));
    EXPECT_STREQ("", path);
}

// Control characters and bytes outside the 7-bit range become dots, at both edges of each range;
// DEL (0x7F) and the printable characters stay.
TEST(ConversionJob, FileNameSafetyAtTheEdgesOfEachRange) {
    struct Case {
        unsigned char byte;
        unsigned char expected;
    };
    const Case cases[] = {
        {0x01, '.'}, {0x1F, '.'}, {0x20, ' '}, {0x7E, '~'}, {0x7F, 0x7F},
        {0x80, '.'}, {0xFF, '.'}, {0x21, '!'}, {0x2E, '.'}, {0x5C, '.'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        char text[] = {'a', static_cast<char>(c.byte), 'b', '\0'};
        MakeFileNameSafe(text);
        EXPECT_EQ(c.expected, static_cast<unsigned char>(text[1]));
        EXPECT_EQ('a', text[0]);
        EXPECT_EQ('b', text[2]);
        EXPECT_EQ('\0', text[3]);
    }
    char name[] = "\x01\x1f\x7f\x80\xff";
    MakeFileNameSafe(name);
    EXPECT_STREQ("..\x7f..", name);
}

// Track names are iXML text in UTF-8: entities and character references are decoded, then a
// well-formed UTF-8 character stays (where file names take UTF-8) and every other byte a file name
// cannot hold becomes one full stop. "Gesang Jürgen" and 歌 are whole; a lone 0xE9 is a dot.
TEST(ConversionJob, OutputNamesFromXmlTextInUtf8) {
    auto table = NewTable();
    TaskRecord& t = table->tasks[0];
    strcpy(t.outputBase, "Gig");
    t.trackDataValid = 1;
    t.trackNamesValid = 1;
    t.channelIndex[0] = 1;
    const bool utf8 = FileNamesTakeUtf8();
    struct Case {
        const char* name;
        const char* expected;        // where file names take UTF-8
        const char* expectedLegacy;  // a Windows system without UTF-8 as its code page
    };
    const Case cases[] = {
        {"R&amp;B", "R&B", "R&B"},
        {"&lt;L&gt;", ".L.", ".L."},
        {"&quot;x&apos;", ".x'", ".x'"},
        {"Caf&#233;", "Caf\xC3\xA9", "Caf.."},
        {"Caf&#xE9;", "Caf\xC3\xA9", "Caf.."},
        {"&#x1F3A4;", "\xF0\x9F\x8E\xA4", "...."},
        {"&#0;&#xD800;&x;", "&#0;&#xD800;&x;", "&#0;&#xD800;&x;"},
        {"&#1114112;&#xE9", "&#1114112;&#xE9", "&#1114112;&#xE9"},
        {"&#9;&amp;lt;", ".&lt;", ".&lt;"},
        {"Gesang J\xC3\xBCrgen", "Gesang J\xC3\xBCrgen", "Gesang J..rgen"},
        {"\xE6\xAD\x8C\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB",
         "\xE6\xAD\x8C\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB", "..............."},
        {"J\xE9rgen", "J.rgen", "J.rgen"},
        {"a/b", "a.b", "a.b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(strlen(c.name), size_t{TRACK_NAME_CAPACITY - 2});  // as the reader accepts them
        strcpy(t.trackName[0], c.name);
        char path[PATH_CAPACITY];
        ASSERT_TRUE(BuildOutputPath(*table, 0, 0, path));
        EXPECT_EQ(std::string("Gig_I_01_") + (utf8 ? c.expected : c.expectedLegacy) + ".wav", path);
        EXPECT_STREQ(c.name, t.trackName[0]);  // the task (and so the iXML chunk) keeps the text
    }
}

// Only well-formed UTF-8 stays: each byte of a sequence that is cut, overlong, a surrogate or
// beyond U+10FFFF becomes a full stop of its own, so the byte count stays as it is.
TEST(ConversionJob, FileNameSafetyKeepsOnlyWellFormedUtf8) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"\xC2\x80", "\xC2\x80"},                  // U+0080, the first two-byte character
        {"\xDF\xBF", "\xDF\xBF"},                  // U+07FF
        {"\xC1\xBF", ".."},                        // overlong U+007F
        {"\xC0\xAF", ".."},                        // overlong '/'
        {"\xE0\x9F\xBF", "..."},                   // overlong U+07FF
        {"\xE0\xA0\x80", "\xE0\xA0\x80"},          // U+0800
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},          // U+D7FF, below the surrogates
        {"\xED\xA0\x80", "..."},                   // U+D800, a surrogate
        {"\xED\xBF\xBF", "..."},                   // U+DFFF
        {"\xEE\x80\x80", "\xEE\x80\x80"},          // U+E000
        {"\xF0\x8F\xBF\xBF", "...."},              // overlong U+FFFF
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
        {"\xF4\x90\x80\x80", "...."},              // U+110000
        {"\xF5\x80\x80\x80", "...."},
        {"\xC3", "."},                  // cut at the end
        {"\xC3!", ".!"},                // cut by an ASCII byte
        {"\xBC", "."},                  // a continuation byte alone
        {"\xE6\xAD", ".."},             // a three-byte character cut short
        {"\xC3\xBC\xBC", "\xC3\xBC."},  // one continuation byte too many
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = std::string("a") + c.text + "b";
        MakeFileNameSafeText(text.data(), true);
        EXPECT_EQ(std::string("a") + c.expected + "b", text);
        std::string legacy = c.text;
        MakeFileNameSafeText(legacy.data(), false);
        for (size_t i = 0; i < legacy.size(); ++i) {  // every byte of 0x80 or more is a dot
            EXPECT_EQ(static_cast<unsigned char>(c.text[i]) >= 0x80 ? '.' : c.text[i], legacy[i]);
        }
    }
}

// Output buffers: about one input block over all outputs, whole 512-byte sectors, never below
// the minimum.
TEST(ConversionJob, OutputBufferSizes) {
    struct Case {
        uint16_t channels;
        int layout;
        int32_t bufferBytes;
    };
    const Case cases[] = {
        {2, LAYOUT_MONO, 2097152},   {3, LAYOUT_MONO, 1397760},   {8, LAYOUT_MONO, 524288},
        {24, LAYOUT_MONO, 174592},   {32, LAYOUT_MONO, 131072},   {80, LAYOUT_MONO, 131072},
        {6, LAYOUT_STEREO, 1397760}, {24, LAYOUT_STEREO, 349184}, {2, LAYOUT_MULTI, 4194304},
        {24, LAYOUT_MULTI, 4193792},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, layout " + std::to_string(c.layout));
        TempDir dir;
        WriteBytes(dir.File("in.wav"), WavBytes().Channels(c.channels).Frames(10).Build());
        auto table = NewTable();
        AddTask(*table, 0, dir.File("in.wav"), dir.File("out"), c.layout);
        ASSERT_TRUE(StartConversion(*table, 1));
        EXPECT_EQ(JOB_OPEN, RunConversionStep(*table));
        ASSERT_EQ(JOB_COPY, RunConversionStep(*table));
        EXPECT_EQ(c.bufferBytes, table->job.bufferBytes);
        EXPECT_EQ(0, table->job.bufferBytes % 512);
        StopConversion(*table);
        EXPECT_EQ(JOB_COMPLETE, RunConversionStep(*table));
    }
}

TEST(ConversionJob, JoinsAChainWithAFrameSplitAcrossMembers) {
    TempDir dir;
    // 2 channels 16-bit: a 4-byte frame. Member 0 has 1001 data bytes (250 frames and one byte),
    // followed by another chunk that must not be copied; member 1 completes the frame.
    std::vector<uint8_t> all = RandomBytes(1001 + 403, 7);
    std::vector<uint8_t> first(all.begin(), all.begin() + 1001),
        second(all.begin() + 1001, all.end());
    WriteBytes(
        dir.File("QMR01_05.WAV"),
        WavBytes().Audio(first).ChunkAfterData("LIST", std::vector<uint8_t>(300, 0x55)).Build());
    WriteBytes(dir.File("QMR01_06.WAV"), WavBytes().Audio(second).Build());
    auto table = NewTable();
    AddTask(*table, 0, dir.File("QMR01_05.WAV"), dir.File("out"));
    ASSERT_EQ(2, table->tasks[0].chainLength);
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    EXPECT_EQ(1404u / 4 * 4, table->job.bytesDone);  // the final incomplete frame is dropped
    for (int k = 0; k < 2; ++k) {
        std::vector<uint8_t> expected = GroupBytes(all, 2, 2, k, 1);
        std::vector<uint8_t> file = ReadBytes(dir.File("out_0" + std::to_string(k + 1) + ".wav"));
        EXPECT_EQ(expected, DataOf(file, uint32_t(expected.size())));
        EXPECT_EQ(80 + expected.size(), file.size());
    }
}

// A member that ends before its stated data size is damaged unless it is the last one taken: the
// next member's bytes would fill the gap and every channel from there on would be shifted.
TEST(ConversionJob, CutMiddleMemberFailsTheTaskUnlessItIsTheLastTaken) {
    TempDir dir;
    std::vector<std::vector<uint8_t>> audio;
    for (int m = 0; m < 3; ++m) {
        WavBytes wav = WavBytes().Frames(300).Seed(uint32_t(m + 1));
        std::vector<uint8_t> bytes = wav.Build();
        audio.push_back(wav.AudioBytes());
        if (m == 1) {
            bytes.resize(bytes.size() - 2);  // an interrupted copy: half of the last frame gone
            audio[1].resize(audio[1].size() - 2);
        }
        WriteBytes(dir.File("QMR04_0" + std::to_string(m + 1) + ".WAV"), bytes);
    }
    auto table = NewTable();
    AddTask(*table, 0, dir.File("QMR04_01.WAV"), dir.File("out"));
    ASSERT_EQ(3, table->tasks[0].chainLength);
    RunBatch(*table, 1);
    EXPECT_EQ(ERR_INPUT_READ, table->tasks[0].error);
    EXPECT_FALSE(table->tasks[0].done);
    EXPECT_EQ((std::vector<std::string>{"QMR04_01.WAV", "QMR04_02.WAV", "QMR04_03.WAV"}),
              dir.List());

    // The damaged member as Last File: its bytes up to the end of the file are taken.
    SelectLastMember(*table, 0, 1);
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    std::vector<uint8_t> joined = audio[0];
    joined.insert(joined.end(), audio[1].begin(), audio[1].end());
    for (int k = 0; k < 2; ++k) {
        std::vector<uint8_t> expected = GroupBytes(joined, 2, 2, k, 1);
        std::vector<uint8_t> file = ReadBytes(dir.File("out_0" + std::to_string(k + 1) + ".wav"));
        EXPECT_EQ(80 + expected.size(), file.size());
        EXPECT_EQ(expected, DataOf(file, uint32_t(expected.size())));
    }
}

TEST(ConversionJob, IxmlChunkEndsEveryOutputAndIsCounted) {
    TempDir dir;
    // 24-bit mono outputs of 3 frames: D = 9 is odd, so a pad byte comes before the chunk.
    std::string doc =
        IxmlDocument({{1, 1, "Kick"}, {2, 2, "Snare"}}, "REC", "2022-09-12", "08:15:00");
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(2).Bits(24).Frames(3).Ixml(doc).Build());
    auto table = NewTable();
    AddTask(*table, 0, dir.File("in.wav"), dir.File("take"));
    ASSERT_TRUE(table->tasks[0].trackDataValid);
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    for (const char* name : {"take_I_01_Kick.wav", "take_I_02_Snare.wav"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = ReadBytes(dir.File(name));
        ASSERT_GT(file.size(), 100u);
        EXPECT_EQ(file.size() - 8, GetLe32(file.data() + 4));
        EXPECT_EQ(9u, GetLe32(file.data() + 76));
        EXPECT_EQ(0, file[89]);  // pad byte
        EXPECT_TRUE(IsTag(file.data() + 90, "iXML"));
        EXPECT_EQ(file.size() - 98, GetLe32(file.data() + 94));
    }
}

TEST(ConversionJob, EmptyDataGivesAHeaderOnlyFile) {
    TempDir dir;
    std::vector<uint8_t> bytes =
        WavBytes().Channels(1).Bits(16).Audio({0x11}).Build();  // half a frame
    WriteBytes(dir.File("in.wav"), bytes);
    auto table = NewTable();
    AddTask(*table, 0, dir.File("in.wav"), dir.File("out"));
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    std::vector<uint8_t> file = ReadBytes(dir.File("out_01.wav"));
    ASSERT_EQ(80u, file.size());
    EXPECT_EQ(72u, GetLe32(file.data() + 4));
    EXPECT_EQ(0u, GetLe32(file.data() + 76));
}

TEST(ConversionJob, FailuresAreRecordedAndLeaveNothingBehind) {
    TempDir dir;
    WriteBytes(dir.File("four.wav"), WavBytes().Channels(4).Frames(100).Build());
    WriteBytes(dir.File("three.wav"), WavBytes().Channels(3).Frames(100).Build());
    WriteBytes(dir.File("taken_03.wav"), {'m', 'i', 'n', 'e'});
    auto table = NewTable();
    AddTask(*table, 0, dir.File("four.wav"), dir.File("taken"));  // _03 exists already
    AddTask(*table, 1, dir.File("three.wav"), dir.File("odd"), LAYOUT_STEREO);
    AddTask(*table, 2, dir.File("four.wav"), "");  // no output chosen
    AddTask(*table, 3, dir.File("four.wav"), dir.File("fine"));
    table->tasks[2].outputBase[0] = '\0';
    table->tasks[2].error = 0;
    RunBatch(*table, 4);
    EXPECT_EQ(ERR_OUTPUT_CREATE, table->tasks[0].error);
    EXPECT_EQ(ERR_OUTPUT_CREATE, table->tasks[1].error);
    EXPECT_EQ(ERR_OUTPUT_CREATE, table->tasks[2].error);
    EXPECT_FALSE(table->tasks[0].done);
    EXPECT_TRUE(table->tasks[3].done);  // the batch went on
    EXPECT_EQ(std::vector<uint8_t>({'m', 'i', 'n', 'e'}), ReadBytes(dir.File("taken_03.wav")));
    EXPECT_EQ((std::vector<std::string>{"fine_01.wav", "fine_02.wav", "fine_03.wav", "fine_04.wav",
                                        "four.wav", "taken_03.wav", "three.wav"}),
              dir.List());
}

// A failed task names the file it failed on and the system's reason; once the user has moved the
// blocking file away, the next Start converts the task and nothing of the failure remains.
TEST(ConversionJob, AFailedTaskNamesItsFileAndConvertsOnTheNextStart) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(3).Frames(100).Build());
    WriteBytes(dir.File("take_02.wav"), {'m', 'i', 'n', 'e'});
    auto table = NewTable();
    AddTask(*table, 0, dir.File("in.wav"), dir.File("take"));
    RunBatch(*table, 1);
    EXPECT_EQ(ERR_OUTPUT_CREATE, table->tasks[0].error);
    EXPECT_EQ(STATUS_ERROR, GetTaskStatus(*table, 0));
    EXPECT_STREQ(dir.File("take_02.wav").c_str(), table->job.failedPath);
    EXPECT_NE(0, table->job.failedError);
    char reason[256];
    FormatSystemError(table->job.failedError, reason, sizeof reason);
    EXPECT_NE("", std::string(reason));

    ASSERT_TRUE(FileDelete(dir.File("take_02.wav").c_str()));
    RunBatch(*table, 1);
    EXPECT_EQ(ERR_NONE, table->tasks[0].error);
    EXPECT_TRUE(table->tasks[0].done);
    EXPECT_EQ(STATUS_DONE, GetTaskStatus(*table, 0));
    EXPECT_STREQ("", table->job.failedPath);
    EXPECT_EQ(0, table->job.failedError);
    EXPECT_EQ((std::vector<std::string>{"in.wav", "take_01.wav", "take_02.wav", "take_03.wav"}),
              dir.List());
}

TEST(ConversionJob, InputThatChangedAfterLoading) {
    TempDir dir;
    WriteBytes(dir.File("QMR02_01.WAV"), WavBytes().Frames(70000).Build());
    WriteBytes(dir.File("QMR02_02.WAV"), WavBytes().Frames(10).Build());
    WriteBytes(dir.File("single.wav"), WavBytes().Frames(10).Build());
    auto table = NewTable();
    AddTask(*table, 0, dir.File("QMR02_01.WAV"), dir.File("chain"));
    AddTask(*table, 1, dir.File("single.wav"), dir.File("single"));
    ASSERT_EQ(2, table->tasks[0].chainLength);
    WriteBytes(dir.File("QMR02_02.WAV"), WavBytes().Rate(44100).Frames(10).Build());
    WriteBytes(dir.File("single.wav"), WavBytes().FormatTag(3).Frames(10).Build());
    RunBatch(*table, 2);
    EXPECT_EQ(ERR_INPUT_READ, table->tasks[0].error);     // a later member no longer matches
    EXPECT_EQ(ERR_MEMBER_FORMAT, table->tasks[1].error);  // the first file is no longer usable
    EXPECT_EQ((std::vector<std::string>{"QMR02_01.WAV", "QMR02_02.WAV", "single.wav"}), dir.List());
}

TEST(ConversionJob, WriteFaultsFailTheTaskAndDeleteItsOutputs) {
    // Call 1..n of the writes fails in turn: data flushes and, at the end, the pad byte, the iXML
    // chunk and the header. None may leave a file that looks finished.
    TempDir dir;
    std::string doc = IxmlDocument({{1, 1, "A"}, {2, 2, "B"}});
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(2).Bits(24).Frames(30001).Ixml(doc).Build());
    for (int failAt = 1; failAt <= 8; ++failAt) {
        for (bool shortWrite : {false, true}) {
            SCOPED_TRACE(testing::Message() << "write " << failAt << (shortWrite ? " short" : ""));
            auto table = NewTable();
            AddTask(*table, 0, dir.File("in.wav"), dir.File("out"));
            FileFaultPlan plan;
            plan.op = FILE_OP_WRITE;
            plan.failAtCall = failAt;
            plan.shortWrite = shortWrite;
            {
                ScopedFileFaults faults(plan);
                RunBatch(*table, 1);
            }
            if (plan.fired) {
                EXPECT_EQ(ERR_OUTPUT_WRITE, table->tasks[0].error);
                EXPECT_FALSE(table->tasks[0].done);
                EXPECT_EQ(std::vector<std::string>{"in.wav"}, dir.List());
            } else {
                EXPECT_TRUE(table->tasks[0].done);
            }
            for (const std::string& name : dir.List()) {
                if (name != "in.wav") {
                    FileDelete(dir.File(name).c_str());
                }
            }
        }
    }
}

// A read that fails in the middle of a recording is no end of it: the outputs would silently
// miss the rest. The task fails instead (a file that simply ends early is converted as far as it
// goes).
TEST(ConversionJob, ReadFailureMidFileFailsTheTask) {
    TempDir dir;
    WriteBytes(dir.File("long.wav"), WavBytes().Frames(2000000).Build());  // two blocks
    WriteBytes(dir.File("cut.wav"), WavBytes().Frames(2000000).TruncateTo(5000000).Build());
    auto table = NewTable();
    AddTask(*table, 0, dir.File("long.wav"), dir.File("a"));
    AddTask(*table, 1, dir.File("cut.wav"), dir.File("b"));
    FileFaultPlan plan;
    plan.op = FILE_OP_READ;
    plan.failAtCall = 2;  // the open reads the first block, the first copy call the second
    {
        ScopedFileFaults faults(plan);
        RunBatch(*table, 2);
    }
    EXPECT_EQ(ERR_INPUT_READ, table->tasks[0].error);
    EXPECT_FALSE(FileExists(dir.File("a_01.wav")));
    EXPECT_TRUE(table->tasks[1].done);
    EXPECT_EQ((5000000u - 44) / 4 * 2 + 80, ReadBytes(dir.File("b_01.wav")).size());
}

TEST(ConversionJob, StopDeletesOnlyTheCurrentTasksOutputs) {
    TempDir dir;
    WriteBytes(dir.File("short.wav"), WavBytes().Frames(10).Build());
    WriteBytes(dir.File("long.wav"), WavBytes().Frames(3000000).Build());  // three blocks
    auto table = NewTable();
    AddTask(*table, 0, dir.File("short.wav"), dir.File("a"));
    AddTask(*table, 1, dir.File("long.wav"), dir.File("b"));
    StartConversion(*table, 2);
    while (!(table->job.current == 1 && table->job.state == JOB_COPY && table->job.bytesDone > 0)) {
        ASSERT_NE(JOB_COMPLETE, RunConversionStep(*table));
    }
    EXPECT_TRUE(FileExists(dir.File("b_01.wav")));
    StopConversion(*table);
    EXPECT_EQ(JOB_COMPLETE, RunConversionStep(*table));
    EXPECT_EQ((std::vector<std::string>{"a_01.wav", "a_02.wav", "long.wav", "short.wav"}),
              dir.List());
    EXPECT_TRUE(table->tasks[0].done);
    EXPECT_FALSE(table->tasks[1].done);
    EXPECT_EQ(0, table->tasks[1].error);

    // A new Start converts only what is not done, from the beginning.
    int steps = RunBatch(*table, 2);
    EXPECT_TRUE(table->tasks[1].done);
    EXPECT_EQ(3000000u * 2 + 80, ReadBytes(dir.File("b_01.wav")).size());
    // next, open, three copies (the third meets the end of the file), finish, next.
    EXPECT_EQ(7, steps);
}

// While a conversion reads a file, nobody else gets it, not even a new task of our own.
TEST(ConversionJob, AnInputInUseCannotBeAdded) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), WavBytes().Frames(2000000).Build());
    auto table = NewTable();
    AddTask(*table, 0, dir.File("in.wav"), dir.File("out"));
    StartConversion(*table, 1);
    RunConversionStep(*table);  // next
    RunConversionStep(*table);  // open
    ASSERT_EQ(JOB_COPY, table->job.state);
    EXPECT_EQ(ERR_INPUT_OPEN, LoadTask(*table, 1, dir.File("in.wav").c_str()));
    RunBatch(*table, 1);
    EXPECT_EQ(0, LoadTask(*table, 1, dir.File("in.wav").c_str()));
}

TEST(ConversionJob, StopAfterTheLastFinishDeletesNothing) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), WavBytes().Frames(10).Build());
    auto table = NewTable();
    AddTask(*table, 0, dir.File("in.wav"), dir.File("out"));
    StartConversion(*table, 1);
    while (RunConversionStep(*table) != JOB_NEXT || !table->tasks[0].done) {
    }
    StopConversion(*table);
    EXPECT_EQ(JOB_COMPLETE, RunConversionStep(*table));
    EXPECT_TRUE(FileExists(dir.File("out_01.wav")));
}

TEST(ConversionJob, DestroyingTheTableMidTaskDeletesItsOutputs) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), WavBytes().Frames(3000000).Build());
    {
        auto table = NewTable();
        AddTask(*table, 0, dir.File("in.wav"), dir.File("out"));
        StartConversion(*table, 1);
        for (int i = 0; i < 3; ++i) {
            RunConversionStep(*table);
        }
        ASSERT_EQ(JOB_COPY, table->job.state);
        EXPECT_TRUE(FileExists(dir.File("out_01.wav")));
    }
    EXPECT_EQ(std::vector<std::string>{"in.wav"}, dir.List());
}

TEST(ConversionJob, ProgressAndIdleStates) {
    auto table = NewTable();
    double fraction = -1;
    int index = -2;
    GetJobProgress(*table, fraction, index);
    EXPECT_EQ(0.0, fraction);
    table->job.current = 0;  // a task whose size is 0 reports 0, not a NaN
    GetJobProgress(*table, fraction, index);
    EXPECT_EQ(0.0, fraction);
    EXPECT_EQ(0, index);
    table->tasks[0].totalDataBytes = 400;
    table->job.bytesDone = 100;
    GetJobProgress(*table, fraction, index);
    EXPECT_DOUBLE_EQ(0.25, fraction);

    EXPECT_EQ(JOB_IDLE, RunConversionStep(*table));
    table->job.state = 2;  // unused value: nothing happens
    EXPECT_EQ(2, RunConversionStep(*table));
    table->job.state = JOB_OPEN;
    EXPECT_FALSE(StartConversion(*table, 1));  // not while a batch runs
}
