/*
 * Runs LoadTask against WAV files built byte by byte in a temporary directory, then inspects the
 * table slot it filled or refused to fill. The usual path is WavBytes to WriteBytes to LoadTask on
 * a fresh table, followed by checks on the result code, the record and whether the file can be
 * opened again. A FileFaultPlan installed by ScopedFileFaults counts calls in the file layer or
 * makes a chosen one fail, and it acts only while that object lives. The later tests fix the exact
 * byte at which the iXML chunk is looked for, including positions beyond 32 bits.
 */
#include "TaskLoading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "FileAccess.h"
#include "FileFaults.h"
#include "TaskFixtures.h"
#include "TaskTable.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

// The file is free again: LoadTask closed it (or never opened it).
bool CanOpen(const std::string& path) {
    // A file that is already held open is refused, so a handle left behind by LoadTask would make
    // this open return NO_FILE. Call it outside a ScopedFileFaults scope, or this open goes
    // through the plan too.
    FileHandle file = FileOpenRead(path.c_str());
    FileClose(file);
    // Closing first is fine, because the comparison only looks at the handle's value and does not
    // use the file.
    return file != NO_FILE;
}

// Used after refused loads: a slot that was filled before the error was noticed, and not emptied
// again, shows up here whatever its index.
bool AllSlotsFree(const TaskTable& table) {
    for (const TaskRecord& task : table.tasks) {
        if (!IsFreeSlot(task)) {
            return false;
        }
    }
    return true;
}

// The first number of a track is the value expected in channelIndex, so a file with kStereoTracks
// gives channelIndex[1] == 4. The number of tracks has to match the channels of the file for the
// track data to count as valid.
const std::vector<IxmlTrack> kMonoTrack = {{3, 1, "Mic"}};
const std::vector<IxmlTrack> kStereoTracks = {{3, 1, "Left"}, {4, 2, "Right"}};

}  // namespace

//--- Results

