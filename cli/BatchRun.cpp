#include "BatchRun.h"

#include <string>
#include <vector>

#include "EngineConvert.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "ExitCodes.h"
#include "ProgressDisplay.h"
#include "StopRequest.h"
#include "TaskReports.h"

namespace {

bool HoldsTask(int32_t state) {
    return state == JOB_OPEN || state == JOB_COPY || state == JOB_FINISH;
}

}  // namespace

// A task ends when a step that held it (open, copy, finish) leaves the job in JOB_NEXT; the task
// is then either done or carries its error. A stop is turned into JOB_ABORT between two steps,
// and one more step releases the job, deleting the current task's partial outputs.
int RunBatch(TaskTable& table, int count, ProgressDisplay& display, TaskGuard* guard) {
    ConversionJob& job = table.job;
    // The engine refuses a two-channel split of an odd channel count without opening anything and
    // records "cannot be created"; the reason the user needs is the mismatch text the dialog shows
    // before Start, so it is taken now.
    std::vector<std::string> mismatchText(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (GetTaskStatus(table, i) == STATUS_MISMATCH) {
            char text[TASK_TEXT_CAPACITY];
            FormatTaskInfo(INFO_STATE, table, i, text);
            mismatchText[static_cast<size_t>(i)] = text;
        }
    }
    if (!StartConversion(table, count)) {
        return EXIT_FAILED_TASK;
    }
    bool anyFailed = false;
    for (;;) {
        const int32_t before = job.state;
        const int index = job.current;
        // The copy of a task runs on two workers at once; every other state is the engine's step.
        const JobState after =
            before == JOB_COPY ? RunCopyInBlocks(table,
                                                 [&]() {
                                                     display.Update(table);
                                                     return !StopRequested();
                                                 })
                               : RunConversionStep(table);
        if (after == JOB_COMPLETE) {
            break;
        }
        if (before == JOB_NEXT && after == JOB_OPEN) {
            display.TaskStarted(job.taskCount);
            // A mismatched task fails on its own without writing: it needs no check first.
            const bool mismatched = !mismatchText[static_cast<size_t>(job.current)].empty();
            std::string refusal =
                guard != nullptr && !mismatched ? guard->BeforeTask(table, job.current) : "";
            std::string earlier;
            if (!refusal.empty()) {
                SkipCurrentTask(table);  // nothing is open yet: the next step takes the next task
                display.TaskEnded(table, job.current, refusal.c_str(), true, 0);
                guard->TaskEnded(table, job.current, refusal, true);
                anyFailed = true;
            } else if (guard != nullptr && !mismatched &&
                       guard->ConvertedEarlier(table, job.current, earlier)) {
                SkipCurrentTask(table);
                display.TaskConvertedEarlier(table, job.current, earlier.c_str());
                guard->TaskEnded(table, job.current, earlier, false);
            }
        } else if (HoldsTask(before) && after == JOB_NEXT) {
            const TaskRecord& task = table.tasks[index];
            bool failed = !task.done || task.error != ERR_NONE;
            char text[TASK_TEXT_CAPACITY];
            FormatTaskInfo(INFO_STATE, table, index, text);
            const std::string& mismatch = mismatchText[static_cast<size_t>(index)];
            std::string shown = text;
            if (failed) {
                shown = !mismatch.empty() ? mismatch
                                          : DescribeTaskFailure(table, index, JobFailure(job));
            } else if (guard != nullptr) {
                failed = !guard->AfterTask(table, index, shown);
            }
            display.TaskEnded(table, index, shown.c_str(), failed, job.bytesDone);
            if (guard != nullptr) {
                guard->TaskEnded(table, index, shown, failed);
            }
            ReleaseOutputHolds(job);  // the outputs have their final names, or stay as they are
            anyFailed = anyFailed || failed;
        } else {
            display.Update(table);
        }
        if (StopRequested()) {
            bool hadOutputs = job.state == JOB_COPY || job.state == JOB_FINISH;
            int stopped = job.current;
            StopConversion(table);
            RunConversionStep(table);
            if (guard != nullptr && hadOutputs) {
                guard->TaskEnded(table, stopped, "stopped; its unfinished outputs were deleted",
                                 true);
            }
            ConfirmStopped();
            display.Stopped(table, stopped, hadOutputs);
            return StopExitStatus();
        }
    }
    return anyFailed ? EXIT_FAILED_TASK : EXIT_ALL_DONE;
}
