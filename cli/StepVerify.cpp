// --verify: every slice the task writes is watched, and its outputs are read back before they get
// their final names. A stop deletes them; a failed read-back leaves them under their temporary
// names to be looked at (the next run refuses them, --continue removes them).
// --report: every byte the task reads and writes is hashed as it passes, for the record.
#include "EngineRecords.h"
#include "FinalNames.h"
#include "OutputVerify.h"
#include "ReadInputs.h"
#include "RunReport.h"
#include "TaskSteps.h"
#include "WrittenAudio.h"

StepResult StartWatchingWrites(TaskContext& task, std::string&) {
    const bool report = task.run->report != nullptr;
    WrittenHashes hashes;
    hashes.behindHeader = task.run->verify;
    hashes.wholeFile = report || task.run->hashLists != nullptr;
    hashes.wholeXxh64 = task.run->hashLists != nullptr;
    task.written->StartTask(&task.table->job.headerBytes, hashes);
    // --mhl takes each output's hashes from the bytes as they pass, so that none is read again.
    const bool watched = task.run->verify || report || task.run->hashLists != nullptr;
    task.request.writeObserver = watched ? task.written : nullptr;
    task.read->StartTask();
    task.request.readObserver = report ? task.read : nullptr;
    return StepResult::NEXT;
}

StepResult VerifyOutputs(TaskContext& task, std::string& text) {
    if (!task.run->verify) {
        return StepResult::NEXT;
    }
    bool stopped = false;
    std::string failure = VerifyTaskOutputs(
        task.outputs, task.request.write == OutputWrite::TEMPORARY, *task.written, stopped);
    if (stopped) {
        RemoveTemporaryFiles(task.outputs);
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
        text += "; stopped before its outputs were verified, and they were deleted.";
        return StepResult::FAILED;
    }
    if (!failure.empty()) {
        text = failure + "; its outputs are kept under their temporary names";
        return StepResult::FAILED;
    }
    task.verified = true;
    return StepResult::NEXT;
}
