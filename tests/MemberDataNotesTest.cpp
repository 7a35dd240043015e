// What a member's header says beyond its size: an unfinalised header (0 bytes stated, the audio
// behind it), 24-bit sizes that are no whole samples, members shorter than their stated size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "BlockRunner.h"
#include "ByteOrder.h"
#include "ConversionJob.h"
#include "MemberDataNotes.h"
#include "RecordingChain.h"
#include "RecordingNotes.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

std::string Member(int number) {
    char name[32];
    snprintf(name, sizeof name, "QMR06_%02i.WAV", number);
    return name;
}

void RunInBlocks(TaskTable& table) {
    RunBatchInBlocks(table, 1000);
}

// The data of a multichannel output: what stands between its 80-byte header and its data end.
std::vector<uint8_t> MultiAudio(const std::string& path) {
    std::vector<uint8_t> file = ReadBytes(path);
    if (file.size() < 80) {
        return {};
    }
    const uint32_t bytes = GetLe32(file.data() + 76);
    return std::vector<uint8_t>(file.begin() + 80, file.begin() + 80 + long(bytes));
}

}  // namespace

//--- A header that states 0 data bytes

// A recorder that lost power leaves 0 in the size field with the audio behind it: read to the end
// of the file. A 0 followed by a chunk (a take stopped at once, its iXML behind it) or by nothing
// is an empty recording.
TEST(MemberDataNotes, ZeroStatedDataBytesWithAudioBehindRunToTheFileEnd) {
    const std::vector<uint8_t> audio = RandomBytes(6 * 333, 5);  // 2 ch 24-bit: 333 frames
    struct ZeroCase {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t dataBytes;
        bool unstated;
    };
    std::vector<uint8_t> printableAudio(600, 'a');  // "aaaa" and a size far beyond the file
    std::vector<uint8_t> chunkLike = RandomBytes(600, 6);  // "abcd" of 0 bytes, then audio
    const uint8_t emptyChunk[8] = {'a', 'b', 'c', 'd', 0, 0, 0, 0};
    std::copy(emptyChunk, emptyChunk + 8, chunkLike.begin());
    std::vector<uint8_t> twoChunks = chunkLike;  // "abcd" of 0 bytes, "efgh" of 4: not the end
    const uint8_t second[8] = {'e', 'f', 'g', 'h', 4, 0, 0, 0};
    std::copy(second, second + 8, twoChunks.begin() + 8);
    const ZeroCase cases[] = {
        {"audio behind", WavBytes().Bits(24).Audio(audio).StatedDataBytes(0).Build(), 1998, true},
        {"audio of printable bytes behind",
         WavBytes().Bits(24).Audio(printableAudio).StatedDataBytes(0).Build(), 600, true},
        {"7 bytes behind", WavBytes().Bits(24).Audio(RandomBytes(6, 1)).StatedDataBytes(0).Build(),
         6, true},  // 6 bytes and the pad byte after an odd size: the file's end
        {"iXML behind",
         WavBytes()
             .Bits(24)
             .StatedDataBytes(0)
             .Ixml(IxmlDocument({{1, 1, "A"}, {2, 2, "B"}}))
             .Build(),
         0, false},
        // A document one byte longer: of the two, one has no pad byte, and its chunk ends
        // exactly at the file's end.
        {"iXML behind, one byte longer",
         WavBytes()
             .Bits(24)
             .StatedDataBytes(0)
             .Ixml(IxmlDocument({{1, 1, "A"}, {2, 2, "BC"}}))
             .Build(),
         0, false},
        {"audio whose first 8 bytes read as a chunk header",
         WavBytes().Bits(24).Audio(chunkLike).StatedDataBytes(0).Build(), 600, true},
        {"audio whose first bytes read as two chunks",
         WavBytes().Bits(24).Audio(twoChunks).StatedDataBytes(0).Build(), 600, true},
        {"iXML and JUNK behind",
         WavBytes()
             .Bits(24)
             .StatedDataBytes(0)
             .Ixml(IxmlDocument({{1, 1, "A"}, {2, 2, "B"}}))
             .ChunkAfterData("JUNK", {1, 2, 3})
             .Build(),
         0, false},
        // 0xFFFFFFFF, as a writer to a pipe leaves it, states no size either.
        {"0xFFFFFFFF, audio behind",
         WavBytes().Bits(24).Audio(audio).StatedDataBytes(0xFFFFFFFF).Build(), 1998, true},
        // An 18-byte fmt body: a file that ends with its data chunk's header and still holds 45
        // bytes.
        {"nothing behind", WavBytes().Bits(24).FmtBodyBytes(18).StatedDataBytes(0).Build(), 0,
         false},
    };
    for (const ZeroCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.File("take.wav"), c.file);
        auto table = NewTable();
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("take.wav").c_str()));
        const TaskRecord& task = table->tasks[0];
        EXPECT_EQ(c.dataBytes, task.memberDataBytes[0]);
        EXPECT_EQ(c.dataBytes, task.totalDataBytes);
        EXPECT_EQ(c.unstated, task.memberSizeUnstated[0] != 0);
        char note[PATH_CAPACITY];
        EXPECT_EQ(c.unstated, FormatMemberNote(*table, 0, 0, NOTE_UNSTATED_SIZE, note));
        if (c.unstated) {
            EXPECT_EQ(std::string("take.wav: the header stated no data size (the recorder did not "
                                  "finish it); its audio is read up to the end of the file"),
                      note);
        }
        if (std::string(c.name).compare(0, 11, "iXML behind") == 0) {
            EXPECT_TRUE(task.trackDataValid);  // the chunk behind the empty data is still read
        }
        table->tasks[0].layout = LAYOUT_MULTI;
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));
        RunBatch(*table, 1);
        ASSERT_TRUE(task.done);
        EXPECT_EQ(c.dataBytes, MultiAudio(dir.File("out_01.wav")).size());
        if (c.dataBytes == 1998) {
            EXPECT_EQ(audio, MultiAudio(dir.File("out_01.wav")));
        }
    }
}

