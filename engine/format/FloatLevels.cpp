#include "FloatLevels.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t INFINITE_KEY = 0x7F800000;    // the bits of +infinity
constexpr uint32_t INFINITE_KEY_64 = 0x7FF00000;  // the upper bits of a 64-bit +infinity
constexpr uint32_t NAN_KEY = 0xFFFFFFFF;          // above every magnitude

// The key of a 64-bit magnitude's bits (finite): the upper half, rounded up, below infinity's.
inline uint32_t Key64(uint64_t bits) {
    const uint32_t upper = static_cast<uint32_t>(bits >> 32);
    const uint32_t key = upper + ((bits & 0xFFFFFFFFu) != 0 ? 1u : 0u);
    return key < INFINITE_KEY_64 ? key : INFINITE_KEY_64 - 1;
}

// The magnitude's bits without the sign, and what the sample is.
struct FloatSample {
    uint32_t key;
    bool nan;
    bool infinite;
    bool fullScale;  // magnitude 1.0 or more, finite
};

template <int32_t B>
inline FloatSample ReadFloat(const uint8_t* p) {
    if (B == 4) {
        uint32_t bits;
        memcpy(&bits, p, 4);
        bits &= 0x7FFFFFFFu;
        const bool special = bits >= INFINITE_KEY;
        return {bits, bits > INFINITE_KEY, bits == INFINITE_KEY, !special && bits >= 0x3F800000u};
    }
    uint64_t bits;
    memcpy(&bits, p, 8);
    bits &= 0x7FFFFFFFFFFFFFFFull;
    constexpr uint64_t INFINITE_BITS = 0x7FF0000000000000ull;
    const bool special = bits >= INFINITE_BITS;
    const uint32_t key = special ? 0 : Key64(bits);
    return {key, bits > INFINITE_BITS, bits == INFINITE_BITS,
            !special && bits >= 0x3FF0000000000000ull};
}

// Frame after frame, channel after channel: the block is read once, in order.
template <int32_t B>
void ScanFramesPlain(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                     ChannelLevel* levels) {
    constexpr int32_t MAX_SCANNED = 256;
    if (channels > MAX_SCANNED) {
        return;
    }
    uint32_t peak[MAX_SCANNED] = {};
    uint32_t fullScale[MAX_SCANNED] = {};
    uint32_t nan[MAX_SCANNED] = {};
    uint32_t infinite[MAX_SCANNED] = {};
    const uint8_t* p = frames;
    for (uint32_t f = 0; f < frameCount; ++f) {
        for (int32_t c = 0; c < channels; ++c, p += B) {
            const FloatSample s = ReadFloat<B>(p);
            nan[c] += s.nan;
            infinite[c] += s.infinite;
            fullScale[c] += s.fullScale;
            const uint32_t key = s.nan || s.infinite ? 0 : s.key;
            peak[c] = key > peak[c] ? key : peak[c];
        }
    }
    for (int32_t c = 0; c < channels; ++c) {
        ChannelLevel& level = levels[c];
        level.peak = peak[c] > level.peak ? peak[c] : level.peak;
        level.clipped += fullScale[c];
        level.nan += nan[c];
        level.infinite += infinite[c];
    }
}

template <int32_t B>
uint32_t PackedPeakPlain(const uint8_t* samples, size_t count, uint32_t enough, uint32_t peak = 0) {
    for (size_t s = 0; s < count && peak < enough; ++s) {
        const FloatSample sample = ReadFloat<B>(samples + s * B);
        const uint32_t infinite = B == 4 ? INFINITE_KEY : INFINITE_KEY_64;
        const uint32_t key = sample.nan ? NAN_KEY : (sample.infinite ? infinite : sample.key);
        peak = key > peak ? key : peak;
    }
    return peak;
}

#if defined(__SSE2__)
// Four samples side by side in the four 32-bit lanes: each lane's key (0 for NaN and infinite
// samples) and masks (all ones where true) of what the sample is. The same keys and judgements
// as ReadFloat, so the vector scans and the plain loops agree on every sample.
struct FloatLanes {
    __m128i key;
    __m128i nan;
    __m128i infinite;
    __m128i fullScale;
};

// The largest of two vectors of keys, lane by lane: keys are below 2^31, so the signed compare
// of SSE2 orders them.
inline __m128i MaxKeys(__m128i a, __m128i b) {
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

// Four 32-bit floats, 16 bytes at `p`: the magnitude's bits are the key.
inline FloatLanes Lanes4(const uint8_t* p) {
    const __m128i bits = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                       _mm_set1_epi32(0x7FFFFFFF));
    const __m128i infinite = _mm_set1_epi32(static_cast<int32_t>(INFINITE_KEY));
    const __m128i special =
        _mm_cmpgt_epi32(bits, _mm_set1_epi32(static_cast<int32_t>(INFINITE_KEY - 1)));
    const __m128i atLeastOne = _mm_cmpgt_epi32(bits, _mm_set1_epi32(0x3F800000 - 1));
    return {_mm_andnot_si128(special, bits), _mm_cmpgt_epi32(bits, infinite),
            _mm_cmpeq_epi32(bits, infinite), _mm_andnot_si128(special, atLeastOne)};
}

