#include "SampleConversion.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
//--- Four samples at a time (SSE2, the x86-64 baseline of both builds), packed in and out

// Four packed samples at p in four 32-bit lanes: integers as their values, 32-bit floats as their
// bits. A 24-bit sample is read as the 4 bytes from its first and moved up and back: the load of
// the fourth reads one byte past it, so a caller leaves at least one sample after the four.
template <int F>
inline __m128i Load4(const uint8_t* p) {
    if constexpr (F == SAMPLE_INT24) {
        uint32_t w[4];
        memcpy(&w[0], p, 4);
        memcpy(&w[1], p + 3, 4);
        memcpy(&w[2], p + 6, 4);
        memcpy(&w[3], p + 9, 4);
        const __m128i words =
            _mm_setr_epi32(static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]),
                           static_cast<int32_t>(w[2]), static_cast<int32_t>(w[3]));
        return _mm_srai_epi32(_mm_slli_epi32(words, 8), 8);
    } else {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
}

// The four lanes written packed at p as integer samples of T, 8 or 12 bytes exactly. For 24 bits
// the lanes are packed in pairs within each half, (a, b) as a | b << 24 (6 bytes), and the two
// halves joined in two words.
template <int T>
inline void Store4(uint8_t* p, __m128i lanes) {
    if constexpr (T == SAMPLE_INT16) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(lanes, lanes));
    } else {
        const __m128i low = _mm_and_si128(lanes, _mm_setr_epi32(0xFFFFFF, 0, 0xFFFFFF, 0));
        const __m128i high = _mm_and_si128(lanes, _mm_setr_epi32(0, 0xFFFFFF, 0, 0xFFFFFF));
        const __m128i pairs = _mm_or_si128(low, _mm_srli_epi64(high, 8));
        const uint64_t first = static_cast<uint64_t>(_mm_cvtsi128_si64(pairs));
        const uint64_t second = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(pairs, 8)));
        const uint64_t word = first | second << 48;
        const uint32_t rest = static_cast<uint32_t>(second >> 16);
        memcpy(p, &word, 8);
        memcpy(p + 8, &rest, 4);
    }
}

// What narrowing four integer samples by `Shift` bits to at most `High` gives, as NarrowInteger
// without noise: the values, and masks (all ones) of the samples rounded within the range and of
// those clipped. The floor is the arithmetic shift; it goes up by one where the dropped bits are
// above half, or at half with an odd floor (rest + odd > half: the dropped bits are below
// 2^Shift, nothing wraps). Only a rounding up can pass the top, by one step; nothing rounds
// below the bottom.
struct ConvertedLanes {
    __m128i value;
    __m128i changed;
    __m128i clipped;
    __m128i nan;
};

template <int32_t Shift, int32_t High>
inline ConvertedLanes Narrow4(__m128i v) {
    const __m128i floor = _mm_srai_epi32(v, Shift);
    const __m128i rest = _mm_and_si128(v, _mm_set1_epi32((1 << Shift) - 1));
    const __m128i odd = _mm_and_si128(floor, _mm_set1_epi32(1));
    const __m128i up = _mm_cmpgt_epi32(_mm_add_epi32(rest, odd), _mm_set1_epi32(1 << (Shift - 1)));
    const __m128i rounded = _mm_sub_epi32(floor, up);
    const __m128i clipped = _mm_cmpgt_epi32(rounded, _mm_set1_epi32(High));
    const __m128i exact = _mm_cmpeq_epi32(rest, _mm_setzero_si128());
    return {_mm_add_epi32(rounded, clipped),
            _mm_andnot_si128(_mm_or_si128(exact, clipped), _mm_set1_epi32(-1)), clipped,
            _mm_setzero_si128()};
}

