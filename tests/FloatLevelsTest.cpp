// Levels of float samples: peaks against 1.0, peaks above it kept, NaN and infinite samples
// counted apart, +0.0 and -0.0 silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "FloatLevels.h"

namespace {

// The samples as `bytesPerSample`-byte floats, packed.
std::vector<uint8_t> Pack(const std::vector<double>& values, int32_t bytesPerSample) {
    std::vector<uint8_t> out(values.size() * static_cast<size_t>(bytesPerSample));
    for (size_t i = 0; i < values.size(); ++i) {
        if (bytesPerSample == 4) {
            // Narrowing rounds to the nearest float, so a magnitude far below the 32-bit range
            // turns into a zero here.
            const float value = static_cast<float>(values[i]);
            memcpy(out.data() + i * 4, &value, 4);
        } else {
            memcpy(out.data() + i * 8, &values[i], 8);
        }
    }
    return out;
}

}  // namespace

TEST(FloatLevels, PeaksFullScaleAndSpecialValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> samples;  // one channel
        double peakDbfs;              // -inf for silence
        uint64_t clipped, nans, infinites;
        bool silent;  // by the skip-silent test without a level
    };
    const Case cases[] = {
        {"half scale", {0.25, -0.5, 0.125}, 20 * std::log10(0.5), 0, 0, 0, false},
        {"above full scale", {1.5, -1.0, 0.99}, 20 * std::log10(1.5), 2, 0, 0, false},
        {"minus zero is silence", {-0.0, 0.0, -0.0}, -inf, 0, 0, 0, true},
        {"NaN and infinity counted", {nan, 0.5, -inf, inf}, 20 * std::log10(0.5), 0, 1, 2, false},
        {"only NaN", {nan, -nan}, -inf, 0, 2, 0, false},
        {"smallest subnormal", {-4.9406564584124654e-324, 0.0}, -inf, 0, 0, 0, false},
    };
    for (int32_t bytes : {4, 8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 4 ? ", 32-bit" : ", 64-bit"));
            std::vector<double> samples = c.samples;
            if (bytes == 4 && std::string(c.name) == "smallest subnormal") {
                samples[0] = -1.401298464324817e-45;  // the 32-bit one
            }
            const std::vector<uint8_t> packed = Pack(samples, bytes);
            ChannelLevel level;
            ScanFloatChannelLevels(packed.data(), static_cast<uint32_t>(samples.size()), 1, bytes,
                                   &level);
            if (std::isinf(c.peakDbfs)) {
                EXPECT_TRUE(level.peak <= 1u);
            } else {
                EXPECT_NEAR(c.peakDbfs, FloatPeakDbfs(level.peak, bytes), 1e-5);
            }
            EXPECT_EQ(c.clipped, level.clipped);
            EXPECT_EQ(c.nans, level.nan);
            EXPECT_EQ(c.infinites, level.infinite);
            const uint32_t peak =
                FloatSamplePeak(packed.data(), samples.size(), bytes, 0xFFFFFFFFu);
            EXPECT_EQ(c.silent, peak < 1u);
        }
    }
}

// Interleaved channels keep their own levels.
TEST(FloatLevels, ChannelsApart) {
    const std::vector<uint8_t> frames = Pack({0.5, -0.0, -2.0, 0.0, 0.25, -0.0}, 8);
    ChannelLevel levels[2];
    ScanFloatChannelLevels(frames.data(), 3, 2, 8, levels);
    EXPECT_NEAR(20 * std::log10(2.0), FloatPeakDbfs(levels[0].peak, 8), 1e-5);
    EXPECT_EQ(1u, levels[0].clipped);
    EXPECT_EQ(0u, levels[1].peak);
}

// A magnitude is below a level exactly when its key is below the level's key, and that is when
// its shown level is: -20.05 dBFS and above show as -20.0, which is not below -20, as for integer
// levels.
TEST(FloatLevels, ThresholdKeysFollowTheShownLevel) {
    for (int32_t bytes : {4, 8}) {
        SCOPED_TRACE(bytes == 4 ? "32-bit" : "64-bit");
        const uint32_t at = FloatKeyAtDbfs(-20.0, bytes);
        EXPECT_EQ(-20.0, ShownDbfs(FloatPeakDbfs(at, bytes)));
        EXPECT_EQ(-20.1, ShownDbfs(FloatPeakDbfs(at - 1, bytes)));
        const double edge = std::pow(10.0, -20.05 / 20.0);  // shown as -20.0 or -20.1
        EXPECT_LT(FloatMagnitudeKey(edge * 0.9999, bytes), at);
        EXPECT_GE(FloatMagnitudeKey(edge * 1.0001, bytes), at);
        EXPECT_GE(FloatMagnitudeKey(0.1, bytes), at);
        EXPECT_EQ(1u, FloatKeyAtDbfs(-7000.0, bytes));  // only silence is below
        EXPECT_EQ(0u, FloatMagnitudeKey(0.0, bytes));
    }
}

