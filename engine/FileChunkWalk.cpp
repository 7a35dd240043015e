/*
 * Finds the RIFF/WAVE header in a block already in memory, then steps from chunk to chunk until
 * the audio, going to the file only for bytes the block does not wholly hold. The reader notes
 * whether it touched the file, which decides if the position must be put back. A failed walk
 * leaves the result zeroed.
 */
#include "FileChunkWalk.h"

#include <cstring>

#include "ByteOrder.h"
#include "TaskTable.h"
#include "WaveHeader.h"

namespace {

constexpr uint32_t MIN_FMT_BYTES = 16;

// Bytes at an offset: from the block when they lie wholly inside it, else from the file.
struct ChunkReader {
    FileHandle file;
    const uint8_t* block;
    uint32_t validBytes;
    bool fileRead = false;

    bool Read(uint64_t offset, uint8_t* into, uint32_t count) {
        // Testing the offset first keeps the subtraction from wrapping. With 10240 valid bytes, 8
        // bytes at 10236 find only 4 left and come from the file.
        if (offset <= validBytes && validBytes - offset >= count) {
            memcpy(into, block + offset, count);
            return true;
        }
        fileRead = true;
        return FileSeek(file, offset) && FileRead(file, into, count) == count;
    }
};

bool Walk(ChunkReader& reader, uint64_t fileBytes, uint64_t p, FileChunks& chunks) {
    bool fmtFound = false;
    while (p <= fileBytes && fileBytes - p >= 8) {
        uint8_t header[8];
        if (!reader.Read(p, header, 8) || !IsChunkIdentifier(header)) {
            return false;
        }
        const uint32_t size = GetLe32(header + 4);
        // A data chunk ahead of fmt is stepped over like any other. The size is not held against
        // the file's length, unlike that of the chunks skipped below.
        if (fmtFound && IsTag(header, "data")) {
            chunks.dataOffset = p + 8;
            chunks.dataSize = size;
            return true;
        }
        if (!fmtFound && IsTag(header, "fmt ")) {
            if (size < MIN_FMT_BYTES) {
                return false;
            }
            chunks.fmtBytes = size < EXTENSIBLE_FMT_BYTES ? size : EXTENSIBLE_FMT_BYTES;
            if (!reader.Read(p + 8, chunks.fmt, chunks.fmtBytes)) {
                return false;
            }
            fmtFound = true;
        } else if (IsTag(header, "bext") && chunks.bextOffset == 0) {
            chunks.bextOffset = p + 8;
            chunks.bextSize = size;
        } else if (IsTag(header, "iXML") && chunks.ixmlOffset == 0) {
            chunks.ixmlOffset = p;
            chunks.ixmlSize = size;
        }
        // Summed in 64 bits, so a huge size cannot wrap: a chunk at 12 with size 5 leads to 12 + 8
        // + 5 + 1 = 26.
        const uint64_t next = p + 8 + size + size % 2;
        if (next > fileBytes) {
            return false;  // the size lies, or the file was cut inside the chunk
        }
        p = next;
    }
    return false;
}

}  // namespace

bool WalkFileChunks(FileHandle file, const uint8_t* block, uint32_t validBytes,
                    FileChunks& chunks) {
    chunks = FileChunks{};
    uint64_t fileBytes = 0;
    if (block == nullptr || !FileLength(file, &fileBytes)) {
        return false;
    }
    const uint32_t window = validBytes < HEADER_PROBE_BYTES ? validBytes : HEADER_PROBE_BYTES;
    for (uint32_t p = 0; p < HEADER_PROBE_BYTES; p += 12) {
        // The first match decides: if its walk fails, no later position is tried.
        if (p <= window && window - p >= 12 && IsTag(block + p, "RIFF") &&
            IsTag(block + p + 8, "WAVE")) {
            ChunkReader reader{file, block, validBytes};
            const bool found = Walk(reader, fileBytes, p + 12, chunks);
            // Done after a failed walk as well; a failed seek back turns a successful walk into a
            // failure.
            const bool restored = !reader.fileRead || FileSeek(file, validBytes);
            if (!found || !restored) {
                chunks = FileChunks{};
                return false;
            }
            return true;
        }
    }
    return false;
}
