// How a task's outputs are named: the output base, the suffix of each output's first channel,
// ".wav", in names that every file system takes.
#pragma once

#include <cstdint>

struct TaskTable;

// Replaces, in place, every byte that a file name cannot hold by '.' (MakeFileNameSafeText, keeping
// UTF-8 characters where file names take UTF-8).
void MakeFileNameSafe(char* text);

// The output path of the group that starts at input channel `firstChannel` of task `index`:
// output base, suffix, ".wav". False (path empty) for a bad index or a path over 999 characters.
bool BuildOutputPath(const TaskTable& table, int index, int firstChannel, char* path);

// Channels per output file for a layout and an input channel count.
int32_t GroupWidthFor(int32_t layout, int32_t channels);
