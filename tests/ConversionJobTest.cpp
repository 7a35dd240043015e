#include "ConversionJob.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

// Output k of a mono split holds channel k's samples, packed.
std::vector<uint8_t> ChannelBytes(const std::vector<uint8_t>& audio, int channels, int bytes,
                                  int first, int width) {
    std::vector<uint8_t> out;
    size_t frame = size_t(channels) * bytes;
    for (size_t f = 0; f + frame <= audio.size(); f += frame) {
        out.insert(out.end(), audio.begin() + f + first * bytes,
                   audio.begin() + f + (first + width) * bytes);
    }
    return out;
}

}  // namespace

TEST(ConversionJob, SplitsThreeChannelsIntoMonoFiles) {
    TempDir dir;
    WavBytes wav = WavBytes().Channels(3).Bits(16).Frames(1000);
    WriteBytes(dir.File("in.wav"), wav.Build());
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
    ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out.wav").c_str(), 1));
    RunBatch(*table, 1);
    EXPECT_TRUE(table->tasks[0].done);
    EXPECT_EQ(0, table->tasks[0].error);
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> file = ReadBytes(dir.File("out_0" + std::to_string(k + 1) + ".wav"));
        ASSERT_EQ(80u + 2000u, file.size());
        std::vector<uint8_t> data(file.begin() + 80, file.end());
        EXPECT_EQ(ChannelBytes(wav.AudioBytes(), 3, 2, k, 1), data);
    }
}