// What four 32-bit floats become as integers of `Bits` (16 or 24), as FloatToInteger without
// dither: scaled by 2^(Bits - 1) in float arithmetic (exact as in double, but for an overflow to
// infinity, which clips either way), limited to one step beyond the range, rounded by the
// conversion instruction (in the default mode: nearest, ties to even), brought back into the
// range; NaN written as 0 and counted as clipped.
template <int32_t Bits>
inline ConvertedLanes FloatToInteger4(__m128 x) {
    constexpr int32_t HIGH = (1 << (Bits - 1)) - 1;
    constexpr int32_t LOW = -HIGH - 1;
    const __m128 scaled = _mm_mul_ps(x, _mm_set1_ps(static_cast<float>(1 << (Bits - 1))));
    const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(scaled, scaled));
    const __m128 limited = _mm_min_ps(_mm_max_ps(scaled, _mm_set1_ps(static_cast<float>(LOW - 1))),
                                      _mm_set1_ps(static_cast<float>(HIGH + 1)));
    const __m128i rounded = _mm_cvtps_epi32(limited);
    const __m128i over = _mm_cmpgt_epi32(rounded, _mm_set1_epi32(HIGH));
    const __m128i under = _mm_cmplt_epi32(rounded, _mm_set1_epi32(LOW));
    const __m128i exact = _mm_castps_si128(_mm_cmpeq_ps(_mm_cvtepi32_ps(rounded), scaled));
    const __m128i clipped = _mm_or_si128(_mm_or_si128(over, under), nan);
    const __m128i value = _mm_sub_epi32(_mm_add_epi32(rounded, over), under);
    return {_mm_andnot_si128(nan, value),
            _mm_andnot_si128(_mm_or_si128(exact, clipped), _mm_set1_epi32(-1)), clipped, nan};
}

// Interleaved samples are taken four at a time in runs of lcm(4, channels) samples, which hold
// whole frames: vector j of every run holds in lane l the samples of channel (4j + l) mod
// channels. The vectors of a run, channels / gcd(4, channels):
inline int32_t RunVectors(int32_t channels) {
    int32_t common = 4;  // gcd(4, channels)
    while (channels % common != 0) {
        common /= 2;
    }
    return channels / common;
}

// The whole runs among `count` samples of F, one sample left after them for 24-bit samples,
// whose last load reads a byte past its sample.
template <int F>
inline uint32_t WholeRuns(uint32_t count, int32_t channels) {
    const uint32_t spare = F == SAMPLE_INT24 && count > 0 ? 1 : 0;
    return (count - spare) / (4 * static_cast<uint32_t>(RunVectors(channels)));
}

// The vector loop of a pair without dither: converts `count` interleaved samples of `channels`
// channels four at a time and returns how many it converted; the rest goes the plain way. The
// pairs are those that round or clip on the copy path: integer narrowing, and 32-bit float to 16
// or 24 bits. The samples are taken in runs of lcm(4, channels): vector j of every run holds in
// lane l the samples of channel (4j + l) mod channels, so the vectors at place j of every run are
// converted in one pass, whose counters stay in registers (each lane counts down by one per
// sample, a compare giving -1; a call holds fewer than 2^32 samples).
template <int F, int T>
uint32_t ConvertInterleavedVector(const uint8_t* src, uint8_t* dst, uint32_t count,
                                  int32_t channels, ConversionCounts* channelCounts) {
    constexpr int32_t fromBits = FORMAT_INFO[F].bits;
    constexpr int32_t toBits = FORMAT_INFO[T].bits;
    constexpr bool narrows = fromBits > 16 && toBits > 0 && toBits < fromBits;
    constexpr bool fromFloat = F == SAMPLE_FLOAT32 && toBits > 0 && toBits <= 24;
    if constexpr (!narrows && !fromFloat) {
        return 0;
    } else {
        constexpr size_t fromBytes = FORMAT_INFO[F].bytes;
        constexpr size_t toBytes = FORMAT_INFO[T].bytes;
        const uint32_t runs = WholeRuns<F>(count, channels);
        const int32_t runVectors = RunVectors(channels);
        const size_t runSamples = 4 * static_cast<size_t>(runVectors);
        for (int32_t j = 0; j < runVectors; ++j) {
            __m128i changed = _mm_setzero_si128(), clipped = _mm_setzero_si128();
            __m128i nan = _mm_setzero_si128();
            const uint8_t* in = src + 4 * static_cast<size_t>(j) * fromBytes;
            uint8_t* out = dst + 4 * static_cast<size_t>(j) * toBytes;
            for (uint32_t r = 0; r < runs;
                 ++r, in += runSamples * fromBytes, out += runSamples * toBytes) {
                ConvertedLanes lanes;
                if constexpr (narrows) {
                    constexpr int32_t high = static_cast<int32_t>((int64_t{1} << (toBits - 1)) - 1);
                    lanes = Narrow4<fromBits - toBits, high>(Load4<F>(in));
                } else {
                    lanes = FloatToInteger4<toBits>(_mm_castsi128_ps(Load4<SAMPLE_INT32>(in)));
                }
                Store4<T>(out, lanes.value);
                changed = _mm_add_epi32(changed, lanes.changed);
                clipped = _mm_add_epi32(clipped, lanes.clipped);
                if constexpr (fromFloat) {
                    nan = _mm_add_epi32(nan, lanes.nan);
                }
            }
            alignas(16) int32_t laneChanged[4], laneClipped[4], laneNan[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(laneChanged), changed);
            _mm_store_si128(reinterpret_cast<__m128i*>(laneClipped), clipped);
            _mm_store_si128(reinterpret_cast<__m128i*>(laneNan), nan);
            for (int32_t lane = 0; lane < 4; ++lane) {
                ConversionCounts& c = channelCounts[(4 * j + lane) % channels];
                c.changed += static_cast<uint32_t>(-laneChanged[lane]);
                c.clipped += static_cast<uint32_t>(-laneClipped[lane]);
                c.nan += static_cast<uint32_t>(-laneNan[lane]);
            }
        }
        return static_cast<uint32_t>(runs * runSamples);
    }
}

