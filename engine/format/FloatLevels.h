// Levels of floating-point samples (32 or 64 bits), for --levels and the choice of silent outputs.
// Magnitudes are kept as keys: the bit pattern of the magnitude as a 32-bit float, rounded up,
// which orders as the magnitudes do, so the integer peaks' comparisons serve float ones as well.
// 1.0 is full scale (0 dBFS); a float recording holds peaks above it without clipping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LevelScan.h"

// The key of a magnitude (not negative) of a `bytesPerSample`-byte float: 0 for +0.0 and -0.0, at
// least 1 for any magnitude above. 32-bit: the magnitude's bits. 64-bit: the upper 32 bits of
// the magnitude's bits, rounded up (a relative step of 2^-20, 0.00001 dB), so every 64-bit
// magnitude keeps its own range, past the 32-bit one too.
uint32_t FloatMagnitudeKey(double magnitude, int32_t bytesPerSample);

// The magnitude a key of `bytesPerSample`-byte samples stands for.
double FloatKeyMagnitude(uint32_t key, int32_t bytesPerSample);

// Adds `frameCount` interleaved frames of `channels` float samples of `bytesPerSample` (4 or 8)
// bytes to levels[0..channels-1]: finite peaks, samples of magnitude 1.0 or more, NaN and
// infinite samples counted apart. No sample stops the scan.
void ScanFloatChannelLevels(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                            int32_t bytesPerSample, ChannelLevel* levels);

// The largest key among `count` packed float samples, NaN and infinite ones above every finite
// one; any value of at least `enough` as soon as one is found.
uint32_t FloatSamplePeak(const uint8_t* samples, size_t count, int32_t bytesPerSample,
                         uint32_t enough);

// The smallest key whose shown level (ShownDbfs of FloatPeakDbfs) is not below `dbfs`: a
// sample's magnitude is below that level when its key is less than this, as integer levels are
// judged (MagnitudeAtDbfs). At least 1, so +0.0 and -0.0 are always below.
uint32_t FloatKeyAtDbfs(double dbfs, int32_t bytesPerSample);

// The peak of a key in dBFS: 20 log10 of the magnitude; minus infinity for 0.
double FloatPeakDbfs(uint32_t key, int32_t bytesPerSample);