TEST(TaskLoading, ReturnsAnErrorAndLeavesTheTableAsItWas) {
    const std::string tooLong(PATH_CAPACITY, 'a');
    struct Case {
        const char* name;
        bool exists;
        std::vector<uint8_t> file;
        int index;
        int32_t result;
        int opens;  // opens through the file layer; -1: not counted
    };
    // The first two cases sit on either side of the size limit: 44 header bytes alone are too
    // small, one audio byte more is enough. The file without channels gets 8 explicit audio bytes,
    // since frames of no channels hold none, and so it is refused for its format and not its size.
    // The two index cases use a good file, so only the index can be the cause; MAX_TASKS is the
    // first index past the last slot.
    const Case cases[] = {
        {"45-byte file", true, WavBytes().Channels(1).Bits(8).Frames(1).TruncateTo(45).Build(), 0,
         ERR_NONE, -1},
        {"44-byte file", true, WavBytes().Frames(0).Build(), 0, ERR_INPUT_TOO_SMALL, -1},
        {"empty file", true, {}, 0, ERR_INPUT_TOO_SMALL, -1},
        {"missing file", false, {}, 0, ERR_INPUT_OPEN, -1},
        {"32-bit float", true, WavBytes().FormatTag(3).Bits(32).Frames(10).Build(), 0,
         ERR_INPUT_FORMAT, -1},
        {"not a WAV file", true, RandomBytes(500, 4), 0, ERR_INPUT_FORMAT, -1},
        {"no channels", true, WavBytes().Channels(0).Audio(RandomBytes(8, 1)).Build(), 0,
         ERR_INPUT_FORMAT, -1},
        {"index 30", true, WavBytes().Frames(10).Build(), MAX_TASKS, ERR_TOO_MANY_TASKS, 0},
        {"index -1", true, WavBytes().Frames(10).Build(), -1, ERR_TOO_MANY_TASKS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the "missing file" case from finding the take.wav of
        // an earlier one.
        TempDir dir;
        const std::string path = dir.File("take.wav");
        if (c.exists) {
            WriteBytes(path, c.file);
        }
        auto table = NewTable();
        FileFaultPlan plan;  // counts only
        {
            // The inner scope ends the counting before CanOpen below, whose own open would
            // otherwise be added to plan.calls.
            ScopedFileFaults counting(plan);
            EXPECT_EQ(c.result, LoadTask(*table, c.index, path.c_str()));
        }
        // A count of 0 shows that a bad index is refused before the file is touched.
        if (c.opens >= 0) {
            EXPECT_EQ(c.opens, plan.calls[FILE_OP_OPEN]);
        }
        // Slot 0 can be read directly because the one successful case loads into index 0.
        if (c.result == ERR_NONE) {
            EXPECT_STREQ(path.c_str(), table->tasks[0].inputPath);
        } else {
            EXPECT_TRUE(AllSlotsFree(*table));
        }
        if (c.exists) {
            EXPECT_TRUE(CanOpen(path));
        }
    }
}

// A path that does not fit the 1000-byte array is refused, never cut to a shorter one.
TEST(TaskLoading, RefusesAPathOfMoreThan999Characters) {
    TempDir dir;
    std::string path = dir.File("");
    // Pads the path to exactly PATH_CAPACITY characters, one more than fits beside the terminating
    // zero. The directory's own path must be shorter than that, or the unsigned subtraction wraps
    // round.
    path += std::string(PATH_CAPACITY - path.size(), 'a');
    auto table = NewTable();
    FileFaultPlan plan;
    ScopedFileFaults counting(plan);
    EXPECT_EQ(ERR_INPUT_OPEN, LoadTask(*table, 0, path.c_str()));
    // No open at all: the length is checked first, so a shortened path can never reach the file
    // layer and load some other file.
    EXPECT_EQ(0, plan.calls[FILE_OP_OPEN]);
    EXPECT_TRUE(AllSlotsFree(*table));
}

TEST(TaskLoading, RefusesAFileThatIsOpenElsewhere) {
    TempDir dir;
    const std::string path = dir.File("busy.wav");
    WriteBytes(path, WavBytes().Frames(10).Build());
    // This handle stands in for another user of the file and must stay open across the first load.
    FileHandle held = FileOpenRead(path.c_str());
    ASSERT_NE(NO_FILE, held);
    auto table = NewTable();
    EXPECT_EQ(ERR_INPUT_OPEN, LoadTask(*table, 0, path.c_str()));
    EXPECT_TRUE(AllSlotsFree(*table));
    FileClose(held);
    // The same path and slot now load, which shows that the open handle was the only reason for
    // the refusal and that the failed attempt left the slot usable.
    EXPECT_EQ(ERR_NONE, LoadTask(*table, 0, path.c_str()));
}

// Only regular files are read: a named pipe would block the load for ever, a device reads as
// endless or empty data. They are refused at once, like a file that cannot be opened.
TEST(TaskLoading, RefusesWhatIsNotARegularFile) {
    auto table = NewTable();
#ifdef _WIN32
    EXPECT_EQ(ERR_INPUT_OPEN, LoadTask(*table, 0, "NUL"));
#else
    EXPECT_EQ(ERR_INPUT_OPEN, LoadTask(*table, 0, "/dev/zero"));
    TempDir dir;
    const std::string pipe = dir.File("QMR01_01.WAV");
    // Opening a named pipe for reading normally waits until a writer opens it, and no writer ever
    // comes here. That is why the load goes through LoadTaskWithin, which reports a wait in
    // blocked instead of hanging the test run.
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0644));
    bool blocked = false;
    EXPECT_EQ(ERR_INPUT_OPEN, LoadTaskWithin(*table, 0, pipe, pipe, blocked));
    EXPECT_FALSE(blocked) << "the load waited on the named pipe";
#endif
    EXPECT_TRUE(AllSlotsFree(*table));
}

