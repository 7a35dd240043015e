#include "LevelScan.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>
#endif

namespace {

// The sample at `p` as a signed value: little-endian two's complement, or unsigned around 128 for
// one byte.
template <int32_t B>
inline int32_t SampleValue(const uint8_t* p) {
    if (B == 1) {
        return static_cast<int32_t>(p[0]) - 128;
    } else if (B == 2) {
        int16_t value;
        memcpy(&value, p, 2);
        return value;
    } else if (B == 3) {
        const uint32_t raw = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
        return static_cast<int32_t>(raw << 8) >> 8;  // the sign bit moved up and back: extended
    } else {
        int32_t value;
        memcpy(&value, p, 4);
        return value;
    }
}

template <int32_t B>
constexpr int32_t LargestValue() {
    return B == 4 ? 2147483647 : (1 << (8 * B - 1)) - 1;
}

template <int32_t B>
constexpr int32_t SmallestValue() {
    return -LargestValue<B>() - 1;
}

// The magnitude of the largest and the smallest value seen: the peak.
inline uint32_t PeakOf(int32_t largest, int32_t smallest) {
    const uint32_t up = largest > 0 ? static_cast<uint32_t>(largest) : 0;
    const uint32_t down =
        smallest < 0 ? static_cast<uint32_t>(-(static_cast<int64_t>(smallest))) : 0;
    return up > down ? up : down;
}

// Frame after frame, channel after channel: the input is read once, in order, and each channel's
// largest and smallest value and its count at either end are kept without a branch per sample.
// `channels` samples of each frame, frames `frameBytes` apart (0: just the samples, packed).
template <int32_t B>
void ScanFramesPlain(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                     size_t frameBytes, ChannelLevel* levels) {
    constexpr int32_t MAX_SCANNED = 256;
    int32_t largest[MAX_SCANNED] = {};
    int32_t smallest[MAX_SCANNED] = {};
    uint32_t clipped[MAX_SCANNED] = {};
    if (channels > MAX_SCANNED) {
        return;
    }
    const size_t stride = frameBytes != 0 ? frameBytes : static_cast<size_t>(channels) * B;
    for (uint32_t f = 0; f < frameCount; ++f) {
        const uint8_t* p = frames + f * stride;
        for (int32_t c = 0; c < channels; ++c, p += B) {
            const int32_t value = SampleValue<B>(p);
            largest[c] = value > largest[c] ? value : largest[c];
            smallest[c] = value < smallest[c] ? value : smallest[c];
            clipped[c] += static_cast<uint32_t>(value == LargestValue<B>()) +
                          static_cast<uint32_t>(value == SmallestValue<B>());
        }
    }
    for (int32_t c = 0; c < channels; ++c) {
        const uint32_t peak = PeakOf(largest[c], smallest[c]);
        levels[c].peak = peak > levels[c].peak ? peak : levels[c].peak;
        levels[c].clipped += clipped[c];
    }
}

#if defined(__SSE2__)
// 16-bit frames, eight channels at a time: one load holds eight samples, whose largest and
// smallest values are kept lane by lane, and each lane counts its samples at either end (a
// compare gives -1). Channels beyond the last eight go through the plain loop.
void Scan16BitFrames(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                     ChannelLevel* levels) {
    const int32_t groups = channels / 8;
    const size_t frameBytes = static_cast<size_t>(channels) * 2;
    __m128i largest[10], smallest[10], clippedLow[10], clippedHigh[10];
    for (int32_t g = 0; g < groups; ++g) {
        largest[g] = smallest[g] = clippedLow[g] = clippedHigh[g] = _mm_setzero_si128();
    }
    const __m128i top = _mm_set1_epi16(32767), bottom = _mm_set1_epi16(-32768);
    const uint32_t LANE_LIMIT = 32767;  // 16-bit counters: added up before they can wrap
    for (uint32_t start = 0; start < frameCount; start += LANE_LIMIT) {
        const uint32_t end = frameCount - start < LANE_LIMIT ? frameCount : start + LANE_LIMIT;
        __m128i countLow[10], countHigh[10];
        for (int32_t g = 0; g < groups; ++g) {
            countLow[g] = countHigh[g] = _mm_setzero_si128();
        }
        for (uint32_t f = start; f < end; ++f) {
            const uint8_t* row = frames + f * frameBytes;
            for (int32_t g = 0; g < groups; ++g) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g * 16));
                largest[g] = _mm_max_epi16(largest[g], v);
                smallest[g] = _mm_min_epi16(smallest[g], v);
                countLow[g] = _mm_sub_epi16(countLow[g], _mm_cmpeq_epi16(v, top));
                countHigh[g] = _mm_sub_epi16(countHigh[g], _mm_cmpeq_epi16(v, bottom));
            }
        }
        for (int32_t g = 0; g < groups; ++g) {  // widen the counts to 32 bits and keep them
            const __m128i zero = _mm_setzero_si128();
            clippedLow[g] = _mm_add_epi32(clippedLow[g], _mm_unpacklo_epi16(countLow[g], zero));
            clippedHigh[g] = _mm_add_epi32(clippedHigh[g], _mm_unpackhi_epi16(countLow[g], zero));
            clippedLow[g] = _mm_add_epi32(clippedLow[g], _mm_unpacklo_epi16(countHigh[g], zero));
            clippedHigh[g] = _mm_add_epi32(clippedHigh[g], _mm_unpackhi_epi16(countHigh[g], zero));
        }
    }
    for (int32_t g = 0; g < groups; ++g) {
        int16_t up[8], down[8];
        uint32_t low[4], high[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(up), largest[g]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(down), smallest[g]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(low), clippedLow[g]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(high), clippedHigh[g]);
        for (int32_t lane = 0; lane < 8; ++lane) {
            ChannelLevel& level = levels[g * 8 + lane];
            const uint32_t peak = PeakOf(up[lane], down[lane]);
            level.peak = peak > level.peak ? peak : level.peak;
            level.clipped += lane < 4 ? low[lane] : high[lane - 4];
        }
    }
    const int32_t rest = channels - groups * 8;
    for (uint32_t f = 0; rest > 0 && f < frameCount; ++f) {
        ScanFramesPlain<2>(frames + f * frameBytes + groups * 16, 1, rest, 0, levels + groups * 8);
    }
}

