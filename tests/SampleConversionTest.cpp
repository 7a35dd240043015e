// Sample conversions between integer and float formats: exact widening, narrowing exact where
// the dropped bits are zero and rounded (ties to even) and counted otherwise, float to integer
// clipped and counted, NaN to 0, TPDF dither of the same bytes for the same seed; and the depth
// scan that predicts those counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "SampleConversion.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// `values` as packed little-endian samples of `format` (integers as the format's own values,
// floats as values of full scale 1.0).
std::vector<uint8_t> Pack(SampleFormat format, const std::vector<double>& values) {
    const size_t bytes = static_cast<size_t>(SampleFormatBytes(format));
    std::vector<uint8_t> out(values.size() * bytes);
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t* p = out.data() + i * bytes;
        if (format == SAMPLE_FLOAT32) {
            const float value = static_cast<float>(values[i]);
            memcpy(p, &value, 4);
        } else if (format == SAMPLE_FLOAT64) {
            memcpy(p, &values[i], 8);
        } else {
            int64_t value = static_cast<int64_t>(values[i]);
            if (format == SAMPLE_UINT8) {
                value += 128;
            }
            for (size_t b = 0; b < bytes; ++b) {
                p[b] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * b));
            }
        }
    }
    return out;
}

// The samples of packed `format` bytes, as Pack takes them.
std::vector<double> Unpack(SampleFormat format, const std::vector<uint8_t>& bytes) {
    const size_t size = static_cast<size_t>(SampleFormatBytes(format));
    std::vector<double> out(bytes.size() / size);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = bytes.data() + i * size;
        if (format == SAMPLE_FLOAT32) {
            float value;
            memcpy(&value, p, 4);
            out[i] = value;
        } else {
            uint64_t word = 0;
            for (size_t b = 0; b < size; ++b) {
                word |= static_cast<uint64_t>(p[b]) << (8 * b);
            }
            const int shift = 64 - 8 * static_cast<int>(size);
            out[i] = static_cast<double>(static_cast<int64_t>(word << shift) >> shift);
        }
    }
    return out;
}

struct Converted {
    std::vector<double> samples;
    ConversionCounts counts;
};

Converted Convert(SampleFormat from, SampleFormat to, const std::vector<double>& values,
                  DitherChoice dither = {}) {
    const std::vector<uint8_t> in = Pack(from, values);
    std::vector<uint8_t> out(values.size() * static_cast<size_t>(SampleFormatBytes(to)));
    Converted c;
    ConvertFrames(from, to, in.data(), static_cast<size_t>(SampleFormatBytes(from)), 1, out.data(),
                  static_cast<uint32_t>(values.size()), 0, dither, &c.counts);
    c.samples = Unpack(to, out);
    return c;
}

// The reference: the exact value in output steps, by long double arithmetic and the library's
// rounding (nearest, ties to even), clipped; NaN to 0. Counts as the conversion documents.
struct Expected {
    double value;
    int changed, clipped;
};

Expected Reference(SampleFormat from, SampleFormat to, double value) {
    const int fromBits = SampleFormatIntegerBits(from);
    const int toBits = SampleFormatIntegerBits(to);
    long double exact = value;  // in output steps
    if (fromBits > 0) {
        exact = std::ldexp(static_cast<long double>(value), (toBits > 0 ? toBits : 1) - fromBits);
    } else if (toBits > 0) {
        exact = std::ldexp(static_cast<long double>(value), toBits - 1);
    }
    if (toBits == 0) {
        const float f = static_cast<float>(exact);
        return {f, static_cast<double>(f) != static_cast<double>(exact) && exact == exact ? 1 : 0,
                0};
    }
    if (std::isnan(exact)) {
        return {0, 0, 1};
    }
    const long double high = std::ldexp(1.0L, toBits - 1) - 1, low = -high - 1;
    const long double rounded = std::isinf(exact) ? exact : std::nearbyint(exact);
    if (rounded > high) {
        return {static_cast<double>(high), 0, 1};
    }
    if (rounded < low) {
        return {static_cast<double>(low), 0, 1};
    }
    return {static_cast<double>(rounded), rounded != exact ? 1 : 0, 0};
}

