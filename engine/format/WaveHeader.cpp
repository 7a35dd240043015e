#include "WaveHeader.h"

#include <cstring>

#include "ByteOrder.h"
#include "ExtensibleFormat.h"
#include "TaskTable.h"

namespace {

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint32_t FMT_BODY_BYTES = 16;

// Where the chosen fmt body and data chunk header stand in the block.
struct ChunkPlaces {
    uint32_t fmt;       // first of the 16 format bytes
    uint32_t fmtBytes;  // bytes of the fmt body inside its chunk and the window
    uint32_t data;      // the "data" identifier; the audio starts 8 bytes on
};

// The fmt body's bytes that belong to its chunk and lie in the window.
uint32_t FmtBytes(uint32_t size, uint32_t window, uint32_t body) {
    const uint32_t inWindow = window - body;
    return size < inWindow ? size : inWindow;
}

// Walks the chunk list behind the RIFF header at `p`: identifier, uint32 size, body, one pad byte
// after an odd size. Succeeds when it reaches a "fmt " chunk with its 16 format bytes and, after
// it, a "data" chunk header, all inside the window. A "data" chunk before the fmt chunk is
// stepped over like any other chunk.
bool WalkChunks(const uint8_t* block, uint32_t window, uint32_t p, ChunkPlaces& places) {
    bool fmtFound = false;
    while (p <= window && window - p >= 8 && IsChunkIdentifier(block + p)) {
        const uint32_t size = GetLe32(block + p + 4);
        if (fmtFound && IsTag(block + p, "data")) {
            places.data = p;
            return true;
        }
        if (!fmtFound && IsTag(block + p, "fmt ")) {
            if (size < FMT_BODY_BYTES || window - p - 8 < FMT_BODY_BYTES) {
                return false;  // a short fmt chunk: the 16 bytes would reach into the next one
            }
            places.fmt = p + 8;
            places.fmtBytes = FmtBytes(size, window, p + 8);
            fmtFound = true;
        }
        const uint64_t next = uint64_t{p} + 8 + size + size % 2;
        if (next > window) {
            return false;
        }
        p = static_cast<uint32_t>(next);
    }
    return false;
}

// The identifier search: the first "fmt " at an even offset behind the RIFF header, then the
// first "data" from the fmt identifier on (the fmt body is not skipped), wherever they stand,
// also inside another chunk's content.
bool SearchIdentifiers(const uint8_t* block, uint32_t window, uint32_t p, ChunkPlaces& places) {
    auto fits = [window](uint32_t at, uint32_t bytes) {
        return bytes <= window && at <= window - bytes;
    };
    for (; p < HEADER_PROBE_BYTES; p += 2) {
        if (fits(p, 8 + FMT_BODY_BYTES) && IsTag(block + p, "fmt ")) {
            break;
        }
    }
    if (p >= HEADER_PROBE_BYTES) {
        return false;
    }
    places.fmt = p + 8;
    // The size field of a chunk found by its identifier alone may lie: 16 bytes are always taken.
    const uint32_t stated = FmtBytes(GetLe32(block + p + 4), window, p + 8);
    places.fmtBytes = stated < FMT_BODY_BYTES ? FMT_BODY_BYTES : stated;
    for (; p < HEADER_PROBE_BYTES; p += 2) {
        if (fits(p, 8) && IsTag(block + p, "data")) {
            places.data = p;
            return true;
        }
    }
    return false;
}

// RIFF/WAVE at a multiple of 12, then the chunks behind it. The chunk walk decides when it gets
// to a fmt and a data chunk; only when it does not (sizes that lie, unpadded odd chunks, fields
// beyond the window) the identifier search takes over, so every file it accepted stays accepted.
// Nothing outside the window of bytes actually read is ever looked at.
bool LocateChunks(const uint8_t* block, uint32_t window, ChunkPlaces& places) {
    for (uint32_t p = 0; p < HEADER_PROBE_BYTES; p += 12) {
        if (p <= window && window - p >= 12 && IsTag(block + p, "RIFF") &&
            IsTag(block + p + 8, "WAVE")) {
            return WalkChunks(block, window, p + 12, places) ||
                   SearchIdentifiers(block, window, p + 12, places);
        }
    }
    return false;
}

// The places of an acceptable header in the first min(validBytes, 10240) bytes of the block.
bool FindUsableHeader(const uint8_t* block, uint32_t validBytes, bool extensible,
                      ChunkPlaces& places) {
    const uint32_t window = validBytes < HEADER_PROBE_BYTES ? validBytes : HEADER_PROBE_BYTES;
    return block != nullptr && LocateChunks(block, window, places) &&
           IsUsableWaveFormat(block + places.fmt, places.fmtBytes, extensible);
}

}  // namespace

