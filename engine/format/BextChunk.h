// The broadcast-wave bext chunk: the command line copies the input's into every output, in front
// of the data, so the outputs keep the recording's place on a timeline. The output's container
// composes the chunk in its header (WaveContainer.h).
#pragma once

#include <cstdint>

#include "FileAccess.h"

struct ConversionJob;
struct FileChunks;
struct TaskTable;

constexpr uint32_t BEXT_TIME_REFERENCE_AT = 338;  // uint64: samples since midnight, first sample
constexpr uint32_t BEXT_UMID_AT = 348;            // 64 bytes
constexpr uint32_t BEXT_UMID_BYTES = 64;
constexpr uint32_t BEXT_MIN_BYTES = BEXT_UMID_AT + BEXT_UMID_BYTES;  // the fields we change
// The most we copy: the header then still fits an output buffer. Only a coding history of more
// than 60 KiB is cut.
constexpr uint32_t BEXT_MAX_COPY_BYTES = 65536;

// The bytes of a bext body of `bodySize` that the outputs get: 0 for a body too short to hold
// the time reference and UMID (it is left out), at most BEXT_MAX_COPY_BYTES.
uint32_t BextBytesToCopy(uint32_t bodySize);

// The copy for the outputs: the time reference moved on by `framesSkipped`, the UMID cleared
// (two files must not claim one), everything else (the coding history too) kept.
void PrepareOutputBext(uint8_t* body, uint32_t bytes, uint64_t framesSkipped);

// Reads the time reference of the bext chunk the chunk walk found in `file` (`found`) into the
// task's record for `member` (memberTimeReference, memberHasTimeReference), for the chain's gap
// check and the report's time of day. A member without a bext chunk long enough to hold it, or
// whose read fails, has none: it is then not judged. Read by offset: the file's position is
// not relied on.
void NoteMemberTimeReference(TaskTable& table, int index, int member, FileHandle file,
                             const FileChunks& found);
