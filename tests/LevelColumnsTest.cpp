#include "LevelColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "FloatLevels.h"
#include "LevelScan.h"

namespace {

struct Shape {
    const char* name;
    int32_t channels;
    int32_t bytesPerSample;
    bool floatSamples;
};

// Samples written and read back by the test's own code, never the engine's.
struct Recording {
    Shape shape;
    uint64_t frames = 0;
    std::vector<uint8_t> bytes;
    std::vector<double> values;  // frame after frame, channel after channel; integers as read

    size_t FrameBytes() const { return static_cast<size_t>(shape.channels) * shape.bytesPerSample; }
};

double FullScaleOf(int32_t bytesPerSample) {
    return std::ldexp(1.0, 8 * bytesPerSample - 1);
}

void PutSample(uint8_t* p, const Shape& shape, double value) {
    if (shape.floatSamples) {
        if (shape.bytesPerSample == 4) {
            const float f = static_cast<float>(value);
            memcpy(p, &f, 4);
        } else {
            memcpy(p, &value, 8);
        }
        return;
    }
    const int64_t v = static_cast<int64_t>(value);
    const uint64_t raw =
        shape.bytesPerSample == 1 ? static_cast<uint64_t>(v + 128) : static_cast<uint64_t>(v);
    for (int32_t b = 0; b < shape.bytesPerSample; ++b) {
        p[b] = static_cast<uint8_t>(raw >> (8 * b));
    }
}

// Noise of several levels, a stretch of digital silence in channel 1, a channel that is silent
// throughout (the last), and full-scale samples at known frames.
Recording MakeRecording(const Shape& shape, uint64_t frames, uint32_t seed) {
    Recording r;
    r.shape = shape;
    r.frames = frames;
    r.bytes.resize(frames * r.FrameBytes());
    r.values.resize(frames * static_cast<size_t>(shape.channels));
    std::mt19937 random(seed);
    const double full = shape.floatSamples ? 1.0 : FullScaleOf(shape.bytesPerSample);
    for (uint64_t f = 0; f < frames; ++f) {
        for (int32_t c = 0; c < shape.channels; ++c) {
            double value = 0;
            const bool silent = (c == 1 && f >= frames / 3 && f < frames / 2) ||
                                (c == shape.channels - 1 && shape.channels > 2);
            if (!silent) {
                const double level = std::ldexp(1.0, -static_cast<int>((f / 997 + c) % 12));
                const double span = full * level * 0.9;
                value = std::uniform_real_distribution<double>(-span, span)(random);
                if (!shape.floatSamples) {
                    value = std::floor(value);
                }
            }
            if (c == 0 && (f == 1234 || f == 1235 || f == frames - 1)) {
                value = shape.floatSamples ? -1.25 : -full;  // the smallest value
            }
            if (c == 0 && f == 5001) {
                value = shape.floatSamples ? 1.0 : full - 1;  // the largest value
            }
            if (shape.floatSamples && shape.bytesPerSample == 4) {
                value = static_cast<double>(static_cast<float>(value));
            }
            r.values[f * shape.channels + c] = value;
            PutSample(&r.bytes[f * r.FrameBytes() + c * shape.bytesPerSample], shape, value);
        }
    }
    return r;
}

struct Expected {
    double peak = 0;  // magnitude
    uint32_t clipped = 0;
    uint32_t firstClip = LevelColumn::NO_CLIP;
    bool silent = true;
};

// The columns as the test computes them from the values.
std::vector<Expected> ExpectedColumns(const Recording& r, uint64_t columnFrames) {
    const uint64_t columns = (r.frames + columnFrames - 1) / columnFrames;
    std::vector<Expected> out(columns * r.shape.channels);
    const double full = FullScaleOf(r.shape.bytesPerSample);
    for (uint64_t f = 0; f < r.frames; ++f) {
        for (int32_t c = 0; c < r.shape.channels; ++c) {
            const double v = r.values[f * r.shape.channels + c];
            Expected& e = out[(f / columnFrames) * r.shape.channels + c];
            e.peak = std::fabs(v) > e.peak ? std::fabs(v) : e.peak;
            const bool clipped =
                r.shape.floatSamples ? std::fabs(v) >= 1.0 : (v == -full || v == full - 1);
            if (clipped) {
                ++e.clipped;
                const uint32_t at = static_cast<uint32_t>(f % columnFrames);
                e.firstClip = at < e.firstClip ? at : e.firstClip;
            }
            e.silent = e.silent && v == 0;
        }
    }
    return out;
}

double PeakMagnitude(const LevelColumns& columns, uint32_t peak) {
    return columns.floatSamples ? FloatKeyMagnitude(peak, columns.bytesPerSample) : peak;
}

void ExpectColumns(const Recording& r, const LevelColumns& got) {
    const std::vector<Expected> expected = ExpectedColumns(r, got.columnFrames);
    ASSERT_EQ(expected.size(), got.cells.size());
    for (uint32_t col = 0; col < got.columns; ++col) {
        for (int32_t c = 0; c < r.shape.channels; ++c) {
            SCOPED_TRACE(testing::Message() << "column " << col << " channel " << c);
            const Expected& e = expected[col * r.shape.channels + c];
            const LevelColumn& cell = ColumnAt(got, col, c);
            if (r.shape.floatSamples && r.shape.bytesPerSample == 8) {
                // 64-bit keys round the magnitude up by at most a relative 2^-20.
                EXPECT_GE(PeakMagnitude(got, cell.peak), e.peak);
                EXPECT_LE(PeakMagnitude(got, cell.peak), e.peak * (1 + std::ldexp(1.0, -20)));
            } else {
                EXPECT_EQ(e.peak, PeakMagnitude(got, cell.peak));
            }
            EXPECT_EQ(e.clipped, cell.clipped);
            EXPECT_EQ(e.firstClip, cell.firstClip);
            EXPECT_EQ(e.silent, IsSilentColumn(got, col, c));
        }
    }
}

const Shape kShapes[] = {
    {"16-bit, 3 channels", 3, 2, false}, {"16-bit, 10 channels (eight at a time)", 10, 2, false},
    {"24-bit, 5 channels", 5, 3, false}, {"24-bit, 9 channels (four at a time)", 9, 3, false},
    {"32-bit integer", 3, 4, false},     {"8-bit", 3, 1, false},
    {"32-bit float", 4, 4, true},        {"64-bit float", 3, 8, true},
};

}  // namespace