using VectorFunction = uint32_t (*)(const uint8_t*, uint8_t*, uint32_t, int32_t, ConversionCounts*);

template <int F>
VectorFunction PickVectorTo(SampleFormat to) {
    switch (to) {
    case SAMPLE_INT16:
        return ConvertInterleavedVector<F, SAMPLE_INT16>;
    case SAMPLE_INT24:
        return ConvertInterleavedVector<F, SAMPLE_INT24>;
    default:
        return nullptr;
    }
}

// The vector loop of a pair, or none.
VectorFunction PickVector(SampleFormat from, SampleFormat to) {
    switch (from) {
    case SAMPLE_INT24:
        return PickVectorTo<SAMPLE_INT24>(to);
    case SAMPLE_INT32:
        return PickVectorTo<SAMPLE_INT32>(to);
    case SAMPLE_FLOAT32:
        return PickVectorTo<SAMPLE_FLOAT32>(to);
    default:
        return nullptr;
    }
}
#endif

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

#if defined(__SSE2__)
// What integer samples of `Bits` (16, 24 or 32) would do to four 32-bit floats, as
// FloatToInteger counts it, added to the counters (masks of -1). Clipped: NaN, and the floats
// that round past the range: from 1 - 2^-Bits up (half a step below 2^(Bits - 1) rounds up, to
// even), below -1 - 2^-Bits (half a step below -2^(Bits - 1) rounds to it, even); where a bound
// falls between two floats (1 - 2^-32, -1 - 2^-24, -1 - 2^-32), no float lies between it and
// +-1.0: from 1.0 up, below -1.0. Rounded: a value in the
// range whose scaled value (x * 2^(Bits - 1), exact in float arithmetic) is not a whole number,
// which the conversion to integers and back does not give again (in the range it converts).
template <int32_t Bits>
inline void FloatDepth4(__m128 x, __m128 nan, __m128i* changed, __m128i* clipped) {
    constexpr float HIGH = Bits == 32 ? 1.0f : 1.0f - 1.0f / static_cast<float>(int64_t{1} << Bits);
    constexpr float LOW = Bits == 16 ? -1.0f - 1.0f / 65536.0f : -1.0f;
    const __m128 clip = _mm_or_ps(
        nan, _mm_or_ps(_mm_cmpge_ps(x, _mm_set1_ps(HIGH)), _mm_cmplt_ps(x, _mm_set1_ps(LOW))));
    const __m128 scaled = _mm_mul_ps(x, _mm_set1_ps(static_cast<float>(int64_t{1} << (Bits - 1))));
    const __m128 exact = _mm_cmpeq_ps(_mm_cvtepi32_ps(_mm_cvtps_epi32(scaled)), scaled);
    *clipped = _mm_add_epi32(*clipped, _mm_castps_si128(clip));
    *changed =
        _mm_add_epi32(*changed, _mm_castps_si128(_mm_andnot_ps(
                                    _mm_or_ps(exact, clip), _mm_castsi128_ps(_mm_set1_epi32(-1)))));
}

// The depth counters of the vectors at place j of every run (lanes of `Lane`, 16 / sizeof(Lane)
// to a vector: lane l holds channel (lanes * j + l) mod channels), added to each lane's channel:
// each lane counts down by one per sample.
template <typename Lane>
void AddLaneDepths(const __m128i* changed, const __m128i* clipped, int32_t j, int32_t channels,
                   ChannelDepths* depths) {
    constexpr int32_t LANES = static_cast<int32_t>(16 / sizeof(Lane));
    for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
        alignas(16) Lane laneChanged[LANES], laneClipped[LANES];
        _mm_store_si128(reinterpret_cast<__m128i*>(laneChanged), changed[d]);
        _mm_store_si128(reinterpret_cast<__m128i*>(laneClipped), clipped[d]);
        for (int32_t lane = 0; lane < LANES; ++lane) {
            ChannelDepths& channel = depths[(LANES * j + lane) % channels];
            channel.changed[d] += static_cast<uint64_t>(-static_cast<int64_t>(laneChanged[lane]));
            channel.clipped[d] += static_cast<uint64_t>(-static_cast<int64_t>(laneClipped[lane]));
        }
    }
}

