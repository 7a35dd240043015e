#include "ChainStopNote.h"

#include "FileAccess.h"
#include "RecordingChain.h"
#include "TaskTable.h"

std::string ChainStopNote(const TaskTable& table, int index) {
    char note[PATH_CAPACITY];
    if (!FormatChainStop(table, index, note)) {
        return "";
    }
    std::string text = note;
    char reason[256];
    FormatSystemError(table.tasks[index].chainStopSystemError, reason, sizeof reason);
    if (reason[0] != '\0') {
        text += std::string(" (") + reason + ")";
    }
    return text;
}
