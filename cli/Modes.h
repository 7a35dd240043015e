// What tolvane-cli does with its tasks: print their levels, describe them, list what a run would
// write, or run. One mode a command; the table (Modes.cpp) says which modes and options exclude
// each other, and what each asks of the set-up the modes share (RunSetUp.h).
#pragma once

#include <string>

#include "CliOptions.h"

struct PreparedRun;

struct Mode {
    const char* option;                         // "--info"; null: the run, when no other is chosen
    bool (*chosen)(const CliOptions& options);  // null for the run
    const char* excludes[2];  // the modes it does not go with, named after it; null: no more
    bool convertsNothing;     // refuses what only a run takes (--continue, --report)
    // --info: its tasks are described, not refused: no check of a recording given twice, of a
    // shared base or of outputs that cannot be made, and the warnings stand under each task.
    bool describesTasks;
    // --levels: every task read whole, each channel alone; no outputs are planned.
    bool readsWhole;
    int (*run)(PreparedRun& prepared);  // the exit status
};

// The mode `options` choose; null, with the reason in `error`, when they choose two or give one
// an option it does not take.
const Mode* PickMode(const CliOptions& options, std::string& error);

// Each mode's work, in a file of its own.
int RunLevels(PreparedRun& prepared);      // LevelsMode.cpp
int RunInfo(PreparedRun& prepared);        // InfoMode.cpp
int RunDryRun(PreparedRun& prepared);      // DryRunMode.cpp
int RunConversion(PreparedRun& prepared);  // RunMode.cpp
