// Turns the command line into tasks of the table, through the same engine calls as the dialog.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CliOptions.h"

struct TaskTable;

// Loads every input into slots 0.. with LoadTask. Each refused input is reported on `err` with its
// path and the engine's text, and a chain that stopped at a refused member with a warning line.
// True only when all were loaded.
bool LoadInputs(TaskTable& table, const CliOptions& options, std::FILE* err);

// Reports on `err` an input that LoadTask refused with `error`, with the engine's text and the
// system's reason (LoadRefusalText). Call it right after LoadTask.
void ReportRefusedInput(const std::string& input, int32_t error, std::FILE* err);

// "File could not be added to list. Can not open selected input file. (File not found)": the
// engine's text for `error` of LoadTask on `path` and, for a file that could not be opened, the
// system's reason. Call it right after LoadTask, before any other file operation.
std::string LoadRefusalText(const std::string& path, int32_t error);

// Gives each loaded task its layout, last member and output base (through SetTaskOutput).
// `outputFolders` (when given, one entry per input): the folder the outputs of that input go
// into, named after it, in place of what --output says; an empty entry leaves it to --output.
// Reports what cannot be applied on `err` and returns false then.
bool ApplyTaskSettings(TaskTable& table, const CliOptions& options, std::FILE* err,
                       const std::vector<std::string>* outputFolders = nullptr);
