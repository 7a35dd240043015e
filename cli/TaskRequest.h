// What the command line asks of the engine for a task beyond what the window asks: the one place
// where it writes the engine's job fields and task layouts on the engine's behalf.
#pragma once

#include <cstdint>

class InputReadObserver;
class OutputWriteObserver;
struct ConversionJob;
struct OutputList;
struct TaskRecord;

// The request the engine takes for the task it opens next, in the job's own fields.
struct TaskRequest {
    OutputList* outputList = nullptr;  // the chosen outputs (not owned); null: the layout's
    bool temporaryNames = false;       // each output under its hidden temporary name
    bool discardOutputs = false;       // every output on the null device (--continue --verify)
    OutputWriteObserver* writeObserver = nullptr;  // told of every slice written (--verify)
    // Added for the record from the bytes as they pass (--report): told of every byte read from
    // each input member; the writeObserver (--report too) is told each output's planned header.
    InputReadObserver* readObserver = nullptr;
};

// Hands `request` to the job before its next task opens. A request left as it is constructed is
// the window's: the layout's outputs under their final names.
void ApplyTaskRequest(ConversionJob& job, const TaskRequest& request);

// Reads or splits `task` in `layout` in place of the one it was set up with (every channel alone
// for the levels, listed channels paired in their own order).
void RequestLayout(TaskRecord& task, int32_t layout);
