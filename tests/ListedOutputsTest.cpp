// The block runner on a list of outputs (any channels, in any order and widths) and the level
// measures it takes on the way; the levels scan's own bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "BlockRunner.h"
#include "ConversionJob.h"
#include "LevelScan.h"
#include "OutputList.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TaskResult.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The largest magnitude and the full-scale count of one sample, worked out the long way.
void ReferenceLevel(const uint8_t* p, int bytesPerSample, ChannelLevel& level) {
    int64_t value = 0;
    if (bytesPerSample == 1) {
        value = int64_t(p[0]) - 128;
    } else {
        for (int b = bytesPerSample - 1; b >= 0; --b) {
            value = value * 256 + p[b];
        }
        const int64_t half = int64_t(1) << (8 * bytesPerSample - 1);
        if (value >= half) {
            value -= 2 * half;
        }
    }
    const int64_t half = int64_t(1) << (8 * bytesPerSample - 1);
    const uint32_t magnitude = uint32_t(value < 0 ? -value : value);
    level.peak = std::max(level.peak, magnitude);
    level.clipped += (value == half - 1 || value == -half) ? 1 : 0;
}

// Drives a batch as the command line does, with `list` as the job's outputs, measuring each
// output's peak up to the list's peakEnough and, with `levels`, every channel's levels into it.
// The outputs' peaks are the result's.
std::vector<uint32_t> RunListed(TaskTable& table, OutputList& list, uint32_t blockBytes,
                                std::vector<ChannelLevel>* levels = nullptr) {
    TaskRequest request;
    request.outputs = &list;
    request.peakEnough = list.peakEnough;
    request.channelLevels = levels != nullptr;
    SetTaskRequest(table, request);
    RunBatchInBlocks(table, blockBytes);
    const TaskResult result = GetTaskResult(table);
    if (levels != nullptr) {
        *levels = result.channelLevels;
    }
    return result.outputPeak;
}

}  // namespace

