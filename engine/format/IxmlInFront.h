// An iXML chunk that a field recorder or DAW put in front of the audio, read when none follows
// the data chunk (the command line only).
#pragma once

#include <cstdint>

#include "FileAccess.h"

struct TaskTable;

// The largest such chunk read; a bigger one is left alone and the task has no metadata from it.
constexpr uint32_t IXML_IN_FRONT_MAX_BYTES = 1048576;

// Reads the whole chunk whose "iXML" identifier stands at `offset` (size field `size`) and hands
// it to the iXML reader, as the chunk behind the data would be. Any failure only means the task
// has no metadata. Moves the file's position.
void ReadIxmlInFront(TaskTable& table, int index, FileHandle file, uint64_t offset, uint32_t size);
