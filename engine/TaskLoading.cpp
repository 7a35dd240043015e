#include "TaskLoading.h"

#include <cstring>
#include <new>

#include "ByteOrder.h"
#include "ConversionJob.h"
#include "FileAccess.h"
#include "IxmlReader.h"
#include "MemberDataNotes.h"
#include "RecordingChain.h"
#include "TaskTable.h"
#include "WaveHeader.h"

namespace {

// Reads the block the recorder may have written straight behind the data chunk (chunks start at
// even positions) and hands it to the iXML reader when it starts with "iXML". Any failure only
// means the task has no metadata.
void ProbeIxml(TaskTable& table, int index, FileHandle file, uint64_t position) {
    if (position % 2 != 0) {
        ++position;
    }
    if (!FileSeek(file, position)) {
        return;
    }
    ByteBuffer probe(new (std::nothrow) uint8_t[IXML_PROBE_BYTES]);
    if (!probe) {
        return;
    }
    uint32_t got = FileRead(file, probe.get(), IXML_PROBE_BYTES);
    if (got >= 4 && IsTag(probe.get(), "iXML")) {
        ReadIxmlMetadata(table, index, probe.get(), got);
    }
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
    uint32_t payloadOffset = 0;
    if (!ScanWaveHeader(table, index, 0, probe.get(), got, &payloadOffset)) {
        FileClose(file);
        return ERR_INPUT_FORMAT;
    }

    TaskRecord& task = table.tasks[index];
    memcpy(task.inputPath, path, strlen(path) + 1);
    for (int16_t& channel : task.channelIndex) {
        channel = -1;
    }
    task.trackDataValid = 0;
    SizeUnstatedData(table, index, 0, file, probe.get(), got, payloadOffset);
    NoteMemberLength(table, index, 0, file, payloadOffset);
    ProbeIxml(table, index, file, uint64_t{payloadOffset} + task.memberDataBytes[0]);

    task.chainNumber = -1;
    task.chainLength = 1;
    task.totalDataBytes = task.memberDataBytes[0];
    DetectChain(table, index);  // the first file stays open, unshared, while members are probed

    FileClose(file);
    return ERR_NONE;
}
