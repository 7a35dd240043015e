#include "TaskLoading.h"

#include <cstring>
#include <new>

#include "BextChunk.h"
#include "ByteOrder.h"
#include "FileAccess.h"
#include "InputScan.h"
#include "IxmlInFront.h"
#include "IxmlReader.h"
#include "MemberDataNotes.h"
#include "RecordingChain.h"
#include "RecordingStart.h"
#include "TaskTable.h"

namespace {

// Reads the block the recorder may have written straight behind the data chunk (chunks start at
// even positions) and hands it to the iXML reader when it starts with "iXML". Any failure only
// means the task has no metadata. True when an iXML chunk stood there.
bool ProbeIxml(TaskTable& table, int index, FileHandle file, uint64_t position) {
    if (position % 2 != 0) {
        ++position;
    }
    if (!FileSeek(file, position)) {
        return false;
    }
    ByteBuffer probe(new (std::nothrow) uint8_t[IXML_PROBE_BYTES]);
    if (!probe) {
        return false;
    }
    uint32_t got = FileRead(file, probe.get(), IXML_PROBE_BYTES);
    if (got >= 4 && IsTag(probe.get(), "iXML")) {
        ReadIxmlMetadata(table, index, probe.get(), got);
        return true;
    }
    return false;
}

}  // namespace

int32_t LoadTask(TaskTable& table, int index, const char* path) {
    if (!IsTaskIndex(index)) {
        return ERR_TOO_MANY_TASKS;
    }
    if (path == nullptr || strnlen(path, PATH_CAPACITY) >= PATH_CAPACITY) {
        return ERR_INPUT_OPEN;  // never truncated: a cut path would name another file
    }
    FileHandle file = FileOpenRead(path);
    if (file == NO_FILE) {
        return ERR_INPUT_OPEN;
    }
    ByteBuffer probe(new (std::nothrow) uint8_t[HEADER_PROBE_BYTES]);
    if (!probe) {
        FileClose(file);
        return ERR_NO_MEMORY;
    }
    uint32_t got = FileRead(file, probe.get(), HEADER_PROBE_BYTES);
    if (got < MIN_INPUT_BYTES) {
        FileClose(file);
        return ERR_INPUT_TOO_SMALL;
    }
    // The slot is free (all zero); the scan writes into it only when it accepts the file.
    uint64_t payloadOffset = 0;
    FileChunks found{};  // chunks in front of the data: only the command line's walk finds them
    if (!ScanWaveFile(table, index, 0, file, probe.get(), got, &payloadOffset, &found)) {
        FileClose(file);
        return ERR_INPUT_FORMAT;
    }

    TaskRecord& task = table.tasks[index];
    memcpy(task.inputPath, path, strlen(path) + 1);
    for (int16_t& channel : task.channelIndex) {
        channel = -1;
    }
    task.trackDataValid = 0;
    NoteMemberLength(table, index, 0, file, payloadOffset);
    if (!ProbeIxml(table, index, file, payloadOffset + task.memberDataBytes[0]) &&
        found.ixmlOffset != 0) {
        ReadIxmlInFront(table, index, file, found.ixmlOffset, found.ixmlSize);
    }
    NoteMemberTimeReference(table, index, 0, file, found);
    if (table.options.keepTimeStamp && found.bextOffset != 0) {
        task.bextBytes = BextBytesToCopy(found.bextSize);
    }

    task.chainNumber = -1;
    task.chainLength = 1;
    task.totalDataBytes = task.memberDataBytes[0];
    DetectChain(table, index);  // the first file stays open, unshared, while members are probed
    FindRecordingStart(table, index);  // the files before the first one, after the members

    FileClose(file);
    return ERR_NONE;
}
