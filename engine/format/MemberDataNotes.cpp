#include "MemberDataNotes.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "TaskTable.h"
#include "WaveHeader.h"

namespace {

constexpr uint32_t CHUNK_HEADER_BYTES = 8;
constexpr uint32_t LARGEST_DATA_BYTES = 0xFFFFFFFF;
// Chunks walked behind an empty take: its iXML, LIST or JUNK chunks are a handful. A longer run is
// taken for audio.
constexpr int MOST_CHUNKS_BEHIND = 1024;

// 8 bytes at `offset`: from the block when they lie in it, else from the file.
bool ReadChunkHeader(FileHandle file, const uint8_t* block, uint32_t validBytes, uint64_t offset,
                     uint8_t* header) {
    if (block != nullptr && validBytes >= CHUNK_HEADER_BYTES &&
        offset <= validBytes - CHUNK_HEADER_BYTES) {
        memcpy(header, block + offset, CHUNK_HEADER_BYTES);
        return true;
    }
    const uint32_t got = FileReadAt(file, header, CHUNK_HEADER_BYTES, offset);
    FileSeek(file, validBytes);  // a positioned read may move it (Windows)
    return got == CHUNK_HEADER_BYTES;
}

// True when the bytes from `p` to `length` are nothing or chunks, each of four printable
// characters, a size and its body, a pad byte after an odd size (the last one may lack it), the
// last ending exactly at `length`.
bool ChunksRunToFileEnd(FileHandle file, const uint8_t* block, uint32_t validBytes, uint64_t p,
                        uint64_t length) {
    for (int n = 0; n <= MOST_CHUNKS_BEHIND; ++n) {
        if (p == length) {
            return true;
        }
        uint8_t header[CHUNK_HEADER_BYTES];
        if (p > length || length - p < CHUNK_HEADER_BYTES ||
            !ReadChunkHeader(file, block, validBytes, p, header) || !IsChunkIdentifier(header)) {
            return false;
        }
        const uint64_t size = GetLe32(header + 4);
        const uint64_t body = length - p - CHUNK_HEADER_BYTES;
        if (size > body) {
            return false;
        }
        p += CHUNK_HEADER_BYTES + size + (size < body ? size % 2 : 0);
    }
    return false;
}

}  // namespace

bool UnstatedDataBytes(FileHandle file, const uint8_t* block, uint32_t validBytes,
                       uint64_t dataOffset, uint64_t statedBytes, bool ds64,
                       uint64_t* audioBytes) {
    const bool unsetRiffSize = !ds64 && statedBytes == LARGEST_DATA_BYTES;
    uint64_t length = 0;
    if ((statedBytes != 0 && !unsetRiffSize) || file == NO_FILE || !FileLength(file, &length) ||
        length <= dataOffset) {
        return false;
    }
    const uint64_t behind = length - dataOffset;
    if (statedBytes == 0 && ChunksRunToFileEnd(file, block, validBytes, dataOffset, length)) {
        return false;  // an empty take, its chunks behind it
    }
    if (unsetRiffSize && behind >= statedBytes &&
        ChunksRunToFileEnd(file, block, validBytes, dataOffset + statedBytes + 1, length)) {
        return false;  // 4 GiB - 1 bytes indeed, their pad byte and chunks behind them
    }
    if (unsetRiffSize && behind == statedBytes) {
        return false;  // as many as stated: the file ends with its audio
    }
    *audioBytes = behind;
    return true;
}

void SizeUnstatedData(TaskTable& table, int index, int member, FileHandle file,
                      const uint8_t* block, uint32_t validBytes, uint64_t dataOffset, bool ds64) {
    if (!IsTaskIndex(index) || member < 0 || member >= MAX_MEMBERS) {
        return;
    }
    TaskRecord& task = table.tasks[index];
    const uint64_t stated = task.memberDataBytes[member] + task.memberBytesDropped[member];
    uint64_t audioBytes = 0;
    if (!UnstatedDataBytes(file, block, validBytes, dataOffset, stated, ds64, &audioBytes)) {
        return;
    }
    // The window's sizes are 32-bit, as its header's size field; the command line's are not.
    uint64_t size = audioBytes;
    if (!table.options.readAnyWriter && size > LARGEST_DATA_BYTES) {
        size = LARGEST_DATA_BYTES;
    }
    task.memberBytesDropped[member] = 0;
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