std::string Name(SampleFormat format) {
    const char* names[] = {"u8", "i16", "i24", "i32", "f32", "f64"};
    return names[format];
}

}  // namespace

// Chosen values against hand-computed results: low bytes zero or not, ties, the top of the range,
// overs, NaN, -0.0 and exactly +-1.0.
TEST(SampleConversion, ChosenValues) {
    struct Case {
        const char* name;
        SampleFormat from, to;
        std::vector<double> in;
        std::vector<double> out;
        uint64_t changed, clipped, nan;
    };
    const double lsb24 = std::ldexp(1.0, -23);
    const Case cases[] = {
        {"32 to 24, zero low bytes: exact",
         SAMPLE_INT32,
         SAMPLE_INT24,
         {0x12345600, -0x12345600, 0x7FFFFF00, -2147483648.0, 0},
         {0x123456, -0x123456, 0x7FFFFF, -0x800000, 0},
         0,
         0,
         0},
        {"32 to 24, one low byte not zero",
         SAMPLE_INT32,
         SAMPLE_INT24,
         {0x12345600, 0x12345601, 0x12345700},
         {0x123456, 0x123456, 0x123457},
         1,
         0,
         0},
        {"32 to 24, ties to even",
         SAMPLE_INT32,
         SAMPLE_INT24,
         {0x12345680, 0x12345780, 0x12345681, -0x80, -0x180},
         {0x123456, 0x123458, 0x123457, 0, -2},
         5,
         0,
         0},
        {"32 to 24, rounded past the top clips",
         SAMPLE_INT32,
         SAMPLE_INT24,
         {0x7FFFFF80, 0x7FFFFFFF, 0x7FFFFF7F},
         {0x7FFFFF, 0x7FFFFF, 0x7FFFFF},
         1,
         2,
         0},
        {"24 to 16",
         SAMPLE_INT24,
         SAMPLE_INT16,
         {0x123400, 0x123480, 0x123580, -0x800000, 0x7FFFFF},
         {0x1234, 0x1234, 0x1236, -0x8000, 0x7FFF},
         2,
         1,
         0},
        {"16 to 24: exact",
         SAMPLE_INT16,
         SAMPLE_INT24,
         {-32768, 32767, -1},
         {-0x800000, 0x7FFF00, -0x100},
         0,
         0,
         0},
        {"8-bit to 16", SAMPLE_UINT8, SAMPLE_INT16, {-128, 127, 0}, {-32768, 32512, 0}, 0, 0, 0},
        {"float to 24: full scale, overs, NaN, -0.0",
         SAMPLE_FLOAT32,
         SAMPLE_INT24,
         {1.0, -1.0, 1.5, -1.5, NaN, -0.0, 0.5, INF, -INF},
         {0x7FFFFF, -0x800000, 0x7FFFFF, -0x800000, 0, 0, 0x400000, 0x7FFFFF, -0x800000},
         0,
         6,
         1},
        {"float to 24: half steps to even",
         SAMPLE_FLOAT32,
         SAMPLE_INT24,
         {0.5 * lsb24, 1.5 * lsb24, -2.5 * lsb24, 0.25 * lsb24, 1.0 - lsb24, 1.0 - 0.5 * lsb24},
         {0, 2, -2, 0, 0x7FFFFF, 0x7FFFFF},
         4,
         1,
         0},
        {"float to 16",
         SAMPLE_FLOAT32,
         SAMPLE_INT16,
         {1.0, -1.0, NaN, 0.25, 1.0 / 65536.0, 3.0 / 65536.0},
         {32767, -32768, 0, 8192, 0, 2},
         2,
         2,
         1},
        {"64-bit float to 32-bit integer",
         SAMPLE_FLOAT64,
         SAMPLE_INT32,
         {1.0, -1.0, 0.5 + std::ldexp(1.0, -32), 1.0 - std::ldexp(1.0, -31)},
         {2147483647.0, -2147483648.0, 1073741824.0, 2147483647.0},
         1,
         1,
         0},
        {"integer to float: exact to 24 bits",
         SAMPLE_INT24,
         SAMPLE_FLOAT32,
         {-0x800000, 0x7FFFFF, 1},
         {-1.0, 1.0 - lsb24, lsb24},
         0,
         0,
         0},
        {"32-bit integer to float: 24 bits of mantissa",
         SAMPLE_INT32,
         SAMPLE_FLOAT32,
         {0x40000000, 0x40000001, 0x7FFFFFFF},
         {0.5, 0.5, 1.0},
         2,
         0,
         0},
        {"64-bit float to 32-bit float",
         SAMPLE_FLOAT64,
         SAMPLE_FLOAT32,
         {0.5, 1.0 + std::ldexp(1.0, -40), 2.0},
         {0.5, 1.0, 2.0},
         1,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted got = Convert(c.from, c.to, c.in);
        ASSERT_EQ(c.out.size(), got.samples.size());
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(c.out[i], got.samples[i]) << "sample " << i;
        }
        EXPECT_EQ(c.changed, got.counts.changed);
        EXPECT_EQ(c.clipped, got.counts.clipped);
        EXPECT_EQ(c.nan, got.counts.nan);
    }
}

