#include "OffloadGuard.h"

#include "FileAccess.h"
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
    int32_t error = 0;
    if (!folder.empty() && !MakeFolders(folder, &error)) {
        char reason[256];
        FormatSystemError(error, reason, sizeof reason);
        return "the output folder cannot be created: " + folder +
               (reason[0] != '\0' ? std::string(" (") + reason + ")" : "");
    }
    m_written.StartTask(&table.job.headerBytes);
    table.job.writeObserver = m_verify ? &m_written : nullptr;
    return "";
}

bool OffloadGuard::AfterTask(const TaskTable& table, int index, std::string& doneText) {
    if (!m_verify) {
        return true;
    }
    bool stopped = false;
    std::string failure = VerifyTaskOutputs(table, index, m_written, stopped);
    if (stopped) {
        // Not known good, not known bad: the outputs stay, and the run ends with the stop.
        if (!doneText.empty() && doneText.back() == '.') {
            doneText.pop_back();
        }
        doneText += "; stopped before its outputs were verified.";
        return false;
    }
    if (!failure.empty()) {
        doneText = failure;
        return false;
    }
    doneText += " Verified.";
    return true;
}
