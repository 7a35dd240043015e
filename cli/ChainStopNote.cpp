#include "ChainStopNote.h"

#include "FileAccess.h"
#include "RecordingChain.h"
#include "RecordingNotes.h"
#include "TaskTable.h"

namespace {

// A chain whose next member is missing under its own name, while several files of the folder
// carry that name in other letter cases: which one follows cannot be known, and the recording
// must not seem to end there.
std::string AmbiguousSpellingNote(const TaskTable& table, int index) {
    const TaskRecord& task = table.tasks[index];
    char path[PATH_CAPACITY];
    char found[PATH_CAPACITY];
    if (task.chainNumber < 0 || task.chainLength >= MAX_MEMBERS ||
        !BuildMemberPath(table, index, task.chainLength, path)) {
        return "";
    }
    const int spellings = CountNameSpellings(path, found);
    if (spellings < 2) {
        return "";
    }
    return std::string("the chain ") + FileNamePart(task.inputPath) + " stops before " +
           FileNamePart(path) + ": " + std::to_string(spellings) +
           " files have that name in other letter cases";
}

}  // namespace

std::string ChainStopNote(const TaskTable& table, int index) {
    char note[PATH_CAPACITY];
    if (!FormatChainStop(table, index, note)) {
        return AmbiguousSpellingNote(table, index);
    }
    std::string text = note;
    char reason[256];
    FormatSystemError(table.tasks[index].chainStopSystemError, reason, sizeof reason);
    if (reason[0] != '\0') {
        text += std::string(" (") + reason + ")";
    }
    return text;
}
