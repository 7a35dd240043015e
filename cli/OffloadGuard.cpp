#include "OffloadGuard.h"

#include "FolderInputs.h"
#include "OutputVerify.h"
#include "SpaceCheck.h"
#include "TaskTable.h"

// The space check comes first: a refused task leaves not even its folder behind.
std::string OffloadGuard::BeforeTask(TaskTable& table, int index) {
    if (m_spaceCheck) {
        std::string refusal = CheckTaskSpace(table, index);
        if (!refusal.empty()) {
            return refusal;
        }
    }
    const std::string folder =
        static_cast<size_t>(index) < m_folders.size() ? m_folders[static_cast<size_t>(index)] : "";
    if (!folder.empty() && !MakeFolders(folder, &m_foldersCreated)) {
        return "the output folder cannot be created: " + folder;
    }
    m_written.StartTask();
    table.job.writeObserver = m_verify ? &m_written : nullptr;
    return "";
}

bool OffloadGuard::AfterTask(const TaskTable& table, int index, std::string& doneText) {
    if (!m_verify) {
        return true;
    }
    std::string failure = VerifyTaskOutputs(table, index, m_written);
    if (!failure.empty()) {
        doneText = failure;
        return false;
    }
    doneText += " Verified.";
    return true;
}

void OffloadGuard::RemoveFoldersLeftEmpty() const {
    RemoveEmptyFolders(m_foldersCreated);
}
