// What the level scan (LevelScan.h) measures of one input channel: the record the scans fill and
// the job's result (TaskResult.h) hands on.
#pragma once

#include <cstdint>

// What a scan found in one channel. `peak` is the largest magnitude: |value| of a signed sample,
// |byte - 128| of an 8-bit one, so digital silence is 0 and full scale is 2^(bits - 1).
// Float samples (FloatLevels.h): `peak` is the key of the largest finite magnitude, `clipped`
// counts the samples of magnitude 1.0 or more, and NaN and infinite samples are counted apart.
struct ChannelLevel {
    uint32_t peak = 0;
    uint64_t clipped = 0;   // samples at the largest or the smallest value the container holds
    uint64_t nan = 0;       // float only: samples that are no number
    uint64_t infinite = 0;  // float only: samples of infinite magnitude
};
