#include "FloatLevels.h"

#include <cmath>
#include <cstring>
#include <limits>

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
void ScanFrames(const uint8_t* frames, uint32_t frameCount, int32_t channels,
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
uint32_t PackedPeak(const uint8_t* samples, size_t count, uint32_t enough) {
    uint32_t peak = 0;
    for (size_t s = 0; s < count && peak < enough; ++s) {
        const FloatSample sample = ReadFloat<B>(samples + s * B);
        const uint32_t infinite = B == 4 ? INFINITE_KEY : INFINITE_KEY_64;
        const uint32_t key = sample.nan ? NAN_KEY : (sample.infinite ? infinite : sample.key);
        peak = key > peak ? key : peak;
    }
    return peak;
}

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
    if (bytesPerSample == 4) {
        ScanFrames<4>(frames, frameCount, channels, levels);
    } else if (bytesPerSample == 8) {
        ScanFrames<8>(frames, frameCount, channels, levels);
    }
}

uint32_t FloatSamplePeak(const uint8_t* samples, size_t count, int32_t bytesPerSample,
                         uint32_t enough) {
    if (bytesPerSample == 4) {
        return PackedPeak<4>(samples, count, enough);
    }
    return bytesPerSample == 8 ? PackedPeak<8>(samples, count, enough) : 0;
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