// Every field of the slot after a load; the neighbouring slots are not touched.
TEST(TaskLoading, FillsEveryFieldOfTheSlot) {
    TempDir dir;
    const std::string first = dir.File("first.wav");
    const std::string path = dir.File("take.wav");
    WriteBytes(first, WavBytes().Frames(3).Build());
    // The channel indexes are deliberately out of order and the fifth name is empty, so values
    // that were sorted, renumbered or skipped would not match.
    const std::vector<IxmlTrack> tracks = {
        {9, 1, "Kick"}, {10, 2, "Snare"}, {2, 3, "OH L"},
        {3, 4, "OH R"}, {1, 5, ""},       {8, 6, "Vox"}};
    const std::string doc = IxmlDocument(tracks, "Rec", "2024-01-02", "10:11:12");
    // Six channels of 3 bytes make 18 bytes a frame, so 7 frames are 126 bytes while the header
    // states 128. The iXML chunk follows the real 126 bytes at 44 + 126 = 170, and is found only
    // if the probe uses the lowered size.
    const std::vector<uint8_t> file = WavBytes()
                                          .Channels(6)
                                          .Bits(24)
                                          .Rate(96000)
                                          .Frames(7)
                                          .StatedDataBytes(7 * 18 + 2)
                                          .Ixml(doc)
                                          .Build();
    WriteBytes(path, file);

    auto table = NewTable();
    ASSERT_EQ(ERR_NONE, LoadTask(*table, 0, first.c_str()));
    // Taken before the second load, so that a write from slot 1 into its neighbour is caught by
    // the comparison at the end.
    const std::vector<uint8_t> slot0 = RecordFieldBytes(table->tasks[0]);
    ASSERT_EQ(ERR_NONE, LoadTask(*table, 1, path.c_str()));

    // Starts as all zeros, so each field not set below is expected to be zero after the load.
    TaskRecord expected{};
    memcpy(expected.inputPath, path.c_str(), path.size() + 1);
    expected.chainNumber = -1;
    expected.chainLength = 1;
    // The 16-byte fmt body starts at offset 20, behind the 12-byte RIFF header and the 8-byte
    // chunk header.
    memcpy(expected.format, file.data() + 20, 16);
    expected.memberDataBytes[0] = 7 * 18;  // the stated 128 lowered to whole 3-byte samples
    expected.memberBytesDropped[0] = 2;    // and noted
    expected.totalDataBytes = 7 * 18;
    expected.channels = 6;
    expected.bitsPerSample = 24;
    expected.sampleRate = 96000;
    expected.trackDataValid = 1;
    // Stays 1 although the fifth track has an empty name.
    expected.trackNamesValid = 1;
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        // Entries past the file's six channels are expected to be -1, not 0.
        expected.channelIndex[i] = i < 6 ? static_cast<int16_t>(tracks[i].channelIndex) : -1;
    }
    for (int i = 0; i < 6; ++i) {
        strcpy(expected.trackName[i], tracks[i].name.c_str());
    }
    strcpy(expected.originator, "Rec");
    strcpy(expected.originationDate, "2024-01-02");
    strcpy(expected.originationTime, "10:11:12");
    EXPECT_EQ(RecordFieldBytes(expected), RecordFieldBytes(table->tasks[1]));

    EXPECT_EQ(slot0, RecordFieldBytes(table->tasks[0]));
    for (int i = 2; i < MAX_TASKS; ++i) {
        EXPECT_TRUE(IsFreeSlot(table->tasks[i])) << "slot " << i;
    }
    EXPECT_TRUE(CanOpen(path));
}

TEST(TaskLoading, WithoutIxmlEveryChannelIndexIsMinusOne) {
    TempDir dir;
    const std::string path = dir.File("plain.wav");
    WriteBytes(path, WavBytes().Channels(2).Frames(10).Build());
    auto table = NewTable();
    ASSERT_EQ(ERR_NONE, LoadTask(*table, 0, path.c_str()));
    const TaskRecord& task = table->tasks[0];
    for (int16_t channel : task.channelIndex) {
        EXPECT_EQ(-1, channel);
    }
    EXPECT_EQ(0, task.trackDataValid);
    EXPECT_EQ(0, task.trackNamesValid);
    EXPECT_STREQ("", task.originator);
    // 10 frames of 2 channels at 2 bytes a sample: the audio size does not depend on the metadata.
    EXPECT_EQ(40u, task.totalDataBytes);
}

//--- Failing file calls

