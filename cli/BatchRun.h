// Runs the batch over the loaded tasks: the engine's steps, with the copy of each task on the block
// runner's two workers, and the dialog's stop behaviour on Ctrl+C.
#pragma once

#include <string>

class ProgressDisplay;
struct TaskTable;

// What the command line does around each task beyond the engine's conversion.
class TaskGuard {
public:
    // Before task `index` creates its first file: empty to go on, or the reason it is refused
    // (it is then skipped, having written nothing).
    virtual std::string BeforeTask(TaskTable& table, int index) = 0;

    // After task `index` has finished its outputs: true when it stands, with `doneText` (the
    // state text) perhaps added to; false when it fails after all, with the reason in `doneText`
    // (its outputs are kept).
    virtual bool AfterTask(const TaskTable& table, int index, std::string& doneText) = 0;

    // When task `index` has finished its outputs, before AfterTask: takes what the steps after it
    // need of the job (its result, its outputs as the engine handed them over), so that they need
    // the job no more. True when AfterTask and TaskEnded of the task may then run on the run's
    // finisher while the job converts the next task; false: they run at once, as the job waits.
    virtual bool TaskConverted(TaskTable& table, int index) {
        (void)table;
        (void)index;
        return false;
    }

    // Asked before BeforeTask of task `index` while an earlier task's steps run aside: true when
    // the task would meet that one's files (a name of its outputs), so that those steps end first.
    virtual bool MeetsTaskAside(const TaskTable& table, int index) {
        (void)table;
        (void)index;
        return false;
    }

    // Asked when BeforeTask let task `index` go: true when an earlier run converted it already
    // (--continue), with the text to show; the task is then not converted again.
    virtual bool ConvertedEarlier(const TaskTable& table, int index, std::string& doneText) {
        (void)table;
        (void)index;
        (void)doneText;
        return false;
    }

    // Told when task `index` has ended in any way: converted (now or earlier), failed, refused
    // or stopped, with the text shown for it.
    virtual void TaskEnded(const TaskTable& table, int index, const std::string& text,
                           bool failed) {
        (void)table;
        (void)index;
        (void)text;
        (void)failed;
    }

protected:
    ~TaskGuard() = default;
};

// Converts the first `count` tasks and returns the exit status: 0 when every task was converted,
// 1 when any failed or was refused, 128 + signal (130 for Ctrl+C) when stopped. `guard` (when
// given) is asked before and after each task. A converted task that the guard lets end aside
// (TaskConverted) ends on the run's finisher while the next task is converted; tasks end, and
// their lines are shown, in their order, and the run returns (stopped or not) once every task it
// took has ended.
int RunBatch(TaskTable& table, int count, ProgressDisplay& display, TaskGuard* guard = nullptr);
