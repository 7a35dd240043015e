#include "OffloadGuard.h"

#include "FileAccess.h"
#include "FolderInputs.h"
#include "OutputPlan.h"
#include "OutputVerify.h"
#include "SpaceCheck.h"
#include "TaskTable.h"

// The space check comes first: a refused task leaves not even its folder behind.
std::string OffloadGuard::BeforeTask(TaskTable& table, int index) {
    OutputList* list = nullptr;
    if (m_lists != nullptr && static_cast<size_t>(index) < m_lists->size() &&
        !(*m_lists)[static_cast<size_t>(index)].outputs.empty()) {
        list = &(*m_lists)[static_cast<size_t>(index)];
    }
    table.job.outputList = list;
    if (m_spaceCheck) {
        std::string refusal = CheckTaskSpace(table, index, nullptr, list);
        if (!refusal.empty()) {
            return refusal;
        }
    }
    const std::string folder =
        static_cast<size_t>(index) < m_folders.size() ? m_folders[static_cast<size_t>(index)] : "";
    int32_t error = 0;
    if (!folder.empty() && !MakeFolders(folder, &error, &m_foldersCreated)) {
        char reason[256];
        FormatSystemError(error, reason, sizeof reason);
        return "the output folder cannot be created: " + folder +
               (reason[0] != '\0' ? std::string(" (") + reason + ")" : "");
    }
    m_written.StartTask(&table.job.headerBytes);
    table.job.writeObserver = m_verify ? &m_written : nullptr;
    return "";
}

// Silent outputs go first: they are not read back. A silent output that cannot be deleted stays
// and is said to stay.
bool OffloadGuard::AfterTask(const TaskTable& table, int index, std::string& doneText) {
    OutputList* list = table.job.outputList;
    if (list != nullptr && list->peakEnough > 0) {
        std::vector<std::string> leftOut;
        list->leftOut.assign(list->outputs.size(), false);
        for (size_t k = 0; k < list->outputs.size(); ++k) {
            std::string path;
            if (!IsSilentOutput(*list, k) || !BuildListedOutputPath(table, index, *list, k, path)) {
                continue;
            }
            if (FileDelete(path.c_str())) {
                list->leftOut[k] = true;
                leftOut.push_back(path);
            } else {
                doneText += " The silent output " + path + " could not be deleted.";
            }
        }
        if (!leftOut.empty()) {
            doneText += " " + LeftOutText(leftOut) + ".";
        }
    }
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

void OffloadGuard::RemoveFoldersLeftEmpty() const {
    RemoveEmptyFolders(m_foldersCreated);
}