// A failed first read is a file too small; a failure behind the data chunk only costs metadata.
TEST(TaskLoading, FileFaultsEitherRefuseTheFileOrDropTheMetadata) {
    struct Case {
        const char* name;
        FileOp op;
        int failAtCall;
        int32_t result;
        bool metadata;
    };
    // The calls are numbered in the order LoadTask makes them: read 1 fetches the header, seek 1
    // moves behind the audio, read 2 fetches the iXML data. An extra read or seek in the loader
    // shifts these numbers. FILE_OP_COUNT names no operation, so the first case runs without a
    // fault.
    const Case cases[] = {
        {"no faults", FILE_OP_COUNT, 0, ERR_NONE, true},
        {"open fails", FILE_OP_OPEN, 1, ERR_INPUT_OPEN, false},
        {"header read fails", FILE_OP_READ, 1, ERR_INPUT_TOO_SMALL, false},
        {"seek behind the data fails", FILE_OP_SEEK, 1, ERR_NONE, false},
        {"iXML read fails", FILE_OP_READ, 2, ERR_NONE, false},
    };
    TempDir dir;
    const std::string path = dir.File("take.wav");
    WriteBytes(path,
               WavBytes().Channels(2).Frames(10).Ixml(IxmlDocument(kStereoTracks, "Rec")).Build());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        FileFaultPlan plan;
        plan.op = c.op;
        plan.failAtCall = c.failAtCall;
        {
            // The faults must be gone before CanOpen runs, since it opens through the same layer.
            ScopedFileFaults faults(plan);
            EXPECT_EQ(c.result, LoadTask(*table, 0, path.c_str()));
        }
        // Proves that the planned call really happened; without this, a case whose fault was never
        // reached could pass unnoticed.
        EXPECT_EQ(c.op != FILE_OP_COUNT, plan.fired);
        EXPECT_TRUE(CanOpen(path));
        if (c.result != ERR_NONE) {
            EXPECT_TRUE(AllSlotsFree(*table));
            continue;
        }
        const TaskRecord& task = table->tasks[0];
        EXPECT_EQ(40u, task.memberDataBytes[0]);
        EXPECT_EQ(c.metadata, task.trackDataValid != 0);
        // The second stereo track has channel index 4; with the metadata dropped, the entry has to
        // be -1, as for a file without iXML.
        EXPECT_EQ(c.metadata ? 4 : -1, task.channelIndex[1]);
        EXPECT_STREQ(c.metadata ? "Rec" : "", task.originator);
    }
}

//--- Where the iXML chunk is looked for

