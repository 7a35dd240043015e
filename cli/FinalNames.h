// The command line writes every output under a hidden temporary name and gives it its final name
// only when the task is complete (and verified, where asked). A rename never replaces a file.
#pragma once

#include <string>
#include <vector>

#include "TaskOutputFiles.h"

// Before a task writes anything: empty when no final name of its outputs is taken and no
// temporary file of an earlier, interrupted run lies in the way; otherwise the reason it cannot
// start, naming the file. A temporary file another run holds is "in use by another run".
std::string CheckOutputNamesFree(const std::vector<TaskOutputFile>& outputs);

// "TEMP: in use by another run, which is writing this output; ..." for a temporary file that
// another run holds.
std::string InUseText(const std::string& temporary);

// Gives each output that is not left out its final name. Empty when all got them. When a name is
// taken, nothing is replaced: the text names that file, and with `undo` the task's files go (its
// temporary files, and the outputs renamed before) as a failed task's do; without it every file
// stays as it is (an earlier run's files, which --continue finishes).
std::string GiveFinalNames(const std::vector<TaskOutputFile>& outputs, bool undo);

// Deletes the temporary files of the outputs that exist; true when none is left. The run's own,
// or an earlier run's that FindEarlierOutputs found held by none (this process holds its own
// files against other runs only: it would find them in use).
bool RemoveTemporaryFiles(const std::vector<TaskOutputFile>& outputs);

// "Output file can not be created: PATH (File exists)" for a name taken by another file.
std::string NameTakenText(const std::string& path);
