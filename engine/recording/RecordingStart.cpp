#include "RecordingStart.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ChainMemberPath.h"
#include "InputScan.h"
#include "MemberDataNotes.h"
#include "TaskTable.h"
#include "WaveHeader.h"

namespace {

constexpr int32_t FILE_MISSING = -1;

uint32_t FrameBytes(const TaskRecord& task) {
    return static_cast<uint32_t>(task.channels) * ((task.bitsPerSample + 7u) / 8u);
}

// The data size of the file numbered `number` as the conversion would store it, or why it cannot
// count: FILE_MISSING, or the TaskError of a file that is there but refused.
int32_t ProbeEarlierFile(const TaskTable& table, int index, int number, uint64_t* dataBytes) {
    const TaskRecord& task = table.tasks[index];
    char path[PATH_CAPACITY];
    if (!BuildChainNumberPath(table, index, number, path)) {
        return FILE_MISSING;
    }
    FileHandle file = FileOpenRead(path);
    if (file == NO_FILE) {
        return FileNameExists(path) ? ERR_INPUT_OPEN : FILE_MISSING;
    }
    int32_t result = ERR_NO_MEMORY;
    ByteBuffer probe(new (std::nothrow) uint8_t[HEADER_PROBE_BYTES]);
    if (probe) {
        bool failed = false;
        uint32_t got = FileRead(file, probe.get(), HEADER_PROBE_BYTES, &failed);
        WaveDataPlace place;
        if (failed) {
            result = ERR_INPUT_READ;
        } else if (got < MIN_INPUT_BYTES) {
            result = ERR_INPUT_TOO_SMALL;
        } else if (!FindWaveFileData(table, file, probe.get(), got, place)) {
            result = ERR_INPUT_FORMAT;
        } else if (memcmp(place.format, task.format, sizeof task.format) != 0 ||
                   place.floatSamples != (task.floatSamples != 0)) {
            result = ERR_MEMBER_FORMAT;  // extensible integer and float share the 16 bytes
        } else {
            // Sized as the conversion would size it, were the file a member (SizeUnstatedData).
            uint64_t size = place.statedBytes;
            uint64_t audioBytes = 0;
            if (UnstatedDataBytes(file, probe.get(), got, place.dataOffset, place.statedBytes,
                                  place.ds64, &audioBytes)) {
                size = audioBytes;
                if (!table.options.readAnyWriter && size > 0xFFFFFFFFu) {
                    size = 0xFFFFFFFFu;
                }
            }
            if (task.bitsPerSample == 24) {
                size -= size % 3;
            }
            *dataBytes = size;
            result = ERR_NONE;
        }
    }
    FileClose(file);
    return result;
}

}  // namespace

// Recorders number the first file of a recording 00 or 01. From 01 on, the files before the first
// one are read down to 01 and then 00: a 00 that is there and matches is the recording's first
// file and counts; a 00 that is missing, of another format or unreadable means the recording
// starts at 01 (a gap is always a number above 00).
void FindRecordingStart(TaskTable& table, int index) {
    if (!IsTaskIndex(index)) {
        return;
    }
    TaskRecord& task = table.tasks[index];
    task.precedingDataBytes = 0;
    task.startGapNumber = 0;
    task.startGapError = 0;
    if (task.chainNumber < 0 || task.chainFirst <= 0) {
        return;
    }
    uint64_t preceding = 0;
    for (int number = task.chainFirst - 1; number >= 0; --number) {
        uint64_t dataBytes = 0;
        int32_t result = ProbeEarlierFile(table, index, number, &dataBytes);
        if (number == 0 && result != ERR_NONE) {
            break;
        }
        if (result != ERR_NONE) {
            task.startGapNumber = number;
            task.startGapError = result == FILE_MISSING ? 0 : result;
            return;
        }
        preceding += dataBytes;
    }
    task.precedingDataBytes = preceding;
}

uint32_t GetStartSkipBytes(const TaskTable& table, int index) {
    if (!IsTaskIndex(index)) {
        return 0;
    }
    const TaskRecord& task = table.tasks[index];
    const uint32_t frameBytes = FrameBytes(task);
    if (frameBytes == 0 || task.startGapNumber != 0) {
        return 0;
    }
    return static_cast<uint32_t>((frameBytes - task.precedingDataBytes % frameBytes) % frameBytes);
}

uint64_t GetStartFrame(const TaskTable& table, int index) {
    if (!IsTaskIndex(index)) {
        return 0;
    }
    const TaskRecord& task = table.tasks[index];
    const uint32_t frameBytes = FrameBytes(task);
    if (frameBytes == 0 || task.startGapNumber != 0) {
        return 0;
    }
    return (task.precedingDataBytes + GetStartSkipBytes(table, index)) / frameBytes;
}

// A task that starts at a later file of its recording begins at that file's first whole frame:
// the bytes before it end a frame the previous file began, which counts as the file's first
// sample and is left out of the outputs.
uint64_t FramesSkippedAtTaskStart(const TaskTable& table, int index) {
    return GetStartSkipBytes(table, index) > 0 ? 1 : 0;
}