// Random recordings (two members, so blocks cross the seam) split into random lists: every output
// holds exactly its channels of every frame, in its order, with a header and an iXML chunk of its
// own; the peaks and levels measured on the way are those of the samples.
TEST(ListedOutputs, TheRunnerWritesEachOutputsOwnChannels) {
    std::mt19937 rng(20261216);
    for (int n = 0; n < 24; ++n) {
        const int bytesPerSample = std::uniform_int_distribution<int>(1, 4)(rng);
        const int channels = std::uniform_int_distribution<int>(1, 80)(rng);
        const uint32_t frameBytes = uint32_t(channels * bytesPerSample);
        const uint32_t frames0 = std::uniform_int_distribution<uint32_t>(1, 300)(rng);
        const uint32_t frames1 = std::uniform_int_distribution<uint32_t>(1, 300)(rng);
        const uint32_t blockBytes =
            std::uniform_int_distribution<uint32_t>(1, 20 * frameBytes)(rng);
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << channels << " ch, "
                                        << bytesPerSample << " bytes, block " << blockBytes);
        // Some channels silent, some at full scale, most random.
        std::vector<uint8_t> audio = RandomBytes(size_t{frameBytes} * (frames0 + frames1), 900 + n);
        for (int c = 0; c < channels; c += 3) {
            for (size_t f = 0; f < frames0 + frames1; ++f) {
                uint8_t* s = &audio[f * frameBytes + size_t(c) * bytesPerSample];
                std::memset(s, bytesPerSample == 1 ? 128 : 0, size_t(bytesPerSample));
            }
        }
        std::vector<IxmlTrack> tracks;
        for (int c = 0; c < channels; ++c) {
            tracks.push_back({c + 1, c + 1, "T" + std::to_string(c)});
        }
        TempDir dir;
        const std::vector<uint8_t> first(audio.begin(),
                                         audio.begin() + size_t{frameBytes} * frames0);
        const std::vector<uint8_t> second(audio.begin() + size_t{frameBytes} * frames0,
                                          audio.end());
        WriteBytes(dir.File("QMR07_01.WAV"), WavBytes()
                                                 .Channels(uint16_t(channels))
                                                 .Bits(uint16_t(8 * bytesPerSample))
                                                 .Audio(first)
                                                 .Ixml(IxmlDocument(tracks))
                                                 .Build());
        WriteBytes(dir.File("QMR07_02.WAV"), WavBytes()
                                                 .Channels(uint16_t(channels))
                                                 .Bits(uint16_t(8 * bytesPerSample))
                                                 .Audio(second)
                                                 .Build());
        auto table = NewTable();
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("QMR07_01.WAV").c_str()));
        ASSERT_EQ(2, table->tasks[0].chainLength);
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));

        // A random choice of channels in a random order, in outputs of 1 to 4 channels.
        std::vector<int32_t> order(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            order[size_t(c)] = c;
        }
        std::shuffle(order.begin(), order.end(), rng);
        order.resize(std::uniform_int_distribution<size_t>(1, order.size())(rng));
        OutputList list;
        for (size_t i = 0; i < order.size();) {
            size_t width = std::min(order.size() - i, size_t(rng() % 4 + 1));
            list.outputs.emplace_back(order.begin() + long(i), order.begin() + long(i + width));
            i += width;
        }
        list.peakEnough = 0xFFFFFFFFu;  // measure each output's peak to the end
        std::vector<ChannelLevel> levels;
        list.names.assign(size_t(channels), "");
        list.names[size_t(order.front())] = "Kick & <Snare>";
        const std::vector<uint32_t> outputPeak = RunListed(*table, list, blockBytes, &levels);
        ASSERT_TRUE(table->tasks[0].done);

        const size_t totalFrames = frames0 + frames1;
        std::vector<ChannelLevel> expectedLevels(static_cast<size_t>(channels));
        for (size_t f = 0; f < totalFrames; ++f) {
            for (int c = 0; c < channels; ++c) {
                ReferenceLevel(&audio[f * frameBytes + size_t(c) * bytesPerSample], bytesPerSample,
                               expectedLevels[size_t(c)]);
            }
        }
        ASSERT_EQ(expectedLevels.size(), levels.size());
        for (size_t c = 0; c < levels.size(); ++c) {
            EXPECT_EQ(expectedLevels[c].peak, levels[c].peak) << "channel " << c;
            EXPECT_EQ(expectedLevels[c].clipped, levels[c].clipped) << "channel " << c;
        }
        ASSERT_EQ(list.outputs.size(), outputPeak.size());
        size_t files = 0;
        for (const std::string& name : dir.List()) {
            files += name.compare(0, 3, "out") == 0 ? 1 : 0;
        }
        EXPECT_EQ(list.outputs.size(), files);
        for (size_t k = 0; k < list.outputs.size(); ++k) {
            const std::vector<int32_t>& own = list.outputs[k];
            std::string path;
            ASSERT_TRUE(BuildListedOutputPath(*table, 0, list, k, path));
            const std::vector<uint8_t> file = ReadBytes(path);
            ASSERT_GE(file.size(), 80u);
            EXPECT_EQ(own.size(), size_t(file[58] | file[59] << 8)) << path;
            std::vector<uint8_t> expected;
            uint32_t peak = 0;
            for (size_t f = 0; f < totalFrames; ++f) {
                for (int32_t c : own) {
                    const uint8_t* s = &audio[f * frameBytes + size_t(c) * bytesPerSample];
                    expected.insert(expected.end(), s, s + bytesPerSample);
                }
            }
            for (int32_t c : own) {
                peak = std::max(peak, expectedLevels[size_t(c)].peak);
            }
            EXPECT_EQ(peak, outputPeak[k]) << path;
            ASSERT_EQ(expected.size(), Le32(file, 76)) << path;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 80)) << path;
            // The iXML chunk names its own tracks: the count, each channel in its order, the name
            // given (escaped) in place of the recording's.
            const std::string tail(file.begin() + 80 + long(expected.size()), file.end());
            EXPECT_NE(std::string::npos,
                      tail.find("<TRACK_COUNT>" + std::to_string(own.size()) + "</TRACK_COUNT>"));
            for (size_t i = 0; i < own.size(); ++i) {
                const std::string name = own[i] == order.front() ? "Kick &amp; &lt;Snare&gt;"
                                                                 : "T" + std::to_string(own[i]);
                EXPECT_NE(std::string::npos,
                          tail.find("<CHANNEL_INDEX>" + std::to_string(own[i] + 1) +
                                    "</CHANNEL_INDEX><INTERLEAVE_INDEX>" + std::to_string(i + 1) +
                                    "</INTERLEAVE_INDEX><NAME>" + name + "</NAME>"))
                    << path << ": track " << i;
            }
        }
    }
}