TEST(LevelColumns, ColumnsAreAtLeastOneASecondAndNeverMoreThanTheWidth) {
    struct Case {
        uint64_t frames;
        uint32_t rate;
        uint32_t maxColumns;
        uint64_t columnFrames;
    };
    const Case cases[] = {
        {48000ull * 7200, 48000, 7200, 48000},  // two hours, 7200 columns: one a second
        {48000ull * 600, 48000, 3600, 8000},    // ten minutes in 3600 columns
        {480001, 48000, 3600, 134},             // ten seconds and a frame
        {100, 48000, 3600, 1},                  // fewer frames than columns: one frame each
        {0, 48000, 3600, 1},
        {96000ull * 7200, 96000, 3600, 192000},  // longer than the width in seconds: the width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const uint64_t frames = LevelColumnFrames(c.frames, c.maxColumns);
        EXPECT_EQ(c.columnFrames, frames);
        const uint64_t columns = (c.frames + frames - 1) / frames;
        EXPECT_LE(columns, c.maxColumns);
        if (c.frames <= uint64_t{c.rate} * c.maxColumns) {
            EXPECT_LE(frames, c.rate);
        }
    }
}

// Blocks of whole frames of every size, given out of order to two workers, each with its own
// columns, merged at the end: the columns equal the test's own, and the whole recording's levels
// taken on the way equal one scan of it.
TEST(LevelColumns, PeaksClipsAndSilencePerColumnFromTwoWorkers) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const Recording r = MakeRecording(shape, 10007, 7);
        LevelColumns workers[2];
        ASSERT_TRUE(PrepareLevelColumns(workers[0], r.frames, shape.channels, shape.bytesPerSample,
                                        shape.floatSamples, 37));
        ASSERT_TRUE(PrepareLevelColumns(workers[1], r.frames, shape.channels, shape.bytesPerSample,
                                        shape.floatSamples, 37));
        EXPECT_EQ(271u, workers[0].columnFrames);
        EXPECT_EQ(37u, workers[0].columns);
        // Blocks of 1000 frames (the runner's block need not meet a column's end), the last short.
        std::vector<uint64_t> starts;
        for (uint64_t f = 0; f < r.frames; f += 1000) {
            starts.push_back(f);
        }
        std::shuffle(starts.begin(), starts.end(), std::mt19937(3));
        std::vector<ChannelLevel> levels[2];
        levels[0].resize(shape.channels);
        levels[1].resize(shape.channels);
        std::thread second([&] {
            for (size_t i = 1; i < starts.size(); i += 2) {
                const uint64_t n = r.frames - starts[i] < 1000 ? r.frames - starts[i] : 1000;
                AddLevelColumns(workers[1], starts[i], &r.bytes[starts[i] * r.FrameBytes()],
                                static_cast<uint32_t>(n), levels[1].data());
            }
        });
        for (size_t i = 0; i < starts.size(); i += 2) {
            const uint64_t n = r.frames - starts[i] < 1000 ? r.frames - starts[i] : 1000;
            AddLevelColumns(workers[0], starts[i], &r.bytes[starts[i] * r.FrameBytes()],
                            static_cast<uint32_t>(n), levels[0].data());
        }
        second.join();
        ASSERT_TRUE(MergeLevelColumns(workers[0], workers[1]));
        ExpectColumns(r, workers[0]);

        std::vector<ChannelLevel> whole(shape.channels);
        auto scan = shape.floatSamples ? ScanFloatChannelLevels : ScanChannelLevels;
        scan(r.bytes.data(), static_cast<uint32_t>(r.frames), shape.channels, shape.bytesPerSample,
             whole.data());
        for (int32_t c = 0; c < shape.channels; ++c) {
            EXPECT_EQ(whole[c].peak, std::max(levels[0][c].peak, levels[1][c].peak));
            EXPECT_EQ(whole[c].clipped, levels[0][c].clipped + levels[1][c].clipped);
        }
        EXPECT_EQ(4u, whole[0].clipped);
    }
}

