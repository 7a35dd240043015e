// The sentences that tell what converting a task's samples (--bits) did, for the done line, and
// what each depth would do to a channel, for --levels and the dry run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OutputSamples.h"

// " 24-bit, lossless." when no sample changed; otherwise the depth, the samples rounded over all
// outputs and, per output that clipped, its name and its count:
// " 24-bit: 5,321 samples rounded. Kick: 1,204 samples clipped (2 NaN written as 0)."
// `names` holds one name per output of `result`. Empty when nothing was converted.
std::string ConversionDoneText(const OutputSamples& samples, const SampleConversionResult& result,
                               const std::vector<std::string>& names);

// What converting one channel to 16, 24 and 32 bits would do: "16: 1,204 rounded, 3 clipped;
// 24: lossless; 32: lossless".
std::string ChannelDepthsText(const ChannelDepths& depths);

// "1,234,567": a count with its thousands grouped.
std::string GroupedCount(uint64_t count);
