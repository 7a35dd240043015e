// The outputs of each task as --channels, --pair, --names and --skip-silent choose them: the
// list the block runner splits into, the paths the dry run prints, the files the space check
// counts. Without any of these options there is no list and the layout decides, as in the window.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "EngineRecording.h"

struct TaskTable;

// True when any option chooses the outputs beyond the layout.
bool ChoosesOutputs(const CliOptions& options);

// Checks the choice against each of the first `count` tasks: a channel position or pair past the
// task's channels, more names than it has channels. Reports each on `err` with the input and
// returns false then.
bool CheckOutputChoice(const TaskTable& table, int count, const CliOptions& options,
                       const std::vector<std::string>& names, std::FILE* err);

// With --flac, what FLAC cannot hold, refused before anything is written: float outputs, 8-bit
// ones, and an output of more than 8 channels, among the first `count` tasks' outputs (`lists`:
// each task's list, or none for the layout's groups). Reports each on `err` with the input and
// the remedy, and returns false then.
bool CheckFlacOutputs(const TaskTable& table, int count, const std::vector<OutputList>& lists,
                      std::FILE* err);

// The outputs of task `index` (whose channels CheckOutputChoice accepted) in the chosen layout.
// A task whose layout cannot split it (stereo files of an odd channel count and no --channels)
// gets an empty list, and the run reports its mismatch as without the options.
OutputList PlanTaskOutputs(const TaskTable& table, int index, const CliOptions& options,
                           const std::vector<std::string>& names);

// True when output `k` of `list` holds nothing above the silence its list asks about
// (peakEnough), by the peaks the block runner measured (`peaks`, TaskResult.h) or, for the dry run,
// by the levels of the channels read beforehand (`levels`, one per input channel).
bool IsSilentOutput(const OutputList& list, const std::vector<uint32_t>& peaks, size_t k);
bool IsSilentByLevels(const OutputList& list, size_t k, const std::vector<ChannelLevel>& levels);

// "3 silent outputs left out: Gig_30.wav, Gig_31.wav, Gig_32.wav" for the file names of `paths`.
std::string LeftOutText(const std::vector<std::string>& paths);
