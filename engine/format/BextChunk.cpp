/*
 * Sizes and edits the copy of a bext body that the outputs carry, and notes a member's time
 * reference in its task. BextBytesToCopy answers 0 or at least 412 bytes, so a copy of that length
 * holds both fields PrepareOutputBext rewrites.
 */
#include "BextChunk.h"

#include <cstring>
#include <new>

#include "ByteOrder.h"
#include "FileChunkWalk.h"
#include "TaskTable.h"

uint32_t BextBytesToCopy(uint32_t bodySize) {
    if (bodySize < BEXT_MIN_BYTES) {
        return 0;
    }
    return bodySize < BEXT_MAX_COPY_BYTES ? bodySize : BEXT_MAX_COPY_BYTES;
}

void PrepareOutputBext(uint8_t* body, uint32_t bytes, uint64_t framesSkipped) {
    if (bytes < BEXT_MIN_BYTES) {
        return;
    }
    const uint64_t timeReference = GetLe64(body + BEXT_TIME_REFERENCE_AT);
    // Adds in place: a second call on the same copy would move the time on twice.
    PutLe64(body + BEXT_TIME_REFERENCE_AT, timeReference + framesSkipped);
    memset(body + BEXT_UMID_AT, 0, BEXT_UMID_BYTES);
}

void NoteMemberTimeReference(TaskTable& table, int index, int member, FileHandle file,
                             const FileChunks& found) {
    if (!IsTaskIndex(index) || member < 0 || member >= MAX_MEMBERS) {
        return;
    }
    TaskRecord& task = table.tasks[index];
    // Cleared before the read, so a failure leaves no earlier value behind.
    task.memberHasTimeReference[member] = 0;
    task.memberTimeReference[member] = 0;
    if (found.bextOffset == 0 || found.bextSize < BEXT_TIME_REFERENCE_AT + 8) {
        return;
    }
    uint8_t field[8];
    bool failed = false;
    if (FileReadAt(file, field, sizeof field, found.bextOffset + BEXT_TIME_REFERENCE_AT, &failed) !=
            sizeof field ||
        failed) {
        return;
    }
    task.memberTimeReference[member] = GetLe64(field);
    task.memberHasTimeReference[member] = 1;
}
