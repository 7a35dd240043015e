#include "RecordingChain.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "BextChunk.h"
#include "InputScan.h"
#include "MemberDataNotes.h"
#include "TaskTable.h"

namespace {

constexpr size_t CHAIN_NAME_TAIL = 12;   // "QMRnn_mm.WAV"

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The last 12 characters of the whole path: "QMR" exact, two digits, any character, two digits,
// any character, "WAV" in any case.
bool HasChainedForm(const char* tail) {
    return memcmp(tail, "QMR", 3) == 0 && IsDigit(tail[3]) && IsDigit(tail[4]) &&
           IsDigit(tail[6]) && IsDigit(tail[7]) && (tail[9] | 0x20) == 'w' &&
           (tail[10] | 0x20) == 'a' && (tail[11] | 0x20) == 'v';
}

constexpr int32_t MEMBER_MISSING = -1;  // no file of that name: the chain ends silently

// ERR_NONE when the member is accepted: at least 45 bytes arrive and the scanner finds member 0's
// format. MEMBER_MISSING, or the TaskError of why a file that is there was refused, with the
// system's error number of a failed open or read in `systemError` (0: none).
int32_t ProbeMember(TaskTable& table, int index, int member, int32_t* systemError) {
    *systemError = 0;
    FileHandle file = OpenMember(table, index, member);
    if (file == NO_FILE) {
        *systemError = FileLastError();  // before the next call replaces it
        char path[PATH_CAPACITY];
        return BuildMemberPath(table, index, member, path) && FileNameExists(path) ? ERR_INPUT_OPEN
                                                                                   : MEMBER_MISSING;
    }
    int32_t result = ERR_NO_MEMORY;
    ByteBuffer probe(new (std::nothrow) uint8_t[HEADER_PROBE_BYTES]);
    if (probe) {
        bool failed = false;
        uint64_t dataOffset = 0;
        FileChunks found{};
        uint32_t got = FileRead(file, probe.get(), HEADER_PROBE_BYTES, &failed);
        if (failed) {
            result = ERR_INPUT_READ;
            *systemError = FileLastError();
        } else if (got < MIN_INPUT_BYTES) {
            result = ERR_INPUT_TOO_SMALL;
        } else if (ScanWaveFile(table, index, member, file, probe.get(), got, &dataOffset,
                                &found)) {
            NoteMemberLength(table, index, member, file, dataOffset);
            NoteMemberTimeReference(table, index, member, file, found);
            result = ERR_NONE;
        } else {
            result =
                IsWaveFile(table, file, probe.get(), got) ? ERR_MEMBER_FORMAT : ERR_INPUT_FORMAT;
        }
    }
    FileClose(file);
    return result;
}

}  // namespace

void DetectChain(TaskTable& table, int index) {
    if (!IsTaskIndex(index)) {
        return;
    }
    TaskRecord& task = table.tasks[index];
    size_t length = strnlen(task.inputPath, PATH_CAPACITY);
    if (length < CHAIN_NAME_TAIL) {
        return;
    }
    const char* tail = task.inputPath + length - CHAIN_NAME_TAIL;
    if (!HasChainedForm(tail)) {
        return;
    }
    task.chainNumber = (tail[3] - '0') * 10 + (tail[4] - '0');
    task.chainFirst = (tail[6] - '0') * 10 + (tail[7] - '0');

    // The members form an unbroken run: the first one missing, short or different ends the chain.
    int accepted = 0;
    for (int member = 1; member < MAX_MEMBERS; ++member) {
        int32_t systemError = 0;
        int32_t result = ProbeMember(table, index, member, &systemError);
        if (result != ERR_NONE) {
            if (result != MEMBER_MISSING) {
                task.chainStopMember = member;
                task.chainStopError = result;
                task.chainStopSystemError = systemError;
            }
            break;
        }
        ++accepted;
    }
    task.chainLength = 1 + accepted;
    SelectLastMember(table, index, task.chainLength - 1);
}

FileHandle OpenMember(const TaskTable& table, int index, int member) {
    if (!IsTaskIndex(index) || member < 0 || member >= MAX_MEMBERS) {
        return NO_FILE;
    }
    const TaskRecord& task = table.tasks[index];
    if (task.chainNumber < 0) {
        return member == 0 ? FileOpenRead(task.inputPath) : NO_FILE;
    }
    char path[PATH_CAPACITY];
    if (!BuildMemberPath(table, index, member, path)) {
        return NO_FILE;
    }
    return FileOpenRead(path);
}

bool GetMemberName(const TaskTable& table, int index, int member, char* name) {
    if (!IsTaskIndex(index)) {
        return false;
    }
    const TaskRecord& task = table.tasks[index];
    if (member < 0 || member >= task.chainLength) {
        return false;
    }
    if (task.chainLength >= 2) {
        snprintf(name, PATH_CAPACITY, "QMR%02i_%02i.WAV", task.chainNumber,
                 task.chainFirst + member);
        return true;
    }
    // A single file shows its own name, spelled as in its path.
    const char* separator = strrchr(task.inputPath, PATH_SEPARATOR);
    const char* shown = separator != nullptr && separator != task.inputPath ? separator + 1
                                                                             : task.inputPath;
    snprintf(name, PATH_CAPACITY, "%s", shown);
    return true;
}