// 64-bit peaks keep their own range: past the largest 32-bit float and below its smallest one.
TEST(FloatLevels, SixtyFourBitPeaksAsTheyAre) {
    struct Case {
        double magnitude;
        double dbfs;
    };
    const Case cases[] = {{1e300, 6000.0}, {1e-300, -6000.0}, {4e38, 20 * std::log10(4e38)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magnitude);
        const std::vector<uint8_t> packed = Pack({-c.magnitude, 0.0}, 8);
        ChannelLevel level;
        ScanFloatChannelLevels(packed.data(), 2, 1, 8, &level);
        EXPECT_NEAR(c.dbfs, FloatPeakDbfs(level.peak, 8), 1e-4);
    }
    EXPECT_LT(FloatMagnitudeKey(1e300, 8), FloatMagnitudeKey(1e301, 8));
}

namespace {

// Bit patterns that each take their own path through a scan, of 32- and of 64-bit floats:
// NaN (also negative, also with only the low half of a 64-bit NaN's fraction set), both
// infinities, both zeros, 1.0 and just below it, the largest finite magnitude (whose 64-bit key
// is rounded down to stay below infinity's), the smallest subnormal.
const uint32_t kSpecial32[] = {0x7FC00000, 0xFFC00001, 0x7F800001, 0x7F800000,
                               0xFF800000, 0x00000000, 0x80000000, 0x3F800000,
                               0xBF7FFFFF, 0x7F7FFFFF, 0x80000001};
const uint64_t kSpecial64[] = {
    0x7FF8000000000000, 0xFFF0000000000001, 0x7FF0000000000001, 0x7FF0000000000000,
    0xFFF0000000000000, 0x0000000000000000, 0x8000000000000000, 0x3FF0000000000000,
    0xBFEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, 0x8000000000000001, 0x7FEFFFFF00000001,
};

uint64_t Bits(const std::vector<uint8_t>& samples, size_t i, int32_t bytes) {
    uint64_t bits = 0;
    memcpy(&bits, samples.data() + i * static_cast<size_t>(bytes), static_cast<size_t>(bytes));
    return bits;
}

double Value(uint64_t bits, int32_t bytes) {
    if (bytes == 4) {
        float value;
        const uint32_t low = static_cast<uint32_t>(bits);
        memcpy(&value, &low, 4);
        return static_cast<double>(value);
    }
    double value;
    memcpy(&value, &bits, 8);
    return value;
}

// Levels as the scans' definition gives them, one sample at a time, without the vectors: the
// reference every lane must match.
std::vector<ChannelLevel> ReferenceLevels(const std::vector<uint8_t>& samples, int32_t channels,
                                          int32_t bytes) {
    std::vector<ChannelLevel> levels(static_cast<size_t>(channels));
    const size_t count = samples.size() / static_cast<size_t>(bytes);
    for (size_t i = 0; i < count; ++i) {
        ChannelLevel& level = levels[i % static_cast<size_t>(channels)];
        const double value = Value(Bits(samples, i, bytes), bytes);
        if (std::isnan(value)) {
            level.nan += 1;
        } else if (std::isinf(value)) {
            level.infinite += 1;
        } else {
            level.peak = std::max(level.peak, FloatMagnitudeKey(std::fabs(value), bytes));
            level.clipped += std::fabs(value) >= 1.0 ? 1 : 0;
        }
    }
    return levels;
}

// The packed peak as the definition gives it: NaN above all, then infinity, stopping as soon as
// `enough` is reached.
uint32_t ReferencePeak(const std::vector<uint8_t>& samples, int32_t bytes, uint32_t enough) {
    uint32_t peak = 0;
    const size_t count = samples.size() / static_cast<size_t>(bytes);
    for (size_t i = 0; i < count && peak < enough; ++i) {
        const double value = Value(Bits(samples, i, bytes), bytes);
        uint32_t key = 0xFFFFFFFFu;
        if (std::isinf(value)) {
            key = bytes == 4 ? 0x7F800000u : 0x7FF00000u;
        } else if (!std::isnan(value)) {
            key = FloatMagnitudeKey(std::fabs(value), bytes);
        }
        peak = std::max(peak, key);
    }
    return peak;
}

// Ordinary samples below 1.0, every one its own magnitude, so a sample counted in the wrong
// channel moves a peak.
std::vector<uint8_t> OrdinarySamples(size_t count, int32_t bytes, uint32_t seed) {
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i) {
        const double magnitude = 0.001 + 0.9 * static_cast<double>((i * 7919 + seed) % 1000) / 1000;
        values[i] = (i + seed) % 3 == 0 ? -magnitude : magnitude;
    }
    return Pack(values, bytes);
}

