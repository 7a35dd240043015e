// The header scan of an open input file under the table's options: the window's scan of the first
// bytes, or for the command line (readAnyWriter) the chunk walk carried on in the file first.
#pragma once

#include <cstdint>

#include "FileAccess.h"
#include "FileChunkWalk.h"
#include "WaveHeader.h"

struct TaskTable;

// ScanWaveHeader on `block` (the file's first `validBytes` bytes), with the data offset as a
// 64-bit file offset. With readAnyWriter the walk of the file decides when it reaches fmt and
// data (its format must be usable, extensible PCM included); only when it does not does the
// window's scan take over. A data chunk stating 0 bytes with audio behind it is sized from the
// file's length (SizeUnstatedData). `found` (when given) receives what the walk found: all zero when the
// window's scan decided. The file's position is left at `validBytes`.
bool ScanWaveFile(TaskTable& table, int index, int member, FileHandle file, const uint8_t* block,
                  uint32_t validBytes, uint64_t* dataOffset, FileChunks* found = nullptr);

// FindWaveData under the same rules, for a file before a task's first file: its format and where
// its data lies, stored nowhere. The file's position is left at `validBytes`.
bool FindWaveFileData(const TaskTable& table, FileHandle file, const uint8_t* block,
                      uint32_t validBytes, WaveDataPlace& place);

// IsWaveHeader under the same rules: an acceptable header, whatever format it states.
bool IsWaveFile(const TaskTable& table, FileHandle file, const uint8_t* block, uint32_t validBytes);

