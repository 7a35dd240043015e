// Which outputs --skip-silent leaves out, known before a task runs: only its levels tell, so its
// recording is read once, writing nothing. The dry run reads every recording so to list them;
// --continue reads those of the tasks an earlier run left partly under their final names, so the
// silent outputs that run left out are not taken for missing ones.
#pragma once

#include <vector>

#include "EngineRecording.h"
#include "ProgressDisplay.h"

struct TaskTable;

// Per task (by index, beside its OutputList), per output: true where the run leaves it out.
using LeftOutMarksByTask = std::vector<std::vector<bool>>;

// Reads the levels of the tasks `which` (indices into `table`) on the block runner, writing
// nothing, and sets leftOut[i] of each to the outputs of lists[i] the run would leave out (none
// for a task that cannot be read, whose failure is on `display`). Returns the exit status of the
// reading: 0, 1 when a task could not be read, 128 + signal when stopped.
int ReadSilentOutputs(const TaskTable& table, const std::vector<int>& which,
                      const std::vector<OutputList>& lists, LeftOutMarksByTask& leftOut,
                      ProgressDisplay& display);

// --continue with --skip-silent: of the first `count` tasks of `table`, those whose outputs stand
// only partly under their final names have their levels read (on a display of `mode`), and the
// silent outputs with no file under their final name are marked left out in `leftOut`: the task
// then counts as converted earlier when exactly its kept outputs stand. A silent output whose
// file stands (an earlier run without --skip-silent) is an output like any other and is kept.
// Returns the status of the reading, as ReadSilentOutputs; 0 when no task needs it.
int FindSilentOutputsLeftOut(TaskTable& table, int count, const std::vector<OutputList>& lists,
                             LeftOutMarksByTask& leftOut, DisplayMode mode);
