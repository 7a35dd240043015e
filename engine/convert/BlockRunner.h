// The copy of a task as one run of whole blocks on several threads, for the command line: the same
// split as the engine's steps (or into the command line's list of outputs), with each block read
// where it lies in the inputs and each output slice written where it belongs, so nothing carries
// from one block to the next. The window keeps the engine's steps, one block per timer tick.
#pragma once

#include <cstdint>
#include <functional>

#include "JobRecord.h"

struct TaskTable;

// Does the whole JOB_COPY phase of the current task when the job has just been opened and its
// copy has not begun (CopyNotBegun: the runner takes it over with HandCopyOver and ends it with
// EndCopy, as the engine's last copy step does); a job in any other state gets one ordinary
// RunConversionStep, but a copy under way with a list of outputs (the request's outputs), which
// only the runner splits, fails, and a copy this runner stopped is left as it is, for the abort.
//
// The recording's data stream (each member's data bytes, a member that is not the last one taken
// whole as its header states) is cut into blocks of `blockBytes` rounded down to whole frames; the
// workers take the blocks in turn. `poll` runs on the calling thread between its blocks, with
// job.bytesDone and job.member brought up to date; when it returns false the workers stop and the
// job stays in JOB_COPY with its outputs, for the caller to abort.
//
// Returns the state the job is left in: JOB_FINISH when every block is written (through EndCopy,
// as the engine's last copy step leaves it), JOB_NEXT after a failure (the task carries its error
// and its outputs are deleted), JOB_COPY when stopped: the job's buffers are gone then, and the
// only step left for it is JOB_ABORT.
//
// `workers`: 0 lets the runner choose (two; for encoded outputs one per spare processor, up to one
// per output and RUNNER_MAX_WORKERS); 1: the calling thread takes every block; above 1: the
// calling thread and workers - 1 threads of their own (fewer when the system gives fewer). The
// outputs' bytes are the same for every count. More than two workers share the region's blocks of
// two, in smaller blocks.
constexpr int RUNNER_MAX_WORKERS = 8;
JobState RunCopyInBlocks(TaskTable& table, const std::function<bool()>& poll,
                         uint32_t blockBytes = INPUT_BLOCK_BYTES, int workers = 0);