// A chain whose first member ends inside a frame: the runner reads the stream across the cut
// and hands over whole frames only, so a block that spans the cut gives the same columns as the
// unbroken recording; one frame at a time gives them too.
TEST(LevelColumns, ChainCutInsideAFrame) {
    const Shape shape = {"24-bit, 3 channels", 3, 3, false};
    const Recording r = MakeRecording(shape, 6000, 11);
    const size_t cut = 2500 * r.FrameBytes() + 4;  // the recorder's cut: 4 bytes into a frame
    const std::vector<uint8_t> first(r.bytes.begin(), r.bytes.begin() + cut);
    const std::vector<uint8_t> second(r.bytes.begin() + cut, r.bytes.end());
    LevelColumns columns;
    ASSERT_TRUE(PrepareLevelColumns(columns, r.frames, 3, 3, false, 25));
    for (uint64_t start = 0; start < r.frames;
         start += 700) {  // the stream, read as the runner does
        const uint64_t n = std::min<uint64_t>(700, r.frames - start);
        std::vector<uint8_t> block;
        for (size_t b = start * r.FrameBytes(); b < (start + n) * r.FrameBytes(); ++b) {
            block.push_back(b < cut ? first[b] : second[b - cut]);
        }
        AddLevelColumns(columns, start, block.data(), static_cast<uint32_t>(n), nullptr);
    }
    ExpectColumns(r, columns);

    LevelColumns framewise;
    ASSERT_TRUE(PrepareLevelColumns(framewise, r.frames, 3, 3, false, 25));
    for (uint64_t f = 0; f < r.frames; ++f) {
        AddLevelColumns(framewise, f, &r.bytes[f * r.FrameBytes()], 1, nullptr);
    }
    ExpectColumns(r, framewise);
}

TEST(LevelColumns, RefusesShapesNoScanTakesAndFramesPastTheEnd) {
    LevelColumns columns;
    EXPECT_FALSE(PrepareLevelColumns(columns, 100, 0, 2, false, 10));
    EXPECT_FALSE(PrepareLevelColumns(columns, 100, 257, 2, false, 10));
    EXPECT_FALSE(PrepareLevelColumns(columns, 100, 2, 3, true, 10));
    EXPECT_FALSE(PrepareLevelColumns(columns, 100, 2, 5, false, 10));
    EXPECT_FALSE(PrepareLevelColumns(columns, 100, 2, 2, false, 0));
    EXPECT_TRUE(columns.cells.empty());

    ASSERT_TRUE(PrepareLevelColumns(columns, 4, 1, 2, false, 2));
    const int16_t samples[6] = {0, 0, 0, 0, 32767, 32767};  // two frames past the end
    AddLevelColumns(columns, 0, reinterpret_cast<const uint8_t*>(samples), 6, nullptr);
    EXPECT_TRUE(IsSilentColumn(columns, 1, 0));
    EXPECT_EQ(0u, ColumnAt(columns, 1, 0).clipped);

    LevelColumns other;
    ASSERT_TRUE(PrepareLevelColumns(other, 5, 1, 2, false, 2));
    EXPECT_FALSE(MergeLevelColumns(columns, other));
}
