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

// The output's final path, which the texts give: the engine names a failed write so too.
std::string FinalPathOf(const TaskContext& task, const FinishedOutput& output) {
    for (const TaskOutputFile& file : task.outputs) {
        if (file.channel == output.channel) {
            return file.path;
        }
    }
    return output.temporary;
}

}  // namespace

// A flush that fails fails the task as a failed write does: its files are deleted (their holds
// stay until the task has ended, after the deletes).
StepResult FlushOutputs(TaskContext& task, std::string& text) {
    std::string failure;
    for (FinishedOutput& output : task.finished) {
        if (failure.empty() && !FileFlushToDevice(output.file)) {
            const int32_t error = FileLastError();
            const std::string path = FinalPathOf(task, output);
            char reason[FAILURE_TEXT_CAPACITY];
            FormatFailure(ERR_OUTPUT_WRITE, FailureRecord{path.c_str(), error, 0, false}, reason);
            failure = reason;
        }
    }
    for (FinishedOutput& output : task.finished) {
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
