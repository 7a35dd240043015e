// What --info and --dry-run print: the tasks as the dialog would describe them, and the output
// files a run would create.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct TaskTable;

// Members (and the note of a chain that stopped at a refused file), output base and the five info
// lines of each of the first `count` tasks.
void PrintTaskInfo(const TaskTable& table, int count, std::FILE* out);

// Prints on `out` every output path the conversion would create, one per line, built by the same
// function the conversion uses. What would make a task fail is reported on `err` beside the name
// it concerns: a mismatch, a path that is too long, a missing or unwritable folder, a name longer
// than the file system takes, two outputs of one task with the same name, an output that exists.
// Returns the exit status the run would have: 0 or 1.
int ListOutputFiles(const TaskTable& table, int count, std::FILE* out, std::FILE* err);

// The state text of a failed task with the file it failed on and the system's reason, as the job
// recorded them: "Output file can not be created: /out/Gig_03.wav (File exists)". The state text
// alone when no file was named.
std::string DescribeFailure(const char* stateText, const char* failedPath, int32_t failedError);
