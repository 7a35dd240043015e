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

// Replaces, in place, every byte that a file name cannot hold by '.' (MakeFileNameSafeText, keeping
// UTF-8 characters where file names take UTF-8).
void MakeFileNameSafe(char* text);

// The output path of the group that starts at input channel `firstChannel` of task `index`:
// output base, suffix, ".wav". False (path empty) for a bad index or a path over 999 characters.
bool BuildOutputPath(const TaskTable& table, int index, int firstChannel, char* path);

// Channels per output file for a layout and an input channel count.
int32_t GroupWidthFor(int32_t layout, int32_t channels);