// Every pair of formats against the reference, on random values spread over the whole range and
// past it (floats), with exact values mixed in.
TEST(SampleConversion, EveryPairMatchesTheReference) {
    const SampleFormat ins[] = {SAMPLE_UINT8, SAMPLE_INT16,   SAMPLE_INT24,
                                SAMPLE_INT32, SAMPLE_FLOAT32, SAMPLE_FLOAT64};
    const SampleFormat outs[] = {SAMPLE_INT16, SAMPLE_INT24, SAMPLE_INT32, SAMPLE_FLOAT32};
    std::mt19937_64 random(37);
    for (SampleFormat from : ins) {
        std::vector<double> values;
        const int bits = SampleFormatIntegerBits(from);
        for (int i = 0; i < 4000; ++i) {
            if (bits > 0) {
                const int64_t range = int64_t{1} << bits;
                int64_t v =
                    static_cast<int64_t>(random() % static_cast<uint64_t>(range)) - range / 2;
                if (i % 3 == 0 && bits > 8) {
                    v &= ~int64_t{0xFF};  // low byte zero
                }
                values.push_back(static_cast<double>(v));
            } else {
                const double x = std::ldexp(static_cast<double>(random() >> 11), -53) * 2.4 - 1.2;
                values.push_back(i % 3 == 0 ? std::ldexp(std::round(std::ldexp(x, 15)), -15) : x);
            }
        }
        for (SampleFormat to : outs) {
            if (!CanConvertSamples(from, to)) {
                continue;
            }
            SCOPED_TRACE(Name(from) + " to " + Name(to));
            // The reference sees what the input format holds (a 32-bit float rounds first).
            const std::vector<double> in =
                from == SAMPLE_FLOAT32 ? Unpack(from, Pack(from, values)) : values;
            const Converted got = Convert(from, to, in);
            uint64_t changed = 0, clipped = 0;
            for (size_t i = 0; i < in.size(); ++i) {
                const Expected e = Reference(from, to, in[i]);
                ASSERT_EQ(e.value, got.samples[i]) << "sample " << i << " of " << in[i];
                changed += static_cast<uint64_t>(e.changed);
                clipped += static_cast<uint64_t>(e.clipped);
            }
            EXPECT_EQ(changed, got.counts.changed);
            EXPECT_EQ(clipped, got.counts.clipped);
        }
    }
}

