// Sample levels of integer PCM: the peak of each channel and the samples at full scale, for the
// command line's --levels and its choice of silent outputs to leave out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ChannelLevel.h"

// Adds `frames` interleaved frames of `channels` samples of `bytesPerSample` bytes to
// levels[0..channels-1].
void ScanChannelLevels(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                       int32_t bytesPerSample, ChannelLevel* levels);

// The largest magnitude among `count` packed samples, or any value of at least `enough` as soon as
// one is found (the caller needs to know no more); `enough` 1 asks only whether any sample is not
// digital silence, which is a plain comparison of bytes.
uint32_t SamplePeak(const uint8_t* samples, size_t count, int32_t bytesPerSample, uint32_t enough);

// Full scale of a sample of `bytesPerSample` bytes: 2^(8 * bytesPerSample - 1).
double FullScale(int32_t bytesPerSample);

// The peak in dBFS (20 log10 of peak over full scale); minus infinity for 0.
double PeakDbfs(uint32_t peak, int32_t bytesPerSample);

// A level as the command line shows it: rounded to 0.1 dB ("-60.0"); minus infinity stays.
double ShownDbfs(double dbfs);

// The peak's level as the command line shows it, rounded to 0.1 dB ("-60.0"); minus infinity for
// 0. A level is judged by this figure: what is shown as -60.0 is not below -60.
double ShownPeakDbfs(uint32_t peak, int32_t bytesPerSample);

// The smallest magnitude whose shown level (ShownPeakDbfs) is not below `dbfs`: a peak is below
// that level exactly when it is less than this. At least 1, so digital silence is always below.
uint32_t MagnitudeAtDbfs(double dbfs, int32_t bytesPerSample);
