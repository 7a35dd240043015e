// What --info and --dry-run print: the tasks as the dialog would describe them, and the output
// files a run would create.
#pragma once

#include <cstdio>

struct TaskTable;

// Members (and the note of a chain that stopped at a refused file), output base and the five info
// lines of each of the first `count` tasks.
void PrintTaskInfo(const TaskTable& table, int count, std::FILE* out);

// Prints on `out` every output path the conversion would create, one per line, built by the same
// function the conversion uses. Tasks that would fail (mismatch, an output that exists, a path
// that is too long) are reported on `err`. Returns the exit status the run would have: 0 or 1.
int ListOutputFiles(const TaskTable& table, int count, std::FILE* out, std::FILE* err);
