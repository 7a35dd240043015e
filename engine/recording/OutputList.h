// The command line's choice of outputs for a task: any of the input's channels, each output a list
// of them in the order its file holds them, with track names in place of the recording's. The
// window's layouts are the case where every channel is taken in groups of one width, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TaskRecord;
struct TaskTable;

struct OutputList {
    // Per output, its input channels (0-based). No channel is in two outputs; an output's first
    // channel names it and is its index among the job's outputs.
    std::vector<std::vector<int32_t>> outputs;
    // Per input channel, a track name given in place of the recording's; an empty entry (or none
    // at all) keeps the recording's.
    std::vector<std::string> names;
    // Above 0: an output is silent while its peak stays below this magnitude (1: silence or
    // not); the request asks the block runner to measure up to it (TaskRequest.h).
    uint32_t peakEnough = 0;
};

// The outputs of the window's layouts: every channel, in order, in groups of `groupWidth`.
OutputList LayoutOutputList(int32_t channels, int32_t groupWidth);

// True when `list` takes every channel of `channels` in order, in groups of one width (set in
// `groupWidth`): the split the specialised copies do.
bool IsLayoutSplit(const OutputList& list, int32_t channels, int32_t* groupWidth);

// The path of output `k` of `list` for task `index`: the output base, the suffix of its first
// channel as the layouts name it, ".wav". A name given for that channel stands in place of the
// recording's track name, after the recorder's channel ("_I_03_Kick") or, without one, after the
// channel's position ("_03_Kick"). False (path empty) past 999 characters.
bool BuildListedOutputPath(const TaskTable& table, int index, const OutputList& list, size_t k,
                           std::string& path);

// The whole iXML chunk of output `k` (the "iXML" id and length included) into `chunk`: its own
// tracks with their recorder's channel numbers (their positions, from 1, without iXML), their
// order in the file and their names. Empty when the input carries no track data and no name was
// given: such outputs carry no chunk, as today.
void BuildListedIxmlChunk(const TaskRecord& task, const OutputList& list, size_t k,
                          std::vector<uint8_t>& chunk);
