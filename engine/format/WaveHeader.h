// Recognises a PCM WAV header in the first bytes of a file and records its format and data size.
#pragma once

#include <cstdint>

struct TaskTable;

// Scans the first min(validBytes, HEADER_PROBE_BYTES) bytes of `block` for RIFF/WAVE, fmt and data:
// the chunk list is walked, and only when the walk cannot get to fmt and data are the identifiers
// searched for wherever they stand.
// An identifier whose fields do not lie wholly inside that window counts as absent, so the verdict
// is the same for a 10240-byte probe and a 4 MiB block of the same file.
// With the table's readAnyWriter option, extensible PCM is accepted too.
// Member 0: stores format, channels, bits, rate and memberDataBytes[0]. Member n >= 1: stores
// memberDataBytes[n] and succeeds only when its 16 format bytes equal member 0's.
// On true, *dataOffset (when given) receives the offset of the first audio byte.
bool ScanWaveHeader(TaskTable& table, int index, int member, const uint8_t* block,
                    uint32_t validBytes, uint32_t* dataOffset);

// True when the four bytes at `p` can be a chunk identifier: printable ASCII characters.
bool IsChunkIdentifier(const uint8_t* p);

// True when the block holds an acceptable header, whatever format it states; stores nothing.
// Tells a member that is no usable WAV from one whose format differs from member 0's.
// `extensible`: extensible PCM counts as acceptable (the table's readAnyWriter option).
bool IsWaveHeader(const uint8_t* block, uint32_t validBytes, bool extensible = false);

// True for a fmt body (`fmtBytes` of it available) we can split: PCM of 8 to 32 bits but not 20,
// 1 to 80 channels; with `extensible`, also extensible PCM (a container of 8, 16, 24 or 32 bits)
// and floating point of 32 or 64 bits, plain or extensible (IsFloatFormat).
bool IsUsableWaveFormat(const uint8_t* fmt, uint32_t fmtBytes, bool extensible);

// The storing half of ScanWaveHeader for a fmt body (`fmtBytes` of it available) and data size
// found elsewhere: member 0 gets format, channels, bits, rate, floatSamples and memberDataBytes[0];
// member n >= 1 memberDataBytes[n], and false when its 16 format bytes or its sample kind (float
// or integer) differ from member 0's. A bad index or member stores nothing.
bool StoreWaveHeader(TaskTable& table, int index, int member, const uint8_t* fmt,
                     uint32_t fmtBytes, uint64_t dataSize);

// Where an acceptable header's format and data lie, for a file that is no member of a task (the
// members before a task's first file). Stores nothing; false when the block holds no usable header.
// `extensible`: extensible PCM counts as usable (the table's readAnyWriter option).
struct WaveDataPlace {
    uint8_t format[16] = {};   // the first 16 format bytes
    uint64_t dataOffset = 0;   // of the first audio byte
    uint64_t statedBytes = 0;  // the data chunk's size field as it stands (RF64: ds64's)
    bool floatSamples = false;  // floating-point samples (IsFloatFormat)
    bool ds64 = false;          // an RF64 or BW64 file: the size came from its ds64 chunk
};
bool FindWaveData(const uint8_t* block, uint32_t validBytes, bool extensible, WaveDataPlace& place);
