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

// Turns the INPUTs into tasks. A file INPUT is one task, unless it is a later member of another
// INPUT's chain, whatever the order of the INPUTs (a note line says so; that chain converts it).
// A folder INPUT gives, in name order, each WAV file (".wav" in any case, not hidden) that is not
// a later member of a chain found by the engine from an earlier file nor a second name of a file
// it took already (a note line), then (with --recursive) the same for each sub-folder in name
// order; links to folders are not followed (a note line) and the --output folder is never read.
// A WAV file of a folder that cannot be added is reported on `err` and skipped; `refusedFiles`
// counts them. So is a sub-folder that cannot be read, counted in `skippedFolders` (when given).
// Entries the system marks hidden or system, names starting with "." and the folders Windows keeps
// for itself are left alone (WalkedEntries.h). False, with the reasons on `err`, when a folder
// INPUT comes without --output, with an --output that is not an existing folder or with --last,
// when the INPUT folder cannot be read, is the output folder, or holds no WAV file (nothing runs
// then).
bool PlanTasks(const CliOptions& options, std::vector<PlannedTask>& tasks, std::FILE* err,
               int& refusedFiles, int* skippedFolders = nullptr);

// Creates `folder` and the folders above it that do not exist yet. False when it cannot, with the
// system's error number (for FormatSystemError) in `error` when given. Each folder it creates is
// appended to `created` (when given), the outermost first.
bool MakeFolders(const std::string& folder, int32_t* error = nullptr,
                 std::vector<std::string>* created = nullptr);

// Removes the folders of `created` that are empty, the innermost first: what a failed or stopped
// task leaves of the folders made for it. Folders that hold anything stay.
void RemoveEmptyFolders(const std::vector<std::string>& created);