// In a chain, every member may be unfinalised: the member in the middle is read to its end and the
// chain goes on, in the window's steps and in the command line's runner.
TEST(MemberDataNotes, UnfinalisedMembersOfAChainAreReadWhole) {
    for (bool inBlocks : {false, true}) {
        SCOPED_TRACE(inBlocks ? "runner" : "steps");
        TempDir dir;
        std::vector<uint8_t> stream;
        for (int m = 1; m <= 3; ++m) {
            std::vector<uint8_t> audio = RandomBytes(1002, uint32_t(m));  // cut inside frames
            stream.insert(stream.end(), audio.begin(), audio.end());
            WavBytes wav = WavBytes().Channels(2).Audio(audio);
            if (m != 1) {
                wav.StatedDataBytes(0);
            }
            WriteBytes(dir.File(Member(m)), wav.Build());
        }
        auto table = NewTable();
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(1)).c_str()));
        ASSERT_EQ(3, table->tasks[0].chainLength);
        EXPECT_EQ(3006u, table->tasks[0].totalDataBytes);
        table->tasks[0].layout = LAYOUT_MULTI;
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));
        if (inBlocks) {
            RunInBlocks(*table);
        } else {
            RunBatch(*table, 1);
        }
        ASSERT_TRUE(table->tasks[0].done) << table->tasks[0].error;
        stream.resize(3004);  // whole frames
        EXPECT_EQ(stream, MultiAudio(dir.File("out_01.wav")));
    }
}

//--- 24-bit sizes and short members

