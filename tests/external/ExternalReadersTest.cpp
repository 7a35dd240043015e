// Our outputs read by tools no one here wrote: sox extracts each channel of the input itself and
// must get exactly our bytes; ffprobe must see the format and length we claim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ByteOrder.h"
#include "CommandOutput.h"
#include "ConversionJob.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TaskTable.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

std::vector<uint8_t> SoxChannel(const std::string& input, int channel) {
    std::string raw = CommandOutput("sox '" + input + "' -t raw - remix " + std::to_string(channel));
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

std::string Probe(const std::string& file) {
    return CommandOutput(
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

//--- Inputs as other tools write them

namespace {

std::vector<uint8_t> TextBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// A LIST/INFO chunk body with one text entry, as converters write a title: "INFO", the entry's
// identifier, its size and the NUL-terminated text, padded to an even size.
std::vector<uint8_t> InfoList(const char* entry, std::vector<uint8_t> text) {
    text.push_back(0);
    if (text.size() % 2 != 0) {
        text.push_back(0);
    }
    std::vector<uint8_t> body = TextBytes(std::string("INFO") + entry);
    std::vector<uint8_t> size = Le32(uint32_t(text.size()));
    body.insert(body.end(), size.begin(), size.end());
    body.insert(body.end(), text.begin(), text.end());
    return body;
}

// Splits `input` into one-channel files and compares each with what sox reads of that channel.
void ExpectSplitEqualsSox(const TempDir& dir, const std::string& input, int channels) {
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, input.c_str()));
    ASSERT_EQ(channels, table->tasks[0].channels);
    ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    for (int k = 1; k <= channels; ++k) {
        std::string name = "out_0" + std::to_string(k) + ".wav";
        std::vector<uint8_t> ours = ReadBytes(dir.File(name));
        std::vector<uint8_t> sox = SoxChannel(input, k);
        ASSERT_FALSE(sox.empty()) << name;
        ASSERT_GE(ours.size(), 80 + sox.size()) << name;
        EXPECT_TRUE(std::equal(sox.begin(), sox.end(), ours.begin() + 80)) << name;
        EXPECT_EQ(sox.size(), GetLe32(ours.data() + 76)) << name;  // nothing more as audio
    }
}

}  // namespace

// Texts inside other chunks ("data take 1" as a title) are not taken for the chunks themselves.
// The converter writes its 24-bit PCM in the extensible form, which we do not take at all.
TEST(ExternalReaders, InputsOfOtherToolsSplitAsSoxReadsThem) {
    const std::string tone =
        "-f lavfi -i 'aevalsrc=sin(440*2*PI*t)|0.5*sin(1000*2*PI*t)|"
        "0.25*sin(300*2*PI*t):d=0.3:s=48000' ";
    const std::vector<uint8_t> title = InfoList("INAM", TextBytes("data take 1"));
    const std::vector<uint8_t> fmtText = InfoList("ICMT", TextBytes("fmt and data of take 1"));
    struct Case {
        const char* name;
        std::string command;  // writes x.wav; empty: `bytes` are the file
        std::vector<uint8_t> bytes;
        int channels;  // 0: refused
    };
    const Case cases[] = {
        {"ffmpeg 16-bit with a title",
         "ffmpeg -v error " + tone + "-ac 2 -metadata title='data take 1' -c:a pcm_s16le x.wav",
         {},
         2},
        {"ffmpeg 24-bit with a title (extensible: refused)",
         "ffmpeg -v error " + tone + "-ac 2 -metadata title='data take 1' -c:a pcm_s24le x.wav",
         {},
         0},
        {"sox wavpcm 24-bit",
         "sox -n -b 24 -c 3 -r 48000 -t wavpcm x.wav synth 0.3 sine 440 sine 600 sine 800",
         {},
         3},
        {"24-bit with a title before the data chunk", "",
         WavBytes().Channels(3).Bits(24).ChunkBeforeData("LIST", title).Frames(4001).Build(), 3},
        {"LIST with fmt and data texts before the fmt chunk", "",
         WavBytes().Channels(2).ChunkBeforeFmt("LIST", fmtText).Frames(4000).Build(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string input = dir.File("x.wav");
        if (c.command.empty()) {
            WriteBytes(input, c.bytes);
        } else {
            ASSERT_EQ(0, std::system(("cd '" + dir.Path() + "' && " + c.command).c_str()));
        }
        if (c.channels == 0) {
            auto table = NewTable();
            EXPECT_EQ(ERR_INPUT_FORMAT, LoadTask(*table, 0, input.c_str()));
            continue;
        }
        ExpectSplitEqualsSox(dir, input, c.channels);
    }
}

// A chain whose middle member was cut short: converting through it fails and leaves nothing; with
// the cut member as Last File the outputs hold what sox reads of the first two members.
TEST(ExternalReaders, CutMiddleMemberFailsOrEndsTheChainAsSoxReadsIt) {
    TempDir dir;
    std::vector<std::string> members;
    for (int m = 1; m <= 3; ++m) {
        std::vector<uint8_t> bytes = WavBytes().Channels(2).Seed(uint32_t(m)).Frames(3000).Build();
        if (m == 2) {
            bytes.resize(bytes.size() - 2);
        }
        members.push_back(dir.File("QMR06_0" + std::to_string(m) + ".WAV"));
        WriteBytes(members.back(), bytes);
    }
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, members[0].c_str()));
    ASSERT_EQ(3, table->tasks[0].chainLength);
    ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));
    RunBatch(*table, 1);
    EXPECT_EQ(ERR_INPUT_READ, table->tasks[0].error);
    EXPECT_EQ(3u, dir.List().size());  // the members only

    SelectLastMember(*table, 0, 1);
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    for (int k = 1; k <= 2; ++k) {
        std::string read = ::CommandOutput("sox -V1 '" + members[0] + "' '" + members[1] +
                                 "' -t raw - remix " + std::to_string(k));
        std::vector<uint8_t> raw(read.begin(), read.end());
        std::vector<uint8_t> ours = ReadBytes(dir.File("out_0" + std::to_string(k) + ".wav"));
        ASSERT_EQ(80 + raw.size(), ours.size());
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), ours.begin() + 80)) << "channel " << k;
    }
}