void PutBits(std::vector<uint8_t>& samples, size_t i, uint64_t bits, int32_t bytes) {
    memcpy(samples.data() + i * static_cast<size_t>(bytes), &bits, static_cast<size_t>(bytes));
}

void ExpectLevels(const std::vector<ChannelLevel>& expected, const ChannelLevel* levels) {
    for (size_t c = 0; c < expected.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        EXPECT_EQ(expected[c].peak, levels[c].peak);
        EXPECT_EQ(expected[c].clipped, levels[c].clipped);
        EXPECT_EQ(expected[c].nan, levels[c].nan);
        EXPECT_EQ(expected[c].infinite, levels[c].infinite);
    }
}

}  // namespace

// Every special value in every sample position of short blocks, for channel counts that fill the
// four-sample vectors whole, in part and across frames, and frame counts that leave tails of each
// length: the scan gives what the one-sample-at-a-time definition gives, channel by channel, and
// two calls over a block's halves add up to one call over the block.
TEST(FloatLevels, EverySampleInEveryLaneAsDefined) {
    for (int32_t bytes : {4, 8}) {
        const size_t specials = bytes == 4 ? std::size(kSpecial32) : std::size(kSpecial64);
        for (int32_t channels : {1, 2, 3, 4, 5, 6, 7, 8, 12, 17}) {
            for (uint32_t frames : {1u, 2u, 3u, 4u, 5u, 7u, 9u}) {
                const size_t count = size_t{frames} * static_cast<size_t>(channels);
                for (size_t kind = 0; kind < specials; ++kind) {
                    const uint64_t special = bytes == 4 ? kSpecial32[kind] : kSpecial64[kind];
                    for (size_t at = 0; at < count; ++at) {
                        SCOPED_TRACE(testing::Message()
                                     << bytes << "-byte, " << channels << " channels, " << frames
                                     << " frames, special " << std::hex << special << std::dec
                                     << " at " << at);
                        std::vector<uint8_t> samples =
                            OrdinarySamples(count, bytes, static_cast<uint32_t>(kind + at));
                        PutBits(samples, at, special, bytes);
                        ChannelLevel levels[17];
                        ScanFloatChannelLevels(samples.data(), frames, channels, bytes, levels);
                        ExpectLevels(ReferenceLevels(samples, channels, bytes), levels);
                        EXPECT_EQ(ReferencePeak(samples, bytes, 0xFFFFFFFFu),
                                  FloatSamplePeak(samples.data(), count, bytes, 0xFFFFFFFFu));
                        if (HasFailure()) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

// Long blocks: vectors over thousands of frames, tails of every length, specials scattered, and
// the packed peak across its stretches, stopping where the one-sample loop stops when `enough`
// is reached (the value it returns then is that loop's too).
TEST(FloatLevels, LongBlocksAndEarlyStopsAsDefined) {
    std::mt19937 rng(35);
    for (int32_t bytes : {4, 8}) {
        const size_t specials = bytes == 4 ? std::size(kSpecial32) : std::size(kSpecial64);
        for (int32_t channels : {1, 2, 3, 8, 9, 32}) {
            for (uint32_t frames : {4096u, 4099u, 9001u}) {
                SCOPED_TRACE(testing::Message() << bytes << "-byte, " << channels << " channels, "
                                                << frames << " frames");
                const size_t count = size_t{frames} * static_cast<size_t>(channels);
                std::vector<uint8_t> samples = OrdinarySamples(count, bytes, rng());
                for (int n = 0; n < 40; ++n) {
                    const size_t kind = std::uniform_int_distribution<size_t>(0, specials - 1)(rng);
                    PutBits(samples, std::uniform_int_distribution<size_t>(0, count - 1)(rng),
                            bytes == 4 ? kSpecial32[kind] : kSpecial64[kind], bytes);
                }
                const std::vector<ChannelLevel> expected =
                    ReferenceLevels(samples, channels, bytes);
                std::vector<ChannelLevel> whole(static_cast<size_t>(channels));
                ScanFloatChannelLevels(samples.data(), frames, channels, bytes, whole.data());
                ExpectLevels(expected, whole.data());
                std::vector<ChannelLevel> halves(static_cast<size_t>(channels));
                const uint32_t first = frames / 2 + 1;
                ScanFloatChannelLevels(samples.data(), first, channels, bytes, halves.data());
                ScanFloatChannelLevels(
                    samples.data() + size_t{first} * static_cast<size_t>(channels * bytes),
                    frames - first, channels, bytes, halves.data());
                ExpectLevels(expected, halves.data());
                const uint32_t half = FloatMagnitudeKey(0.5, bytes);
                for (uint32_t enough : {1u, half, 0x7F800000u, 0xFFFFFFFFu}) {
                    EXPECT_EQ(ReferencePeak(samples, bytes, enough),
                              FloatSamplePeak(samples.data(), count, bytes, enough));
                }
            }
        }
    }
}