// Format tag, channel count and sample size we can split. The rate, byte rate and block align are
// not looked at; chain members must match member 0 in all 16 bytes.
bool IsUsableWaveFormat(const uint8_t* fmt, uint32_t fmtBytes, bool extensible) {
    if (fmtBytes < FMT_BODY_BYTES) {
        return false;
    }
    uint16_t tag = GetLe16(fmt + 0);
    uint16_t channels = GetLe16(fmt + 2);
    uint16_t bits = GetLe16(fmt + 14);
    if (extensible && (tag == FORMAT_EXTENSIBLE || tag == FORMAT_IEEE_FLOAT)) {
        return channels >= 1 && channels <= MAX_CHANNELS &&
               (IsExtensiblePcm(fmt, fmtBytes) || IsFloatFormat(fmt, fmtBytes));
    }
    return tag == FORMAT_PCM && channels >= 1 && channels <= MAX_CHANNELS && bits >= 8 &&
           bits <= 32 && bits != 20;
}

bool IsWaveHeader(const uint8_t* block, uint32_t validBytes, bool extensible) {
    ChunkPlaces places{};
    return FindUsableHeader(block, validBytes, extensible, places);
}

// Anything else means a walk has lost its footing (an odd chunk written without its pad byte, a
// size that lies) or the bytes are no chunk header at all.
bool IsChunkIdentifier(const uint8_t* p) {
    for (int i = 0; i < 4; ++i) {
        if (p[i] < 0x20 || p[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

bool ScanWaveHeader(TaskTable& table, int index, int member, const uint8_t* block,
                    uint32_t validBytes, uint32_t* dataOffset) {
    ChunkPlaces places{};
    if (!FindUsableHeader(block, validBytes, table.options.readAnyWriter, places) ||
        !StoreWaveHeader(table, index, member, block + places.fmt, places.fmtBytes,
                         GetLe32(block + places.data + 4))) {
        return false;
    }
    if (dataOffset != nullptr) {
        *dataOffset = places.data + 8;
    }
    return true;
}

bool StoreWaveHeader(TaskTable& table, int index, int member, const uint8_t* fmt,
                     uint32_t fmtBytes, uint64_t dataSize) {
    if (IsTaskIndex(index) && member >= 0 && member < MAX_MEMBERS) {
        TaskRecord& task = table.tasks[index];
        // Extensible PCM and float agree in the first 16 bytes: the kind tells them apart.
        const uint8_t floatSamples = IsFloatFormat(fmt, fmtBytes) ? 1 : 0;
        uint64_t size = dataSize;
        task.memberBytesDropped[member] = 0;
        task.memberSizeUnstated[member] = 0;
        if (GetLe16(fmt + 14) == 24) {
            task.memberBytesDropped[member] = static_cast<uint8_t>(size % 3);
            size -= size % 3;  // whole 3-byte samples only
        }
        task.memberDataBytes[member] = size;
        if (member == 0) {
            memcpy(task.format, fmt, FMT_BODY_BYTES);
            task.channels = GetLe16(fmt + 2);
            task.bitsPerSample = GetLe16(fmt + 14);
            task.sampleRate = GetLe32(fmt + 4);
            task.floatSamples = floatSamples;
        } else if (memcmp(task.format, fmt, FMT_BODY_BYTES) != 0 ||
                   task.floatSamples != floatSamples) {
            return false;
        }
    }
    return true;
}

bool FindWaveData(const uint8_t* block, uint32_t validBytes, bool extensible,
                  WaveDataPlace& place) {
    ChunkPlaces places{};
    if (!FindUsableHeader(block, validBytes, extensible, places)) {
        return false;
    }
    memcpy(place.format, block + places.fmt, sizeof place.format);
    place.dataOffset = places.data + 8;
    place.statedBytes = GetLe32(block + places.data + 4);
    place.floatSamples = IsFloatFormat(block + places.fmt, places.fmtBytes);
    return true;
}
