#include "BatchRun.h"

#include <cstdio>

#include "ConversionJob.h"
#include "ProgressDisplay.h"
#include "StopRequest.h"
#include "TaskTable.h"
#include "TaskTexts.h"

namespace {

bool HoldsTask(int32_t state) {
    return state == JOB_OPEN || state == JOB_COPY || state == JOB_FINISH;
}

// The State text of an ended task. The engine refuses a two-channel split of an odd channel count
// without opening anything and records "cannot be created"; the reason the user needs is the
// mismatch the dialog would have shown before Start.
void StateTextOf(const TaskTable& table, int index, char* text) {
    const TaskRecord& task = table.tasks[index];
    if (task.error == ERR_OUTPUT_CREATE && task.layout == LAYOUT_STEREO &&
        task.channels % 2 != 0) {
        std::snprintf(text, TASK_TEXT_CAPACITY, "Missmatch: 2 channel format / odd channel count.");
        return;
    }
    FormatTaskInfo(INFO_STATE, table, index, text);
}

}  // namespace

// A task ends when a step that held it (open, copy, finish) leaves the job in JOB_NEXT; the task
// is then either done or carries its error. A stop is turned into JOB_ABORT between two steps,
// and one more step releases the job, deleting the current task's partial outputs.
int RunBatch(TaskTable& table, int count, ProgressDisplay& display) {
    ConversionJob& job = table.job;
    if (!StartConversion(table, count)) {
        return 1;
    }
    bool anyFailed = false;
    for (;;) {
        const int32_t before = job.state;
        const int index = job.current;
        const JobState after = RunConversionStep(table);
        if (after == JOB_COMPLETE) {
            break;
        }
        if (before == JOB_NEXT && after == JOB_OPEN) {
            display.TaskStarted(job.current, job.taskCount);
        } else if (HoldsTask(before) && after == JOB_NEXT) {
            const TaskRecord& task = table.tasks[index];
            bool failed = !task.done || task.error != ERR_NONE;
            char text[TASK_TEXT_CAPACITY];
            StateTextOf(table, index, text);
            display.TaskEnded(table, index, text, failed);
            anyFailed = anyFailed || failed;
        } else {
            display.Update(table);
        }
        if (StopRequested()) {
            bool hadOutputs = job.state == JOB_COPY || job.state == JOB_FINISH;
            int stopped = job.current;
            job.state = JOB_ABORT;
            RunConversionStep(table);
            ConfirmStopped();
            display.Stopped(table, stopped, hadOutputs);
            return StopExitStatus();
        }
    }
    return anyFailed ? 1 : 0;
}
