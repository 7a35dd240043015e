#include "RunSetUp.h"

#include <algorithm>
#include <cstdio>

#include "CliOutput.h"
#include "EngineTexts.h"
#include "ExitCodes.h"
#include "FolderInputs.h"
#include "InputWildcards.h"
#include "Modes.h"
#include "NamesFile.h"
#include "OutputPlan.h"
#include "PathQueries.h"
#include "TaskSetup.h"
#include "TaskWarnings.h"
#include "WindowsNames.h"

namespace {

// Tasks that cannot start are the user's to fix before anything runs: a base shared by two tasks
// (the second would fail on the first one's files) or no base at all. A mismatch is left to the
// run, which reports it as that task's failure and converts the others.
bool CheckOutputs(const TaskTable& table, int count, std::FILE* err) {
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const TaskRecord& task = table.tasks[i];
        TaskStatus status = GetTaskStatus(table, i);
        if (status == STATUS_NO_OUTPUT ||
            (status == STATUS_ERROR && task.error == ERR_OUTPUT_IN_USE)) {
            char text[TASK_TEXT_CAPACITY];
            FormatTaskInfo(INFO_STATE, table, i, text);
            PrintError(err, std::string(task.inputPath) + ": " + text);
            ok = false;
        }
    }
    return ok;
}

// One recording given twice under two spellings, also by a folder INPUT and a file in it, in one
// round or two: its second task could only fail on the first one's files or repeat them.
bool CheckInputsOnce(const std::vector<PlannedTask>& plan, std::FILE* err) {
    bool ok = true;
    std::vector<std::string> identities;
    for (size_t i = 0; i < plan.size(); ++i) {
        identities.push_back(FileIdentity(plan[i].input));
        for (size_t j = 0; j < i; ++j) {
            if (!identities.back().empty() && identities.back() == identities[j]) {
                PrintError(err, plan[i].input + ": the same file as " + plan[j].input +
                                    "; a recording can be given once");
                ok = false;
                break;
            }
        }
    }
    return ok;
}

std::vector<Round> SplitIntoRounds(const std::vector<PlannedTask>& plan) {
    std::vector<Round> rounds;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (i % MAX_TASKS == 0) {
            rounds.emplace_back();
            rounds.back().first = static_cast<int>(i);
        }
        Round& round = rounds.back();
        round.count += 1;
        round.options.inputs.push_back(plan[i].input);
        round.outputFolders.push_back(plan[i].outputFolder);
        round.foldersMade.push_back(plan[i].makeFolder ? plan[i].outputFolder : "");
    }
    return rounds;
}

bool SetUpRound(Round& round, const CliOptions& options, const Mode& mode,
                const std::vector<std::string>& names) {
    std::vector<std::string> inputs = std::move(round.options.inputs);
    round.options = options;
    round.options.inputs = std::move(inputs);
    round.table = std::make_unique<TaskTable>();  // about 200 KiB: not on the stack
    TaskTable& table = *round.table;
    EngineOptions rules = EngineOptionsFor(options);
    // Read whole, whatever the layout; or the listed channels paired in their own order (the
    // channel count of the recording can be odd): every channel is read alone.
    if (mode.readsWhole || (options.channelsGiven && options.layout == LAYOUT_STEREO)) {
        rules.layout = LAYOUT_MONO;
    }
    SetReadRules(table, rules);
    if (!LoadInputs(table, round.options, stderr) ||
        !ApplyTaskSettings(table, round.options, stderr, &round.outputFolders)) {
        return false;
    }
    if (!mode.describesTasks) {
        PrintTaskWarnings(table, round.count, stderr);  // --info shows them under each task
    }
    if (mode.readsWhole) {
        return CheckOutputChoice(table, round.count, options, names, stderr);
    }
    if (ChoosesOutputs(options)) {
        if (!CheckOutputChoice(table, round.count, options, names, stderr)) {
            return false;
        }
        for (int i = 0; i < round.count; ++i) {
            round.outputLists.push_back(PlanTaskOutputs(table, i, options, names));
        }
    }
    // What FLAC cannot hold is refused before any task runs (the dry run and --info say it too).
    if (!CheckFlacOutputs(table, round.count, round.outputLists, stderr)) {
        return false;
    }
    return mode.describesTasks || CheckOutputs(table, round.count, stderr);
}

