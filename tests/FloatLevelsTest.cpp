// Levels of float samples: peaks against 1.0, peaks above it kept, NaN and infinite samples
// counted apart, +0.0 and -0.0 silent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "FloatLevels.h"

namespace {

// The samples as `bytesPerSample`-byte floats, packed.
std::vector<uint8_t> Pack(const std::vector<double>& values, int32_t bytesPerSample) {
    std::vector<uint8_t> out(values.size() * static_cast<size_t>(bytesPerSample));
    for (size_t i = 0; i < values.size(); ++i) {
        if (bytesPerSample == 4) {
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
