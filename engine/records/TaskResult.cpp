/*
 * Copies the job's counters, measurements and failures into one result; the vectors are its own,
 * the failure paths still the job's.
 */
#include "TaskResult.h"

#include "TaskTable.h"

TaskResult GetTaskResult(const TaskTable& table) {
    const ConversionJob& job = table.job;
    TaskResult result;
    result.bytes = job.bytesDone;
    result.outputPeak = job.outputPeak;
    result.channelLevels = job.channelLevels;
    result.channelDepths = job.channelDepths;
    result.samplesConverted = job.samplesConverted;
    result.conversion = job.conversionCounts;
    result.failure = JobFailure(job);
    for (int d = 0; d < job.destinationCount; ++d) {
        const DestinationFailure& failure = job.destinationFailure[d];
        result.destinationErrors.push_back(failure.code);
        // `failure` must stay a reference: c_str() then points into the job's string, not into a
        // local copy.
        result.destinationFailures.push_back(
            FailureRecord{failure.path.c_str(), failure.error, 0, false});
    }
    return result;
}