// The engine finds a base shared by two tasks of one table; tasks of different rounds are in
// different tables, and bases that differ only in case name the same files where the disk ignores
// case. The later task could only fail on the earlier one's files: refused like the engine's case,
// before anything runs (also by the dry run).
bool CheckBasesOnce(const std::vector<Round>& rounds, std::FILE* err) {
    bool ok = true;
    std::vector<std::string> earlier;  // the bases of the tasks before
    for (const Round& round : rounds) {
        for (int i = 0; i < round.count; ++i) {
            const TaskRecord& task = round.table->tasks[i];
            const std::string base = task.outputBase;
            if (std::any_of(earlier.begin(), earlier.end(),
                            [&](const std::string& other) { return SameFilePath(base, other); })) {
                char text[TASK_TEXT_CAPACITY];
                GetErrorText(ERR_OUTPUT_IN_USE, text);
                PrintError(err, std::string(task.inputPath) + ": " + text);
                ok = false;
            }
            earlier.push_back(base);
        }
    }
    return ok;
}

}  // namespace

bool PrepareRun(const CliOptions& given, const Mode& mode, PreparedRun& prepared, int& status) {
    status = EXIT_USAGE;
    CliOptions& options = prepared.options;
    options = given;
    if (!ExpandInputWildcards(options.inputs, stderr)) {
        return false;
    }
    // "E:QMR02_01.WAV" would give outputs named "G:\E:QMR02_01_01.wav": made full first.
    for (std::string& input : options.inputs) {
        input = WithoutDriveRelative(input);
    }
    for (size_t d = 0; d < options.outputs.size(); ++d) {
        std::string& output = options.outputs[d];
        output = WithoutDriveRelative(output);
        const std::string forbidden = ForbiddenNameReason(output);
        if (!forbidden.empty()) {
            PrintError(stderr, "--output " + output + ": " + forbidden);
            return false;
        }
        for (size_t e = 0; e < d; ++e) {
            const std::string identity = FileIdentity(output);
            if (SameFilePath(output, options.outputs[e]) ||
                (!identity.empty() && identity == FileIdentity(options.outputs[e]))) {
                PrintError(stderr, "--output " + output + " is given twice");
                return false;
            }
        }
    }
    options.output = options.outputs.empty() ? "" : options.outputs.front();
    std::string error;
    if (!options.namesFile.empty() && !ReadNamesFile(options.namesFile, prepared.names, error)) {
        PrintError(stderr, error);
        return false;
    }
    std::vector<PlannedTask> plan;
    if (!PlanTasks(options, plan, stderr, prepared.refusedFiles, &prepared.skippedFolders)) {
        return false;
    }
    if (plan.empty()) {
        status = EXIT_FAILED_TASK;  // every WAV file of the folders was refused, each one reported
        return false;
    }
    if (!mode.describesTasks && !CheckInputsOnce(plan, stderr)) {
        return false;
    }
    // The table holds 30 tasks: a longer run goes in rounds. Every round is set up and checked
    // before the first one runs, so a refused input or a shared output still converts nothing.
    prepared.taskCount = static_cast<int>(plan.size());
    prepared.rounds = SplitIntoRounds(plan);
    for (Round& round : prepared.rounds) {
        if (!SetUpRound(round, options, mode, prepared.names)) {
            return false;
        }
    }
    if (!mode.describesTasks && !CheckBasesOnce(prepared.rounds, stderr)) {
        return false;
    }
    if (options.outputs.size() > 1) {
        // Folders take the tasks' names behind a separator; a folder and basic name is one
        // task's base whole.
        const bool folders = IsDirectory(options.output);
        auto root = [&](const std::string& output) {
            return folders && !IsPathSeparator(output.back()) ? output + PATH_SEPARATOR : output;
        };
        prepared.destinationBase = root(options.output);
        for (const std::string& output : options.outputs) {
            prepared.destinationRoots.push_back(root(output));
        }
    }
    status = EXIT_ALL_DONE;
    return true;
}
