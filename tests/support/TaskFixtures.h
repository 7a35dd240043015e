// Helpers that drive the engine the way the window does, for tests that touch files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ConversionJob.h"
#include "TaskTable.h"

// The table is large (about 200 KiB): tests keep it on the heap.
inline std::unique_ptr<TaskTable> NewTable() { return std::make_unique<TaskTable>(); }

// Starts a batch over the first `count` tasks and steps until JOB_COMPLETE (at most `maxSteps`).
// Returns the number of calls made.
int RunBatch(TaskTable& table, int count, int maxSteps = 100000);