// The depth scan of 24- and 32-bit integer and 32-bit float samples four at a time, in the runs
// of the conversion's vector loop (lane l of vector j of a run: channel (4j + l) mod channels),
// each place j in one pass with its counters in registers. Returns the samples it scanned; the
// rest go the plain way.
template <int F>
uint32_t ScanRunVector(const uint8_t* frames, uint32_t count, int32_t channels,
                       ChannelDepths* depths) {
    constexpr size_t bytes = FORMAT_INFO[F].bytes;
    constexpr int32_t fromBits = FORMAT_INFO[F].bits;
    const uint32_t runs = WholeRuns<F>(count, channels);
    const int32_t runVectors = RunVectors(channels);
    const size_t runSamples = 4 * static_cast<size_t>(runVectors);
    for (int32_t j = 0; j < runVectors; ++j) {
        __m128i changed[SCAN_DEPTHS], clipped[SCAN_DEPTHS];
        for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
            changed[d] = clipped[d] = _mm_setzero_si128();
        }
        const uint8_t* in = frames + 4 * static_cast<size_t>(j) * bytes;
        for (uint32_t r = 0; r < runs; ++r, in += runSamples * bytes) {
            // SCAN_DEPTH_BITS: 16, 24 and 32 bits.
            if constexpr (F == SAMPLE_FLOAT32) {
                const __m128 x =
                    _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
                const __m128 nan = _mm_cmpunord_ps(x, x);
                FloatDepth4<16>(x, nan, &changed[0], &clipped[0]);
                FloatDepth4<24>(x, nan, &changed[1], &clipped[1]);
                FloatDepth4<32>(x, nan, &changed[2], &clipped[2]);
            } else {
                const __m128i v = Load4<F>(in);
                const ConvertedLanes to16 = Narrow4<fromBits - 16, 32767>(v);
                changed[0] = _mm_add_epi32(changed[0], to16.changed);
                clipped[0] = _mm_add_epi32(clipped[0], to16.clipped);
                if constexpr (fromBits == 32) {
                    const ConvertedLanes to24 = Narrow4<8, 8388607>(v);
                    changed[1] = _mm_add_epi32(changed[1], to24.changed);
                    clipped[1] = _mm_add_epi32(clipped[1], to24.clipped);
                }
            }
        }
        AddLaneDepths<int32_t>(changed, clipped, j, channels, depths);
    }
    return static_cast<uint32_t>(runs * runSamples);
}

// The same for two 64-bit floats, in double arithmetic as FloatToInteger works: every bound
// (1 - 2^-Bits, -1 - 2^-Bits) is a double, and a scaled value in the range is whole when rounding
// it (the addition and subtraction of 1.5 * 2^52, as RoundToEven) gives it again. The counters
// are 64-bit lanes.
template <int32_t Bits>
inline void DoubleDepth2(__m128d x, __m128d nan, __m128i* changed, __m128i* clipped) {
    constexpr double STEP = 1.0 / static_cast<double>(int64_t{1} << Bits);
    const __m128d clip = _mm_or_pd(nan, _mm_or_pd(_mm_cmpge_pd(x, _mm_set1_pd(1.0 - STEP)),
                                                  _mm_cmplt_pd(x, _mm_set1_pd(-1.0 - STEP))));
    const __m128d scaled =
        _mm_mul_pd(x, _mm_set1_pd(static_cast<double>(int64_t{1} << (Bits - 1))));
    const __m128d shifter = _mm_set1_pd(6755399441055744.0);  // 1.5 * 2^52
    const __m128d rounded = _mm_sub_pd(_mm_add_pd(scaled, shifter), shifter);
    const __m128d exact = _mm_cmpeq_pd(rounded, scaled);
    *clipped = _mm_add_epi64(*clipped, _mm_castpd_si128(clip));
    *changed =
        _mm_add_epi64(*changed, _mm_castpd_si128(_mm_andnot_pd(
                                    _mm_or_pd(exact, clip), _mm_castsi128_pd(_mm_set1_epi32(-1)))));
}

