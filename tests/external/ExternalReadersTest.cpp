// Our outputs read by tools no one here wrote: sox extracts each channel of the input itself and
// must get exactly our bytes; ffprobe must see the format and length we claim.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ConversionJob.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}

std::vector<uint8_t> SoxChannel(const std::string& input, int channel) {
    std::string raw = Run("sox '" + input + "' -t raw - remix " + std::to_string(channel));
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

std::string Probe(const std::string& file) {
    return Run(
        "ffprobe -v error -show_entries stream=channels,sample_rate,bits_per_sample,duration_ts"
        " -of default=nw=1 '" +
        file + "'");
}

std::string Expected(int channels, int rate, int bits, uint64_t frames) {
    return "sample_rate=" + std::to_string(rate) + "\nchannels=" + std::to_string(channels) +
           "\nbits_per_sample=" + std::to_string(bits) + "\nduration_ts=" + std::to_string(frames) +
           "\n";
}

}  // namespace

TEST(ExternalReaders, SoxChannelsEqualOurMonoFiles) {
    for (uint16_t bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        TempDir dir;
        const uint32_t frames = 30001;  // odd: 8- and 24-bit outputs get a pad byte
        std::string doc = IxmlDocument({{1, 1, "A"}, {2, 2, "B"}, {3, 3, "C"}}, "REC");
        WriteBytes(dir.File("in.wav"),
                   WavBytes().Channels(3).Bits(bits).Rate(44100).Frames(frames).Ixml(doc).Build());
        auto table = NewTable();
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));
        RunBatch(*table, 1);
        ASSERT_TRUE(table->tasks[0].done);
        const char* names[] = {"out_I_01_A.wav", "out_I_02_B.wav", "out_I_03_C.wav"};
        for (int k = 0; k < 3; ++k) {
            std::string file = dir.File(names[k]);
            std::vector<uint8_t> ours = ReadBytes(file);
            std::vector<uint8_t> sox = SoxChannel(dir.File("in.wav"), k + 1);
            ASSERT_EQ(size_t(frames) * bits / 8, sox.size());
            EXPECT_TRUE(std::equal(sox.begin(), sox.end(), ours.begin() + 80)) << names[k];
            EXPECT_EQ(Expected(1, 44100, bits, frames), Probe(file));
        }
    }
}

TEST(ExternalReaders, ProbeReadsStereoAndMultiOutputs) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(6).Bits(24).Frames(4801).Build());
    for (int layout : {LAYOUT_STEREO, LAYOUT_MULTI}) {
        auto table = NewTable();
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
        table->tasks[0].layout = layout;
        std::string base = dir.File(layout == LAYOUT_STEREO ? "pair" : "multi");
        ASSERT_TRUE(SetTaskOutput(*table, 0, base.c_str(), 1));
        RunBatch(*table, 1);
        ASSERT_TRUE(table->tasks[0].done);
        int width = layout == LAYOUT_STEREO ? 2 : 6;
        EXPECT_EQ(Expected(width, 48000, 24, 4801), Probe(base + "_01.wav"));
    }
    EXPECT_EQ(Expected(2, 48000, 24, 4801), Probe(dir.File("pair_05.wav")));
}
