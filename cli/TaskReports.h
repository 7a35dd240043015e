// What --info and --dry-run print: the tasks as the dialog would describe them, and the output
// files a run would create.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct TaskTable;

// Members, output base and the five info lines of each of the first `count` tasks.
void PrintTaskInfo(const TaskTable& table, int count, std::FILE* out);

// Prints on `out` every output path the conversion would create, one per line, built by the same
// function the conversion uses. Tasks that would fail (mismatch, an output that exists, a path
// that is too long) are reported on `err`. Returns the exit status the run would have: 0 or 1.
// `foldersMade` (by task index): a folder the run creates for that task, so it need not exist.
// `showTasks` (a folder INPUT, whose tasks the user did not name): each task's input on a line of
// its own, its outputs below it indented by two spaces.
int ListOutputFiles(const TaskTable& table, int count, std::FILE* out, std::FILE* err,
                    const std::vector<std::string>* foldersMade = nullptr, bool showTasks = false);
