/*
 * Drives conversion batches step by step, flattens task records for comparison and keeps a stuck
 * load from hanging a test. Both batch runners start the conversion themselves and then step the
 * table under an upper bound, so a job that never completes still ends the loop. The free-slot
 * check rests on the same flattened bytes that tests compare.
 */
#include "TaskFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "BlockRunner.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "TaskLoading.h"
#endif

// The completing call counts too: a batch that completes on its third call returns 3. A result
// equal to maxSteps can also mean that the batch did not complete.
int RunBatch(TaskTable& table, int count, int maxSteps) {
    StartConversion(table, count);
    int steps = 0;
    while (steps < maxSteps) {
        ++steps;
        if (RunConversionStep(table) == JOB_COMPLETE) {
            break;
        }
    }
    return steps;
}

void RunBatchInBlocks(TaskTable& table, uint32_t blockBytes) {
    StartConversion(table, 1);
    for (int steps = 0; steps < 100000; ++steps) {
        // The state is looked at anew on each pass, so the block runner takes over only while the
        // job is in JOB_COPY.
        JobState state = table.job.state == JOB_COPY ? RunCopyInBlocks(
                                                           table, [] { return true; }, blockBytes)
                                                     : RunConversionStep(table);
        if (state == JOB_COMPLETE) {
            return;
        }
    }
    ADD_FAILURE() << "the batch did not end";
}

namespace {

// T is deduced by reference, so an array field keeps its array type and sizeof covers all of it.
// It suits only fields that hold their value in place.
template <typename T>
void AppendField(std::vector<uint8_t>& out, const T& field) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&field);
    out.insert(out.end(), bytes, bytes + sizeof(field));
}

}  // namespace

// A field added to TaskRecord must be added here as well, or comparisons and IsFreeSlot will
// overlook it.
std::vector<uint8_t> RecordFieldBytes(const TaskRecord& task) {
    std::vector<uint8_t> out;
    AppendField(out, task.inputPath);
    AppendField(out, task.lastMember);
    AppendField(out, task.outputBase);
    AppendField(out, task.layout);
    AppendField(out, task.chainNumber);
    AppendField(out, task.chainFirst);
    AppendField(out, task.chainLength);
    AppendField(out, task.chainStopMember);
    AppendField(out, task.chainStopError);
    AppendField(out, task.totalDataBytes);
    AppendField(out, task.format);
    AppendField(out, task.memberDataBytes);
    AppendField(out, task.memberSizeUnstated);
    AppendField(out, task.memberBytesDropped);
    AppendField(out, task.memberBytesMissing);
    AppendField(out, task.precedingDataBytes);
    AppendField(out, task.startGapNumber);
    AppendField(out, task.startGapError);
    AppendField(out, task.channels);
    AppendField(out, task.bitsPerSample);
    AppendField(out, task.sampleRate);
    AppendField(out, task.done);
    AppendField(out, task.error);
    AppendField(out, task.trackDataValid);
    AppendField(out, task.trackNamesValid);
    AppendField(out, task.channelIndex);
    AppendField(out, task.trackName);
    AppendField(out, task.originator);
    AppendField(out, task.originationDate);
    AppendField(out, task.originationTime);
    AppendField(out, task.bextBytes);
    AppendField(out, task.floatSamples);
    return out;
}

bool IsFreeSlot(const TaskRecord& task) {
    std::vector<uint8_t> bytes = RecordFieldBytes(task);
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

#ifndef _WIN32
int32_t LoadTaskWithin(TaskTable& table, int index, const std::string& path,
                       const std::string& pipe, bool& blocked) {
    // The async policy forces a real thread; a deferred load would never report ready. The path is
    // captured by value.
    auto load = std::async(std::launch::async,
                           [&table, index, path] { return LoadTask(table, index, path.c_str()); });
    blocked = load.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    if (blocked) {
        // Opening the writing end lets a reader's pending open return, and closing it at once
        // leaves that reader at end of file. Without this, get() below would wait forever.
        close(open(pipe.c_str(), O_WRONLY));
    }
    return load.get();
}
#endif
