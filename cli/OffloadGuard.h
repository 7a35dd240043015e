// The checks of an offload around each task: free space before its first file (and the mirrored
// sub-folder it writes into), and with --verify the read-back of its outputs after it.
#pragma once

#include <string>
#include <vector>

#include "BatchRun.h"
#include "OutputList.h"
#include "WrittenAudio.h"

class OffloadGuard final : public TaskGuard {
public:
    OffloadGuard(bool spaceCheck, bool verify) : m_spaceCheck(spaceCheck), m_verify(verify) {}

    // The folders to create for the tasks of the next batch (by task index; empty: none).
    void SetFoldersToMake(std::vector<std::string> folders) { m_folders = std::move(folders); }

    // The chosen outputs of the tasks of the next batch (by task index), or none (null): the
    // layout's. An empty list: the layout cannot split that task, which fails as without it.
    void SetOutputLists(std::vector<OutputList>* lists) { m_lists = lists; }

    std::string BeforeTask(TaskTable& table, int index) override;
    bool AfterTask(const TaskTable& table, int index, std::string& doneText) override;

    // Removes the folders the run created that a failed or stopped task left empty.
    void RemoveFoldersLeftEmpty() const;

private:
    bool m_spaceCheck;
    bool m_verify;
    std::vector<std::string> m_folders;
    std::vector<OutputList>* m_lists = nullptr;
    std::vector<std::string> m_foldersCreated;  // by the run, outermost first
    WrittenAudio m_written;
};
