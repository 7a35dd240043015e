// The checks of an offload around each task: the run's task steps (TaskSteps.h) walked in their
// order before, after and at the end of each task, with the context each step is given.
#pragma once

#include <string>
#include <vector>

#include "BatchRun.h"
#include "EngineRecording.h"
#include "ReadInputs.h"
#include "TaskSteps.h"
#include "WrittenAudio.h"

class OffloadGuard final : public TaskGuard {
public:
    explicit OffloadGuard(const RunSteps& run) : m_run(run) {}

    // The folders to create for the tasks of the next batch (by task index; empty: none).
    void SetFoldersToMake(std::vector<std::string> folders) { m_folders = std::move(folders); }

    // The chosen outputs of the tasks of the next batch (by task index), or none (null): the
    // layout's. An empty list: the layout cannot split that task, which fails as without it.
    // `leftOut` (by task index, per output; null or short: none): the outputs known before the
    // run to be left out (silent), as an earlier run with --skip-silent left them.
    void SetOutputLists(const std::vector<OutputList>* lists,
                        const std::vector<std::vector<bool>>* leftOut) {
        m_lists = lists;
        m_leftOut = leftOut;
    }

    std::string BeforeTask(TaskTable& table, int index) override;
    bool AfterTask(const TaskTable& table, int index, std::string& doneText) override;
    bool ConvertedEarlier(const TaskTable& table, int index, std::string& doneText) override;
    void TaskEnded(const TaskTable& table, int index, const std::string& text,
                   bool failed) override;

    // With several destinations, how many tasks failed in each that had any fail: "2 in /mnt/b,
    // 1 in /mnt/c"; empty when none did.
    std::string DestinationFailuresText() const;

    // Removes the folders the run created that a failed or stopped task left empty.
    void RemoveFoldersLeftEmpty() const;

private:
    // A fresh context for task `index`: what the batch gives it, nothing of the task before.
    void StartContext(const TaskTable& table, int index);
    // Each destination's outputs and folders for the task's context.
    void ListDestinations(const TaskTable& table, int index);

    RunSteps m_run;
    std::vector<std::string> m_folders;
    const std::vector<OutputList>* m_lists = nullptr;
    const std::vector<std::vector<bool>>* m_leftOut = nullptr;
    std::vector<std::string> m_foldersCreated;  // by the run, outermost first
    WrittenAudio m_written;
    ReadInputs m_read;
    TaskContext m_task;  // the current task's
    std::vector<size_t> m_requested;  // the destination of each one the engine writes
    std::vector<int> m_failedIn;      // per destination, the tasks that failed there
};
