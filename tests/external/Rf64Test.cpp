// One real output past the RF64 threshold: an 8-bit one-channel input of 2147483567 data bytes
// (a sparse file) gives an output whose data chunk needs the pad byte and the ds64 sizes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ByteOrder.h"
#include "ConversionJob.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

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
