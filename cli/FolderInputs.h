// A folder given as INPUT stands for every recording in it, the way a recorder's card holds them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CliOptions.h"

// One task of the run.
struct PlannedTask {
    std::string input;         // the recording's (first) file
    std::string outputFolder;  // with --output and a folder INPUT: where its outputs go, named
                               // after the input; empty: as for a file INPUT
    bool makeFolder = false;   // outputFolder is a mirrored sub-folder the run creates
};

// Turns the INPUTs into tasks. A file INPUT is one task. A folder INPUT gives, in name order, each
// WAV file (".wav" in any case) that is not a later member of a chain found by the engine from an
// earlier file, then (with --recursive) the same for each sub-folder in name order. False, with
// the reasons on `err`, when a folder INPUT comes with an --output that is not an existing folder,
// a folder cannot be read, a recording in a folder is refused, or no recording is found at all
// (nothing runs then).
bool PlanTasks(const CliOptions& options, std::vector<PlannedTask>& tasks, std::FILE* err);

// Creates `folder` and the folders above it that do not exist yet. False when it cannot, with the
// system's error number (for FormatSystemError) in `error` when given.
bool MakeFolders(const std::string& folder, int32_t* error = nullptr);
