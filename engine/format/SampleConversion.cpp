#include "SampleConversion.h"

#include <cstring>

namespace {

//--- Formats

struct FormatInfo {
    int32_t bytes;
    int32_t bits;  // integer formats; 0 for float
    bool output;   // may be written
};

constexpr FormatInfo FORMAT_INFO[] = {
    {1, 8, false},  // SAMPLE_UINT8
    {2, 16, true},  // SAMPLE_INT16
    {3, 24, true},  // SAMPLE_INT24
    {4, 32, true},  // SAMPLE_INT32
    {4, 0, true},   // SAMPLE_FLOAT32
    {8, 0, false},  // SAMPLE_FLOAT64
};

bool IsKnown(SampleFormat format) {
    return format >= SAMPLE_UINT8 && format <= SAMPLE_FLOAT64;
}

//--- One sample read and written, little-endian

template <int F>
inline int32_t ReadInt(const uint8_t* p) {
    if constexpr (F == SAMPLE_UINT8) {
        return static_cast<int32_t>(p[0]) - 128;
    } else if constexpr (F == SAMPLE_INT16) {
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    } else if constexpr (F == SAMPLE_INT24) {
        // The three bytes in the top of a word, shifted down with their sign.
        const uint32_t word = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 24;
        return static_cast<int32_t>(word) >> 8;
    } else {
        uint32_t word;
        memcpy(&word, p, 4);  // x86-64 in both builds: little-endian like the file
        return static_cast<int32_t>(word);
    }
}

template <int F>
inline double ReadFloat(const uint8_t* p) {
    if constexpr (F == SAMPLE_FLOAT32) {
        float value;
        memcpy(&value, p, 4);
        return value;
    } else {
        double value;
        memcpy(&value, p, 8);
        return value;
    }
}

template <int T>
inline void WriteInt(uint8_t* p, int32_t value) {
    const uint32_t word = static_cast<uint32_t>(value);
    if constexpr (T == SAMPLE_INT16) {
        p[0] = static_cast<uint8_t>(word);
        p[1] = static_cast<uint8_t>(word >> 8);
    } else if constexpr (T == SAMPLE_INT24) {
        p[0] = static_cast<uint8_t>(word);
        p[1] = static_cast<uint8_t>(word >> 8);
        p[2] = static_cast<uint8_t>(word >> 16);
    } else {
        memcpy(p, &word, 4);
    }
}

inline void WriteFloat(uint8_t* p, float value) {
    memcpy(p, &value, 4);
}

//--- Rounding

// Rounds to the nearest integer, ties to even, for |d| below 2^51: adding 1.5 * 2^52 leaves no
// bits below the unit, and the addition rounds as the default mode does (nearest, ties to even).
// Two additions instead of a library call; both builds compute doubles in SSE2 registers, and
// the build uses no fast-math that could fold them.
inline double RoundToEven(double d) {
    constexpr double SHIFTER = 6755399441055744.0;  // 1.5 * 2^52
    return (d + SHIFTER) - SHIFTER;
}

// The dither noise of one sample: two independent uniform 32-bit values from a counter-based
// generator (the splitmix64 finaliser of the sample's place), so noise needs no state carried
// from block to block.
inline uint64_t NoiseBits(uint64_t channelBase, uint64_t frame) {
    uint64_t z = channelBase + frame * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline uint64_t ChannelBase(uint64_t seed, int32_t channel) {
    return NoiseBits(seed, static_cast<uint64_t>(channel) + 1);
}

// TPDF noise in output LSBs: u1 + u2 - 1 with u1, u2 uniform on [0, 1), so in [-1, 1).
inline double TpdfLsb(uint64_t bits) {
    const double u1 = static_cast<double>(bits >> 32);
    const double u2 = static_cast<double>(bits & 0xFFFFFFFFu);
    return (u1 + u2) * (1.0 / 4294967296.0) - 1.0;
}

// The same noise in units of 2^-shift output LSBs (an input sample `shift` bits finer): the
// integer part of the noise times 2^shift, in [-2^shift, 2^shift).
inline int64_t TpdfSteps(uint64_t bits, int32_t shift) {
    const int64_t sum = static_cast<int64_t>(bits >> 32) + static_cast<int64_t>(bits & 0xFFFFFFFFu);
    return (sum - (int64_t{1} << 32)) >> (32 - shift);
}

// One integer sample narrowed by `shift` bits (1..24) to the range [low, high]: dropped bits of
// zero are exact (and never dithered); otherwise rounded to nearest, ties to even, after the
// noise (in input steps) is added. Counts what happened.
inline int32_t NarrowInteger(int32_t value, int32_t shift, int64_t noise, int32_t low, int32_t high,
                             uint64_t* changed, uint64_t* clipped) {
    const int64_t mask = (int64_t{1} << shift) - 1;
    if ((value & mask) == 0) {
        return value >> shift;
    }
    const int64_t moved = int64_t{value} + noise;
    int64_t rounded = moved >> shift;  // floor
    const int64_t rest = moved & mask;
    const int64_t half = int64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (rounded & 1) != 0)) {
        ++rounded;
    }
    if (rounded > high) {
        ++*clipped;
        return high;
    }
    if (rounded < low) {
        ++*clipped;
        return low;
    }
    ++*changed;
    return static_cast<int32_t>(rounded);
}

