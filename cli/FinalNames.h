// The command line writes every output under a hidden temporary name and gives it its final name
// only when the task is complete (and verified, where asked). A rename never replaces a file.
#pragma once

#include <string>
#include <vector>

#include "TaskOutputFiles.h"

// Before a task writes anything: empty when no final name of its outputs is taken and no
// temporary file of an earlier, interrupted run lies in the way; otherwise the reason it cannot
// start, naming the file.
std::string CheckOutputNamesFree(const std::vector<TaskOutputFile>& outputs);

// Gives each output that is not left out its final name. Empty when all got them. When a name is
// taken, nothing is replaced: the text names that file, and with `undo` the task's files go (its
// temporary files, and the outputs renamed before) as a failed task's do; without it every file
// stays as it is (an earlier run's files, which --continue finishes).
std::string GiveFinalNames(const std::vector<TaskOutputFile>& outputs, bool undo);

// Deletes the temporary files of the outputs that exist; true when none is left.
bool RemoveTemporaryFiles(const std::vector<TaskOutputFile>& outputs);

// "Output file can not be created: PATH (File exists)" for a name taken by another file.
std::string NameTakenText(const std::string& path);
