// --continue without --verify keeps an earlier run's output only when its header tells what this
// run would write: the same container, format, channels, rate, bits and frame count, and a file
// as long as its header states. The audio itself is compared by --verify only.
#pragma once

#include <string>

#include "TaskOutputFiles.h"

struct TaskTable;

// Empty when the file `file` (the output's final name or its whole temporary file) agrees with
// what task `index` would write for `output`; otherwise the difference, naming the file:
// "out/a_01.wav: its header states 2 channel(s); this run would write 1".
std::string CheckEarlierHeader(const TaskTable& table, int index, const TaskOutputFile& output,
                               const std::string& file);
