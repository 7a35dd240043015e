// The outputs reach the device before they can get their final names: a power loss after a rename
// must not leave a whole-looking name over pages that never reached the disk. The engine leaves
// this flush to the run (its request's flushByCaller), which does it aside while the next task is
// read and split; the write-back the block runner started as it wrote finds little left here.
#include "EngineIo.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "FinalNames.h"
#include "TaskSteps.h"

namespace {

// The step's destination's output written at `output`'s temporary name; null: another
// destination's.
const TaskOutputFile* OutputOf(const TaskContext& task, const FinishedOutput& output) {
    for (const TaskOutputFile& file : task.outputs) {
        if (file.channel == output.channel && file.temporary == output.temporary) {
            return &file;
        }
    }
    return nullptr;
}

}  // namespace

// A flush that fails fails the task in this destination as a failed write does: its files are
// deleted (their holds stay until the task has ended, after the deletes). Each destination
// flushes its own files.
StepResult FlushOutputs(TaskContext& task, std::string& text) {
    std::string failure;
    for (FinishedOutput& output : task.finished) {
        const TaskOutputFile* file = OutputOf(task, output);
        if (file == nullptr || output.file == NO_FILE) {
            continue;
        }
        if (failure.empty() && !FileFlushToDevice(output.file)) {
            const int32_t error = FileLastError();
            char reason[FAILURE_TEXT_CAPACITY];
            FormatFailure(ERR_OUTPUT_WRITE, FailureRecord{file->path.c_str(), error, 0, false},
                          reason);
            failure = reason;
        }
        FileClose(output.file);
        output.file = NO_FILE;
    }
    if (failure.empty()) {
        return StepResult::NEXT;
    }
    RemoveTemporaryFiles(task.outputs);
    text = failure;
    return StepResult::FAILED;
}
