#include "MemberDataNotes.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "RecordingChain.h"
#include "TaskTable.h"
#include "WaveHeader.h"

namespace {

constexpr uint32_t CHUNK_HEADER_BYTES = 8;
constexpr uint32_t LARGEST_DATA_BYTES = 0xFFFFFFFF;

}  // namespace

// A recorder writes the data chunk's size when it closes the file; until then it stands at 0 and
// the audio follows. A take stopped at once (0 bytes, then its iXML chunk) or a file that ends
// with the data chunk's header is an empty recording, as its header says.
bool DataRunsToFileEnd(FileHandle file, const uint8_t* block, uint32_t validBytes,
                       uint64_t dataOffset, uint64_t* audioBytes) {
    uint64_t length = 0;
    if (file == NO_FILE || !FileLength(file, &length) || length <= dataOffset) {
        return false;
    }
    const uint64_t behind = length - dataOffset;
    if (behind >= CHUNK_HEADER_BYTES) {
        uint8_t header[CHUNK_HEADER_BYTES];
        if (block != nullptr && validBytes >= CHUNK_HEADER_BYTES &&
            dataOffset <= validBytes - CHUNK_HEADER_BYTES) {
            memcpy(header, block + dataOffset, CHUNK_HEADER_BYTES);
        } else {
            const uint32_t got = FileReadAt(file, header, CHUNK_HEADER_BYTES, dataOffset);
            FileSeek(file, validBytes);  // a positioned read may move it (Windows)
            if (got != CHUNK_HEADER_BYTES) {
                return false;
            }
        }
        if (IsChunkIdentifier(header) && GetLe32(header + 4) <= behind - CHUNK_HEADER_BYTES) {
            return false;  // a chunk: the take is empty
        }
    }
    *audioBytes = behind;
    return true;
}

void SizeUnstatedData(TaskTable& table, int index, int member, FileHandle file,
                      const uint8_t* block, uint32_t validBytes, uint64_t dataOffset) {
    if (!IsTaskIndex(index) || member < 0 || member >= MAX_MEMBERS) {
        return;
    }
    TaskRecord& task = table.tasks[index];
    uint64_t audioBytes = 0;
    if (task.memberDataBytes[member] != 0 || task.memberBytesDropped[member] != 0 ||
        !DataRunsToFileEnd(file, block, validBytes, dataOffset, &audioBytes)) {
        return;
    }
    // The window's sizes are 32-bit, as its header's size field; the command line's are not.
    uint64_t size = audioBytes;
    if (!table.options.readAnyWriter && size > LARGEST_DATA_BYTES) {
        size = LARGEST_DATA_BYTES;
    }
    if (task.bitsPerSample == 24) {
        size -= size % 3;
    }
    task.memberDataBytes[member] = size;
    task.memberSizeUnstated[member] = 1;
}

void NoteMemberLength(TaskTable& table, int index, int member, FileHandle file,
                      uint64_t dataOffset) {
    if (!IsTaskIndex(index) || member < 0 || member >= MAX_MEMBERS) {
        return;
    }
    TaskRecord& task = table.tasks[index];
    uint64_t length = 0;
    task.memberBytesMissing[member] = 0;
    if (!FileLength(file, &length)) {
        return;
    }
    const uint64_t held = length > dataOffset ? length - dataOffset : 0;
    if (held < task.memberDataBytes[member]) {
        task.memberBytesMissing[member] = task.memberDataBytes[member] - held;
    }
}

bool FormatMemberNote(const TaskTable& table, int index, int member, int kind, char* text) {
    text[0] = '\0';
    if (!IsTaskIndex(index)) {
        return false;
    }
    const TaskRecord& task = table.tasks[index];
    char name[PATH_CAPACITY];
    if (member < 0 || member > task.lastMember || !GetMemberName(table, index, member, name)) {
        return false;
    }
    const bool beforeLast = member < task.lastMember;
    // A file name holds at most 255 bytes on the systems we run on: every note fits.
    switch (kind) {
    case NOTE_UNSTATED_SIZE:
        if (!task.memberSizeUnstated[member]) {
            return false;
        }
        snprintf(text, PATH_CAPACITY,
                 "%.255s: the header stated no data size (the recorder did not finish it); its "
                 "audio is read up to the end of the file",
                 name);
        return true;
    case NOTE_PARTIAL_SAMPLES: {
        const unsigned dropped = task.memberBytesDropped[member];
        if (!beforeLast || dropped == 0) {
            return false;
        }
        snprintf(text, PATH_CAPACITY,
                 "%.255s states %llu data bytes, not whole 24-bit samples: its last %s skipped "
                 "and the audio after it may be wrong.",
                 name,
                 static_cast<unsigned long long>(task.memberDataBytes[member] + dropped),
                 dropped == 1 ? "byte is" : "2 bytes are");
        return true;
    }
    case NOTE_SHORT_FILE:
        if (!beforeLast || task.memberBytesMissing[member] == 0) {
            return false;
        }
        snprintf(text, PATH_CAPACITY,
                 "%.255s ends %llu bytes before its stated data size: the conversion would fail "
                 "on it (choose it as the last file to convert the part before it)",
                 name, static_cast<unsigned long long>(task.memberBytesMissing[member]));
        return true;
    default:
        return false;
    }
}
