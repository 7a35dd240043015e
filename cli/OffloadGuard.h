// The checks of an offload around each task: the run's task steps (TaskSteps.h) walked in their
// order before, after and at the end of each task, with the context each step is given.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BatchRun.h"
#include "EngineFormat.h"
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
    bool TaskConverted(TaskTable& table, int index) override;
    bool MeetsTaskAside(const TaskTable& table, int index) override;
    bool ConvertedEarlier(const TaskTable& table, int index, std::string& doneText) override;
    void TaskEnded(const TaskTable& table, int index, const std::string& text,
                   bool failed) override;

    // With several destinations, how many tasks failed in each that had any fail: "2 in /mnt/b,
    // 1 in /mnt/c"; empty when none did.
    std::string DestinationFailuresText() const;

    // Removes the folders the run created that a failed or stopped task left empty.
    void RemoveFoldersLeftEmpty() const;

private:
    // A task's context with what it points to: what it writes and reads as they pass, its level
    // picture. Its own, so that the steps of a task ending aside and those of the next task never
    // share one.
    struct TaskState {
        TaskContext context;
        WrittenAudio written;
        ReadInputs read;
        LevelColumns picture;
        std::vector<size_t> requested;  // the destination of each one the engine writes
    };

    // A fresh context for task `index`: what the batch gives it, nothing of the task before.
    void StartContext(const TaskTable& table, int index);
    // Each destination's outputs and folders for the task's context.
    void ListDestinations(TaskContext& task, const TaskTable& table, int index);

    // The context of task `index`: the one ending aside, or the current one (fresh when it is
    // another task's).
    TaskContext& ContextOf(const TaskTable& table, int index);

    RunSteps m_run;
    std::vector<std::string> m_folders;
    const std::vector<OutputList>* m_lists = nullptr;
    const std::vector<std::vector<bool>>* m_leftOut = nullptr;
    std::vector<std::string> m_foldersCreated;  // by the run, outermost first
    std::unique_ptr<TaskState> m_current;       // the task the job runs
    // The converted task whose steps run on the run's finisher (TaskConverted), and its files'
    // names as the main thread compares them (MeetsTaskAside). The finisher lets it go when the
    // task has ended while the main thread looks for the context of the next one: under
    // m_asideLock.
    std::unique_ptr<TaskState> m_aside;
    std::mutex m_asideLock;
    std::vector<std::string> m_asideNames;  // file names only: a wait too many costs nothing
    // Per destination, the tasks that failed there: counted as each task ends, in task order
    // (the finisher's tasks end before the main thread ends another).
    std::vector<int> m_failedIn;
};
