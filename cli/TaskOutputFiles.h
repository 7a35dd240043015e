// The files a task's outputs are: their final paths, where the run writes them first (a hidden
// temporary name), and what a finished one's header says about it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OutputList;
struct TaskTable;

struct TaskOutputFile {
    int32_t channel = 0;  // the output's first input channel: its index in the job
    int32_t width = 0;    // the input channels it holds
    std::string path;     // its final path
    std::string temporary;  // the hidden name it is written under until it is whole
    bool leftOut = false;   // a silent output the run left out
};

// The outputs of task `index`: those of `list` (the command line's choice), or with none the
// layout's groups. False when a path (or its temporary name) would be too long.
bool ListTaskOutputs(const TaskTable& table, int index, const OutputList* list,
                     std::vector<TaskOutputFile>& outputs);

// What the header of a finished output says, and whether the file agrees with it.
struct OutputFileFacts {
    bool opened = false;   // the file could be opened and read
    bool whole = false;    // a finished header whose sizes agree with the file's length
    bool rf64 = false;     // the RF64 form (a ds64 chunk), not plain RIFF
    uint16_t formatTag = 0;  // 1 PCM, 3 IEEE float
    uint64_t fileBytes = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;     // bits per sample as the header states them
    uint64_t frames = 0;   // data bytes / block align
};

// Reads the header of the WAV or RF64 file at `path`: the form, RIFF size and data size of a
// finished output, which the conversion writes last (until then its place holds zeros).
OutputFileFacts InspectOutputFile(const std::string& path);

// The XXH3-64 (seed 0) of every byte of the file, as 16 lower-case hex digits; empty when it
// cannot be read to its end. `bytes` (when given): how many were hashed.
std::string HashWholeFile(const std::string& path, uint64_t* bytes = nullptr);
