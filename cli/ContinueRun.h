// --continue: the same command run again after an interruption takes up what the earlier run
// left. A task whose outputs all stand under their final names was converted earlier; one
// interrupted between the renames of its outputs has the rest as whole hidden temporary files,
// which get their names; a task with no output under its final name is converted again, after
// the earlier run's temporary files of it are removed. Any other mix is left as it is. Silent
// outputs that --skip-silent leaves out are not looked for.
#pragma once

#include <string>
#include <vector>

#include "TaskOutputFiles.h"

enum class EarlierOutputs {
    NONE,       // no output under its final name: convert the task now
    ALL,        // every output under its final name
    TO_FINISH,  // some under their final names, every other one a whole temporary file
    BROKEN,     // any other mix: the task fails and nothing is changed
    IN_USE,     // another run holds a temporary file of the task: it fails, nothing is changed
};

struct EarlierFindings {
    EarlierOutputs kind = EarlierOutputs::NONE;
    std::string problem;  // for BROKEN and IN_USE: which files are missing, not whole or held
};

// Looks at the files of `outputs` (final names and temporary files) without changing any. A
// silent output marked left out (--skip-silent) is not expected under its final name.
EarlierFindings FindEarlierOutputs(const std::vector<TaskOutputFile>& outputs);

// The file each output of a task found ALL or TO_FINISH is under now: the final name or the
// temporary file.
std::string EarlierFileOf(const TaskOutputFile& output);
