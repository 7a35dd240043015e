#include "OffloadGuard.h"

#include "EarlierHeaders.h"
#include "FileAccess.h"
#include "FinalNames.h"
#include "FolderInputs.h"
#include "OutputPlan.h"
#include "OutputVerify.h"
#include "RunReport.h"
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
    table.job.temporaryNames = true;
    table.job.discardOutputs = false;
    m_earlier = EarlierOutputs::NONE;
    m_earlierText.clear();
    m_verified = false;
    // A path too long for the run is the engine's failure to report, as without these checks.
    const bool named = ListTaskOutputs(table, index, m_outputs);
    if (named && m_continue) {
        const EarlierFindings findings = FindEarlierOutputs(m_outputs);
        if (findings.kind == EarlierOutputs::BROKEN || findings.kind == EarlierOutputs::IN_USE) {
            return findings.problem;
        }
        if (findings.kind != EarlierOutputs::NONE) {
            return StartEarlierTask(table, index, findings);
        }
        if (!RemoveTemporaryFiles(m_outputs)) {
            return "an unfinished output of the earlier run cannot be removed";
        }
    }
    if (m_spaceCheck) {
        std::string refusal = CheckTaskSpace(table, index, nullptr, list);
        if (!refusal.empty()) {
            return refusal;
        }
    }
    if (named) {
        std::string taken = CheckOutputNamesFree(m_outputs);
        if (!taken.empty()) {
            return taken;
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

// Outputs an earlier run finished. Without --verify they stand as they are (those left under
// temporary names whole by their headers get their names); with it the task runs again into
// nothing, and AfterTask compares what it would write with the files.
std::string OffloadGuard::StartEarlierTask(TaskTable& table, int index,
                                           const EarlierFindings& findings) {
    m_earlier = findings.kind;
    if (m_verify) {
        table.job.temporaryNames = false;
        table.job.discardOutputs = true;
        m_written.StartTask(&table.job.headerBytes);
        table.job.writeObserver = &m_written;
        return "";
    }
    for (const TaskOutputFile& output : m_outputs) {
        if (output.leftOut) {
            continue;
        }
        const std::string difference =
            CheckEarlierHeader(table, index, output, EarlierFileOf(output));
        if (!difference.empty()) {
            return difference + "; nothing was changed";
        }
    }
    if (findings.kind == EarlierOutputs::ALL) {
        RemoveTemporaryFiles(m_outputs);  // a leftover beside its finished output
        m_earlierText = "Converted earlier." + EarlierLeftOutText();
        return "";
    }
    std::string failure = GiveFinalNames(m_outputs, false);
    if (!failure.empty()) {
        return failure;
    }
    m_earlierText = "Converted earlier; the outputs it left under temporary names got their names." +
                    EarlierLeftOutText();
    return "";
}

// " 1 silent output left out: Gig_32.wav." for the outputs of an earlier task that neither run
// has a file of; empty when there are none.
std::string OffloadGuard::EarlierLeftOutText() const {
    std::vector<std::string> paths;
    for (const TaskOutputFile& output : m_outputs) {
        if (output.leftOut) {
            paths.push_back(output.path);
        }
    }
    return paths.empty() ? "" : " " + LeftOutText(paths) + ".";
}

bool OffloadGuard::ConvertedEarlier(const TaskTable&, int, std::string& doneText) {
    doneText = m_earlierText;
    return !m_earlierText.empty();
}

// Every earlier output compared with what this run would have written; only then do the whole
// temporary files get their names. A difference keeps every file.
bool OffloadGuard::CompareEarlierOutputs(std::string& doneText) {
    std::vector<FileToCompare> files;
    for (const TaskOutputFile& output : m_outputs) {
        if (output.leftOut) {
            continue;  // silent: neither run has a file of it
        }
        const std::string held = EarlierFileOf(output);
        files.push_back({output.channel, held, held});  // the file compared is the one named
    }
    bool stopped = false;
    std::string failure = CompareOutputFiles(files, m_written, false, stopped);
    if (stopped) {
        doneText = "Stopped before the earlier outputs were compared; every file was kept.";
        return false;
    }
    if (!failure.empty()) {
        doneText = failure + "; every file was kept";
        return false;
    }
    if (m_earlier == EarlierOutputs::TO_FINISH) {
        failure = GiveFinalNames(m_outputs, false);
        if (!failure.empty()) {
            doneText = failure;
            return false;
        }
    }
    m_verified = true;
    doneText = "Converted earlier; verified." + EarlierLeftOutText();
    return true;
}

// A silent output is deleted before it gets its name; one that cannot be deleted stays, under its
// final name, and is said to stay.
void OffloadGuard::LeaveOutSilentOutputs(const TaskTable& table, std::string& doneText) {
    OutputList* list = table.job.outputList;
    if (list == nullptr || list->peakEnough == 0) {
        return;
    }
    std::vector<std::string> leftOut;
    list->leftOut.assign(list->outputs.size(), false);
    for (size_t k = 0; k < list->outputs.size() && k < m_outputs.size(); ++k) {
        if (!IsSilentOutput(*list, k)) {
            continue;
        }
        if (FileDelete(m_outputs[k].temporary.c_str())) {
            list->leftOut[k] = true;
            m_outputs[k].leftOut = true;
            leftOut.push_back(m_outputs[k].path);
        } else {
            doneText += " The silent output " + m_outputs[k].path + " could not be deleted.";
        }
    }
    if (!leftOut.empty()) {
        doneText += " " + LeftOutText(leftOut) + ".";
    }
}

// Silent outputs go first: they are not read back. The outputs get their final names last, when
// they are known good: a stop leaves none of the task's files behind, a failed read-back leaves
// them under their temporary names to be looked at.
bool OffloadGuard::AfterTask(const TaskTable& table, int index, std::string& doneText) {
    if (m_earlier != EarlierOutputs::NONE) {
        return CompareEarlierOutputs(doneText);
    }
    LeaveOutSilentOutputs(table, doneText);
    if (m_verify) {
        bool stopped = false;
        std::string failure = VerifyTaskOutputs(table, index, m_written, stopped);
        if (stopped) {
            RemoveTemporaryFiles(m_outputs);
            if (!doneText.empty() && doneText.back() == '.') {
                doneText.pop_back();
            }
            doneText += "; stopped before its outputs were verified, and they were deleted.";
            return false;
        }
        if (!failure.empty()) {
            // As the files were found: the next run refuses them, --continue removes them.
            doneText = failure + "; its outputs are kept under their temporary names";
            return false;
        }
        m_verified = true;
    }
    std::string failure = GiveFinalNames(m_outputs, true);
    if (!failure.empty()) {
        doneText = failure;
        return false;
    }
    if (m_verify) {
        doneText += " Verified.";
    }
    return true;
}

void OffloadGuard::TaskEnded(const TaskTable& table, int index, const std::string& text,
                             bool failed) {
    if (m_report == nullptr) {
        return;
    }
    const bool earlier = m_earlier != EarlierOutputs::NONE;
    m_report->AddTask(TaskReportLines(table, index, m_outputs, earlier ? "earlier" : "now",
                                      m_verified, failed ? text : ""));
}

void OffloadGuard::RemoveFoldersLeftEmpty() const {
    RemoveEmptyFolders(m_foldersCreated);
}