// The smallest and largest values of every sample size, and their neighbours: magnitude and the
// count of samples at full scale.
TEST(ListedOutputs, LevelsAtTheBoundsOfEachSampleSize) {
    struct Case {
        int bytes;
        std::vector<uint8_t> sample;
        uint32_t magnitude;
        bool full;
    };
    const Case cases[] = {
        {1, {128}, 0, false},
        {1, {255}, 127, true},
        {1, {254}, 126, false},
        {1, {0}, 128, true},
        {1, {1}, 127, false},
        {2, {0, 0}, 0, false},
        {2, {0xFF, 0x7F}, 32767, true},
        {2, {0xFE, 0x7F}, 32766, false},
        {2, {0x00, 0x80}, 32768, true},
        {2, {0x01, 0x80}, 32767, false},
        {2, {0xFF, 0xFF}, 1, false},
        {3, {0xFF, 0xFF, 0x7F}, 8388607, true},
        {3, {0x00, 0x00, 0x80}, 8388608, true},
        {3, {0xFF, 0xFF, 0xFF}, 1, false},
        {4, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647u, true},
        {4, {0x00, 0x00, 0x00, 0x80}, 2147483648u, true},
        {4, {0x01, 0x00, 0x00, 0x80}, 2147483647u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, magnitude " << c.magnitude);
        ChannelLevel level;
        ScanChannelLevels(c.sample.data(), 1, 1, c.bytes, &level);
        EXPECT_EQ(c.magnitude, level.peak);
        EXPECT_EQ(c.full ? 1u : 0u, level.clipped);
        EXPECT_EQ(c.magnitude, SamplePeak(c.sample.data(), 1, c.bytes, 0xFFFFFFFFu));
        EXPECT_EQ(c.magnitude == 0 ? 0u : 1u, SamplePeak(c.sample.data(), 1, c.bytes, 1));
        // The same sample in every channel of wider frames: the vector scans of 16- and 24-bit
        // frames (eight and four channels at a time) and the channels they leave to the plain
        // loop, the last frame included.
        for (int channels : {4, 8, 9, 13, 80}) {
            constexpr uint32_t FRAMES = 5;
            std::vector<uint8_t> frames;
            for (uint32_t n = 0; n < FRAMES * uint32_t(channels); ++n) {
                frames.insert(frames.end(), c.sample.begin(), c.sample.end());
            }
            EXPECT_EQ(c.magnitude,
                      SamplePeak(frames.data(), FRAMES * uint32_t(channels), c.bytes, 0xFFFFFFFFu))
                << channels << " channels packed";
            std::vector<ChannelLevel> wide(static_cast<size_t>(channels));
            ScanChannelLevels(frames.data(), FRAMES, channels, c.bytes, wide.data());
            for (int k = 0; k < channels; ++k) {
                EXPECT_EQ(c.magnitude, wide[size_t(k)].peak) << channels << " channels, " << k;
                EXPECT_EQ(c.full ? FRAMES : 0u, wide[size_t(k)].clipped)
                    << channels << " channels, " << k;
            }
        }
    }
}

// Integer frames of every sample size from 16 bits up (vector scans of 16-, 24- and 32-bit frames)
// against the levels computed here one sample at a time: the ends of the range in every lane of
// every channel count the vectors fill whole, in part and across frames, for frame counts that
// leave every tail; each channel's samples their own (a sample counted in the wrong channel
// moves a peak).
TEST(ListedOutputs, IntegerLevelsInEveryLaneAsDefined) {
    std::mt19937 random(38);
    for (int32_t bytes : {2, 3, 4}) {
        const int32_t bits = 8 * bytes;
        const int64_t largest = (int64_t{1} << (bits - 1)) - 1, smallest = -largest - 1;
        for (int32_t channels : {1, 2, 3, 4, 5, 8, 9, 13}) {
            for (uint32_t frames = 1; frames <= 9; ++frames) {
                const uint32_t count = frames * uint32_t(channels);
                for (int64_t special : {largest, smallest, smallest + 1, int64_t{0}}) {
                    for (uint32_t at = 0; at < count; ++at) {
                        SCOPED_TRACE(testing::Message()
                                     << bits << "-bit, " << channels << " channels, " << frames
                                     << " frames, " << special << " at " << at);
                        std::vector<int64_t> values(count);
                        for (uint32_t i = 0; i < count; ++i) {
                            // Below a quarter of full scale, so only the special reaches the ends.
                            const int64_t quarter = int64_t{1} << (bits - 3);
                            values[i] = i == at
                                            ? special
                                            : int64_t(random() % uint64_t(2 * quarter)) - quarter;
                        }
                        std::vector<uint8_t> samples(count * uint32_t(bytes));
                        std::vector<ChannelLevel> expected(static_cast<size_t>(channels));
                        for (uint32_t i = 0; i < count; ++i) {
                            for (int32_t b = 0; b < bytes; ++b) {
                                samples[i * uint32_t(bytes) + uint32_t(b)] =
                                    uint8_t(uint64_t(values[i]) >> (8 * b));
                            }
                            ChannelLevel& level = expected[i % uint32_t(channels)];
                            level.peak = std::max(level.peak, uint32_t(std::llabs(values[i])));
                            level.clipped += values[i] == largest || values[i] == smallest;
                        }
                        std::vector<ChannelLevel> got(static_cast<size_t>(channels));
                        ScanChannelLevels(samples.data(), frames, channels, bytes, got.data());
                        for (size_t c = 0; c < got.size(); ++c) {
                            ASSERT_EQ(expected[c].peak, got[c].peak) << "channel " << c;
                            ASSERT_EQ(expected[c].clipped, got[c].clipped) << "channel " << c;
                        }
                    }
                }
            }
        }
    }
}

// A level's magnitude is the first one whose shown level (what --levels prints) is not below it:
// one less is below, as is digital silence. A peak at the level is kept, and a peak shown as -60.0
// is not below -60 even where its exact level is a little lower.
TEST(ListedOutputs, ALevelSplitsPeaksExactlyAtItsMagnitude) {
    EXPECT_EQ(1u, MagnitudeAtDbfs(-200.0, 3));  // only silence is below
    EXPECT_EQ(32769u, MagnitudeAtDbfs(0.1, 2));  // above full scale: every peak is below
    struct Case {
        double dbfs;
        int32_t bytes;
    };
    for (const Case& c : {Case{-60.0, 3}, Case{-60.0, 2}, Case{-70.0, 3}, Case{-6.0, 2},
                          Case{-20.5, 1}, Case{-0.1, 4}, Case{0.0, 2}}) {
        SCOPED_TRACE(std::to_string(c.dbfs) + " dBFS, " + std::to_string(c.bytes) + " bytes");
        const uint32_t at = MagnitudeAtDbfs(c.dbfs, c.bytes);
        EXPECT_LT(ShownPeakDbfs(at - 1, c.bytes), c.dbfs);
        EXPECT_GE(ShownPeakDbfs(at, c.bytes), c.dbfs);
        char shown[32];
        snprintf(shown, sizeof shown, "%.1f", PeakDbfs(at, c.bytes));
        EXPECT_EQ(ShownPeakDbfs(at, c.bytes), std::strtod(shown, nullptr));
    }
    // 24-bit: 8388 of 8388608 is -60.0006 dBFS, printed -60.0: kept by --skip-silent=-60.
    EXPECT_LT(PeakDbfs(8388, 3), -60.0);
    EXPECT_LE(MagnitudeAtDbfs(-60.0, 3), 8388u);
    EXPECT_GT(MagnitudeAtDbfs(-60.0, 3), 8300u);
}
