// The files a task's outputs are (its output set, OutputSet.h): their final paths, where the run
// writes them first (a hidden temporary name), and the hash of a finished one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EngineFormat.h"

struct OutputList;
struct TaskTable;

struct TaskOutputFile {
    int32_t channel = 0;  // the output's first input channel: its index in the job
    int32_t width = 0;    // the input channels it holds
    std::string path;     // its final path
    std::string temporary;  // the hidden name it is written under until it is whole
    bool leftOut = false;   // a silent output the run left out
};

// The outputs of task `index` as its output set has them: those of `list` (the command line's
// choice), or with none the layout's groups; `leftOut` marks, per output, those the command line
// leaves out (none: every one is kept). False when a path (or its temporary name) would be too
// long.
// With a `destination`: the outputs in that folder, in place of `destinationBase` at the start of
// the task's base (TaskRequest.h).
bool ListTaskOutputs(const TaskTable& table, int index, const OutputList* list,
                     std::vector<TaskOutputFile>& outputs, const std::vector<bool>& leftOut = {},
                     const std::string& destinationBase = "", const std::string& destination = "");

// InspectOutputFile (ContainerTable.h) reads back what the header of a finished output says.

// The XXH3-64 (seed 0) of every byte of the file, as 16 lower-case hex digits; empty when it
// cannot be read to its end. `bytes` (when given): how many were hashed.
std::string HashWholeFile(const std::string& path, uint64_t* bytes = nullptr);

// An XXH3-64 as the report writes it: 16 lower-case hex digits, as `xxhsum -H3` prints them.
std::string HashText(uint64_t hash);
