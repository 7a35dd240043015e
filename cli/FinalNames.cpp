#include "FinalNames.h"

#include <cerrno>

#include "EngineIo.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "PathQueries.h"

namespace {

// The system's own error for a name that exists, so the text reads as the failed create did.
#ifdef _WIN32
constexpr int32_t NAME_TAKEN_ERROR = 80;  // ERROR_FILE_EXISTS
#else
constexpr int32_t NAME_TAKEN_ERROR = EEXIST;
#endif

}  // namespace

std::string NameTakenText(const std::string& path) {
    char text[FAILURE_TEXT_CAPACITY];
    FormatFailure(ERR_OUTPUT_CREATE, FailureRecord{path.c_str(), NAME_TAKEN_ERROR, 0, false}, text);
    return text;
}

std::string InUseText(const std::string& temporary) {
    return temporary + ": in use by another run, which is writing this output; nothing of the " +
           "task was changed";
}

std::string CheckOutputNamesFree(const std::vector<TaskOutputFile>& outputs) {
    for (const TaskOutputFile& output : outputs) {
        if (FileNameExists(output.temporary.c_str()) &&
            FileInUseByOther(output.temporary.c_str())) {
            return InUseText(output.temporary);
        }
    }
    for (const TaskOutputFile& output : outputs) {
        if (FileNameExists(output.path.c_str())) {
            return NameTakenText(output.path);
        }
        if (FileNameExists(output.temporary.c_str())) {
            return output.temporary +
                   ": an unfinished output that an interrupted run left (no run is writing it); "
                   "run the same command again with --continue to remove it or finish the task";
        }
    }
    return "";
}

std::string GiveFinalNames(const std::vector<TaskOutputFile>& outputs, bool undo) {
    for (size_t k = 0; k < outputs.size(); ++k) {
        const TaskOutputFile& output = outputs[k];
        // An earlier run's output that got its name before the crash has no temporary file.
        const bool named = !undo && !FileNameExists(output.temporary.c_str());
        if (output.leftOut || named) {
            continue;
        }
        // A link fallback cut between its link and its unlink: one file under both names.
        if (!undo && FileSameFile(output.temporary.c_str(), output.path.c_str())) {
            FileDelete(output.temporary.c_str());
            continue;
        }
        // Windows keeps the mark across a rename: it goes first, so no final name is hidden.
        FileSetHidden(output.temporary.c_str(), false);
        if (FileRenameNew(output.temporary.c_str(), output.path.c_str())) {
            continue;
        }
        const int32_t error = FileLastError();
        std::string failure;
        if (FileNameExists(output.path.c_str())) {
            failure = NameTakenText(output.path) + "; nothing was replaced";
        } else {
            char reason[256];
            FormatSystemError(error, reason, sizeof reason);
            failure = "the finished output cannot be given its name: " + output.path +
                      (reason[0] != '\0' ? std::string(" (") + reason + ")" : "");
        }
        if (undo) {
            for (size_t j = 0; j < k; ++j) {
                if (!outputs[j].leftOut) {
                    FileDelete(outputs[j].path.c_str());  // renamed by this call: ours
                }
            }
            RemoveTemporaryFiles(outputs);
        }
        return failure;
    }
    // The renames reach the device with the folder's entries, not with the files' own flushes.
    if (!outputs.empty()) {
        FileFlushFolder(FolderPart(outputs.front().path).c_str());
    }
    return "";
}

bool RemoveTemporaryFiles(const std::vector<TaskOutputFile>& outputs) {
    bool allGone = true;
    for (const TaskOutputFile& output : outputs) {
        if (FileNameExists(output.temporary.c_str()) && !FileDelete(output.temporary.c_str())) {
            allGone = false;
        }
    }
    return allGone;
}
