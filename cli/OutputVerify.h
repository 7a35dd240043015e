// --verify, second half: each finished output flushed to the device, dropped from the cache where
// the system allows it, read back from the disk and compared with what was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "JobRecord.h"

class WrittenAudio;
struct TaskTable;

// Verifies every output of the finished task `index`. Empty when all of them hold the audio that
// was written and headers whose sizes agree with their lengths; otherwise the failure line,
// "verification failed: <file> (<reason>)", for the first output that does not. Call right after
// the task finished: the job's headerBytes still tells where its outputs' audio starts.
std::string VerifyTaskOutputs(const TaskTable& table, int index, const WrittenAudio& written);

// True when the `headerBytes` of `header` (80, or more with a bext chunk in front of the data) of a
// file of `fileBytes` bytes state sizes that agree with it: the RIFF (or ds64) size is the length
// less 8, the data chunk holds `audioBytes` at offset headerBytes, and the pad byte and the chunks
// behind the audio (`tail`, `tailBytes`) end exactly at the end.
bool HeaderSizesMatch(const uint8_t* header, uint64_t audioBytes, const uint8_t* tail,
                      size_t tailBytes, uint64_t fileBytes,
                      uint32_t headerBytes = OUTPUT_HEADER_BYTES);
