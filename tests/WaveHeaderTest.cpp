#include "WaveHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TaskFixtures.h"
#include "TaskTable.h"
#include "WavBytes.h"

namespace {

constexpr uint32_t UNSET = 0xDEADBEEF;  // the out-value before a scan

struct Scan {
    bool accepted;
    uint32_t dataOffset;
};

// Scans the first `validBytes` of `file` for slot 0. The block is a copy of exactly those bytes,
// so the sanitizer build reports any read past them.
Scan ScanExact(TaskTable& table, const std::vector<uint8_t>& file, uint32_t validBytes,
               int member = 0) {
    std::vector<uint8_t> block(file.begin(), file.begin() + validBytes);
    uint32_t offset = UNSET;
    bool accepted = ScanWaveHeader(table, 0, member, block.data(), validBytes, &offset);
    return {accepted, offset};
}

Scan ScanFile(TaskTable& table, const std::vector<uint8_t>& file, int member = 0) {
    return ScanExact(table, file, static_cast<uint32_t>(file.size()), member);
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Le32Bytes(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Concat(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A fmt chunk of a 32-bit float file, placed where the scanner may take it for the real one.
std::vector<uint8_t> FloatFmtChunk() {
    std::vector<uint8_t> file = WavBytes().FormatTag(3).Bits(32).Build();
    return std::vector<uint8_t>(file.begin() + 12, file.begin() + 36);
}

// The rate field (fmt body bytes 4..7) spells "data": the scanner, which does not skip the fmt
// body, takes it for the data chunk, with the byte rate as its size.
WavBytes DataInFmtBody() { return WavBytes().Rate(0x61746164).ByteRate(5).Frames(2); }

}  // namespace

//--- Acceptance of the format

struct FmtCase {
    const char* name;
    uint16_t tag;
    uint16_t channels;
    uint16_t bits;
    bool accepted;
};

const FmtCase kFmtCases[] = {
    {"stereo 16-bit", 1, 2, 16, true},
    {"8-bit", 1, 1, 8, true},
    {"12-bit", 1, 1, 12, true},
    {"24-bit", 1, 6, 24, true},
    {"32-bit integer", 1, 1, 32, true},
    {"80 channels", 1, MAX_CHANNELS, 16, true},
    {"81 channels", 1, MAX_CHANNELS + 1, 16, false},
    {"no channels", 1, 0, 16, false},
    {"7-bit", 1, 1, 7, false},
    {"20-bit", 1, 1, 20, false},
    {"33-bit", 1, 1, 33, false},
    {"float 32-bit", 3, 1, 32, false},
    {"float tag with 16 bits", 3, 1, 16, false},
    {"extensible 24-bit", 0xFFFE, 2, 24, false},
    {"format tag 0", 0, 2, 16, false},
};

TEST(WaveHeader, AcceptsOnlyUsableFormats) {
    for (const FmtCase& c : kFmtCases) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        WavBytes wav = WavBytes().FormatTag(c.tag).Channels(c.channels).Bits(c.bits).Rate(44100);
        std::vector<uint8_t> file = wav.Frames(3).Build();
        Scan scan = ScanFile(*table, file);
        EXPECT_EQ(c.accepted, scan.accepted);
        const TaskRecord& task = table->tasks[0];
        if (c.accepted) {
            EXPECT_EQ(44u, scan.dataOffset);
            EXPECT_EQ(0, memcmp(task.format, file.data() + 20, 16));  // exactly as in the file
            EXPECT_EQ(c.channels, task.channels);
            EXPECT_EQ(c.bits, task.bitsPerSample);
            EXPECT_EQ(44100u, task.sampleRate);
            EXPECT_EQ(3u * wav.BlockAlign(), task.memberDataBytes[0]);
        } else {
            EXPECT_EQ(UNSET, scan.dataOffset);
            EXPECT_TRUE(IsFreeSlot(task));  // a refused member 0 writes nothing
        }
    }
}

//--- Search positions: RIFF at multiples of 12, fmt and data at even offsets

struct PositionCase {
    const char* name;
    std::vector<uint8_t> file;
    bool accepted;
    uint32_t dataOffset;
    uint32_t dataBytes;  // the size taken from the chunk found
};

std::vector<PositionCase> PositionCases() {
    const std::vector<uint8_t> canonical = WavBytes().Frames(4).Build();  // 16 data bytes
    std::vector<uint8_t> rf64 = canonical;
    memcpy(rf64.data(), "RF64", 4);
    std::vector<uint8_t> avi = canonical;
    memcpy(avi.data() + 8, "AVI ", 4);
    std::vector<uint8_t> noFmt = canonical;
    memcpy(noFmt.data() + 12, "fmx ", 4);
    const std::vector<uint8_t> tail = {0, 0};
    return {
        {"canonical", canonical, true, 44, 16},
        {"18-byte fmt body", WavBytes().FmtBodyBytes(18).Frames(4).Build(), true, 46, 16},
        {"fmt at offset 22", WavBytes().ChunkBeforeFmt("JUNK", {1, 2}).Frames(4).Build(), true, 54,
         16},
        {"RIFF at offset 12", Concat({std::vector<uint8_t>(12, 0), canonical}), true, 56, 16},
        {"RIFF at offset 24", Concat({std::vector<uint8_t>(24, 'x'), canonical}), true, 68, 16},
        {"RIFF at offset 6", Concat({std::vector<uint8_t>(6, 0), canonical}), false, 0, 0},
        {"RIFF at offset 4", Concat({std::vector<uint8_t>(4, 0), canonical}), false, 0, 0},
        {"RF64 file", rf64, false, 0, 0},
        {"RIFF without WAVE", avi, false, 0, 0},
        {"no fmt chunk", noFmt, false, 0, 0},
        {"no data chunk", WavBytes().Frames(4).TruncateTo(36).Build(), false, 0, 0},
        // The chunk walk steps over other chunks' content: texts in it are not taken.
        {"float fmt inside a chunk before the real one",
         WavBytes().ChunkBeforeFmt("JUNK", FloatFmtChunk()).Frames(4).Build(), true, 76, 16},
        {"fmt at an odd offset is not seen",
         WavBytes().ChunkBeforeFmt("JUNK", Concat({{0}, FloatFmtChunk()})).Frames(4).Build(), true,
         78, 16},
        {"data inside a LIST chunk",
         WavBytes()
             .ChunkBeforeData("LIST", Concat({Bytes("INFOdata"), Le32Bytes(6), tail}))
             .Frames(4)
             .Build(),
         true, 66, 16},
        {"data at an odd offset inside a LIST chunk",
         WavBytes()
             .ChunkBeforeData("LIST", Concat({Bytes("INFdata"), Le32Bytes(6), tail}))
             .Frames(4)
             .Build(),
         true, 66, 16},
        {"LIST with fmt and data texts before the real fmt",
         WavBytes()
             .ChunkBeforeFmt("LIST", Concat({Bytes("INFOINAM"), Le32Bytes(34), FloatFmtChunk(),
                                             Bytes("data"), Le32Bytes(2), tail}))
             .Frames(4)
             .Build(),
         true, 98, 16},
        {"data chunk before fmt is not taken",
         WavBytes().ChunkBeforeFmt("data", Le32Bytes(99)).Frames(4).Build(), true, 56, 16},
        {"data spelled in the fmt body", DataInFmtBody().Build(), true, 44, 8},
        // Where the walk cannot get to fmt and data, the identifier search decides as before:
        // the first "data" from the fmt identifier on, here the text inside the LIST chunk.
        {"LIST size that lies",
         WavBytes()
             .BytesBeforeData(
                 Concat({Bytes("LIST"), Le32Bytes(5000), Bytes("INFOdata"), Le32Bytes(6), tail}))
             .Frames(4)
             .Build(),
         true, 56, 6},
        // The search steps by two: "data" at an odd offset inside a LIST is not seen either.
        {"LIST size that lies, data text at an odd offset",
         WavBytes()
             .BytesBeforeData(Concat(
                 {Bytes("LIST"), Le32Bytes(5000), Bytes("INFdata"), Le32Bytes(6), tail, {0}}))
             .Frames(4)
             .Build(),
         true, 66, 16},
        {"odd LIST without its pad byte",
         WavBytes()
             .BytesBeforeData(
                 Concat({Bytes("LIST"), Le32Bytes(13), Bytes("INFOdata"), Le32Bytes(6), {'x'}}))
             .Frames(4)
             .Build(),
         true, 56, 6},
        // The walk steps over the LIST to a data header whose size field ends exactly at the
        // window's end, the last place it may stand.
        {"data header ending at byte 10240 behind a LIST holding INFOdata",
         WavBytes()
             .ChunkBeforeData("LIST", Concat({Bytes("INFOdata"), Le32Bytes(6), tail,
                                              std::vector<uint8_t>(10232 - 44 - 14)}))
             .Frames(4)
             .Build(),
         true, 10240, 16},
        {"data header beyond the window",
         WavBytes()
             .ChunkBeforeData("LIST", Concat({Bytes("INFOdata"), Le32Bytes(6), tail}))
             .ChunkBeforeData("JUNK", std::vector<uint8_t>(HEADER_PROBE_BYTES))
             .Frames(4)
             .Build(),
         true, 56, 6},
        {"fmt beyond the window",
         WavBytes()
             .ChunkBeforeFmt("JUNK", std::vector<uint8_t>(HEADER_PROBE_BYTES))
             .Frames(4)
             .Build(),
         false, 0, 0},
        {"data beyond the window",
         WavBytes()
             .ChunkBeforeData("JUNK", std::vector<uint8_t>(HEADER_PROBE_BYTES))
             .Frames(4)
             .Build(),
         false, 0, 0},
    };
}

TEST(WaveHeader, FindsIdentifiersAtTheirSearchPositions) {
    for (const PositionCase& c : PositionCases()) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        Scan scan = ScanFile(*table, c.file);
        EXPECT_EQ(c.accepted, scan.accepted);
        EXPECT_EQ(c.accepted ? c.dataOffset : UNSET, scan.dataOffset);
        EXPECT_EQ(c.dataBytes, table->tasks[0].memberDataBytes[0]);
    }
}

//--- Fields cut off by the end of the bytes read or of the window

// A field that is not wholly inside min(valid bytes, 10240) counts as absent, even when the block
// holds more bytes behind it: the 10240-byte probe at load and the 4 MiB block at conversion
// then give the same verdict.
struct WindowCase {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t validBytes;
    bool accepted;
    uint32_t dataOffset;
};

// A JUNK chunk of `junk` bytes between the RIFF header and fmt puts fmt at 20 + junk.
std::vector<uint8_t> FmtAt(uint32_t offset, WavBytes wav = WavBytes()) {
    return wav.ChunkBeforeFmt("JUNK", std::vector<uint8_t>(offset - 20, 0)).Frames(64).Build();
}

std::vector<WindowCase> WindowCases() {
    const std::vector<uint8_t> canonical = WavBytes().Frames(4).Build();
    const std::vector<uint8_t> inFmt = DataInFmtBody().Build();
    const std::vector<uint8_t> dataAtEdge = FmtAt(10208);        // data id at 10232
    const std::vector<uint8_t> dataPastEdge = FmtAt(10210);      // size field ends at 10242
    const std::vector<uint8_t> fmtAtEdge = FmtAt(10216, DataInFmtBody());   // body ends at 10240
    const std::vector<uint8_t> fmtPastEdge = FmtAt(10218, DataInFmtBody()); // body ends at 10242
    const uint32_t W = HEADER_PROBE_BYTES;
    return {
        {"whole header, no audio", canonical, 44, true, 44},
        {"data size cut", canonical, 43, false, 0},
        {"data identifier cut", canonical, 39, false, 0},
        {"fmt body whole", inFmt, 36, true, 32},
        {"fmt body cut", inFmt, 35, false, 0},
        {"fmt identifier cut", canonical, 15, false, 0},
        {"WAVE cut", canonical, 11, false, 0},
        {"data size ends at the window end, probe", dataAtEdge, W, true, W},
        {"data size ends at the window end, block", dataAtEdge, uint32_t(dataAtEdge.size()), true,
         W},
        {"data size past the window end, probe", dataPastEdge, W, false, 0},
        {"data size past the window end, block", dataPastEdge, uint32_t(dataPastEdge.size()), false,
         0},
        {"fmt body ends at the window end, probe", fmtAtEdge, W, true, 10236},
        {"fmt body ends at the window end, block", fmtAtEdge, uint32_t(fmtAtEdge.size()), true,
         10236},
        {"fmt body past the window end, probe", fmtPastEdge, W, false, 0},
        {"fmt body past the window end, block", fmtPastEdge, uint32_t(fmtPastEdge.size()), false,
         0},
    };
}

TEST(WaveHeader, RefusesFieldsOutsideTheBytesRead) {
    for (const WindowCase& c : WindowCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.validBytes, c.file.size());
        const uint32_t expectedOffset = c.accepted ? c.dataOffset : UNSET;
        // A block of exactly the valid bytes: nothing past them may be read.
        auto table = NewTable();
        Scan exact = ScanExact(*table, c.file, c.validBytes);
        EXPECT_EQ(c.accepted, exact.accepted);
        EXPECT_EQ(expectedOffset, exact.dataOffset);
        // The whole file in the block, only the first bytes valid: the rest must not count.
        auto stale = NewTable();
        uint32_t offset = UNSET;
        EXPECT_EQ(c.accepted,
                  ScanWaveHeader(*stale, 0, 0, c.file.data(), c.validBytes, &offset));
        EXPECT_EQ(expectedOffset, offset);
    }
}

