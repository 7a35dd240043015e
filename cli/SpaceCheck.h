// The free-space check a task passes before it creates its first file: the space its outputs will
// take against the free space of the output folder's file system.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct OutputList;
struct TaskTable;

// Bytes the outputs of task `index` will take on the disk: for each output its 80 header bytes,
// its audio (the audio bytes of the "Req. Space" line, in whole frames; from a last member whose
// header states more than its file holds, no more than the file), the pad byte and its iXML
// chunk, rounded up to whole allocation units of `unitBytes`. With `list`: the outputs it lists,
// every one of them (a silent output is left out only after the run wrote it).
uint64_t TaskOutputBytes(const TaskTable& table, int index, uint64_t unitBytes,
                         const OutputList* list = nullptr);

// Checks task `index` against the free space of its output folder. `claimed` holds, per file
// system, the bytes that tasks before it will have written by then (the dry run, which writes
// nothing, fills it; a run measures the free space afresh before each task and passes nothing).
// The task needs room for every output while it runs; what it adds to `claimed` are the outputs
// it keeps: those marked in `leftOut` (per output of `list`: silent) are deleted when it is done.
// `alsoWritten`: the sizes of other files the run still writes on that disk (--originals: the
// card's files not yet copied there), which the task must leave room for; they are claimed too.
// `outputFolder`: the folder the outputs go to (a destination of several); empty: the task's.
// Empty when the task fits or the free space cannot be told (the run then fails as it would);
// otherwise the refusal line: "not enough space on /data/out: needs 8.00 GB, 5.12 GB free".
std::string CheckTaskSpace(const TaskTable& table, int index,
                           std::map<std::string, uint64_t>* claimed = nullptr,
                           const OutputList* list = nullptr, const std::vector<bool>& leftOut = {},
                           const std::string& outputFolder = "",
                           const std::vector<uint64_t>& alsoWritten = {});

// The files of `sizes` against the free space of `folder`'s disk, each in whole allocation
// units: empty when they fit or the free space cannot be told, else the refusal line as above.
std::string CheckFilesSpace(const std::string& folder, const std::vector<uint64_t>& sizes);
