// --continue: what an earlier run of the same command left of the task, taken up before anything
// else (a task it converted needs no space); with --verify compared after the task ran again.
#include "EarlierHeaders.h"
#include "EngineRecords.h"
#include "FinalNames.h"
#include "OutputPlan.h"
#include "OutputVerify.h"
#include "ReadInputs.h"
#include "TaskSteps.h"
#include "WrittenAudio.h"

namespace {

// Outputs an earlier run finished. Without --verify they stand as they are (those left under
// temporary names whole by their headers get their names); with it the task runs again into
// nothing, and CompareEarlierOutputs compares what it would write with the files.
StepResult StartEarlierTask(TaskContext& task, const EarlierFindings& findings, std::string& text) {
    task.earlier = findings.kind;
    if (task.run->verify) {
        task.request.write = OutputWrite::DISCARDED;
        task.written->StartTask(&task.table->job.headerBytes);
        task.request.writeObserver = task.written;
        // The inputs are read again all the same: the record takes their hashes as they pass.
        task.read->StartTask();
        task.request.readObserver = task.run->report != nullptr ? task.read : nullptr;
        return StepResult::ENOUGH;
    }
    for (const TaskOutputFile& output : task.outputs) {
        if (output.leftOut) {
            continue;
        }
        const std::string difference =
            CheckEarlierHeader(*task.table, task.index, output, EarlierFileOf(output));
        if (!difference.empty()) {
            text = difference + "; nothing was changed";
            return StepResult::FAILED;
        }
    }
    if (findings.kind == EarlierOutputs::ALL) {
        RemoveTemporaryFiles(task.outputs);  // a leftover beside its finished output
        task.earlierText = "Converted earlier." + EarlierLeftOutText(task.outputs);
        return StepResult::ENOUGH;
    }
    std::string failure = GiveFinalNames(task.outputs, false);
    if (!failure.empty()) {
        text = failure;
        return StepResult::FAILED;
    }
    task.earlierText =
        "Converted earlier; the outputs it left under temporary names got their names." +
        EarlierLeftOutText(task.outputs);
    return StepResult::ENOUGH;
}

}  // namespace

StepResult TakeUpEarlierOutputs(TaskContext& task, std::string& text) {
    if (!task.named || !task.run->continueRun) {
        return StepResult::NEXT;
    }
    const EarlierFindings findings = FindEarlierOutputs(task.outputs);
    if (findings.kind == EarlierOutputs::BROKEN || findings.kind == EarlierOutputs::IN_USE) {
        text = findings.problem;
        return StepResult::FAILED;
    }
    if (findings.kind != EarlierOutputs::NONE) {
        return StartEarlierTask(task, findings, text);
    }
    if (!RemoveTemporaryFiles(task.outputs)) {
        text = "an unfinished output of the earlier run cannot be removed";
        return StepResult::FAILED;
    }
    return StepResult::NEXT;
}

// Every earlier output compared with what this run would have written; only then do the whole
// temporary files get their names. A difference keeps every file.
StepResult CompareEarlierOutputs(TaskContext& task, std::string& text) {
    if (task.earlier == EarlierOutputs::NONE) {
        return StepResult::NEXT;
    }
    std::vector<FileToCompare> files;
    for (const TaskOutputFile& output : task.outputs) {
        if (output.leftOut) {
            continue;  // silent: neither run has a file of it
        }
        const std::string held = EarlierFileOf(output);
        files.push_back({output.channel, held, held});  // the file compared is the one named
    }
    bool stopped = false;
    std::string failure = CompareOutputFiles(files, *task.written, false, stopped);
    if (stopped) {
        text = "Stopped before the earlier outputs were compared; every file was kept.";
        return StepResult::FAILED;
    }
    if (!failure.empty()) {
        text = failure + "; every file was kept";
        return StepResult::FAILED;
    }
    if (task.earlier == EarlierOutputs::TO_FINISH) {
        failure = GiveFinalNames(task.outputs, false);
        if (!failure.empty()) {
            text = failure;
            return StepResult::FAILED;
        }
    }
    task.verified = true;
    text = "Converted earlier; verified." + EarlierLeftOutText(task.outputs);
    return StepResult::ENOUGH;
}

std::string EarlierLeftOutText(const std::vector<TaskOutputFile>& outputs) {
    std::vector<std::string> paths;
    for (const TaskOutputFile& output : outputs) {
        if (output.leftOut) {
            paths.push_back(output.path);
        }
    }
    return paths.empty() ? "" : " " + LeftOutText(paths) + ".";
}