//--- Data size of 24-bit files

TEST(WaveHeader, Lowers24BitDataSizeToWholeSamples) {
    struct Case {
        uint16_t bits;
        uint16_t channels;
        uint32_t stated;
        uint32_t stored;
    };
    const Case cases[] = {
        {24, 1, 3000, 3000},
        {24, 1, 3001, 3000},
        {24, 1, 3002, 3000},
        {24, 2, 3003, 3003},  // whole samples, not whole frames
        {24, 2, 3005, 3003},
        {24, 1, 0xFFFFFFFF, 0xFFFFFFFF},
        {24, 1, 0xFFFFFFFE, 0xFFFFFFFC},
        {16, 1, 3001, 3001},
        {32, 1, 3002, 3002},
        {8, 1, 3001, 3001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, stated " + std::to_string(c.stated));
        auto table = NewTable();
        std::vector<uint8_t> file = WavBytes()
                                        .Bits(c.bits)
                                        .Channels(c.channels)
                                        .Frames(2)
                                        .StatedDataBytes(c.stated)
                                        .Build();
        ASSERT_TRUE(ScanFile(*table, file).accepted);
        EXPECT_EQ(c.stored, table->tasks[0].memberDataBytes[0]);
    }
}

//--- Chain members: the 16 format bytes must equal member 0's

TEST(WaveHeader, MemberMustMatchFirstMembersFormatInAll16Bytes) {
    const WavBytes first = WavBytes().Channels(2).Bits(16).Rate(48000);
    std::vector<uint8_t> otherAlign = WavBytes(first).Frames(5).Build();
    otherAlign[32] = 8;  // block align 8 instead of 4
    struct Case {
        const char* name;
        std::vector<uint8_t> member;
        bool accepted;
        uint32_t dataOffset;
    };
    const Case cases[] = {
        {"identical", WavBytes(first).Frames(5).Build(), true, 44},
        {"18-byte fmt body", WavBytes(first).FmtBodyBytes(18).Frames(5).Build(), true, 46},
        {"chunk before data", WavBytes(first).ChunkBeforeData("LIST", {0, 0}).Frames(5).Build(),
         true, 54},
        {"sample rate", WavBytes(first).Rate(44100).Frames(5).Build(), false, 0},
        {"channel count", WavBytes(first).Channels(1).Frames(10).Build(), false, 0},
        {"bits per sample", WavBytes(first).Bits(32).Frames(5).StatedDataBytes(20).Build(), false,
         0},
        {"byte rate", WavBytes(first).ByteRate(192001).Frames(5).Build(), false, 0},
        {"block align", otherAlign, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        ASSERT_TRUE(ScanFile(*table, WavBytes(first).Frames(100).Build()).accepted);
        TaskRecord expected = table->tasks[0];
        expected.memberDataBytes[1] = 20;  // stored for the member even when it is refused

        Scan scan = ScanFile(*table, c.member, 1);
        EXPECT_EQ(c.accepted, scan.accepted);
        EXPECT_EQ(c.accepted ? c.dataOffset : UNSET, scan.dataOffset);
        EXPECT_EQ(RecordFieldBytes(expected), RecordFieldBytes(table->tasks[0]));
    }
}

// Out of range, the header is still judged and the offset given, but nothing is stored.
TEST(WaveHeader, StoresNothingForIndexOrMemberOutOfRange) {
    const std::vector<uint8_t> file = WavBytes().Frames(4).Build();
    struct Case {
        int index;
        int member;
    };
    const Case cases[] = {{MAX_TASKS, 0}, {-1, 0}, {0, MAX_MEMBERS}, {0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index) + ", member " + std::to_string(c.member));
        auto table = NewTable();
        uint32_t offset = UNSET;
        EXPECT_TRUE(ScanWaveHeader(*table, c.index, c.member, file.data(),
                                   static_cast<uint32_t>(file.size()), &offset));
        EXPECT_EQ(44u, offset);
        for (const TaskRecord& task : table->tasks) {
            EXPECT_TRUE(IsFreeSlot(task));
        }
    }
}
