/*
 * Finds the format and the place of the audio in an input file by one of two routes: a walk over
 * the chunks in the file, tried only under readAnyWriter, or a scan of the bytes already in the
 * block. Each function falls back to the block when the walk fails. Once the walk has succeeded
 * its verdict stands, so an unusable format is refused and not tried again on the block.
 * ScanWaveFile stores the result in the task table; the other two take the table as const.
 */
#include "InputScan.h"

#include <cstring>

#include "BextChunk.h"
#include "ExtensibleFormat.h"
#include "MemberDataNotes.h"
#include "TaskTable.h"
#include "WaveHeader.h"

// Whichever scan decides, a data chunk that still states 0 bytes with audio behind it (a recorder
// that lost power) is sized from the file's length here, so every caller sees the same size.
bool ScanWaveFile(TaskTable& table, int index, int member, FileHandle file, const uint8_t* block,
                  uint32_t validBytes, uint64_t* dataOffset, FileChunks* found) {
    FileChunks chunks{};
    uint64_t offset = 0;
    if (table.options.readAnyWriter && WalkFileChunks(file, block, validBytes, chunks)) {
        if (!IsUsableWaveFormat(chunks.fmt, chunks.fmtBytes, true) ||
            !StoreWaveHeader(table, index, member, chunks.fmt, chunks.fmtBytes, chunks.dataSize)) {
            return false;
        }
        offset = chunks.dataOffset;
    } else {
        uint32_t inBlock = 0;
        if (!ScanWaveHeader(table, index, member, block, validBytes, &inBlock)) {
            return false;
        }
        offset = inBlock;
        // Clears whatever the failed walk left behind, so neither SizeUnstatedData nor the
        // caller's `found` receives half-filled values.
        chunks = FileChunks{};
    }
    SizeUnstatedData(table, index, member, file, block, validBytes, offset, chunks.ds64);
    if (dataOffset != nullptr) {
        *dataOffset = offset;
    }
    if (found != nullptr) {
        *found = chunks;
    }
    return true;
}

bool FindWaveFileData(const TaskTable& table, FileHandle file, const uint8_t* block,
                      uint32_t validBytes, WaveDataPlace& place) {
    FileChunks chunks{};
    if (table.options.readAnyWriter && WalkFileChunks(file, block, validBytes, chunks)) {
        if (!IsUsableWaveFormat(chunks.fmt, chunks.fmtBytes, true)) {
            return false;
        }
        // On this route `place` is filled only after the format was accepted; a refusal above
        // leaves it untouched.
        memcpy(place.format, chunks.fmt, sizeof place.format);
        place.dataOffset = chunks.dataOffset;
        place.statedBytes = chunks.dataSize;
        place.floatSamples = IsFloatFormat(chunks.fmt, chunks.fmtBytes);
        place.ds64 = chunks.ds64;
        return true;
    }
    return FindWaveData(block, validBytes, table.options.readAnyWriter, place);
}

bool IsWaveFile(const TaskTable& table, FileHandle file, const uint8_t* block,
                uint32_t validBytes) {
    FileChunks chunks{};
    if (table.options.readAnyWriter && WalkFileChunks(file, block, validBytes, chunks)) {
        return IsUsableWaveFormat(chunks.fmt, chunks.fmtBytes, true);
    }
    return IsWaveHeader(block, validBytes, table.options.readAnyWriter);
}

