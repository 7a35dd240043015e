// Turns the command line into tasks of the table, through the same engine calls as the dialog.
#pragma once

#include <cstdio>
#include <string>

#include "CliOptions.h"

struct TaskTable;

// Loads every input into slots 0.. with LoadTask. Each refused input is reported on `err` with its
// path and the engine's text, and a chain that stopped at a refused member with a warning line.
// True only when all were loaded.
bool LoadInputs(TaskTable& table, const CliOptions& options, std::FILE* err);

// Gives each loaded task its layout, last member and output base (through SetTaskOutput).
// Reports what cannot be applied on `err` and returns false then.
bool ApplyTaskSettings(TaskTable& table, const CliOptions& options, std::FILE* err);

