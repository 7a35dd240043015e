// What converting one output's samples to another format did: a plain record, kept by the job
// and given back in the task's result.
#pragma once

#include <cstdint>

// A sample is counted once, as changed or as clipped. `clipped` includes the NaN samples.
struct ConversionCounts {
    uint64_t changed = 0;  // samples rounded to another value within the output's range
    uint64_t clipped = 0;  // samples beyond the range, set to its largest or smallest value
    uint64_t nan = 0;      // float samples that were no number, written as 0 (integer outputs)
};