// Four 64-bit floats, 32 bytes at `p`: their upper and lower halves gathered into two vectors,
// the key from the upper half rounded up where the lower one is not zero (Key64), NaN where the
// upper half is past infinity's or equal to it with a lower half that is not zero.
inline FloatLanes Lanes8(const uint8_t* p) {
    const __m128 first = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const __m128 second =
        _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    const __m128i upper =
        _mm_and_si128(_mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))),
                      _mm_set1_epi32(0x7FFFFFFF));
    const __m128i lower = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i lowerZero = _mm_cmpeq_epi32(lower, _mm_setzero_si128());
    const __m128i infinite = _mm_set1_epi32(static_cast<int32_t>(INFINITE_KEY_64));
    const __m128i special =
        _mm_cmpgt_epi32(upper, _mm_set1_epi32(static_cast<int32_t>(INFINITE_KEY_64 - 1)));
    const __m128i atInfinity = _mm_cmpeq_epi32(upper, infinite);
    // Rounded up: minus -1 where the lower half is not zero; reaching infinity's key: back by 1.
    __m128i key = _mm_sub_epi32(upper, _mm_andnot_si128(lowerZero, _mm_set1_epi32(-1)));
    key = _mm_add_epi32(key, _mm_cmpeq_epi32(key, infinite));
    const __m128i atLeastOne = _mm_cmpgt_epi32(upper, _mm_set1_epi32(0x3FF00000 - 1));
    const __m128i nan =
        _mm_or_si128(_mm_cmpgt_epi32(upper, infinite), _mm_andnot_si128(lowerZero, atInfinity));
    return {_mm_andnot_si128(special, key), nan, _mm_and_si128(atInfinity, lowerZero),
            _mm_andnot_si128(special, atLeastOne)};
}

template <int32_t B>
inline FloatLanes Lanes(const uint8_t* p) {
    return B == 4 ? Lanes4(p) : Lanes8(p);
}

// Four samples at a time. The samples are taken as one stream: a run of lcm(4, channels) samples
// holds whole frames, so vector j of a run has in lane l the samples of channel (4j + l) mod
// channels in every run; the vectors at place j of every run are scanned in one pass, whose
// accumulators stay in registers. Each lane's counts fit 32 bits (one call holds fewer than 2^32
// frames); the frames after the last whole run go through the plain loop.
template <int32_t B>
void ScanFramesVector(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                      ChannelLevel* levels) {
    constexpr int32_t MAX_SCANNED = 256;
    if (channels > MAX_SCANNED) {
        return;
    }
    int32_t common = 4;  // gcd(4, channels)
    while (channels % common != 0) {
        common /= 2;
    }
    const int32_t runVectors = channels / common;
    const size_t runBytes = 4 * B * static_cast<size_t>(runVectors);
    const uint32_t runFrames = 4u / static_cast<uint32_t>(common);
    const uint32_t runs = frameCount / runFrames;
    for (int32_t j = 0; j < runVectors; ++j) {
        __m128i peak = _mm_setzero_si128(), nan = _mm_setzero_si128();
        __m128i infinite = _mm_setzero_si128(), fullScale = _mm_setzero_si128();
        const uint8_t* p = frames + 4 * B * static_cast<size_t>(j);
        for (uint32_t r = 0; r < runs; ++r, p += runBytes) {
            const FloatLanes s = Lanes<B>(p);
            peak = MaxKeys(peak, s.key);
            nan = _mm_sub_epi32(nan, s.nan);
            infinite = _mm_sub_epi32(infinite, s.infinite);
            fullScale = _mm_sub_epi32(fullScale, s.fullScale);
        }
        uint32_t lanePeak[4], laneNan[4], laneInfinite[4], laneFullScale[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanePeak), peak);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(laneNan), nan);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(laneInfinite), infinite);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(laneFullScale), fullScale);
        for (int32_t lane = 0; lane < 4; ++lane) {
            ChannelLevel& level = levels[(4 * j + lane) % channels];
            level.peak = lanePeak[lane] > level.peak ? lanePeak[lane] : level.peak;
            level.clipped += laneFullScale[lane];
            level.nan += laneNan[lane];
            level.infinite += laneInfinite[lane];
        }
    }
    ScanFramesPlain<B>(frames + static_cast<size_t>(runs) * runBytes, frameCount - runs * runFrames,
                       channels, levels);
}

