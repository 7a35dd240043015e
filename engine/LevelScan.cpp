/*
 * Measures peaks and full-scale samples of packed integer PCM in raw sample units, and converts
 * between those units and dBFS. The public functions pick a template instance by bytes per sample
 * (1 to 4), so the decoding in Magnitude is compiled for one width at a time. ScanChannelLevels
 * adds to levels the caller holds, while SamplePeak looks at one run of samples and may stop early
 * at a threshold, which MagnitudeAtDbfs can supply. Nothing is kept here between calls.
 */
#include "LevelScan.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The magnitude of the sample at `p`, little-endian, and whether it is the container's largest or
// smallest value.
template <int32_t B>
inline uint32_t Magnitude(const uint8_t* p, bool& atFullScale) {
    if (B == 1) {
        // 8-bit samples are unsigned with their middle at 128, so byte 0 is -128 and byte 255 is
        // 127.
        const int32_t value = static_cast<int32_t>(p[0]) - 128;
        atFullScale = value == 127 || value == -128;
        return static_cast<uint32_t>(value < 0 ? -value : value);
    }
    uint32_t raw = 0;
    for (int32_t b = 0; b < B; ++b) {
        raw |= static_cast<uint32_t>(p[b]) << (8 * b);
    }
    constexpr uint32_t signBit = 1u << (8 * B - 1);
    constexpr uint32_t largest = signBit - 1;
    const bool negative = (raw & signBit) != 0;
    // The two's complement magnitude: ~raw + 1 within the container's bits.
    const uint32_t mask = B == 4 ? 0xFFFFFFFFu : (signBit << 1) - 1;
    // Without the mask the bits above the container would stay set: 16-bit 0xFFFE gives
    // 0xFFFF0002, masked to 2.
    const uint32_t magnitude = negative ? ((~raw + 1) & mask) : raw;
    atFullScale = raw == largest || raw == signBit;
    return magnitude;  // the smallest value, -2^(bits-1), gives 2^(bits-1)
}

// Starts from the values already in `levels` and never resets them, so successive blocks
// accumulate.
template <int32_t B>
void ScanFrames(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                ChannelLevel* levels) {
    const size_t frameBytes = static_cast<size_t>(channels) * B;
    for (int32_t c = 0; c < channels; ++c) {
        uint32_t peak = levels[c].peak;
        uint64_t clipped = 0;
        const uint8_t* p = frames + static_cast<size_t>(c) * B;
        for (uint32_t f = 0; f < frameCount; ++f, p += frameBytes) {
            bool full = false;
            const uint32_t magnitude = Magnitude<B>(p, full);
            peak = magnitude > peak ? magnitude : peak;
            clipped += full ? 1 : 0;
        }
        levels[c].peak = peak;
        levels[c].clipped += clipped;
    }
}

// Once `enough` is reached the result may be lower than the true peak, as later stretches are
// skipped; with `enough` 0 nothing is read and the result is 0.
template <int32_t B>
uint32_t PackedPeak(const uint8_t* samples, size_t count, uint32_t enough) {
    uint32_t peak = 0;
    constexpr size_t STRETCH = 4096;  // samples between two looks at `enough`
    for (size_t start = 0; start < count && peak < enough; start += STRETCH) {
        // Compares the remainder, so `start + STRETCH` is formed only when it stays within
        // `count`.
        const size_t end = count - start < STRETCH ? count : start + STRETCH;
        for (size_t s = start; s < end; ++s) {
            bool full = false;
            const uint32_t magnitude = Magnitude<B>(samples + s * B, full);
            peak = magnitude > peak ? magnitude : peak;
        }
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
        // Copied rather than cast, as `bytes` may have no 8-byte alignment.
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
    switch (bytesPerSample) {
    case 1:
        return ScanFrames<1>(frames, frameCount, channels, levels);
    case 2:
        return ScanFrames<2>(frames, frameCount, channels, levels);
    case 3:
        return ScanFrames<3>(frames, frameCount, channels, levels);
    case 4:
        return ScanFrames<4>(frames, frameCount, channels, levels);
    default:
        return;
    }
}

uint32_t SamplePeak(const uint8_t* samples, size_t count, int32_t bytesPerSample, uint32_t enough) {
    if (enough == 1) {  // only silence against anything else: no sample needs decoding
        const uint8_t silence = bytesPerSample == 1 ? 128 : 0;
        // Here 1 only means "not silent"; it is not the measured peak.
        return AllBytesAre(samples, count * static_cast<size_t>(bytesPerSample), silence) ? 0 : 1;
    }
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

// The magnitude of the most negative sample: 32768 for 2 bytes, so a 16-bit peak of 32767 lies
// just under 0 dBFS.
double FullScale(int32_t bytesPerSample) {
    return std::ldexp(1.0, 8 * bytesPerSample - 1);
}

double PeakDbfs(uint32_t peak, int32_t bytesPerSample) {
    if (peak == 0) {
        return -std::numeric_limits<double>::infinity();
    }
    return 20.0 * std::log10(static_cast<double>(peak) / FullScale(bytesPerSample));
}

// The smallest whole magnitude at or above `dbfs`: -60 at 16 bits is 32.768, so 33, and a peak of
// 32 counts as below it.
uint32_t MagnitudeAtDbfs(double dbfs, int32_t bytesPerSample) {
    const double magnitude = std::ceil(FullScale(bytesPerSample) * std::pow(10.0, dbfs / 20.0));
    // Written negated so that NaN lands here too; minus infinity gives 0 and also becomes 1, the
    // threshold only silence stays under.
    if (!(magnitude >= 1.0)) {
        return 1;
    }
    const double limit = FullScale(bytesPerSample) + 1.0;  // above every peak: all is below
    // Clamped before the cast, since converting a double beyond uint32_t's range is undefined; the
    // largest limit, 2^31 + 1, fits.
    return static_cast<uint32_t>(magnitude < limit ? magnitude : limit);
}
