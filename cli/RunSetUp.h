// What every mode does before its own work, written once: the INPUTs made full and planned into
// tasks, the tasks loaded into tables of up to 30 (rounds) and checked as the mode asks. Nothing
// is written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "EngineRecording.h"
#include "EngineRecords.h"

struct Mode;

// Up to 30 tasks of the run, in a table of their own.
struct Round {
    int first = 0;  // tasks of the run before this round
    int count = 0;
    CliOptions options;                      // the run's options with this round's inputs
    std::vector<std::string> outputFolders;  // per task: where a folder's recording goes
    std::vector<std::string> foldersMade;    // per task: the mirrored sub-folder to create
    std::vector<OutputList> outputLists;     // per task, when options choose the outputs
    // Per task, beside outputLists: the outputs the run leaves out (silent), where they are known
    // before it (--skip-silent: read for the dry run, or for --continue).
    std::vector<std::vector<bool>> leftOut;
    std::unique_ptr<TaskTable> table;
};

// The tasks of a command, set up and checked, for its mode to work on.
struct PreparedRun {
    CliOptions options;              // with the INPUTs and --output made full
    std::vector<std::string> names;  // --names
    std::vector<Round> rounds;
    int taskCount = 0;
    int refusedFiles = 0;    // of folder INPUTs: reported and skipped
    int skippedFolders = 0;  // sub-folders of folder INPUTs that could not be read
    // Several destinations (--output given more than once, TaskRequest.h): what takes the place
    // of `destinationBase`, the start of every task's base, in each; empty: one destination.
    std::string destinationBase;
    std::vector<std::string> destinationRoots;
};

// Sets up the tasks of `options` for `mode`. False when the command ends here, with its exit
// status in `status` (every reason reported on stderr).
bool PrepareRun(const CliOptions& options, const Mode& mode, PreparedRun& prepared, int& status);
