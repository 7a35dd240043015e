// What --info and --dry-run print: the tasks as the dialog would describe them, and the output
// files a run would create.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "EngineTexts.h"

struct OutputList;
struct TaskTable;

// Members (and the note of a chain that stopped at a refused file), output base and the five info
// lines of each of the first `count` tasks.
// `outputLists` (by task index, when options chose the outputs): the "Req. Space" line counts the
// listed outputs. With `destinationRoots` (several destinations, TaskRequest.h) the output base
// in each.
void PrintTaskInfo(const TaskTable& table, int count, std::FILE* out,
                   const std::vector<OutputList>* outputLists = nullptr,
                   const std::string& destinationBase = "",
                   const std::vector<std::string>& destinationRoots = {});

// What the dry run knows of the run beyond the table.
struct DryRunPlan {
    // By task index: a folder the run creates for that task (a mirrored sub-folder), so it need
    // not exist yet; a null pointer or an empty entry: none.
    const std::vector<std::string>* foldersMade = nullptr;
    // A folder INPUT, whose tasks the user did not name: each task's input on a line of its own,
    // its outputs below it indented by two spaces.
    bool showTasks = false;
    // The free-space check, with the space that earlier tasks (also those of earlier rounds) will
    // have taken per file system; null: no space check (--no-space-check).
    std::map<std::string, uint64_t>* claimedSpace = nullptr;
    // By task index: the outputs the options chose (an empty list: the layout cannot split the
    // task). Null: the layout's.
    const std::vector<OutputList>* outputLists = nullptr;
    // By task index, per output: those the run would leave out (silent), named on a line of
    // their own. Null or short: none.
    const std::vector<std::vector<bool>>* leftOut = nullptr;
    // Several destinations (TaskRequest.h): each task's outputs listed in each, in turn, and
    // checked there; empty: the task's base alone.
    std::string destinationBase;
    std::vector<std::string> destinationRoots;
};

// Prints on `out` every output path the conversion would create, one per line, built by the same
// function the conversion uses. What would make a task fail is reported on `err` beside the name
// it concerns: a mismatch, a path that is too long, a missing or unwritable folder, a name longer
// than the file system takes, two outputs of one task with the same name, an output that exists,
// too little free space for the task's outputs. Returns the exit status the run would have: 0 or 1.
int ListOutputFiles(const TaskTable& table, int count, std::FILE* out, std::FILE* err,
                    const DryRunPlan& plan = DryRunPlan());

// The line of task `index` that failed as `failure` records it (FormatTaskFailure's full form):
// "Output file can not be created: /out/Gig_03.wav (File exists)". Where two outputs of the task
// have the name it failed on (one channel number twice in the iXML), that reason in place of the
// system's: "Output file can not be created: /out/Gig_I_01_Kick.wav (a second output of the task
// has this name)".
std::string DescribeTaskFailure(const TaskTable& table, int index, FailureRecord failure);
