// --verify, second half: each finished output flushed to the device, dropped from the cache where
// the system allows it, read back from the disk and compared byte for byte with what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TaskOutputFiles.h"

class WrittenAudio;
struct TaskTable;

// Verifies every output of the finished task `index`: each must read back exactly as written,
// header, audio, pad byte and chunks, and no longer. Empty when all of them do; otherwise the
// failure line, "verification failed: <file> (<reason>)", for the first output that does not.
// `stopped` is set when a stop request cut the read-back short: then the outputs were neither
// found good nor bad, and the text is empty. `leftOut` marks, per output, those the run left
// out (silent, deleted): they are not read back.
std::string VerifyTaskOutputs(const TaskTable& table, int index, const WrittenAudio& written,
                              bool& stopped, const std::vector<bool>& leftOut = {});

// The same for the task's `outputs` as the run listed them (those marked left out are not read),
// read under their temporary names when `temporary`: for a task whose job has moved on to the
// next one.
std::string VerifyTaskOutputs(const std::vector<TaskOutputFile>& outputs, bool temporary,
                              const WrittenAudio& written, bool& stopped);

// One file to hold the bytes the writer was told of for output `channel`: `path` is read,
// `shownPath` named in the failure line.
struct FileToCompare {
    int32_t channel = 0;
    std::string path;
    std::string shownPath;
};

// Compares each file with what `written` saw, as VerifyTaskOutputs does; `flush`: flush each
// file to the device first (a file just written), not for files an earlier run left.
std::string CompareOutputFiles(const std::vector<FileToCompare>& files,
                               const WrittenAudio& written, bool flush, bool& stopped);