// One output of two channels taken from an interleaved input of four, and the same channels
// converted one by one into a planar buffer: the same samples.
TEST(SampleConversion, InterleavedAndPerChannelRuns) {
    const std::vector<double> frames = {0x10000140,  0x20000000,  0x30000000,  0x40000000,
                                        -0x10000000, -0x20000080, -0x30000000, -0x40000000};
    const std::vector<uint8_t> in = Pack(SAMPLE_INT32, frames);
    std::vector<uint8_t> pair(2 * 2 * 3);
    ConversionCounts counts;
    ConvertFrames(SAMPLE_INT32, SAMPLE_INT24, in.data() + 4, 16, 2, pair.data(), 2, 0, {}, &counts);
    EXPECT_EQ(std::vector<double>({0x200000, 0x300000, -0x200000, -0x300000}),
              Unpack(SAMPLE_INT24, pair));
    EXPECT_EQ(1u, counts.changed);  // -0x20000080: a tie, to even

    std::vector<uint8_t> planar(2 * 3);
    ConversionCounts planarCounts;
    ConvertSamples(SAMPLE_INT32, SAMPLE_INT24, in.data(), 16, planar.data(), 3, 2, 0, 0, {},
                   &planarCounts);
    EXPECT_EQ(std::vector<double>({0x100001, -0x100000}), Unpack(SAMPLE_INT24, planar));
    EXPECT_EQ(1u, planarCounts.changed);
}

