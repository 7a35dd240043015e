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
    return result;
}
