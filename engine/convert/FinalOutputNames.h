// For a job that gives its outputs their final names itself (the window): before a task creates
// its outputs, the names are checked and an interrupted run's temporary files of exactly these
// names are removed; when the task is finished, each temporary file gets its final name by the
// rename that never replaces a file.
#pragma once

#include <cstdint>
#include <vector>

#include "JobRecord.h"

// The system's error number for a name that is taken (what a create of an existing name gives).
int32_t NameTakenError();

// For the outputs at `firsts` (outputPath set): false, with the file named in failedPath, when a
// final name is taken or a temporary file of an earlier run cannot be removed (on Windows: held
// open by a running program). Sets temporaryPath of each; a name too long for its temporary
// form is noted as not creatable.
bool ClearOutputNames(ConversionJob& job, const std::vector<int32_t>& firsts);

// Gives each closed output at `firsts` its final name. False, with the name in failedPath, when
// one cannot get it: then the task's files go (the temporary files, and the outputs renamed
// before), and no other file is touched.
bool GiveOutputsFinalNames(ConversionJob& job, const std::vector<int32_t>& firsts);
