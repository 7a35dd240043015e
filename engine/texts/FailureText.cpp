#include "FailureText.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ChainMemberPath.h"
#include "RecordingChain.h"
#include "TaskTable.h"

namespace {

// The command line has always asked the system for its reason in 256 bytes, the window in a
// task text's: a message longer than the first (none is, in practice) reads differently.
constexpr size_t FULL_REASON_BYTES = 256;

// Why a chain member was refused, said of that member (the window's words): the error texts
// speak of the file the user selected, which this one is not.
struct MemberRefusal {
    int32_t error;
    const char* text;
};
const MemberRefusal kMemberRefusals[] = {
    {ERR_INPUT_OPEN, "it can not be opened"},
    {ERR_INPUT_READ, "it can not be read"},
    {ERR_INPUT_TOO_SMALL, "it is too small"},
    {ERR_INPUT_FORMAT, "it has an incompatible WAV format"},
    {ERR_MEMBER_FORMAT, "it does not match the format of the first file"},
    {ERR_NO_MEMORY, "no system memory was available"},
};

const char* MemberRefusalText(int32_t error) {
    for (const MemberRefusal& refusal : kMemberRefusals) {
        if (refusal.error == error) {
            return refusal.text;
        }
    }
    return "it was refused";
}

// "<lead>: <path> (<reason>)", the lead's closing full stop dropped; the lead alone without a file.
// The reason is a short member's where one lacks bytes, else the system's.
void FormatFullSentence(const char* lead, const FailureRecord& failure, char* text) {
    if (failure.path == nullptr || failure.path[0] == '\0') {
        snprintf(text, FAILURE_TEXT_CAPACITY, "%s", lead);
        return;
    }
    size_t leadLength = strlen(lead);
    if (leadLength > 0 && lead[leadLength - 1] == '.') {
        --leadLength;
    }
    char reason[TASK_TEXT_CAPACITY];
    if (failure.missingBytes > 0) {
        FormatShortMemberReason(failure.missingBytes, reason);
    } else {
        FormatSystemError(failure.error, reason, FULL_REASON_BYTES);
    }
    snprintf(text, FAILURE_TEXT_CAPACITY, reason[0] != '\0' ? "%.*s: %s (%s)" : "%.*s: %s",
             static_cast<int>(leadLength), lead, failure.path, reason);
}

// The command line's line. A write that stores less than asked, even when asked again for the
// rest, with no error from the system, is what a full disk does; the task's own earlier output
// of the same name made a creation fail, so the system's "File exists" would name a file that is
// gone with the failure.
void FormatFullTaskFailure(const TaskTable& table, int index, const FailureRecord& failure,
                           char* text) {
    char state[TASK_TEXT_CAPACITY];
    FormatTaskInfo(INFO_STATE, table, index, state);
    const bool named = failure.path != nullptr && failure.path[0] != '\0';
    if (named && table.tasks[index].error == ERR_OUTPUT_WRITE && failure.error == 0 &&
        failure.missingBytes == 0) {
        FormatFullSentence(state, failure, text);
        const size_t length = strlen(text);
        snprintf(text + length, FAILURE_TEXT_CAPACITY - length, " (disk full?)");
    } else if (named && failure.sharedName) {
        FormatFullSentence(state, FailureRecord{failure.path, 0, 0, false}, text);
        const size_t length = strlen(text);
        snprintf(text + length, FAILURE_TEXT_CAPACITY - length,
                 " (a second output of the task has this name)");
    } else {
        FormatFullSentence(state, failure, text);
    }
}

// The window's line below the State text: the file, and the system's reason where it gave one.
// A member that ends short has none: how much it lacks is the reason, in full or as "4096 bytes
// missing" where room is short. A write that came back short without an error is what a full
// disk does.
bool FormatFailureDetail(const TaskTable& table, int index, const FailureRecord& failure,
                         bool compact, char* text) {
    if (failure.path == nullptr || failure.path[0] == '\0') {
        return false;
    }
    char reason[TASK_TEXT_CAPACITY] = {};
    if (failure.missingBytes > 0 && compact) {
        snprintf(reason, sizeof reason, "%" PRIu64 " bytes missing", failure.missingBytes);
    } else if (failure.missingBytes > 0) {
        FormatShortMemberReason(failure.missingBytes, reason);
    } else if (failure.error != 0) {
        FormatSystemError(failure.error, reason, sizeof reason);
    } else if (table.tasks[index].error == ERR_OUTPUT_WRITE) {
        snprintf(reason, sizeof reason, "disk full?");
    }
    snprintf(text, FAILURE_TEXT_CAPACITY, reason[0] != '\0' ? "%s (%s)" : "%s", failure.path,
             reason);
    return true;
}

// A chain whose next member is missing under its own name, while several files of the folder
// carry that name in other letter cases: which one follows cannot be known, and the recording
// must not seem to end there.
bool FormatAmbiguousSpelling(const TaskTable& table, int index, char* text) {
    const TaskRecord& task = table.tasks[index];
    char path[PATH_CAPACITY];
    char found[PATH_CAPACITY];
    if (task.chainNumber < 0 || task.chainLength >= MAX_MEMBERS ||
        !BuildMemberPath(table, index, task.chainLength, path)) {
        return false;
    }
    const int spellings = CountNameSpellings(path, found);
    if (spellings < 2) {
        return false;
    }
    snprintf(text, FAILURE_TEXT_CAPACITY,
             "the chain %s stops before %s: %d files have that name in other letter cases",
             FileNamePart(task.inputPath), FileNamePart(path), spellings);
    return true;
}

}  // namespace