// One float sample, already scaled to output steps, to the integer range [low, high]: rounded to
// nearest, ties to even (exact values never dithered), NaN to 0. Counts what happened.
template <bool Dither>
inline int32_t FloatToInteger(double scaled, double noise, int32_t low, int32_t high,
                              ConversionCounts* counts) {
    if (scaled != scaled) {
        ++counts->nan;
        ++counts->clipped;
        return 0;
    }
    // Limited to one step beyond the range first: infinities and huge values round safely.
    const double wideLow = static_cast<double>(low) - 1.0;
    const double wideHigh = static_cast<double>(high) + 1.0;
    double limited = scaled < wideLow ? wideLow : (scaled > wideHigh ? wideHigh : scaled);
    double rounded = RoundToEven(limited);
    if (Dither && rounded != scaled) {
        limited += noise;
        limited = limited < wideLow ? wideLow : (limited > wideHigh ? wideHigh : limited);
        rounded = RoundToEven(limited);
    }
    if (rounded > high) {
        ++counts->clipped;
        return high;
    }
    if (rounded < low) {
        ++counts->clipped;
        return low;
    }
    if (rounded != scaled) {
        ++counts->changed;
    }
    return static_cast<int32_t>(rounded);
}

//--- The loops, one per pair of formats

template <int F, int T, bool Dither>
void ConvertRun(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                uint32_t count, uint64_t firstFrame, uint64_t channelBase,
                ConversionCounts* counts) {
    constexpr int32_t fromBits = FORMAT_INFO[F].bits;
    constexpr int32_t toBits = FORMAT_INFO[T].bits;
    ConversionCounts local;
    if constexpr (fromBits > 0 && toBits > 0 && toBits >= fromBits) {
        // Widening or the same width: exact.
        for (uint32_t i = 0; i < count; ++i, src += srcStride, dst += dstStride) {
            WriteInt<T>(dst, static_cast<int32_t>(static_cast<uint32_t>(ReadInt<F>(src))
                                                  << (toBits - fromBits)));
        }
    } else if constexpr (fromBits > 0 && toBits > 0) {
        constexpr int32_t shift = fromBits - toBits;
        constexpr int32_t high = static_cast<int32_t>((int64_t{1} << (toBits - 1)) - 1);
        constexpr int32_t low = -high - 1;
        for (uint32_t i = 0; i < count; ++i, src += srcStride, dst += dstStride) {
            int64_t noise = 0;
            if constexpr (Dither) {
                noise = TpdfSteps(NoiseBits(channelBase, firstFrame + i), shift);
            }
            WriteInt<T>(dst, NarrowInteger(ReadInt<F>(src), shift, noise, low, high, &local.changed,
                                           &local.clipped));
        }
    } else if constexpr (fromBits > 0) {
        // Integer to float: exact up to 24 bits; 32-bit values rounded to 24 bits of mantissa.
        constexpr double unit = 1.0 / static_cast<double>(int64_t{1} << (fromBits - 1));
        for (uint32_t i = 0; i < count; ++i, src += srcStride, dst += dstStride) {
            const double exact = static_cast<double>(ReadInt<F>(src)) * unit;
            const float value = static_cast<float>(exact);
            if constexpr (fromBits > 24) {
                local.changed += static_cast<double>(value) != exact;
            }
            WriteFloat(dst, value);
        }
    } else if constexpr (toBits > 0) {
        constexpr double scale = static_cast<double>(int64_t{1} << (toBits - 1));
        constexpr int32_t high = static_cast<int32_t>((int64_t{1} << (toBits - 1)) - 1);
        constexpr int32_t low = -high - 1;
        for (uint32_t i = 0; i < count; ++i, src += srcStride, dst += dstStride) {
            double noise = 0;
            if constexpr (Dither) {
                noise = TpdfLsb(NoiseBits(channelBase, firstFrame + i));
            }
            WriteInt<T>(
                dst, FloatToInteger<Dither>(ReadFloat<F>(src) * scale, noise, low, high, &local));
        }
    } else {
        // Float to 32-bit float: a copy, or 64-bit values rounded to nearest, ties to even.
        for (uint32_t i = 0; i < count; ++i, src += srcStride, dst += dstStride) {
            const double exact = ReadFloat<F>(src);
            const float value = static_cast<float>(exact);
            if constexpr (F == SAMPLE_FLOAT64) {
                local.changed += static_cast<double>(value) != exact && exact == exact;
            }
            WriteFloat(dst, value);
        }
    }
    counts->changed += local.changed;
    counts->clipped += local.clipped;
    counts->nan += local.nan;
}

