// The batch conversion: a state machine that does one state's work per call, so the window's
// 50 ms timer (or the command line, call after call) drives it.
#pragma once

#include <cstdint>

#include "JobRecord.h"

struct TaskTable;

// Prepares a new batch over the first `taskCount` tasks; only in JOB_IDLE or JOB_COMPLETE.
// False (nothing changes) while a batch is under way.
bool StartConversion(TaskTable& table, int taskCount);

// Does the work of the current state once and returns the state the job is left in.
JobState RunConversionStep(TaskTable& table);

// Fraction of the current task done (0 when its size is 0), and the current task's index.
void GetJobProgress(const TaskTable& table, double& fraction, int& taskIndex);

// Releases the job (deleting the current task's outputs) and records the task's failure `error`;
// the batch goes on with the next task (JOB_NEXT).
void FailTask(TaskTable& table, int32_t error);

// Closes and frees everything the job holds (ReleaseJobSlots); output files still held are
// deleted.
void ReleaseJobFiles(TaskTable& table);

