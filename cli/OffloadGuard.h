// The checks of an offload around each task: free space before its first file (and the mirrored
// sub-folder it writes into), its outputs' final names free, with --verify the read-back of its
// outputs after it, and only then their final names (they are written under hidden temporary
// ones). With --continue, what an earlier run left of the task first; with --report, a record.
#pragma once

#include <string>
#include <vector>

#include "BatchRun.h"
#include "ContinueRun.h"
#include "OutputList.h"
#include "TaskOutputFiles.h"
#include "WrittenAudio.h"

class RunReport;

class OffloadGuard final : public TaskGuard {
public:
    OffloadGuard(bool spaceCheck, bool verify) : m_spaceCheck(spaceCheck), m_verify(verify) {}

    // The folders to create for the tasks of the next batch (by task index; empty: none).
    void SetFoldersToMake(std::vector<std::string> folders) { m_folders = std::move(folders); }

    // The chosen outputs of the tasks of the next batch (by task index), or none (null): the
    // layout's. An empty list: the layout cannot split that task, which fails as without it.
    void SetOutputLists(std::vector<OutputList>* lists) { m_lists = lists; }

    // --continue: take up what an earlier run of the same command left.
    void SetContinue(bool continueRun) { m_continue = continueRun; }

    // --report: the record each ended task is added to (not owned; null: none).
    void SetReport(RunReport* report) { m_report = report; }

    std::string BeforeTask(TaskTable& table, int index) override;
    bool AfterTask(const TaskTable& table, int index, std::string& doneText) override;
    bool ConvertedEarlier(const TaskTable& table, int index, std::string& doneText) override;
    void TaskEnded(const TaskTable& table, int index, const std::string& text,
                   bool failed) override;

    // Removes the folders the run created that a failed or stopped task left empty.
    void RemoveFoldersLeftEmpty() const;

private:
    std::string StartEarlierTask(TaskTable& table, int index, const EarlierFindings& findings);
    bool CompareEarlierOutputs(std::string& doneText);
    std::string EarlierLeftOutText() const;
    void LeaveOutSilentOutputs(const TaskTable& table, std::string& doneText);

    bool m_spaceCheck;
    bool m_verify;
    bool m_continue = false;
    RunReport* m_report = nullptr;
    std::vector<std::string> m_folders;
    std::vector<OutputList>* m_lists = nullptr;
    std::vector<std::string> m_foldersCreated;  // by the run, outermost first
    WrittenAudio m_written;
    // The current task's outputs, and what an earlier run left of them (--continue): ALL or
    // TO_FINISH with --verify run the task into nothing and compare; NONE converts it now.
    std::vector<TaskOutputFile> m_outputs;
    EarlierOutputs m_earlier = EarlierOutputs::NONE;
    std::string m_earlierText;  // ConvertedEarlier's text; empty: the task runs
    bool m_verified = false;    // the current task's outputs were read back (or compared)
};
