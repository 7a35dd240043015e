// One real output past the RF64 threshold: an 8-bit one-channel input of 2147483567 data bytes
// (a sparse file) gives an output whose data chunk needs the pad byte and the ds64 sizes. And the
// command line's round trip: a chain joined into one RF64 file splits as the chain itself does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

#include <cstdio>
#include <string>

#include "ByteOrder.h"
#include "ConversionJob.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

// Writes `bytes` pseudo-random bytes at `offset` of an existing (sparse) file.
void WritePattern(const std::string& path, uint64_t offset, uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> pattern(bytes);
    for (uint8_t& byte : pattern) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ssize_t(bytes), pwrite(fd, pattern.data(), bytes, off_t(offset)));
    close(fd);
}

// Splits `input` into one-channel files named from `output`, as the command line does.
void SplitOnCommandLine(const std::string& input, const std::string& output, int32_t layout) {
    auto table = NewTable();
    SetReadRules(*table, EngineOptions{true});
    ASSERT_EQ(0, LoadTask(*table, 0, input.c_str()));
    table->tasks[0].layout = layout;
    ASSERT_TRUE(SetTaskOutput(*table, 0, output.c_str(), 1));
    RunBatchInBlocks(*table, INPUT_BLOCK_BYTES);
    ASSERT_TRUE(table->tasks[0].done) << "error " << table->tasks[0].error;
}

// True when the two files hold the same bytes.
bool SameFiles(const std::string& a, const std::string& b) {
    FILE* fa = fopen(a.c_str(), "rb");
    FILE* fb = fopen(b.c_str(), "rb");
    bool same = fa != nullptr && fb != nullptr;
    std::vector<char> ba(1 << 22), bb(1 << 22);
    while (same) {
        const size_t na = fread(ba.data(), 1, ba.size(), fa);
        const size_t nb = fread(bb.data(), 1, bb.size(), fb);
        same = na == nb && memcmp(ba.data(), bb.data(), na) == 0;
        if (na == 0) {
            break;
        }
    }
    if (fa != nullptr) {
        fclose(fa);
    }
    if (fb != nullptr) {
        fclose(fb);
    }
    return same;
}

}  // namespace

TEST(Rf64, OutputPastTwoGibibytesIsRf64AndReadable) {
    TempDir dir;
    const uint32_t dataBytes = 2147483567u;
    std::vector<uint8_t> header = WavBytes().Channels(1).Bits(8).StatedDataBytes(dataBytes).Build();
    std::string input = dir.File("big.wav");
    WriteBytes(input, header);
    ASSERT_EQ(0, truncate(input.c_str(), off_t(header.size()) + dataBytes + 1));

    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, input.c_str()));
    ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);

    std::string output = dir.File("out_01.wav");
    FILE* f = fopen(output.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    uint8_t h[80];
    ASSERT_EQ(80u, fread(h, 1, 80, f));
    fseeko(f, 0, SEEK_END);
    uint64_t length = uint64_t(ftello(f));
    fclose(f);
    EXPECT_EQ(80u + dataBytes + 1, length);
    EXPECT_TRUE(IsTag(h, "RF64"));
    EXPECT_EQ(0xFFFFFFFFu, GetLe32(h + 4));
    EXPECT_EQ(0xFFFFFFFFu, GetLe32(h + 76));
    EXPECT_EQ(length - 8, GetLe64(h + 20));  // R = 2147483640
    EXPECT_EQ(dataBytes, GetLe64(h + 28));
    EXPECT_EQ(dataBytes, GetLe64(h + 36));  // one byte per sample

    std::string command =
        "ffprobe -v error -show_entries stream=channels,bits_per_sample,duration_ts"
        " -of default=nw=1 '" +
        output + "'";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    pclose(pipe);
    EXPECT_EQ("channels=1\nbits_per_sample=8\nduration_ts=2147483567\n", out);
}

// A two-member chain of 2.1 GiB, cut inside a frame, joined into one RF64 file and split again,
// gives the files that splitting the chain gives. Written for real: about 6.5 GiB.
TEST(Rf64, JoinedChainSplitsAsTheChainDoes) {
    TempDir dir;
    struct statvfs fs {};
    const uint64_t needed = 8ull << 30;
    ASSERT_EQ(0, statvfs(dir.File("").c_str(), &fs));
    const uint64_t available = uint64_t{fs.f_bavail} * fs.f_frsize;
    if (available < needed) {
        GTEST_SKIP() << "the round trip writes about 6.5 GiB: " << (available >> 20)
                     << " MiB free on " << dir.File("") << ", 8192 MiB needed";
    }
    const uint32_t sizes[2] = {1181116006u, 1073741826u};  // the first ends inside a frame
    for (int m = 0; m < 2; ++m) {
        const std::string path = dir.File(m == 0 ? "QMR01_01.WAV" : "QMR01_02.WAV");
        std::vector<uint8_t> header =
            WavBytes().Channels(2).Bits(16).StatedDataBytes(sizes[m]).Build();
        WriteBytes(path, header);
        ASSERT_EQ(0, truncate(path.c_str(), off_t(header.size() + sizes[m])));
        // Audio at both ends of each member, where the join and the frame cut lie.
        WritePattern(path, header.size(), 1 << 20, 1 + m);
        WritePattern(path, header.size() + sizes[m] - (1 << 20), 1 << 20, 3 + m);
    }
    SplitOnCommandLine(dir.File("QMR01_01.WAV"), dir.File("joined"), LAYOUT_MULTI);
    const std::string joined = dir.File("joined_01.wav");
    FILE* f = fopen(joined.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    char form[4] = {};
    ASSERT_EQ(4u, fread(form, 1, 4, f));
    fclose(f);
    ASSERT_EQ(0, memcmp(form, "RF64", 4));

    SplitOnCommandLine(joined, dir.File("again"), LAYOUT_MONO);
    unlink(joined.c_str());
    SplitOnCommandLine(dir.File("QMR01_01.WAV"), dir.File("direct"), LAYOUT_MONO);
    for (const char* channel : {"_01.wav", "_02.wav"}) {
        SCOPED_TRACE(channel);
        EXPECT_TRUE(SameFiles(dir.File(std::string("again") + channel),
                              dir.File(std::string("direct") + channel)));
    }
}