using RunFunction = void (*)(const uint8_t*, size_t, uint8_t*, size_t, uint32_t, uint64_t, uint64_t,
                             ConversionCounts*);

template <int F, bool Dither>
RunFunction PickTo(SampleFormat to) {
    switch (to) {
    case SAMPLE_INT16:
        return ConvertRun<F, SAMPLE_INT16, Dither>;
    case SAMPLE_INT24:
        return ConvertRun<F, SAMPLE_INT24, Dither>;
    case SAMPLE_INT32:
        return ConvertRun<F, SAMPLE_INT32, Dither>;
    case SAMPLE_FLOAT32:
        return ConvertRun<F, SAMPLE_FLOAT32, Dither>;
    default:
        return nullptr;
    }
}

// The loop of a pair of formats: chosen once per run of samples, never per sample.
template <bool Dither>
RunFunction PickRun(SampleFormat from, SampleFormat to) {
    switch (from) {
    case SAMPLE_UINT8:
        return PickTo<SAMPLE_UINT8, Dither>(to);
    case SAMPLE_INT16:
        return PickTo<SAMPLE_INT16, Dither>(to);
    case SAMPLE_INT24:
        return PickTo<SAMPLE_INT24, Dither>(to);
    case SAMPLE_INT32:
        return PickTo<SAMPLE_INT32, Dither>(to);
    case SAMPLE_FLOAT32:
        return PickTo<SAMPLE_FLOAT32, Dither>(to);
    case SAMPLE_FLOAT64:
        return PickTo<SAMPLE_FLOAT64, Dither>(to);
    }
    return nullptr;
}

//--- The depth scan

// Counts for one sample what narrowing to each scanned depth would do.
inline void ScanInteger(int32_t value, int32_t fromBits, ChannelDepths* depths) {
    for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
        const int32_t toBits = SCAN_DEPTH_BITS[d];
        if (toBits >= fromBits) {
            continue;
        }
        const int32_t high = static_cast<int32_t>((int64_t{1} << (toBits - 1)) - 1);
        NarrowInteger(value, fromBits - toBits, 0, -high - 1, high, &depths->changed[d],
                      &depths->clipped[d]);
    }
}

inline void ScanFloat(double value, ChannelDepths* depths) {
    for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
        const int32_t toBits = SCAN_DEPTH_BITS[d];
        const int32_t high = static_cast<int32_t>((int64_t{1} << (toBits - 1)) - 1);
        ConversionCounts counts;
        FloatToInteger<false>(value * static_cast<double>(int64_t{1} << (toBits - 1)), 0.0,
                              -high - 1, high, &counts);
        depths->changed[d] += counts.changed;
        depths->clipped[d] += counts.clipped;
    }
}

