// The batch conversion: a state machine that does one state's work per call, so the window's
// 50 ms timer (or the command line, call after call) drives it.
#pragma once

#include <cstdint>

#include "JobRecord.h"

struct TaskTable;

// Prepares a new batch over the first `taskCount` tasks; only in JOB_IDLE or JOB_COMPLETE.
// False (nothing changes) while a batch is under way.
bool StartConversion(TaskTable& table, int taskCount);

// Gives the job what a front end asks for the tasks it opens from now on (TaskRequest.h), kept
// until it is given again. Only before a task opens: not while one is open (JOB_COPY, JOB_FINISH)
// or being released (JOB_ABORT); false (nothing changes) then. In JOB_OPEN the request is the
// one the task about to open gets.
bool SetTaskRequest(TaskTable& table, const TaskRequest& request);

// Stops the batch: the next step releases the job, deleting the current task's outputs, and
// leaves it in JOB_COMPLETE. Nothing to stop in JOB_IDLE or JOB_COMPLETE.
void StopConversion(TaskTable& table);

// Passes over the task the job is about to open (JOB_OPEN), before anything of it is open: the
// next step takes the next task. False (nothing changes) in any other state.
bool SkipCurrentTask(TaskTable& table);

// Does the work of the current state once and returns the state the job is left in.
JobState RunConversionStep(TaskTable& table);

// True when the current task has just been opened (JOB_COPY) and no copy of its stream has begun.
bool CopyNotBegun(const ConversionJob& job);

// Takes the copy of a task not begun (CopyNotBegun) away from the steps, for the command line's
// block runner: the copy counts as begun, and the job's input block and output buffers go back to
// its region (rewound) for the runner's own blocks. They held nothing the runner needs: the open
// step's first block is read again, and the reserved header bytes are the runner's to write.
void HandCopyOver(ConversionJob& job);

// The end of the copy of a task's whole stream, by the steps or by the block runner: `bytesDone`
// stream bytes (whole frames) went to the outputs, each file positioned at the end of what was
// written to it, and the last `heldBytes` of each output are still in the job's buffers for the
// finishing step to write first (0 when nothing is held). Closes the input, moves the walk past
// the last member and leaves the job in JOB_FINISH.
void EndCopy(TaskTable& table, uint64_t bytesDone, int32_t heldBytes);

// Fraction of the current task done (0 when its size is 0), and the current task's index.
void GetJobProgress(const TaskTable& table, double& fraction, int& taskIndex);

// Releases the job (deleting the current task's outputs) and records the task's failure `error`;
// the batch goes on with the next task (JOB_NEXT).
void FailTask(TaskTable& table, int32_t error);

// Closes and frees everything the job holds (ReleaseJobSlots); output files still held are
// deleted.
void ReleaseJobFiles(TaskTable& table);

