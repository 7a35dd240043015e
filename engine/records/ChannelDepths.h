// What narrowing one input channel's samples to each integer depth would do: the record the depth
// scan (SampleConversion.h's ScanChannelDepths) fills and the job's result (TaskResult.h) hands on.
#pragma once

#include <cstdint>

// The depths a scan judges, in this order.
constexpr int32_t SCAN_DEPTHS = 3;
constexpr int32_t SCAN_DEPTH_BITS[SCAN_DEPTHS] = {16, 24, 32};

// What converting one channel to 16-, 24- and 32-bit integer samples would do (without dither):
// index i for SCAN_DEPTH_BITS[i]. A sample is counted once, as rounded or as clipped.
struct ChannelDepths {
    uint64_t changed[SCAN_DEPTHS] = {};  // samples that would be rounded
    uint64_t clipped[SCAN_DEPTHS] = {};  // samples that would be clipped (NaN included)
};
