// Helpers that drive the engine the way the window does, for tests that touch files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ConversionJob.h"
#include "TaskTable.h"

// The table is large (about 200 KiB): tests keep it on the heap.
inline std::unique_ptr<TaskTable> NewTable() {
    return std::make_unique<TaskTable>();
}

// Starts a batch over the first `count` tasks and steps until JOB_COMPLETE (at most `maxSteps`).
// Returns the number of calls made.
int RunBatch(TaskTable& table, int count, int maxSteps = 100000);

// Runs the first task as the command line does: the engine's steps, with the copy done by the
// block runner in blocks of `blockBytes`. A batch that does not end is a test failure.
void RunBatchInBlocks(TaskTable& table, uint32_t blockBytes);

// Every field of the record, one after the other, without the padding between them: records that
// hold the same values give the same bytes, whatever their padding holds.
std::vector<uint8_t> RecordFieldBytes(const TaskRecord& task);

// True when every field of the record is zero, as in a free slot.
bool IsFreeSlot(const TaskRecord& task);

#ifndef _WIN32
// LoadTask on another thread, for a load that meets the named pipe `pipe`. When it has not returned
// after 10 seconds, `blocked` is set and the pipe's writing end is opened, which releases a load
// waiting in its open, so the test fails instead of hanging.
int32_t LoadTaskWithin(TaskTable& table, int index, const std::string& path,
                       const std::string& pipe, bool& blocked);
#endif
