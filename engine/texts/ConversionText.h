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

// What writing one channel in `bits` (16, 24 or 32) integer samples would do: "24 bits lossless",
// "24 bits: 1 rounded", "16 bits: 1,204 rounded, 3 clipped", "24 bits: 2 clipped".
std::string DepthVerdictText(const ChannelDepths& depths, int32_t bits);

// The --levels column of one channel of `input` samples so scanned. With a chosen format
// (`chosen`, a SampleFormat; below 0: none) what it would do: DepthVerdictText of its bits, or
// "32-bit float lossless" where float holds every sample (integers of up to 24 bits, 32-bit float,
// and any channel that 24 bits hold); a 32-bit integer or 64-bit float channel that float may round
// is not judged, and what 24 bits would do is told: "32-bit float not judged; 24 bits: 1 rounded".
// Without one, for inputs wider than 24 bits: the fewer of 16 and 24 bits that hold every sample
// ("16 bits lossless", "24 bits lossless"), else what 24 bits would do. Empty for narrower inputs
// without a choice: no depth below theirs is asked about.
std::string ChannelDepthsColumn(const ChannelDepths& depths, SampleFormat input, int32_t chosen);

// Whether that column says anything for `input` samples: with a choice, or for inputs wider than
// 24 bits. Where it does not, --levels asks the runner for no depth scan.
bool ChannelDepthsTold(SampleFormat input, int32_t chosen);

// The dry run's words for a task whose samples are converted: what the outputs will hold and, for
// a conversion that may round or clip, where to learn before the run what it will do (only a read
// of every sample can tell): "24-bit outputs from 32-bit float: --levels --bits 24 tells per
// channel what will be rounded or clipped" (--bits float for float outputs); a widening is exact
// by its formats: "24-bit outputs from 16-bit: every sample exact".
std::string ConversionPlanText(const OutputSamples& samples);

// "1,234,567": a count with its thousands grouped.
std::string GroupedCount(uint64_t count);
