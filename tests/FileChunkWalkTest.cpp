// The command line's walk of RF64 and BW64 files: ds64 first, its sizes standing for the size
// fields of 0xFFFFFFFF, data sizes past 4 GiB. The window refuses every one of these files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

constexpr uint64_t SIZE_IN_DS64 = 0xFFFFFFFF;

void Append32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    PutLe32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

void Append64(std::vector<uint8_t>& out, uint64_t value) {
    uint8_t bytes[8];
    PutLe64(bytes, value);
    out.insert(out.end(), bytes, bytes + 8);
}

void AppendTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// A stereo 16-bit file in the wide form: `form` (RF64/BW64), a ds64 chunk of `ds64Bytes` stating
// `ds64Data` (its table holding `tableTag` of `tableSize` when given), the chunks in `front`, fmt,
// and a data chunk whose size field says `dataField`, then `audioBytes` of audio and the chunks in
// `back`. An odd ds64 chunk gets its pad byte.
struct WideWav {
    const char* form = "RF64";
    uint32_t ds64Bytes = 28;
    uint64_t ds64Data = 0;
    const char* tableTag = nullptr;
    uint64_t tableSize = 0;
    std::vector<uint8_t> front;
    uint64_t dataField = SIZE_IN_DS64;
    uint32_t audioBytes = 0;
    std::vector<uint8_t> back;

    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> out;
        AppendTag(out, form);
        Append32(out, 0xFFFFFFFF);
        AppendTag(out, "WAVE");
        AppendTag(out, "ds64");
        Append32(out, ds64Bytes);
        const size_t body = out.size();
        Append64(out, 0);  // RIFF size: not read
        Append64(out, ds64Data);
        Append64(out, ds64Data / 4);
        Append32(out, tableTag != nullptr ? 1 : 0);
        if (tableTag != nullptr) {
            AppendTag(out, tableTag);
            Append64(out, tableSize);
        }
        out.resize(body + ds64Bytes + ds64Bytes % 2, 0);
        out.insert(out.end(), front.begin(), front.end());
        AppendTag(out, "fmt ");
        Append32(out, 16);
        const uint8_t fmt[16] = {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0};
        out.insert(out.end(), fmt, fmt + 16);
        AppendTag(out, "data");
        Append32(out, static_cast<uint32_t>(dataField));
        for (uint32_t i = 0; i < audioBytes; ++i) {
            out.push_back(static_cast<uint8_t>(i * 7 + 1));
        }
        out.insert(out.end(), back.begin(), back.end());
        return out;
    }
};

struct Loaded {
    int32_t window = -1;
    int32_t commandLine = -1;
    uint64_t dataBytes = 0;
    uint64_t missing = 0;
};

Loaded LoadBoth(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    const std::string path = dir.File("in.wav");
    WriteBytes(path, bytes);
    Loaded result;
    auto window = NewTable();
    result.window = LoadTask(*window, 0, path.c_str());
    auto cli = NewTable();
    SetReadRules(*cli, EngineOptions{true});
    result.commandLine = LoadTask(*cli, 0, path.c_str());
    result.dataBytes = cli->tasks[0].memberDataBytes[0];
    result.missing = cli->tasks[0].memberBytesMissing[0];
    return result;
}

#if !defined(_WIN32)
// Writes `header` to `name` in `dir` as a sparse file with `audioBytes` of zeros behind it, and
// loads it into a table of the window or of the command line.
std::unique_ptr<TaskTable> LoadSparse(TempDir& dir, const char* name,
                                      const std::vector<uint8_t>& header, uint64_t audioBytes,
                                      bool commandLine) {
    const std::string path = dir.File(name);
    WriteBytes(path, header);
    EXPECT_EQ(0, truncate(path.c_str(), static_cast<off_t>(header.size() + audioBytes)));
    auto table = NewTable();
    SetReadRules(*table, EngineOptions{commandLine});
    EXPECT_EQ(ERR_NONE, LoadTask(*table, 0, path.c_str()));
    return table;
}
#endif

}  // namespace