// 24-bit frames, four channels at a time with SSE4.1: a byte shuffle puts four samples into the
// top of four 32-bit lanes, and a shift brings them down with their sign. The 16-byte load reads
// 4 bytes past the 12 it uses, so the last frame goes through the plain loop.
__attribute__((target("sse4.1"))) void Scan24BitFrames(const uint8_t* frames, uint32_t frameCount,
                                                       int32_t channels, ChannelLevel* levels) {
    const int32_t groups = channels / 4;
    const size_t frameBytes = static_cast<size_t>(channels) * 3;
    const __m128i widen = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128i top = _mm_set1_epi32(8388607), bottom = _mm_set1_epi32(-8388608);
    __m128i largest[20], smallest[20], clipped[20];
    for (int32_t g = 0; g < groups; ++g) {
        largest[g] = smallest[g] = clipped[g] = _mm_setzero_si128();
    }
    const uint32_t vectorFrames = frameCount > 0 ? frameCount - 1 : 0;
    for (uint32_t f = 0; f < vectorFrames; ++f) {
        const uint8_t* row = frames + f * frameBytes;
        for (int32_t g = 0; g < groups; ++g) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g * 12));
            const __m128i v = _mm_srai_epi32(_mm_shuffle_epi8(raw, widen), 8);
            largest[g] = _mm_max_epi32(largest[g], v);
            smallest[g] = _mm_min_epi32(smallest[g], v);
            clipped[g] = _mm_sub_epi32(
                clipped[g], _mm_or_si128(_mm_cmpeq_epi32(v, top), _mm_cmpeq_epi32(v, bottom)));
        }
    }
    for (int32_t g = 0; g < groups; ++g) {
        int32_t up[4], down[4];
        uint32_t count[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(up), largest[g]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(down), smallest[g]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(count), clipped[g]);
        for (int32_t lane = 0; lane < 4; ++lane) {
            ChannelLevel& level = levels[g * 4 + lane];
            const uint32_t peak = PeakOf(up[lane], down[lane]);
            level.peak = peak > level.peak ? peak : level.peak;
            level.clipped += count[lane];
        }
    }
    const int32_t rest = channels - groups * 4;
    for (uint32_t f = 0; rest > 0 && f < vectorFrames; ++f) {
        ScanFramesPlain<3>(frames + f * frameBytes + groups * 12, 1, rest, 0, levels + groups * 4);
    }
    if (frameCount > 0) {
        ScanFramesPlain<3>(frames + vectorFrames * frameBytes, 1, channels, 0, levels);
    }
}