// Each file has its iXML chunk (if any) where the probe should look: payload offset + stored data
// size, rounded up to even. A probe off by one byte, by the 24-bit lowering or by a chunk finds
// nothing.
TEST(TaskLoading, ProbesForIxmlRightBehindTheDataChunk) {
    const std::string mono = IxmlDocument(kMonoTrack, "Rec");
    const std::string stereo = IxmlDocument(kStereoTracks, "Rec");
    // The same document as raw bytes, for the case that places it as a chunk before the data.
    const std::vector<uint8_t> doc(stereo.begin(), stereo.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t dataBytes;  // stored for member 0
        bool metadata;
    };
    // With a 16-byte fmt body the payload starts at 44, so 40 data bytes give a probe at 84; the
    // 18-byte body moves it to 86. In the odd 24-bit case, 11 stated bytes are lowered to 9, and
    // 44 + 9 + 1 gives 54. A stated size past the end of the file is stored as it stands and
    // merely leaves the probe with nothing to read. For 0xFFFFFFFF the iXML bytes themselves count
    // as audio, so none are left behind it. The cut file keeps just the 8 bytes of chunk id and
    // size at 84.
    const Case cases[] = {
        {"8-bit mono, 1001 data bytes: probe at 1046",
         WavBytes().Channels(1).Bits(8).Frames(1001).Ixml(mono).Build(), 1001, true},
        {"16-bit stereo, even size", WavBytes().Frames(10).Ixml(stereo).Build(), 40, true},
        {"24-bit, stated 3k+2 with k even: probe at 44 + 3k",
         WavBytes().Channels(1).Bits(24).Frames(4).StatedDataBytes(14).Ixml(mono).Build(), 12,
         true},
        {"24-bit, stated 3k+2 with k odd: probe at 44 + 3k + 1",
         WavBytes().Channels(1).Bits(24).Frames(3).StatedDataBytes(11).Ixml(mono).Build(), 9,
         true},
        {"18-byte fmt body", WavBytes().FmtBodyBytes(18).Frames(10).Ixml(stereo).Build(), 40,
         true},
        {"another chunk between data and iXML",
         WavBytes().Frames(10).ChunkAfterData("LIST", {0, 0}).Ixml(stereo).Build(), 40, false},
        {"iXML before the data chunk", WavBytes().ChunkBeforeData("iXML", doc).Frames(10).Build(),
         40, false},
        {"data size past the end of the file",
         WavBytes().Frames(10).StatedDataBytes(100000).Ixml(stereo).Build(), 100000, false},
        {"data size of 0xFFFFFFFE in a short file",
         WavBytes().Frames(10).StatedDataBytes(0xFFFFFFFE).Ixml(stereo).Build(), 0xFFFFFFFE,
         false},
        // 0xFFFFFFFF states no size (a writer to a pipe): all behind the data header is audio.
        {"data size of 0xFFFFFFFF in a short file",
         WavBytes().Frames(10).StatedDataBytes(0xFFFFFFFF).Ixml(stereo).Build(),
         uint32_t(WavBytes().Frames(10).Ixml(stereo).Build().size() - 44), false},
        {"iXML chunk cut after its size", WavBytes().Frames(10).Ixml(stereo).TruncateTo(84 + 8)
             .Build(), 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("take.wav");
        WriteBytes(path, c.file);
        auto table = NewTable();
        // Every case must load: a missing, misplaced or damaged iXML chunk never turns into an
        // error.
        ASSERT_EQ(ERR_NONE, LoadTask(*table, 0, path.c_str()));
        const TaskRecord& task = table->tasks[0];
        EXPECT_EQ(c.dataBytes, task.memberDataBytes[0]);
        EXPECT_EQ(uint64_t{c.dataBytes}, task.totalDataBytes);
        EXPECT_EQ(c.metadata, task.trackDataValid != 0);
        EXPECT_STREQ(c.metadata ? "Rec" : "", task.originator);
    }
}

// A data chunk that ends beyond 4 GiB. The file is sparse: only the header and the iXML chunk
// occupy the disk. A probe position cut to 32 bits would land inside the header.
TEST(TaskLoading, ProbesForIxmlAtTheExact64BitPosition) {
    struct Case {
        const char* name;
        uint16_t channels;
        uint16_t bits;
        uint32_t stated;
        uint32_t stored;
        uint64_t probe;
    };
    // Each probe is 44 (0x2C) plus the stored size, rounded up to even. For example, 0xFFFFFFFB +
    // 0x2C = 0x100000027, which becomes 0x100000028. In the 24-bit cases the size is first lowered
    // to a multiple of 3: 0xFFFFFFFA becomes 0xFFFFFFF9, the sum is 0x100000025 and the probe
    // 0x100000026.
    const Case cases[] = {
        {"16-bit, odd size", 2, 16, 0xFFFFFFFB, 0xFFFFFFFB, 0x100000028},
        {"24-bit, lowered by 2", 1, 24, 0xFFFFFFFE, 0xFFFFFFFC, 0x100000028},
        {"24-bit, lowered to an odd size", 1, 24, 0xFFFFFFFA, 0xFFFFFFF9, 0x100000026},
        // As many bytes as 0xFFFFFFFF says, its pad byte and a chunk behind: the size it states.
        {"8-bit, 0xFFFFFFFF held whole", 1, 8, 0xFFFFFFFF, 0xFFFFFFFF, 0x10000002C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("long.wav");
        // No frames are added, so this is only the 44-byte header, stating a size whose audio is
        // never written.
        std::vector<uint8_t> header =
            WavBytes().Channels(c.channels).Bits(c.bits).StatedDataBytes(c.stated).Build();
        std::vector<uint8_t> ixml =
            WavBytes().Ixml(IxmlDocument(kMonoTrack, "Far")).Build();  // header, data, iXML
        // Drops the header of the helper file, leaving the bare iXML chunk to be placed at the
        // probe position.
        ixml.erase(ixml.begin(), ixml.begin() + 44);
        {
            FileHandle out = FileCreateNew(path.c_str());
            ASSERT_NE(NO_FILE, out);
            EXPECT_EQ(header.size(), FileWrite(out, header.data(), uint32_t(header.size())));
            // Seeking past the end and writing there leaves a gap that reads as zeros, which
            // serves as the audio.
            EXPECT_TRUE(FileSeek(out, c.probe));
            EXPECT_EQ(ixml.size(), FileWrite(out, ixml.data(), uint32_t(ixml.size())));
            // Has to come before LoadTask, which refuses a file that is still open.
            FileClose(out);
        }
        auto table = NewTable();
        ASSERT_EQ(ERR_NONE, LoadTask(*table, 0, path.c_str()));
        const TaskRecord& task = table->tasks[0];
        EXPECT_EQ(c.stored, task.memberDataBytes[0]);
        EXPECT_EQ(uint64_t{c.stored}, task.totalDataBytes);
        // The originator is the proof that the probe hit, because it is read even where the track
        // list does not suit the file.
        EXPECT_STREQ("Far", task.originator);
        // The document describes one track, so its track data is valid for the mono cases but not
        // for the stereo one.
        EXPECT_EQ(c.channels == 1, task.trackDataValid != 0);
        EXPECT_EQ(0, task.memberSizeUnstated[0]);  // every size here is stated
    }
}