namespace {

// Input samples that each take their own path through a conversion, as the format's bytes: for
// integers, exact and inexact low bits, ties below and above (to even both ways), the ends of the
// range and a rounding past the top; for 32-bit floats, NaN (quiet, signalling, negative), both
// infinities, both zeros, exactly +-1.0, half steps of 24 and 16 bits on either side of the
// range's ends, the largest finite and the smallest subnormal magnitudes.
const uint32_t kSpecialInt32[] = {0x00000000, 0xFFFFFFFF, 0x00000001, 0x7FFFFFFF, 0x80000000,
                                  0x7FFFFF80, 0x7FFFFF7F, 0x00000080, 0x00000180, 0xFFFFFF80,
                                  0xFFFFFE80, 0x00008000, 0x00018000, 0x7FFF8000, 0x7FFF7FFF,
                                  0x12345600, 0x80000080, 0x80008000, 0x7FFF0000, 0x7FFFFF00};
const uint32_t kSpecialInt24[] = {0x000000, 0xFFFFFF, 0x000001, 0x7FFFFF, 0x800000,
                                  0x000080, 0x000180, 0xFFFF80, 0xFFFE80, 0x7FFF80,
                                  0x7FFF7F, 0x123400, 0x800080, 0x7FFF00};
const uint32_t kSpecialFloat32[] = {
    0x7FC00000, 0x7F800001, 0xFFC00001, 0x7F800000, 0xFF800000, 0x00000000, 0x80000000, 0x3F800000,
    0xBF800000, 0x3F7FFFFF, 0xBF800001, 0x3F7FFF80, 0xBF800080, 0x34000000, 0x34400000, 0xB4A00000,
    0x37000000, 0x37C00000, 0x7F7FFFFF, 0xFF7FFFFF, 0x00000001, 0x80000001, 0x3F000000, 0x4F000000};

// Samples that round without reaching the range's ends: random bits for integers, random values
// within +-1.2 for floats (past full scale too).
uint64_t OrdinarySample(SampleFormat format, std::mt19937& random) {
    const double value = static_cast<double>(random()) / 4294967296.0 * 2.4 - 1.2;
    uint64_t bits = 0;
    if (format == SAMPLE_FLOAT32) {
        const float single = static_cast<float>(value);
        memcpy(&bits, &single, 4);
    } else if (format == SAMPLE_FLOAT64) {
        memcpy(&bits, &value, 8);
    } else {
        bits = random();
    }
    return bits;
}

// 64-bit float values that each take their own path through the depth scan: NaN (both signs),
// both infinities, both zeros, exactly +-1.0, every depth's bounds (1 - 2^-bits and -1 - 2^-bits)
// and the doubles on either side of them, half steps of each depth, the largest finite and the
// smallest subnormal magnitudes.
std::vector<uint64_t> Special64() {
    std::vector<double> values = {NaN,
                                  -NaN,
                                  INF,
                                  -INF,
                                  0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  1e300,
                                  -1e300,
                                  std::numeric_limits<double>::denorm_min()};
    for (int bits : {16, 24, 32}) {
        const double step = std::ldexp(1.0, -bits);
        for (double bound : {1.0 - step, -1.0 - step}) {
            values.insert(values.end(),
                          {bound, std::nextafter(bound, 2.0), std::nextafter(bound, -2.0)});
        }
        values.insert(values.end(), {step, 3 * step, -5 * step, 0.5 * step});
    }
    std::vector<uint64_t> bits(values.size());
    memcpy(bits.data(), values.data(), values.size() * 8);
    return bits;
}

// The special values of an input format, as the bits of its samples.
std::vector<uint64_t> Specials(SampleFormat format) {
    switch (format) {
    case SAMPLE_INT24:
        return std::vector<uint64_t>(std::begin(kSpecialInt24), std::end(kSpecialInt24));
    case SAMPLE_INT32:
        return std::vector<uint64_t>(std::begin(kSpecialInt32), std::end(kSpecialInt32));
    case SAMPLE_FLOAT32:
        return std::vector<uint64_t>(std::begin(kSpecialFloat32), std::end(kSpecialFloat32));
    case SAMPLE_FLOAT64:
        return Special64();
    default:
        return {0x7FFF, 0x8000, 0xFFFF};  // 16 bits: the ends of the range and -1
    }
}

// Calls check(channels, frames, samples) with every special value of `format` at every place
// of blocks of 1 to 9 frames of 1, 2, 3, 5 and 8 channels (vectors filled whole, in part and
// across frames, every tail length), the other samples ordinary; stops at the first failure.
template <typename Check>
void EverySpecialInEveryLane(SampleFormat format, std::mt19937& random, const Check& check) {
    const size_t bytes = static_cast<size_t>(SampleFormatBytes(format));
    for (int32_t channels : {1, 2, 3, 5, 8}) {
        for (uint32_t frames = 1; frames <= 9; ++frames) {
            const uint32_t count = frames * static_cast<uint32_t>(channels);
            for (uint64_t special : Specials(format)) {
                for (uint32_t at = 0; at < count; ++at) {
                    SCOPED_TRACE(testing::Message()
                                 << Name(format) << ", " << channels << " channels, " << frames
                                 << " frames, special " << std::hex << special << std::dec << " at "
                                 << at);
                    std::vector<uint8_t> samples(count * bytes);
                    for (uint32_t i = 0; i < count; ++i) {
                        const uint64_t bits = i == at ? special : OrdinarySample(format, random);
                        memcpy(samples.data() + i * bytes, &bits, bytes);
                    }
                    check(channels, frames, samples);
                    if (testing::Test::HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

}  // namespace

// The copy path's conversion of whole interleaved frames (vector loops where a pair has them)
// against the plain loop channel by channel: every special value in every lane, channel counts
// that fill the vectors whole, in part and across frames, frame counts that leave every tail
// length; the same bytes, nothing written past the last sample, the same counts per channel.
TEST(SampleConversion, InterleavedAsChannelByChannel) {
    struct Pair {
        SampleFormat from, to;
    };
    const Pair pairs[] = {{SAMPLE_INT32, SAMPLE_INT24},   {SAMPLE_INT32, SAMPLE_INT16},
                          {SAMPLE_INT24, SAMPLE_INT16},   {SAMPLE_FLOAT32, SAMPLE_INT24},
                          {SAMPLE_FLOAT32, SAMPLE_INT16}, {SAMPLE_FLOAT32, SAMPLE_INT32},
                          {SAMPLE_INT16, SAMPLE_INT24}};
    std::mt19937 random(36);
    for (const Pair& pair : pairs) {
        SCOPED_TRACE("to " + Name(pair.to));
        const size_t inBytes = static_cast<size_t>(SampleFormatBytes(pair.from));
        const size_t outBytes = static_cast<size_t>(SampleFormatBytes(pair.to));
        EverySpecialInEveryLane(
            pair.from, random,
            [&](int32_t channels, uint32_t frames, const std::vector<uint8_t>& in) {
                // Room past the last sample, to see that nothing is written there.
                std::vector<uint8_t> got(frames * static_cast<uint32_t>(channels) * outBytes + 8,
                                         0xA5);
                std::vector<uint8_t> expected = got;
                ConversionCounts gotCounts[8], expectedCounts[8];
                ConvertInterleaved(pair.from, pair.to, in.data(), channels, got.data(), frames,
                                   gotCounts);
                for (int32_t c = 0; c < channels; ++c) {
                    ConvertSamples(pair.from, pair.to, in.data() + c * inBytes, channels * inBytes,
                                   expected.data() + c * outBytes, channels * outBytes, frames, 0,
                                   c, {}, &expectedCounts[c]);
                }
                ASSERT_EQ(expected, got);
                for (int32_t c = 0; c < channels; ++c) {
                    ASSERT_EQ(expectedCounts[c].changed, gotCounts[c].changed) << c;
                    ASSERT_EQ(expectedCounts[c].clipped, gotCounts[c].clipped) << c;
                    ASSERT_EQ(expectedCounts[c].nan, gotCounts[c].nan) << c;
                }
            });
        if (HasFatalFailure()) {
            return;
        }
    }
}

// TPDF dither: the same seed gives the same bytes, however the frames are cut into runs; another
// seed other bytes; exact samples untouched; every error within one LSB of noise plus half an LSB
// of rounding; the error's variance that of triangular noise plus rounding (1/6 + 1/12 LSB^2),
// which neither no dither (1/12) nor one uniform value (1/6) gives.
TEST(SampleConversion, DitherIsRepeatableAndBounded) {
    struct Case {
        const char* name;
        SampleFormat from, to;
        double lsb;  // one output LSB in input units
    };
    const Case cases[] = {
        {"32-bit integer to 16", SAMPLE_INT32, SAMPLE_INT16, 65536.0},
        {"24-bit integer to 16", SAMPLE_INT24, SAMPLE_INT16, 256.0},
        {"float to 24", SAMPLE_FLOAT32, SAMPLE_INT24, std::ldexp(1.0, -23)},
        {"float to 16", SAMPLE_FLOAT64, SAMPLE_INT16, std::ldexp(1.0, -15)},
    };
    const int32_t channels = 2;
    const uint32_t frames = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(5);
        std::vector<double> values(frames * channels);
        for (size_t i = 0; i < values.size(); i += 2) {
            // Within +-0.9 of 16-bit full scale, every 5th frame exactly on the output's grid.
            double steps =
                std::ldexp(static_cast<double>(random() >> 11), -53) * 1.8 * 32767 - 0.9 * 32767;
            if (i / 2 % 5 == 0) {
                steps = std::round(steps);
            }
            values[i] = c.from == SAMPLE_FLOAT32   ? static_cast<float>(steps * c.lsb)
                        : c.from == SAMPLE_FLOAT64 ? steps * c.lsb
                                                   : std::round(steps * c.lsb);
            values[i + 1] = values[i];  // both channels alike: their noise must differ
        }
        const std::vector<uint8_t> in = Pack(c.from, values);
        const size_t inFrame = static_cast<size_t>(SampleFormatBytes(c.from) * channels);
        const size_t outBytes = static_cast<size_t>(SampleFormatBytes(c.to)) * values.size();
        auto run = [&](uint64_t seed, uint32_t cut) {
            std::vector<uint8_t> out(outBytes);
            ConversionCounts counts;
            const DitherChoice dither = {true, seed};
            ConvertFrames(c.from, c.to, in.data(), inFrame, channels, out.data(), cut, 0, dither,
                          &counts);
            ConvertFrames(c.from, c.to, in.data() + cut * inFrame, inFrame, channels,
                          out.data() + cut * outBytes / frames, frames - cut, cut, dither, &counts);
            return out;
        };
        const std::vector<uint8_t> once = run(1, 0);
        EXPECT_EQ(once, run(1, 7777));
        EXPECT_NE(once, run(2, 0));

        // Within the bound; exact samples exact; the variance of the error.
        const std::vector<double> out = Unpack(c.to, once);
        const double scale = std::ldexp(
            1.0, SampleFormatIntegerBits(c.to) -
                     (SampleFormatIntegerBits(c.from) > 0 ? SampleFormatIntegerBits(c.from) : 1));
        double sum = 0, squares = 0;
        size_t dithered = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            const double error = out[i] - values[i] * scale;  // in output LSBs
            ASSERT_LE(std::fabs(error), 1.5) << "sample " << i;
            if (i / 2 % 5 == 0) {
                ASSERT_EQ(0.0, error) << "sample " << i;
                continue;
            }
            sum += error;
            squares += error * error;
            ++dithered;
        }
        const double mean = sum / static_cast<double>(dithered);
        const double variance = squares / static_cast<double>(dithered) - mean * mean;
        EXPECT_NEAR(0.0, mean, 0.02);
        EXPECT_NEAR(0.25, variance, 0.02);

        // The same input in both channels, other noise in each.
        size_t differing = 0;
        for (size_t i = 0; i < values.size(); i += 2) {
            differing += out[i] != out[i + 1];
        }
        EXPECT_GT(differing, values.size() / 8);
    }
}

// The depth scan counts per channel what ConvertFrames to each depth counts, and tells where 24
// bits are lossless.
TEST(SampleConversion, DepthScanPredictsTheConversion) {
    struct Case {
        const char* name;
        SampleFormat format;
        std::vector<double> frames;  // two channels
        bool lossless24[2];
        uint64_t clipped16[2];
    };
    const double lsb24 = std::ldexp(1.0, -23);
    const Case cases[] = {
        {"32-bit, one channel with a low byte",
         SAMPLE_INT32,
         {0x12345600, 0x12345601, -0x7FFFFF00, 0x7FFFFFFF, 0, 0},
         {true, false},
         {0, 1}},
        {"24-bit", SAMPLE_INT24, {0x123400, 0x7FFFFF, -0x800000, 0x123401}, {true, true}, {0, 1}},
        {"float on the 24-bit grid, and overs and NaN",
         SAMPLE_FLOAT32,
         {0.5, 1.0, -1.0, NaN, 3 * lsb24, 1.25, -0.0, 0.5 * lsb24},
         {true, false},
         {0, 3}},
        {"16-bit", SAMPLE_INT16, {-32768, 32767, 1, -1}, {true, true}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> in = Pack(c.format, c.frames);
        const uint32_t frameCount = static_cast<uint32_t>(c.frames.size() / 2);
        ChannelDepths depths[2];
        ScanChannelDepths(in.data(), frameCount, 2, c.format, depths);
        for (int32_t ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE("channel " + std::to_string(ch));
            EXPECT_EQ(c.lossless24[ch], DepthIsLossless(depths[ch], 24));
            EXPECT_EQ(c.clipped16[ch], depths[ch].clipped[0]);
            for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
                const int32_t bits = SCAN_DEPTH_BITS[d];
                const SampleFormat to =
                    bits == 16 ? SAMPLE_INT16 : (bits == 24 ? SAMPLE_INT24 : SAMPLE_INT32);
                std::vector<uint8_t> out(frameCount * static_cast<size_t>(SampleFormatBytes(to)));
                ConversionCounts counts;
                ConvertSamples(
                    c.format, to, in.data() + static_cast<size_t>(ch * SampleFormatBytes(c.format)),
                    static_cast<size_t>(2 * SampleFormatBytes(c.format)), out.data(),
                    static_cast<size_t>(SampleFormatBytes(to)), frameCount, 0, 0, {}, &counts);
                EXPECT_EQ(counts.changed, depths[ch].changed[d]) << bits << " bits";
                EXPECT_EQ(counts.clipped, depths[ch].clipped[d]) << bits << " bits";
                EXPECT_EQ(counts.changed == 0 && counts.clipped == 0,
                          DepthIsLossless(depths[ch], bits));
            }
        }
    }
}

// The depth scan of interleaved frames (vector loops for 24- and 32-bit integer and 32- and
// 64-bit float) against the conversion's plain loop to each depth, channel by channel: every
// special value in every lane, channel counts that fill the vectors whole, in part and across
// frames, frame counts that leave every tail length.
TEST(SampleConversion, DepthScanAsTheConversionInEveryLane) {
    std::mt19937 random(37);
    for (SampleFormat from : {SAMPLE_INT24, SAMPLE_INT32, SAMPLE_FLOAT32, SAMPLE_FLOAT64}) {
        const size_t inBytes = static_cast<size_t>(SampleFormatBytes(from));
        EverySpecialInEveryLane(
            from, random, [&](int32_t channels, uint32_t frames, const std::vector<uint8_t>& in) {
                ChannelDepths depths[8];
                ScanChannelDepths(in.data(), frames, channels, from, depths);
                for (int32_t c = 0; c < channels; ++c) {
                    for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
                        const SampleFormat to = SCAN_DEPTH_BITS[d] == 16   ? SAMPLE_INT16
                                                : SCAN_DEPTH_BITS[d] == 24 ? SAMPLE_INT24
                                                                           : SAMPLE_INT32;
                        ConversionCounts counts;  // none where the depth holds the samples
                        if (SCAN_DEPTH_BITS[d] < SampleFormatIntegerBits(from) ||
                            SampleFormatIntegerBits(from) == 0) {
                            std::vector<uint8_t> out(frames * 4);
                            ConvertSamples(from, to, in.data() + c * inBytes, channels * inBytes,
                                           out.data(), static_cast<size_t>(SampleFormatBytes(to)),
                                           frames, 0, 0, {}, &counts);
                        }
                        ASSERT_EQ(counts.changed, depths[c].changed[d])
                            << "channel " << c << ", " << SCAN_DEPTH_BITS[d] << " bits";
                        ASSERT_EQ(counts.clipped, depths[c].clipped[d])
                            << "channel " << c << ", " << SCAN_DEPTH_BITS[d] << " bits";
                    }
                }
            });
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(SampleConversion, FormatsOfWaveSamples) {
    struct Case {
        int32_t bytes;
        bool isFloat;
        bool known;
        SampleFormat format;
        bool output;
    };
    const Case cases[] = {
        {1, false, true, SAMPLE_UINT8, false},  {2, false, true, SAMPLE_INT16, true},
        {3, false, true, SAMPLE_INT24, true},   {4, false, true, SAMPLE_INT32, true},
        {4, true, true, SAMPLE_FLOAT32, true},  {8, true, true, SAMPLE_FLOAT64, false},
        {8, false, false, SAMPLE_INT16, false}, {2, true, false, SAMPLE_INT16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.isFloat ? " float" : " integer"));
        SampleFormat format = SAMPLE_INT16;
        ASSERT_EQ(c.known, SampleFormatOf(c.bytes, c.isFloat, &format));
        if (c.known) {
            EXPECT_EQ(c.format, format);
            EXPECT_EQ(c.bytes, SampleFormatBytes(format));
            EXPECT_EQ(c.output, CanConvertSamples(SAMPLE_INT16, format));
        }
    }
}
