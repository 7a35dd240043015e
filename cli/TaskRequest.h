// What the command line asks of the engine for a task beyond what the window asks: the one place
// where it writes the engine's job fields and task layouts on the engine's behalf.
#pragma once

#include <cstdint>

class OutputWriteObserver;
struct ConversionJob;
struct LevelColumns;
struct OutputList;
struct TaskRecord;

// The request the engine takes for the task it opens next, in the job's own fields.
struct TaskRequest {
    OutputList* outputList = nullptr;  // the chosen outputs (not owned); null: the layout's
    bool temporaryNames = false;       // each output under its hidden temporary name
    bool discardOutputs = false;       // every output on the null device (--continue --verify)
    OutputWriteObserver* writeObserver = nullptr;  // told of every slice written (--verify)

    // --- The level picture (--report FILE.html). The result: `levelColumns` (not owned), which
    // the block runner prepares for the task's stream and fills as it copies (every input
    // channel's peak, clipped samples and silence per column, at most `levelColumnsWanted`
    // columns); left with no columns when the task is not copied (converted earlier, failed
    // before its copy). Null: no picture is measured.
    LevelColumns* levelColumns = nullptr;
    uint32_t levelColumnsWanted = 0;
};

// Hands `request` to the job before its next task opens. A request left as it is constructed is
// the window's: the layout's outputs under their final names.
void ApplyTaskRequest(ConversionJob& job, const TaskRequest& request);

// Reads or splits `task` in `layout` in place of the one it was set up with (every channel alone
// for the levels, listed channels paired in their own order).
void RequestLayout(TaskRecord& task, int32_t layout);
