#include "BatchRun.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "EngineConvert.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "ExitCodes.h"
#include "ProgressDisplay.h"
#include "StopRequest.h"
#include "TaskFinisher.h"
#include "TaskReports.h"

namespace {

bool HoldsTask(int32_t state) {
    return state == JOB_OPEN || state == JOB_COPY || state == JOB_FINISH;
}

// The stop: the job deletes the current task's partial outputs. A task converted before it still
// ends as it would have on the finisher: its outputs were whole, and they get their names (a
// read-back under way stops as it always does).
int StopBatch(TaskTable& table, ProgressDisplay& display, TaskGuard* guard,
              TaskFinisher& finisher) {
    const ConversionJob& job = table.job;
    const bool hadOutputs = job.state == JOB_COPY || job.state == JOB_FINISH;
    const int stopped = job.current;
    StopConversion(table);
    RunConversionStep(table);
    finisher.Wait();
    if (guard != nullptr && hadOutputs) {
        guard->TaskEnded(table, stopped, "stopped; its unfinished outputs were deleted", true);
    }
    ConfirmStopped();
    display.Stopped(table, stopped, hadOutputs);
    return StopExitStatus();
}

}  // namespace

// A task ends when a step that held it (open, copy, finish) leaves the job in JOB_NEXT; the task
// is then either done or carries its error. A stop is turned into JOB_ABORT between two steps,
// and one more step releases the job, deleting the current task's partial outputs.
// A converted task the guard lets end aside goes to the finisher, which flushes its outputs and
// runs its steps while the next task is read and split. Every other task's end waits for the
// finisher first, so the lines and the records keep the tasks' order; the display is shared
// under one lock.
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
    std::mutex displayLock;
    std::atomic<bool> anyFailed(false);
    TaskFinisher finisher;  // after what its work uses: it is waited for first
    for (;;) {
        const int32_t before = job.state;
        const int index = job.current;
        // The copy of a task runs on the runner's workers; every other state is the engine's step.
        const JobState after =
            before == JOB_COPY ? RunCopyInBlocks(table,
                                                 [&]() {
                                                     std::lock_guard<std::mutex> hold(displayLock);
                                                     display.Update(table);
                                                     return !StopRequested();
                                                 })
                               : RunConversionStep(table);
        if (after == JOB_COMPLETE) {
            break;
        }
        if (before == JOB_NEXT && after == JOB_OPEN) {
            {
                std::lock_guard<std::mutex> hold(displayLock);
                display.TaskStarted(job.taskCount);
            }
            // A mismatched task fails on its own without writing: it needs no check first.
            const bool mismatched = !mismatchText[static_cast<size_t>(job.current)].empty();
            if (guard != nullptr && !mismatched && guard->MeetsTaskAside(table, job.current)) {
                finisher.Wait();
            }
            std::string refusal =
                guard != nullptr && !mismatched ? guard->BeforeTask(table, job.current) : "";
            std::string earlier;
            if (!refusal.empty()) {
                SkipCurrentTask(table);  // nothing is open yet: the next step takes the next task
                finisher.Wait();
                display.TaskEnded(table, job.current, refusal.c_str(), true, 0);
                guard->TaskEnded(table, job.current, refusal, true);
                anyFailed = true;
            } else if (guard != nullptr && !mismatched &&
                       guard->ConvertedEarlier(table, job.current, earlier)) {
                SkipCurrentTask(table);
                finisher.Wait();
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
            }
            finisher.Wait();  // the task before ends first
            if (!failed && guard != nullptr && guard->TaskConverted(table, index)) {
                const uint64_t bytes = job.bytesDone;
                const auto started = display.TaskStart();
                finisher.Hand([&table, &display, &displayLock, &anyFailed, guard, index, shown,
                               bytes, started]() mutable {
                    const bool failedAfter = !guard->AfterTask(table, index, shown);
                    {
                        std::lock_guard<std::mutex> hold(displayLock);
                        display.TaskEnded(table, index, shown.c_str(), failedAfter, bytes,
                                          &started);
                    }
                    guard->TaskEnded(table, index, shown, failedAfter);
                    if (failedAfter) {
                        anyFailed = true;
                    }
                });
            } else {
                if (!failed && guard != nullptr) {
                    failed = !guard->AfterTask(table, index, shown);
                }
                display.TaskEnded(table, index, shown.c_str(), failed, job.bytesDone);
                if (guard != nullptr) {
                    guard->TaskEnded(table, index, shown, failed);
                }
                ReleaseOutputHolds(job);  // the outputs have their final names, or stay as they are
                if (failed) {
                    anyFailed = true;
                }
            }
        } else {
            std::lock_guard<std::mutex> hold(displayLock);
            display.Update(table);
        }
        if (StopRequested()) {
            return StopBatch(table, display, guard, finisher);
        }
    }
    finisher.Wait();
    if (StopRequested()) {
        return StopBatch(table, display, guard, finisher);  // during the last task's steps
    }
    return anyFailed ? EXIT_FAILED_TASK : EXIT_ALL_DONE;
}