// 32-bit frames four samples at a time with SSE4.1, in runs of lcm(4, channels) samples: vector j
// of every run holds in lane l the samples of channel (4j + l) mod channels, so each place j is
// scanned in one pass with its largest and smallest values and its count at either end in
// registers (a compare gives -1). The samples after the last whole run go through the plain loop.
__attribute__((target("sse4.1"))) void Scan32BitFrames(const uint8_t* frames, uint32_t frameCount,
                                                       int32_t channels, ChannelLevel* levels) {
    int32_t common = 4;  // gcd(4, channels)
    while (channels % common != 0) {
        common /= 2;
    }
    const int32_t runVectors = channels / common;
    const size_t runBytes = 16 * static_cast<size_t>(runVectors);
    const uint32_t runFrames = 4u / static_cast<uint32_t>(common);
    const uint32_t runs = frameCount / runFrames;
    const __m128i top = _mm_set1_epi32(LargestValue<4>()),
                  bottom = _mm_set1_epi32(SmallestValue<4>());
    for (int32_t j = 0; j < runVectors; ++j) {
        __m128i largest = _mm_setzero_si128(), smallest = _mm_setzero_si128();
        __m128i clipped = _mm_setzero_si128();
        const uint8_t* p = frames + 16 * static_cast<size_t>(j);
        for (uint32_t r = 0; r < runs; ++r, p += runBytes) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            largest = _mm_max_epi32(largest, v);
            smallest = _mm_min_epi32(smallest, v);
            clipped = _mm_sub_epi32(
                clipped, _mm_or_si128(_mm_cmpeq_epi32(v, top), _mm_cmpeq_epi32(v, bottom)));
        }
        int32_t up[4], down[4];
        uint32_t count[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(up), largest);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(down), smallest);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(count), clipped);
        for (int32_t lane = 0; lane < 4; ++lane) {
            ChannelLevel& level = levels[(4 * j + lane) % channels];
            const uint32_t peak = PeakOf(up[lane], down[lane]);
            level.peak = peak > level.peak ? peak : level.peak;
            level.clipped += count[lane];
        }
    }
    const uint32_t rest = frameCount - runs * runFrames;
    ScanFramesPlain<4>(frames + static_cast<size_t>(runs) * runBytes, rest, channels, 0, levels);
}

// The largest magnitude among packed 24-bit samples, four at a time as in the frame scan; the
// 16-byte load reads 4 bytes past the 12 it uses, so the last two samples go the plain way.
__attribute__((target("sse4.1"))) uint32_t Peak24Packed(const uint8_t* samples, size_t count,
                                                        uint32_t enough) {
    const __m128i widen = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    uint32_t peak = 0;
    size_t s = 0;
    constexpr size_t STRETCH = 4096;  // samples between two looks at `enough`
    while (s + 6 <= count && peak < enough) {
        __m128i largest = _mm_setzero_si128(), smallest = _mm_setzero_si128();
        const size_t end = count - s > STRETCH + 6 ? s + STRETCH : count - 2;
        for (; s + 4 <= end; s += 4) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + s * 3));
            const __m128i v = _mm_srai_epi32(_mm_shuffle_epi8(raw, widen), 8);
            largest = _mm_max_epi32(largest, v);
            smallest = _mm_min_epi32(smallest, v);
        }
        int32_t up[4], down[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(up), largest);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(down), smallest);
        for (int lane = 0; lane < 4; ++lane) {
            const uint32_t lanePeak = PeakOf(up[lane], down[lane]);
            peak = lanePeak > peak ? lanePeak : peak;
        }
    }
    for (; s < count && peak < enough; ++s) {
        const uint32_t samplePeak =
            PeakOf(SampleValue<3>(samples + s * 3), SampleValue<3>(samples + s * 3));
        peak = samplePeak > peak ? samplePeak : peak;
    }
    return peak;
}