// The depth scan of 64-bit float samples two at a time, in runs of lcm(2, channels) samples
// (lane l of vector j: channel (2j + l) mod channels), each place j in one pass. Returns the
// samples it scanned.
uint32_t ScanRunVector64(const uint8_t* frames, uint32_t count, int32_t channels,
                         ChannelDepths* depths) {
    const int32_t runVectors = channels % 2 == 0 ? channels / 2 : channels;
    const size_t runSamples = 2 * static_cast<size_t>(runVectors);
    const uint32_t runs = static_cast<uint32_t>(count / runSamples);
    for (int32_t j = 0; j < runVectors; ++j) {
        __m128i changed[SCAN_DEPTHS], clipped[SCAN_DEPTHS];
        for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
            changed[d] = clipped[d] = _mm_setzero_si128();
        }
        const uint8_t* in = frames + 16 * static_cast<size_t>(j);
        for (uint32_t r = 0; r < runs; ++r, in += runSamples * 8) {
            const __m128d x = _mm_loadu_pd(reinterpret_cast<const double*>(in));
            const __m128d nan = _mm_cmpunord_pd(x, x);
            DoubleDepth2<16>(x, nan, &changed[0], &clipped[0]);
            DoubleDepth2<24>(x, nan, &changed[1], &clipped[1]);
            DoubleDepth2<32>(x, nan, &changed[2], &clipped[2]);
        }
        AddLaneDepths<int64_t>(changed, clipped, j, channels, depths);
    }
    return static_cast<uint32_t>(runs * runSamples);
}
#endif

// The vector scan where the format has one, then sample after sample.
template <int F>
void ScanRun(const uint8_t* frames, uint32_t frameCount, int32_t channels, ChannelDepths* depths) {
    constexpr int32_t bytes = FORMAT_INFO[F].bytes;
    const uint32_t count = frameCount * static_cast<uint32_t>(channels);
    uint32_t done = 0;
#if defined(__SSE2__)
    if constexpr (F == SAMPLE_INT24 || F == SAMPLE_INT32 || F == SAMPLE_FLOAT32) {
        done = ScanRunVector<F>(frames, count, channels, depths);
    } else if constexpr (F == SAMPLE_FLOAT64) {
        done = ScanRunVector64(frames, count, channels, depths);
    }
#endif
    const uint8_t* p = frames + static_cast<size_t>(done) * bytes;
    int32_t c = static_cast<int32_t>(done % static_cast<uint32_t>(channels));
    for (uint32_t i = done; i < count; ++i, p += bytes) {
        if constexpr (FORMAT_INFO[F].bits > 0) {
            ScanInteger(ReadInt<F>(p), FORMAT_INFO[F].bits, &depths[c]);
        } else {
            ScanFloat(ReadFloat<F>(p), &depths[c]);
        }
        c = c + 1 == channels ? 0 : c + 1;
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

// The vector loop where the pair has one, then sample after sample through the plain loop, each
// counted in its channel.
void ConvertInterleaved(SampleFormat from, SampleFormat to, const uint8_t* src, int32_t channels,
                        uint8_t* dst, uint32_t frames, ConversionCounts* channelCounts) {
    if (!CanConvertSamples(from, to) || channels <= 0) {
        return;
    }
    const uint32_t count = frames * static_cast<uint32_t>(channels);
    uint32_t done = 0;
#if defined(__SSE2__)
    const VectorFunction vector = PickVector(from, to);
    if (vector != nullptr) {
        done = vector(src, dst, count, channels, channelCounts);
    }
#endif
    const size_t fromBytes = static_cast<size_t>(FORMAT_INFO[from].bytes);
    const size_t toBytes = static_cast<size_t>(FORMAT_INFO[to].bytes);
    const RunFunction run = PickRun<false>(from, to);
    if (done == 0) {  // no vector loop: each channel one strided run
        for (int32_t c = 0; c < channels; ++c) {
            run(src + static_cast<size_t>(c) * fromBytes, fromBytes * static_cast<size_t>(channels),
                dst + static_cast<size_t>(c) * toBytes, toBytes * static_cast<size_t>(channels),
                frames, 0, 0, &channelCounts[c]);
        }
        return;
    }
    for (uint32_t i = done; i < count; ++i) {
        run(src + i * fromBytes, fromBytes, dst + i * toBytes, toBytes, 1, 0, 0,
            &channelCounts[i % static_cast<uint32_t>(channels)]);
    }
}

void ScanChannelDepths(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                       SampleFormat format, ChannelDepths* depths) {
    if (channels <= 0) {
        return;
    }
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
