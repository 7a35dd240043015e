// Recognises a PCM WAV header in the first bytes of a file and records its format and data size.
#pragma once

#include <cstdint>

struct TaskTable;

// Scans the first min(validBytes, HEADER_PROBE_BYTES) bytes of `block` for RIFF/WAVE, fmt and data:
// the chunk list is walked, and only when the walk cannot get to fmt and data are the identifiers
// searched for wherever they stand.
// An identifier whose fields do not lie wholly inside that window counts as absent, so the verdict
// is the same for a 10240-byte probe and a 4 MiB block of the same file.
// Member 0: stores format, channels, bits, rate and memberDataBytes[0]. Member n >= 1: stores
// memberDataBytes[n] and succeeds only when its 16 format bytes equal member 0's.
// On true, *dataOffset (when given) receives the offset of the first audio byte.
bool ScanWaveHeader(TaskTable& table, int index, int member, const uint8_t* block,
                    uint32_t validBytes, uint32_t* dataOffset);

// True when the block holds an acceptable header, whatever format it states; stores nothing.
// Tells a member that is no usable WAV from one whose format differs from member 0's.
bool IsWaveHeader(const uint8_t* block, uint32_t validBytes);

// Where an acceptable header's format and data lie, for a file that is no member of a task (the
// members before a task's first file). Stores nothing; false when the block holds no usable header.
struct WaveDataPlace {
    const uint8_t* format = nullptr;  // the 16 format bytes, inside the block
    uint32_t dataOffset = 0;          // of the first audio byte
    uint32_t statedBytes = 0;         // the data chunk's size field as it stands
};
bool FindWaveData(const uint8_t* block, uint32_t validBytes, WaveDataPlace& place);