// The largest key among packed samples as PackedPeakPlain gives it, in stretches of four-sample
// vectors: NaN samples are noted apart (their key is above every other), and where a stretch
// reaches `enough` it is scanned again the plain way, which stops where the plain loop stops.
template <int32_t B>
uint32_t PackedPeakVector(const uint8_t* samples, size_t count, uint32_t enough) {
    constexpr size_t STRETCH = 4096;  // samples between two looks at `enough`, a multiple of 4
    const uint32_t infiniteKey = B == 4 ? INFINITE_KEY : INFINITE_KEY_64;
    uint32_t peak = 0;
    size_t s = 0;
    while (count - s >= STRETCH && peak < enough) {
        __m128i largest = _mm_setzero_si128(), anyNan = _mm_setzero_si128();
        for (size_t v = s; v < s + STRETCH; v += 4) {
            const FloatLanes lanes = Lanes<B>(samples + v * B);
            const __m128i infinite =
                _mm_and_si128(lanes.infinite, _mm_set1_epi32(static_cast<int32_t>(infiniteKey)));
            largest = MaxKeys(largest, _mm_or_si128(lanes.key, infinite));
            anyNan = _mm_or_si128(anyNan, lanes.nan);
        }
        uint32_t laneKey[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(laneKey), largest);
        uint32_t stretchPeak = _mm_movemask_epi8(anyNan) != 0 ? NAN_KEY : 0;
        for (uint32_t key : laneKey) {
            stretchPeak = key > stretchPeak ? key : stretchPeak;
        }
        if (stretchPeak >= enough) {
            return PackedPeakPlain<B>(samples + s * B, STRETCH, enough, peak);
        }
        peak = stretchPeak > peak ? stretchPeak : peak;
        s += STRETCH;
    }
    return PackedPeakPlain<B>(samples + s * B, count - s, enough, peak);
}
#endif

}  // namespace

uint32_t FloatMagnitudeKey(double magnitude, int32_t bytesPerSample) {
    if (!(magnitude > 0.0)) {
        return 0;
    }
    if (bytesPerSample == 8) {
        uint64_t bits;
        memcpy(&bits, &magnitude, 8);
        return bits >= 0x7FF0000000000000ull ? INFINITE_KEY_64 - 1 : Key64(bits);
    }
    if (magnitude > std::numeric_limits<float>::max()) {
        return INFINITE_KEY - 1;  // past the 32-bit range: the largest key
    }
    float rounded = static_cast<float>(magnitude);
    if (static_cast<double>(rounded) < magnitude) {
        rounded = std::nextafter(rounded, std::numeric_limits<float>::infinity());
    }
    uint32_t key;
    memcpy(&key, &rounded, 4);
    return key;
}

double FloatKeyMagnitude(uint32_t key, int32_t bytesPerSample) {
    if (bytesPerSample == 8) {
        const uint64_t bits = uint64_t{key} << 32;
        double magnitude;
        memcpy(&magnitude, &bits, 8);
        return magnitude;
    }
    float magnitude;
    memcpy(&magnitude, &key, 4);
    return static_cast<double>(magnitude);
}

void ScanFloatChannelLevels(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                            int32_t bytesPerSample, ChannelLevel* levels) {
#if defined(__SSE2__)
    if (bytesPerSample == 4) {
        ScanFramesVector<4>(frames, frameCount, channels, levels);
    } else if (bytesPerSample == 8) {
        ScanFramesVector<8>(frames, frameCount, channels, levels);
    }
#else
    if (bytesPerSample == 4) {
        ScanFramesPlain<4>(frames, frameCount, channels, levels);
    } else if (bytesPerSample == 8) {
        ScanFramesPlain<8>(frames, frameCount, channels, levels);
    }
#endif
}

uint32_t FloatSamplePeak(const uint8_t* samples, size_t count, int32_t bytesPerSample,
                         uint32_t enough) {
#if defined(__SSE2__)
    if (bytesPerSample == 4) {
        return PackedPeakVector<4>(samples, count, enough);
    }
    return bytesPerSample == 8 ? PackedPeakVector<8>(samples, count, enough) : 0;
#else
    if (bytesPerSample == 4) {
        return PackedPeakPlain<4>(samples, count, enough);
    }
    return bytesPerSample == 8 ? PackedPeakPlain<8>(samples, count, enough) : 0;
#endif
}

// The shown levels grow with the key: the first key whose shown level is not below `dbfs` is
// found by halving the range of finite keys.
uint32_t FloatKeyAtDbfs(double dbfs, int32_t bytesPerSample) {
    uint32_t low = 1;  // every key below `low` is below the level
    uint32_t high = bytesPerSample == 8 ? INFINITE_KEY_64 : INFINITE_KEY;  // no finite key reaches it
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (ShownDbfs(FloatPeakDbfs(middle, bytesPerSample)) < dbfs) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

double FloatPeakDbfs(uint32_t key, int32_t bytesPerSample) {
    if (key == 0) {
        return -std::numeric_limits<double>::infinity();
    }
    return 20.0 * std::log10(FloatKeyMagnitude(key, bytesPerSample));
}
