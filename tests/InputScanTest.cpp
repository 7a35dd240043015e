// The command line's reading of files from every common writer: extensible PCM, chunks of any size
// in front of the audio, iXML in front of the data. The window's rules stay as they were.
#include <gtest/gtest.h>

#include <functional>

#include "BlockRunner.h"
#include "ByteOrder.h"
#include "ConversionJob.h"
#include "FileAccess.h"
#include "InputScan.h"
#include "IxmlInFront.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

std::unique_ptr<TaskTable> CommandLineTable() {
    auto table = NewTable();
    SetReadRules(*table, EngineOptions{true});
    return table;
}

// Loads `bytes` as task 0 of a window table and of a command-line table; the two results.
std::pair<int32_t, int32_t> LoadBoth(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), bytes);
    auto window = NewTable();
    auto cli = CommandLineTable();
    return {LoadTask(*window, 0, dir.File("in.wav").c_str()),
            LoadTask(*cli, 0, dir.File("in.wav").c_str())};
}

struct ScanResult {
    bool accepted = false;
    uint64_t dataOffset = 0;
    uint8_t afterScan[4] = {};  // what the next read of the file gives: the position is kept
};

// Reads the header probe the way the loading does and scans it under `table`'s options.
ScanResult ScanFile(TaskTable& table, const std::vector<uint8_t>& bytes) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), bytes);
    ScanResult result;
    FileHandle file = FileOpenRead(dir.File("in.wav").c_str());
    EXPECT_NE(NO_FILE, file);
    std::vector<uint8_t> probe(HEADER_PROBE_BYTES);
    uint32_t got = FileRead(file, probe.data(), HEADER_PROBE_BYTES);
    result.accepted = ScanWaveFile(table, 0, 0, file, probe.data(), got, &result.dataOffset);
    FileRead(file, result.afterScan, 4);
    FileClose(file);
    return result;
}

// The bytes of input channel `channel` of interleaved `audio`.
std::vector<uint8_t> ChannelBytes(const std::vector<uint8_t>& audio, int channels, int bytes,
                                  int channel) {
    std::vector<uint8_t> out;
    for (size_t at = size_t(channel) * bytes; at + bytes <= audio.size();
         at += size_t(channels) * bytes) {
        out.insert(out.end(), audio.begin() + long(at), audio.begin() + long(at + bytes));
    }
    return out;
}

// A document followed by spaces up to `bytes`, as a tool that reserves room for later edits leaves
// it.
std::vector<uint8_t> Padded(std::vector<uint8_t> body, size_t bytes) {
    body.resize(bytes, ' ');
    return body;
}

}  // namespace

TEST(InputScan, ExtensibleAndFloatOnlyOnTheCommandLine) {
    struct Case {
        const char* name;
        std::function<WavBytes()> wav;
        bool commandLine;  // accepted with readAnyWriter; the window refuses every one of them
    };
    const Case cases[] = {
        {"24 in 24", [] { return WavBytes().Channels(8).Bits(24).Extensible(24); }, true},
        {"20 valid bits in 24", [] { return WavBytes().Channels(6).Bits(24).Extensible(20); },
         true},
        {"32 in 32", [] { return WavBytes().Channels(3).Bits(32).Extensible(32); }, true},
        {"16 in 16", [] { return WavBytes().Channels(4).Bits(16).Extensible(16); }, true},
        {"8 in 8", [] { return WavBytes().Channels(2).Bits(8).Extensible(8); }, true},
        {"80 channels", [] { return WavBytes().Channels(80).Bits(16).Extensible(16); }, true},
        {"81 channels", [] { return WavBytes().Channels(81).Bits(16).Extensible(16); }, false},
        {"extensible float 32", [] { return WavBytes().Channels(8).Bits(32).Extensible(32, 3); },
         true},
        {"extensible float 64", [] { return WavBytes().Channels(2).Bits(64).Extensible(64, 3); },
         true},
        {"extensible float 24", [] { return WavBytes().Channels(2).Bits(24).Extensible(24, 3); },
         false},
        {"extensible PCM 64", [] { return WavBytes().Channels(2).Bits(64).Extensible(64); }, false},
        {"float 32, fmt of 16", [] { return WavBytes().FormatTag(3).Bits(32); }, true},
        {"float 64, fmt of 18",
         [] { return WavBytes().FormatTag(3).Bits(64).FmtExtension({0, 0}); }, true},
        {"float of 16 bits", [] { return WavBytes().FormatTag(3).Bits(16); }, false},
        {"float, 81 channels", [] { return WavBytes().FormatTag(3).Channels(81).Bits(32); },
         false},
        {"other sub-format", [] { return WavBytes().Channels(2).Bits(32).Extensible(32, 6); },
         false},
        {"container of 20", [] { return WavBytes().Channels(2).Bits(20).Extensible(20); }, false},
        {"25 valid bits in 24", [] { return WavBytes().Bits(24).Extensible(25); }, false},
        {"fmt of 38 bytes", [] { return WavBytes().Bits(24).Extensible(24).FmtBodyBytes(38); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = LoadBoth(c.wav().Frames(100).Build());
        EXPECT_EQ(ERR_INPUT_FORMAT, result.first);
        EXPECT_EQ(c.commandLine ? ERR_NONE : ERR_INPUT_FORMAT, result.second);
    }
    // Read as the plain PCM it is: the container size is the sample size.
    TempDir dir;
    WriteBytes(dir.File("x.wav"), WavBytes().Channels(6).Bits(24).Extensible(20).Frames(9).Build());
    auto table = CommandLineTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File("x.wav").c_str()));
    EXPECT_EQ(24, table->tasks[0].bitsPerSample);
    EXPECT_EQ(6, table->tasks[0].channels);
    EXPECT_EQ(9u * 18, table->tasks[0].memberDataBytes[0]);
    EXPECT_EQ(0, table->tasks[0].floatSamples);
}