template <int F>
void ScanRun(const uint8_t* frames, uint32_t frameCount, int32_t channels, ChannelDepths* depths) {
    constexpr int32_t bytes = FORMAT_INFO[F].bytes;
    const uint8_t* p = frames;
    for (uint32_t f = 0; f < frameCount; ++f) {
        for (int32_t c = 0; c < channels; ++c, p += bytes) {
            if constexpr (FORMAT_INFO[F].bits > 0) {
                ScanInteger(ReadInt<F>(p), FORMAT_INFO[F].bits, &depths[c]);
            } else {
                ScanFloat(ReadFloat<F>(p), &depths[c]);
            }
        }
    }
}

}  // namespace

bool SampleFormatOf(int32_t bytesPerSample, bool isFloat, SampleFormat* format) {
    for (int32_t f = SAMPLE_UINT8; f <= SAMPLE_FLOAT64; ++f) {
        if (FORMAT_INFO[f].bytes == bytesPerSample && (FORMAT_INFO[f].bits == 0) == isFloat) {
            *format = static_cast<SampleFormat>(f);
            return true;
        }
    }
    return false;
}

int32_t SampleFormatBytes(SampleFormat format) {
    return IsKnown(format) ? FORMAT_INFO[format].bytes : 0;
}

int32_t SampleFormatIntegerBits(SampleFormat format) {
    return IsKnown(format) ? FORMAT_INFO[format].bits : 0;
}

bool CanConvertSamples(SampleFormat from, SampleFormat to) {
    return IsKnown(from) && IsKnown(to) && FORMAT_INFO[to].output;
}

void ConvertSamples(SampleFormat from, SampleFormat to, const uint8_t* src, size_t srcStride,
                    uint8_t* dst, size_t dstStride, uint32_t count, uint64_t firstFrame,
                    int32_t channel, const DitherChoice& dither, ConversionCounts* counts) {
    if (!CanConvertSamples(from, to)) {
        return;
    }
    const RunFunction run = dither.on ? PickRun<true>(from, to) : PickRun<false>(from, to);
    run(src, srcStride, dst, dstStride, count, firstFrame, ChannelBase(dither.seed, channel),
        counts);
}

// Channel by channel: each channel's samples are one strided run through the pair's loop.
void ConvertFrames(SampleFormat from, SampleFormat to, const uint8_t* src, size_t srcFrameBytes,
                   int32_t channels, uint8_t* dst, uint32_t frames, uint64_t firstFrame,
                   const DitherChoice& dither, ConversionCounts* counts) {
    if (!CanConvertSamples(from, to)) {
        return;
    }
    const size_t fromBytes = static_cast<size_t>(FORMAT_INFO[from].bytes);
    const size_t toBytes = static_cast<size_t>(FORMAT_INFO[to].bytes);
    const size_t dstFrameBytes = toBytes * static_cast<size_t>(channels);
    for (int32_t c = 0; c < channels; ++c) {
        ConvertSamples(from, to, src + static_cast<size_t>(c) * fromBytes, srcFrameBytes,
                       dst + static_cast<size_t>(c) * toBytes, dstFrameBytes, frames, firstFrame, c,
                       dither, counts);
    }
}

void ScanChannelDepths(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                       SampleFormat format, ChannelDepths* depths) {
    switch (format) {
    case SAMPLE_UINT8:
    case SAMPLE_INT16:
        return;  // every depth judged holds them: nothing to count
    case SAMPLE_INT24:
        return ScanRun<SAMPLE_INT24>(frames, frameCount, channels, depths);
    case SAMPLE_INT32:
        return ScanRun<SAMPLE_INT32>(frames, frameCount, channels, depths);
    case SAMPLE_FLOAT32:
        return ScanRun<SAMPLE_FLOAT32>(frames, frameCount, channels, depths);
    case SAMPLE_FLOAT64:
        return ScanRun<SAMPLE_FLOAT64>(frames, frameCount, channels, depths);
    }
}

bool DepthIsLossless(const ChannelDepths& depths, int32_t bits) {
    for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
        if (SCAN_DEPTH_BITS[d] == bits) {
            return depths.changed[d] == 0 && depths.clipped[d] == 0;
        }
    }
    return false;
}