bool HasSse41() {
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

template <int32_t B>
uint32_t PackedPeak(const uint8_t* samples, size_t count, uint32_t enough) {
    uint32_t peak = 0;
    constexpr size_t STRETCH = 4096;  // samples between two looks at `enough`
    for (size_t start = 0; start < count && peak < enough; start += STRETCH) {
        const size_t end = count - start < STRETCH ? count : start + STRETCH;
        int32_t largest = 0;
        int32_t smallest = 0;
        for (size_t s = start; s < end; ++s) {
            const int32_t value = SampleValue<B>(samples + s * B);
            largest = value > largest ? value : largest;
            smallest = value < smallest ? value : smallest;
        }
        const uint32_t stretchPeak = PeakOf(largest, smallest);
        peak = stretchPeak > peak ? stretchPeak : peak;
    }
    return peak;
}

// True when every byte of `bytes` is `silence`, a word at a time.
bool AllBytesAre(const uint8_t* bytes, size_t count, uint8_t silence) {
    uint64_t pattern = 0;
    memset(&pattern, silence, sizeof pattern);
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        uint64_t w[4];
        memcpy(w, bytes + i, sizeof w);
        if (((w[0] ^ pattern) | (w[1] ^ pattern) | (w[2] ^ pattern) | (w[3] ^ pattern)) != 0) {
            return false;
        }
    }
    for (; i < count; ++i) {
        if (bytes[i] != silence) {
            return false;
        }
    }
    return true;
}

}  // namespace

void ScanChannelLevels(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                       int32_t bytesPerSample, ChannelLevel* levels) {
#if defined(__SSE2__)
    if (bytesPerSample == 2 && channels >= 8) {
        return Scan16BitFrames(frames, frameCount, channels, levels);
    }
    if (bytesPerSample == 3 && channels >= 4 && HasSse41()) {
        return Scan24BitFrames(frames, frameCount, channels, levels);
    }
    if (bytesPerSample == 4 && channels > 0 && HasSse41()) {
        return Scan32BitFrames(frames, frameCount, channels, levels);
    }
#endif
    switch (bytesPerSample) {
    case 1:
        return ScanFramesPlain<1>(frames, frameCount, channels, 0, levels);
    case 2:
        return ScanFramesPlain<2>(frames, frameCount, channels, 0, levels);
    case 3:
        return ScanFramesPlain<3>(frames, frameCount, channels, 0, levels);
    case 4:
        return ScanFramesPlain<4>(frames, frameCount, channels, 0, levels);
    default:
        return;
    }
}

uint32_t SamplePeak(const uint8_t* samples, size_t count, int32_t bytesPerSample, uint32_t enough) {
    if (enough == 1) {  // only silence against anything else: no sample needs decoding
        const uint8_t silence = bytesPerSample == 1 ? 128 : 0;
        return AllBytesAre(samples, count * static_cast<size_t>(bytesPerSample), silence) ? 0 : 1;
    }
#if defined(__SSE2__)
    if (bytesPerSample == 3 && HasSse41()) {
        return Peak24Packed(samples, count, enough);
    }
#endif
    switch (bytesPerSample) {
    case 1:
        return PackedPeak<1>(samples, count, enough);
    case 2:
        return PackedPeak<2>(samples, count, enough);
    case 3:
        return PackedPeak<3>(samples, count, enough);
    case 4:
        return PackedPeak<4>(samples, count, enough);
    default:
        return 0;
    }
}

double FullScale(int32_t bytesPerSample) {
    return std::ldexp(1.0, 8 * bytesPerSample - 1);
}

double PeakDbfs(uint32_t peak, int32_t bytesPerSample) {
    if (peak == 0) {
        return -std::numeric_limits<double>::infinity();
    }
    return 20.0 * std::log10(static_cast<double>(peak) / FullScale(bytesPerSample));
}

double ShownPeakDbfs(uint32_t peak, int32_t bytesPerSample) {
    return ShownDbfs(PeakDbfs(peak, bytesPerSample));
}

double ShownDbfs(double dbfs) {
    if (std::isinf(dbfs)) {
        return dbfs;
    }
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f", dbfs);
    return std::strtod(shown, nullptr);
}

// The peaks' shown levels grow with the peak: the first magnitude whose shown level is not below
// `dbfs` is found by halving the range of magnitudes.
uint32_t MagnitudeAtDbfs(double dbfs, int32_t bytesPerSample) {
    const uint32_t above = static_cast<uint32_t>(FullScale(bytesPerSample)) + 1u;
    uint32_t low = 1;  // every magnitude below `low` is below the level
    uint32_t high = above;  // `high` is not below it (above: no magnitude reaches it)
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (ShownPeakDbfs(middle, bytesPerSample) < dbfs) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}