// Extensible float and extensible PCM agree in the 16 bytes a chain compares: the sample kind
// keeps a member of the other kind out of the chain.
TEST(InputScan, ChainMembersMatchInSampleKind) {
    TempDir dir;
    const auto quad = [] { return WavBytes().Channels(4).Bits(32); };
    WriteBytes(dir.File("QMR01_01.WAV"), quad().Extensible(32, 3).Frames(9).Build());
    WriteBytes(dir.File("QMR01_02.WAV"), quad().Extensible(32, 3).Frames(5).Build());
    WriteBytes(dir.File("QMR01_03.WAV"), quad().Extensible(32).Frames(5).Build());
    auto table = CommandLineTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File("QMR01_01.WAV").c_str()));
    EXPECT_EQ(1, table->tasks[0].floatSamples);
    EXPECT_EQ(2, table->tasks[0].chainLength);
    EXPECT_EQ(2, table->tasks[0].chainStopMember);  // QMR01_03.WAV
}

TEST(InputScan, ChunkWalkGoesOnInTheFile) {
    // RIFF header 12, fmt chunk 24: a chunk in front of the data starts at 36.
    struct Case {
        const char* name;
        std::function<WavBytes()> wav;
        bool window;          // accepted by the window's scan
        bool commandLine;     // accepted by the command line's
        uint64_t dataOffset;  // the command line's data offset
    };
    const Case cases[] = {
        {"12 KiB JUNK before fmt",
         [] { return WavBytes().ChunkBeforeFmt("JUNK", std::vector<uint8_t>(12288, 0)); }, false,
         true, 12 + 8 + 12288 + 24 + 8},
        {"data header ends at the window's end",
         [] { return WavBytes().ChunkBeforeData("JUNK", std::vector<uint8_t>(10188, 0)); }, true,
         true, 10240},
        {"data header two bytes beyond it",
         [] { return WavBytes().ChunkBeforeData("JUNK", std::vector<uint8_t>(10190, 0)); }, false,
         true, 10242},
        {"70 KiB of bext and iXML",
         [] {
             return WavBytes()
                 .ChunkBeforeData("bext", std::vector<uint8_t>(602 + 40000, 'b'))
                 .ChunkBeforeData("iXML", std::vector<uint8_t>(31001, ' '));
         },
         false, true, 36 + 8 + 40602 + 8 + 31002 + 8},
        // The walk ends; the window's identifier search decides, as it always did.
        {"a size that lies past the end",
         [] {
             return WavBytes()
                 .ChunkBeforeData("JUNK", {})
                 .BytesBeforeData({'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF, 0x0F});
         },
         true, true, 36 + 8 + 8 + 8},
        {"a size that lies inside the file",
         [] {
             return WavBytes()
                 .ChunkBeforeData("JUNK", std::vector<uint8_t>(12000, 0))
                 .BytesBeforeData({'L', 'I', 'S', 'T', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
         },
         false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.wav().Frames(1000).Build();
        auto window = NewTable();
        auto cli = CommandLineTable();
        ScanResult w = ScanFile(*window, bytes);
        ScanResult l = ScanFile(*cli, bytes);
        EXPECT_EQ(c.window, w.accepted);
        EXPECT_EQ(c.commandLine, l.accepted);
        if (c.commandLine) {
            EXPECT_EQ(c.dataOffset, l.dataOffset);
        }
        if (c.commandLine && bytes.size() >= HEADER_PROBE_BYTES + 4) {
            // The walk read the file beyond the probe: the next read still goes on behind it.
            EXPECT_EQ(0, memcmp(l.afterScan, bytes.data() + HEADER_PROBE_BYTES, 4));
        }
    }
}

TEST(InputScan, IxmlInFrontOfTheDataNamesTheTracks) {
    const std::string front = IxmlDocument({{1, 1, "Kick"}, {2, 2, "Snare"}}, "FRONT");
    const std::string behind = IxmlDocument({{5, 1, "Vox"}, {6, 2, "Gtr"}}, "BEHIND");
    const std::vector<uint8_t> frontBody(front.begin(), front.end());
    struct Case {
        const char* name;
        WavBytes wav;
        bool readAnyWriter;
        const char* firstName;  // nullptr: no track data
    };
    const Case cases[] = {
        {"in front, command line", WavBytes().ChunkBeforeData("iXML", frontBody), true, "Kick"},
        {"in front, window", WavBytes().ChunkBeforeData("iXML", frontBody), false, nullptr},
        {"in front of 12 KiB of bext",
         WavBytes()
             .ChunkBeforeFmt("iXML", frontBody)
             .ChunkBeforeData("bext", std::vector<uint8_t>(12000, 0)),
         true, "Kick"},
        {"in front and behind: the one behind",
         WavBytes().ChunkBeforeData("iXML", frontBody).Ixml(behind), true, "Vox"},
        // Chunks of up to 1 MiB, header included, are read; one of 1 MiB - 4 bytes of body is
        // just over and is left unread.
        {"in front, 1 MiB with its header",
         WavBytes().ChunkBeforeData("iXML", Padded(frontBody, IXML_IN_FRONT_MAX_BYTES - 8)), true,
         "Kick"},
        {"in front, 1 MiB - 4 of body",
         WavBytes().ChunkBeforeData("iXML", Padded(frontBody, IXML_IN_FRONT_MAX_BYTES - 4)), true,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.File("in.wav"), WavBytes(c.wav).Channels(2).Frames(500).Build());
        auto table = NewTable();
        SetReadRules(*table, EngineOptions{c.readAnyWriter});
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
        const TaskRecord& task = table->tasks[0];
        if (c.firstName == nullptr) {
            EXPECT_EQ(0, task.trackDataValid);
            continue;
        }
        EXPECT_EQ(1, task.trackDataValid);
        EXPECT_STREQ(c.firstName, task.trackName[0]);
    }
}

// A chain whose first member has 5 MiB of LIST in front of its audio (past the first input
// block) and whose second has 12 KiB of JUNK: the engine's steps and the command line's runner
// both copy exactly the audio.
TEST(InputScan, LongHeadersConvertInStepsAndInBlocks) {
    TempDir dir;
    const int channels = 3;
    WavBytes first = WavBytes()
                         .Channels(channels)
                         .Bits(24)
                         .Extensible(24)
                         .ChunkBeforeData("LIST", std::vector<uint8_t>(5 * 1048576 + 1, 'L'))
                         .Audio(RandomBytes(9 * 7001, 1));
    WavBytes second = WavBytes()
                          .Channels(channels)
                          .Bits(24)
                          .Extensible(24)
                          .ChunkBeforeFmt("JUNK", std::vector<uint8_t>(12288, 0))
                          .Audio(RandomBytes(9 * 333, 2));
    WriteBytes(dir.File("QMR01_01.WAV"), first.Build());
    WriteBytes(dir.File("QMR01_02.WAV"), second.Build());
    std::vector<uint8_t> audio = first.AudioBytes();
    audio.insert(audio.end(), second.AudioBytes().begin(), second.AudioBytes().end());

    for (bool inBlocks : {false, true}) {
        SCOPED_TRACE(inBlocks ? "runner" : "steps");
        const std::string base = inBlocks ? "run" : "eng";
        auto table = CommandLineTable();
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("QMR01_01.WAV").c_str()));
        ASSERT_EQ(2, table->tasks[0].chainLength);
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File(base).c_str(), 1));
        if (inBlocks) {
            StartConversion(*table, 1);
            while (true) {
                JobState state = table->job.state == JOB_COPY
                                     ? RunCopyInBlocks(
                                           *table, [] { return true; }, 65536)
                                     : RunConversionStep(*table);
                if (state == JOB_COMPLETE) {
                    break;
                }
            }
        } else {
            RunBatch(*table, 1);
        }
        ASSERT_TRUE(table->tasks[0].done) << table->tasks[0].error;
        for (int k = 0; k < channels; ++k) {
            std::vector<uint8_t> out =
                ReadBytes(dir.File(base + "_0" + std::to_string(k + 1) + ".wav"));
            std::vector<uint8_t> expected = ChannelBytes(audio, channels, 3, k);
            ASSERT_EQ(80 + expected.size() + expected.size() % 2, out.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 80)) << k;
            EXPECT_EQ(1, GetLe16(out.data() + 56));  // plain PCM
        }
    }
}
