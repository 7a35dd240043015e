#include "FileChunkWalk.h"

#include <cstring>

#include "ByteOrder.h"
#include "TaskTable.h"
#include "WaveHeader.h"

namespace {

constexpr uint32_t MIN_FMT_BYTES = 16;
constexpr uint32_t DS64_MIN_BYTES = 28;      // RIFF size, data size, sample count, table length
constexpr uint32_t DS64_TABLE_ENTRY_BYTES = 12;  // identifier and 64-bit size
constexpr uint32_t DS64_TABLE_MAX = 16;      // entries looked at; writers use none or one
constexpr uint32_t SIZE_IN_DS64 = 0xFFFFFFFF;

// The 64-bit sizes of an RF64 or BW64 file.
struct Ds64Sizes {
    bool present = false;
    uint64_t dataSize = 0;
    uint32_t tableEntries = 0;
    uint8_t table[DS64_TABLE_MAX][DS64_TABLE_ENTRY_BYTES] = {};

    // The size a field of 0xFFFFFFFF stands for; false when ds64 holds none for `id`.
    bool SizeOf(const uint8_t* id, uint64_t* size) const {
        if (IsTag(id, "data")) {
            *size = dataSize;
            return true;
        }
        for (uint32_t e = 0; e < tableEntries; ++e) {
            if (memcmp(table[e], id, 4) == 0) {
                *size = GetLe64(table[e] + 4);
                return true;
            }
        }
        return false;
    }
};

// Bytes at an offset: from the block when they lie wholly inside it, else from the file.
struct ChunkReader {
    FileHandle file;
    const uint8_t* block;
    uint32_t validBytes;
    bool fileRead = false;

    bool Read(uint64_t offset, uint8_t* into, uint32_t count) {
        if (offset <= validBytes && validBytes - offset >= count) {
            memcpy(into, block + offset, count);
            return true;
        }
        fileRead = true;
        return FileSeek(file, offset) && FileRead(file, into, count) == count;
    }
};

// Reads the ds64 chunk that must stand at `p`, first behind an RF64/BW64 header; `p` moves on
// behind it.
bool ReadDs64(ChunkReader& reader, uint64_t fileBytes, uint64_t& p, Ds64Sizes& sizes) {
    uint8_t header[8 + DS64_MIN_BYTES];
    if (fileBytes < p || fileBytes - p < sizeof header || !reader.Read(p, header, sizeof header) ||
        !IsTag(header, "ds64")) {
        return false;
    }
    const uint32_t size = GetLe32(header + 4);
    if (size < DS64_MIN_BYTES || uint64_t{p} + 8 + size + size % 2 > fileBytes) {
        return false;
    }
    sizes.present = true;
    sizes.dataSize = GetLe64(header + 8 + 8);
    const uint32_t stated = GetLe32(header + 8 + 24);
    const uint32_t held = (size - DS64_MIN_BYTES) / DS64_TABLE_ENTRY_BYTES;
    uint32_t entries = stated < held ? stated : held;
    entries = entries < DS64_TABLE_MAX ? entries : DS64_TABLE_MAX;
    if (entries > 0 && !reader.Read(p + 8 + DS64_MIN_BYTES, sizes.table[0],
                                    entries * DS64_TABLE_ENTRY_BYTES)) {
        return false;
    }
    sizes.tableEntries = entries;
    p += 8 + uint64_t{size} + size % 2;
    return true;
}

bool Walk(ChunkReader& reader, uint64_t fileBytes, uint64_t p, const Ds64Sizes& ds64,
          FileChunks& chunks) {
    bool fmtFound = false;
    while (p <= fileBytes && fileBytes - p >= 8) {
        uint8_t header[8];
        if (!reader.Read(p, header, 8) || !IsChunkIdentifier(header)) {
            return false;
        }
        uint64_t size = GetLe32(header + 4);
        // Some writers leave the data chunk's field at 0 in an RF64 file: ds64 holds its size.
        const bool deferred = size == SIZE_IN_DS64 || (size == 0 && IsTag(header, "data"));
        if (ds64.present && deferred && !ds64.SizeOf(header, &size)) {
            return false;
        }
        if (fmtFound && IsTag(header, "data")) {
            chunks.dataOffset = p + 8;
            chunks.dataSize = size;
            return true;
        }
        if (!fmtFound && IsTag(header, "fmt ")) {
            if (size < MIN_FMT_BYTES) {
                return false;
            }
            chunks.fmtBytes = size < EXTENSIBLE_FMT_BYTES ? static_cast<uint32_t>(size)
                                                          : EXTENSIBLE_FMT_BYTES;
            if (!reader.Read(p + 8, chunks.fmt, chunks.fmtBytes)) {
                return false;
            }
            fmtFound = true;
        } else if (IsTag(header, "bext") && chunks.bextOffset == 0) {
            chunks.bextOffset = p + 8;
            chunks.bextSize = size < UINT32_MAX ? static_cast<uint32_t>(size) : UINT32_MAX;
        } else if (IsTag(header, "iXML") && chunks.ixmlOffset == 0) {
            chunks.ixmlOffset = p;
            chunks.ixmlSize = size < UINT32_MAX ? static_cast<uint32_t>(size) : UINT32_MAX;
        }
        if (size > fileBytes) {
            return false;
        }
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
    // RF64 and BW64 stand at the start of the file only.
    const bool wide = window >= 12 && (IsTag(block, "RF64") || IsTag(block, "BW64")) &&
                      IsTag(block + 8, "WAVE");
    for (uint32_t p = 0; p < HEADER_PROBE_BYTES; p += 12) {
        if (p <= window && window - p >= 12 &&
            ((wide && p == 0) || (IsTag(block + p, "RIFF") && IsTag(block + p + 8, "WAVE")))) {
            ChunkReader reader{file, block, validBytes};
            Ds64Sizes ds64;
            uint64_t first = p + 12;
            const bool found = (!wide || ReadDs64(reader, fileBytes, first, ds64)) &&
                               Walk(reader, fileBytes, first, ds64, chunks);
            chunks.ds64 = found && wide;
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
