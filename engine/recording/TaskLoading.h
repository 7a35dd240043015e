// Turns a file the user picked into a task in a free slot.
#pragma once

#include <cstdint>

struct TaskTable;

// Opens `path` exclusively, scans its header, reads the iXML chunk behind the data chunk and probes
// a recording chain. Returns 0, or ERR_TOO_MANY_TASKS, ERR_INPUT_OPEN, ERR_NO_MEMORY,
// ERR_INPUT_TOO_SMALL or ERR_INPUT_FORMAT; on failure the table is unchanged and no file is open.
int32_t LoadTask(TaskTable& table, int index, const char* path);
