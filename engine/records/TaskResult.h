// What a task that has ended left for its front end: the bytes copied, what the block runner
// measured as the request asked, and the first failure recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "ChannelDepths.h"
#include "ChannelLevel.h"
#include "ConversionCounts.h"
#include "FailureRecord.h"

struct TaskTable;

struct TaskResult {
    uint64_t bytes = 0;                       // stream bytes of whole frames copied
    std::vector<uint32_t> outputPeak;         // per output, with the request's peakEnough
    std::vector<ChannelLevel> channelLevels;  // per input channel, with its channelLevels
    std::vector<ChannelDepths> channelDepths;  // per input channel, with its channelDepths
    // The outputs' samples were converted to the request's format (--bits), and what that did
    // to each output, in the output set's order.
    bool samplesConverted = false;
    std::vector<ConversionCounts> conversion;
    FailureRecord failure;                    // its path points into the job
    // Per destination written (TaskRequest.h), in the request's order: the error code each
    // failed with (0: it has the task's outputs) and why, its path pointing into the job. A task
    // with a destination failed is done when another one has its outputs.
    std::vector<int32_t> destinationErrors;
    std::vector<FailureRecord> destinationFailures;
};

// The result of the task the job last held: read after it ended (JOB_NEXT) and before the next
// one opens, or after a stop.
TaskResult GetTaskResult(const TaskTable& table);
