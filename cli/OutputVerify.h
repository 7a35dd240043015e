// --verify, second half: each finished output flushed to the device, dropped from the cache where
// the system allows it, read back from the disk and compared byte for byte with what was written.
#pragma once

#include <string>

class WrittenAudio;
struct TaskTable;

// Verifies every output of the finished task `index`: each must read back exactly as written,
// header, audio, pad byte and chunks, and no longer. Empty when all of them do; otherwise the
// failure line, "verification failed: <file> (<reason>)", for the first output that does not.
// `stopped` is set when a stop request cut the read-back short: then the outputs were neither
// found good nor bad, and the text is empty.
std::string VerifyTaskOutputs(const TaskTable& table, int index, const WrittenAudio& written,
                              bool& stopped);