bool FormatTaskFailure(const TaskTable& table, int index, const FailureRecord& failure, int form,
                       char* text) {
    text[0] = '\0';
    if (!IsTaskIndex(index)) {
        return false;
    }
    switch (form) {
    case FAILURE_FULL:
        FormatFullTaskFailure(table, index, failure, text);
        return text[0] != '\0';
    case FAILURE_DETAIL:
    case FAILURE_COMPACT:
        return FormatFailureDetail(table, index, failure, form == FAILURE_COMPACT, text);
    default:
        return false;
    }
}

void FormatFailure(int32_t error, const FailureRecord& failure, char* text) {
    char lead[TASK_TEXT_CAPACITY];
    GetErrorText(error, lead);
    FormatFullSentence(lead, failure, text);
}

// The command line's note is the error text of the member's refusal; the window's says it of
// the member, as a sentence. A file name holds at most 255 bytes on the systems the command line
// runs on.
bool FormatChainStop(const TaskTable& table, int index, int form, char* text) {
    text[0] = '\0';
    if (!IsTaskIndex(index) || form < FAILURE_FULL || form > FAILURE_COMPACT) {
        return false;
    }
    const TaskRecord& task = table.tasks[index];
    char path[PATH_CAPACITY];
    if (task.chainStopMember <= 0 || !BuildMemberPath(table, index, task.chainStopMember, path)) {
        return form == FAILURE_FULL && FormatAmbiguousSpelling(table, index, text);
    }
    char reason[FULL_REASON_BYTES];
    FormatSystemError(task.chainStopSystemError, reason, sizeof reason);
    const char* withReason = reason[0] != '\0' ? " (" : "";
    const char* reasonEnd = reason[0] != '\0' ? ")" : "";
    if (form == FAILURE_FULL) {
        char refusal[TASK_TEXT_CAPACITY];
        GetErrorText(task.chainStopError, refusal);
        snprintf(text, FAILURE_TEXT_CAPACITY, "the chain %.255s stops before %.255s: %s%s%s%s",
                 FileNamePart(task.inputPath), FileNamePart(path), refusal, withReason, reason,
                 reasonEnd);
    } else {
        snprintf(text, FAILURE_TEXT_CAPACITY, "The chain %s stops before %s: %s%s%s%s.",
                 FileNamePart(task.inputPath), FileNamePart(path),
                 MemberRefusalText(task.chainStopError), withReason, reason, reasonEnd);
    }
    return true;
}
