// --levels: each recording read once through the block runner with no outputs, and a table of
// its channels' peaks; also what the dry run reads to know which outputs --skip-silent leaves out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "EngineFormat.h"
#include "EngineRecords.h"

class HtmlRunPage;
class ProgressDisplay;
struct TaskTable;

// Reads the first `count` tasks of `table` whole (their chain members as a run takes them) on the
// block runner's two workers, writing nothing, into levels[i] (one entry per channel). A task
// that cannot be read is reported on the display and keeps an empty entry. Returns the exit
// status: 0, 1 when a task could not be read, 128 + signal when stopped. With `page` (--levels
// --report FILE.html) each task's level picture is measured in the same read and added to it.
// With `depths`, what each integer depth would do to every channel, found in the same read, into
// depths->channels[i] for the tasks whose levels table tells it (ChannelDepthsTold with
// depths->chosen); the others keep an empty entry.
struct LevelDepths {
    int32_t chosen = -1;  // the format --bits chose (a SampleFormat); below 0: none
    std::vector<std::vector<ChannelDepths>> channels;
};
int MeasureLevels(TaskTable& table, int count, ProgressDisplay& display,
                  std::vector<std::vector<ChannelLevel>>& levels, HtmlRunPage* page = nullptr,
                  LevelDepths* depths = nullptr);

// The levels table of task `index` on `out`: per channel its position, the recorder's channel and
// track name (`names` in place of the recording's where given), the peak in dBFS, the samples at
// full scale and a bar from -60 to 0 dBFS; "silent" for digital silence. With `depths`, behind
// it what the format `chosen` (--bits, a SampleFormat; below 0: none) would do to the channel, or
// without one which of 16 and 24 bits hold it exactly (ChannelDepthsColumn).
void PrintLevels(const TaskTable& table, int index, const std::vector<ChannelLevel>& levels,
                 const std::vector<std::string>& names, std::FILE* out,
                 const std::vector<ChannelDepths>* depths = nullptr, int32_t chosen = -1);