TEST(FileChunkWalk, Rf64AndBw64ReadFromDs64) {
    std::vector<uint8_t> junk{'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6};
    struct Case {
        const char* name;
        WideWav wav;
        bool accepted;
        uint64_t dataBytes;
        uint64_t missing;
    };
    WideWav rf64;
    rf64.ds64Data = 400;
    rf64.audioBytes = 400;
    WideWav bw64 = rf64;
    bw64.form = "BW64";
    WideWav longDs64 = rf64;  // a longer ds64 chunk: the rest is skipped
    longDs64.ds64Bytes = 40;
    WideWav claimsMore = rf64;  // a recorder that stopped before it wrote everything
    claimsMore.ds64Data = 1000;
    WideWav stated = rf64;  // a small data chunk states its own size
    stated.ds64Data = 0;
    stated.dataField = 200;
    WideWav tableSized = rf64;  // a chunk in front whose size only ds64's table holds
    tableSized.tableTag = "JUNK";
    tableSized.tableSize = 6;
    tableSized.ds64Bytes = 28 + 12;
    tableSized.front = junk;
    WideWav notInTable = tableSized;
    notInTable.tableTag = "LIST";
    WideWav shortDs64 = rf64;
    shortDs64.ds64Bytes = 24;
    WideWav oddDs64 = rf64;  // 29 bytes and a pad byte: the walk goes on behind the pad
    oddDs64.ds64Bytes = 29;
    WideWav zeroField = rf64;  // a data field of 0: ds64's size, not the file's end
    zeroField.dataField = 0;
    zeroField.back = junk;
    // A 64-bit size that would carry the walk around to the fmt chunk right behind the JUNK
    // header: it runs past the end of the file.
    WideWav wraps = tableSized;
    wraps.tableSize = 0xFFFFFFFFFFFFFFFFull;
    wraps.front.resize(8);
    const Case cases[] = {
        {"RF64", rf64, true, 400, 0},
        {"BW64", bw64, true, 400, 0},
        {"ds64 of 40 bytes", longDs64, true, 400, 0},
        {"ds64 states more than the file holds", claimsMore, true, 1000, 600},
        {"data size in its own field", stated, true, 200, 0},
        {"a chunk sized by ds64's table", tableSized, true, 400, 0},
        {"a size ds64 does not hold", notInTable, false, 0, 0},
        {"ds64 of 24 bytes", shortDs64, false, 0, 0},
        {"ds64 of 29 bytes, its pad byte behind it", oddDs64, true, 400, 0},
        {"a data field of 0, a chunk behind the audio", zeroField, true, 400, 0},
        {"a 64-bit size past the end of the file", wraps, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = LoadBoth(c.wav.Build());
        EXPECT_EQ(ERR_INPUT_FORMAT, loaded.window);
        ASSERT_EQ(c.accepted ? ERR_NONE : ERR_INPUT_FORMAT, loaded.commandLine);
        if (c.accepted) {
            EXPECT_EQ(c.dataBytes, loaded.dataBytes);
            EXPECT_EQ(c.missing, loaded.missing);
        }
    }
}

// ds64 must come first: an RF64 file with another chunk in its place is no RF64 file we read.
TEST(FileChunkWalk, Rf64WithoutDs64FirstIsRefused) {
    WideWav wav;
    wav.ds64Data = 40;
    wav.audioBytes = 40;
    std::vector<uint8_t> bytes = wav.Build();
    PutTag(bytes.data() + 12, "JUNK");
    EXPECT_EQ(ERR_INPUT_FORMAT, LoadBoth(bytes).commandLine);
}

#if !defined(_WIN32)
// Sizes past 4 GiB, in sparse files: a ds64 stating 5 GiB, and a header stating no size at all
// with 5 GiB behind it, which the window reads as its 32-bit size field allows.
TEST(FileChunkWalk, DataPastFourGibibytesIsTakenWhole) {
    const uint64_t fiveGiB = 5ull << 30;
    TempDir dir;
    WideWav wav;
    wav.ds64Data = fiveGiB;
    auto cli = LoadSparse(dir, "wide.wav", wav.Build(), fiveGiB, true);
    EXPECT_EQ(fiveGiB, cli->tasks[0].memberDataBytes[0]);
    EXPECT_EQ(fiveGiB, cli->tasks[0].totalDataBytes);
    EXPECT_EQ(0u, cli->tasks[0].memberBytesMissing[0]);

    // A plain header whose data chunk still says 0.
    std::vector<uint8_t> plain = WideWav().Build();
    plain.erase(plain.begin() + 12, plain.begin() + 12 + 8 + 28);  // no ds64
    PutTag(plain.data(), "RIFF");
    PutLe32(plain.data() + plain.size() - 4, 0);
    EXPECT_EQ(fiveGiB,
              LoadSparse(dir, "plain.wav", plain, fiveGiB, true)->tasks[0].memberDataBytes[0]);
    EXPECT_EQ(0xFFFFFFFFu,
              LoadSparse(dir, "plain.wav", plain, fiveGiB, false)->tasks[0].memberDataBytes[0]);
}
#endif