// A 24-bit size of 3k+1 or 3k+2 bytes loses 1 or 2 bytes: harmless at the end of the last member
// taken, a shift of every later sample before it.
TEST(MemberDataNotes, PartialSamplesAreNotedOnlyBeforeTheLastMember) {
    TempDir dir;
    for (int m = 1; m <= 3; ++m) {
        WavBytes wav = WavBytes().Channels(2).Bits(24).Frames(100).Seed(uint32_t(m));
        if (m == 2) {
            wav.StatedDataBytes(601);  // 3k+1; the file holds the 600 bytes taken
        }
        if (m == 3) {
            wav.StatedDataBytes(599);  // 3k+2
        }
        WriteBytes(dir.File(Member(m)), wav.Build());
    }
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(1)).c_str()));
    ASSERT_EQ(3, table->tasks[0].chainLength);
    char note[PATH_CAPACITY];
    EXPECT_FALSE(FormatMemberNote(*table, 0, 0, NOTE_PARTIAL_SAMPLES, note));
    ASSERT_TRUE(FormatMemberNote(*table, 0, 1, NOTE_PARTIAL_SAMPLES, note));
    EXPECT_EQ(std::string("QMR06_02.WAV states 601 data bytes, not whole 24-bit samples: its last "
                          "byte is skipped and the audio after it may be wrong."),
              note);
    EXPECT_FALSE(FormatMemberNote(*table, 0, 2, NOTE_PARTIAL_SAMPLES, note));  // the last one
    SelectLastMember(*table, 0, 1);
    EXPECT_FALSE(FormatMemberNote(*table, 0, 1, NOTE_PARTIAL_SAMPLES, note));  // now the last

    // Two bytes: the same note in the plural, for the member before the last.
    WriteBytes(dir.File(Member(4)), WavBytes().Channels(2).Bits(24).Frames(100).Build());
    RemoveTask(*table, 0);
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(1)).c_str()));
    ASSERT_TRUE(FormatMemberNote(*table, 0, 2, NOTE_PARTIAL_SAMPLES, note));
    EXPECT_EQ(std::string("QMR06_03.WAV states 599 data bytes, not whole 24-bit samples: its last "
                          "2 bytes are skipped and the audio after it may be wrong."),
              note);
}

// A member before the last one taken whose file is shorter than its stated size is found from its
// length at load; the run fails on it, naming it and the bytes it lacks.
TEST(MemberDataNotes, AShortMemberBeforeTheLastIsFoundAndNamed) {
    for (bool inBlocks : {false, true}) {
        SCOPED_TRACE(inBlocks ? "runner" : "steps");
        TempDir dir;
        for (int m = 1; m <= 3; ++m) {
            WavBytes wav = WavBytes().Channels(2).Frames(1000).Seed(uint32_t(m));
            if (m == 2) {
                wav.TruncateTo(44 + 4000 - 123);
            }
            WriteBytes(dir.File(Member(m)), wav.Build());
        }
        auto table = NewTable();
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(1)).c_str()));
        ASSERT_EQ(3, table->tasks[0].chainLength);
        EXPECT_EQ(123u, table->tasks[0].memberBytesMissing[1]);
        char note[PATH_CAPACITY];
        EXPECT_FALSE(FormatMemberNote(*table, 0, 0, NOTE_SHORT_FILE, note));
        ASSERT_TRUE(FormatMemberNote(*table, 0, 1, NOTE_SHORT_FILE, note));
        EXPECT_EQ(std::string("QMR06_02.WAV ends 123 bytes before its stated data size: the "
                              "conversion would fail on it (choose it as the last file to convert "
                              "the part before it)"),
                  note);
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));
        if (inBlocks) {
            RunInBlocks(*table);
        } else {
            RunBatch(*table, 1);
        }
        EXPECT_EQ(ERR_INPUT_READ, table->tasks[0].error);
        EXPECT_EQ(dir.File(Member(2)), table->job.failedPath);
        EXPECT_EQ(123u, table->job.failedMissingBytes);
        EXPECT_EQ(0, table->job.failedError);

        SelectLastMember(*table, 0, 1);  // as the last member taken it is no fault
        EXPECT_FALSE(FormatMemberNote(*table, 0, 1, NOTE_SHORT_FILE, note));
    }
}
