// tolvane-cli: splits recordings from a shell through the same engine calls as the dialog, so it
// writes exactly the files the dialog writes.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BatchRun.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "Console.h"
#include "ConsoleText.h"
#include "FolderInputs.h"
#include "InputWildcards.h"
#include "LevelsReport.h"
#include "LongPaths.h"
#include "NamesFile.h"
#include "OffloadGuard.h"
#include "OutputPlan.h"
#include "PathQueries.h"
#include "ProgressDisplay.h"
#include "RecordingChain.h"
#include "RunReport.h"
#include "SilentOutputs.h"
#include "StopRequest.h"
#include "TaskOutputFiles.h"
#include "TaskReports.h"
#include "TaskSetup.h"
#include "TaskTable.h"
#include "TaskTexts.h"
#include "TaskWarnings.h"
#include "WideArguments.h"
#include "WindowsNames.h"

#ifndef TOLVANE_VERSION
#define TOLVANE_VERSION "unknown"
#endif

namespace {

constexpr int EXIT_FAILED_TASK = 1;
constexpr int EXIT_USAGE = 2;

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

// Up to 30 tasks of the run, in a table of their own.
struct Round {
    int first = 0;  // tasks of the run before this round
    int count = 0;
    CliOptions options;                      // the run's options with this round's inputs
    std::vector<std::string> outputFolders;  // per task: where a folder's recording goes
    std::vector<std::string> foldersMade;    // per task: the mirrored sub-folder to create
    std::vector<OutputList> outputLists;     // per task, when options choose the outputs
    std::unique_ptr<TaskTable> table;
};

// Every file the run reads or writes, by the names it uses: the --names file, each task's input
// members and its outputs (under their final and temporary names).
std::vector<std::string> FilesOfTheRun(std::vector<Round>& rounds, const CliOptions& options) {
    std::vector<std::string> files;
    if (!options.namesFile.empty()) {
        files.push_back(options.namesFile);
    }
    for (Round& round : rounds) {
        TaskTable& table = *round.table;
        for (int i = 0; i < round.count; ++i) {
            for (int m = 0; m <= table.tasks[i].lastMember; ++m) {
                char path[PATH_CAPACITY];
                snprintf(path, sizeof path, "%s", table.tasks[i].inputPath);
                if (m == 0 || BuildMemberPath(table, i, m, path)) {
                    files.push_back(path);
                }
            }
            const size_t k = static_cast<size_t>(i);
            const OutputList* list =
                k < round.outputLists.size() && !round.outputLists[k].outputs.empty()
                    ? &round.outputLists[k]
                    : nullptr;
            std::vector<TaskOutputFile> outputs;
            ListTaskOutputs(table, i, list, outputs);
            for (const TaskOutputFile& output : outputs) {
                files.push_back(output.path);
                files.push_back(output.temporary);
            }
        }
    }
    return files;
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

bool SetUpRound(Round& round, const CliOptions& options, const std::vector<std::string>& names) {
    std::vector<std::string> inputs = std::move(round.options.inputs);
    round.options = options;
    round.options.inputs = std::move(inputs);
    round.table = std::make_unique<TaskTable>();  // about 200 KiB: not on the stack
    round.table->options = EngineOptionsFor(options);
    TaskTable& table = *round.table;
    if (!LoadInputs(table, round.options, stderr) ||
        !ApplyTaskSettings(table, round.options, stderr, &round.outputFolders)) {
        return false;
    }
    if (!options.info) {
        PrintTaskWarnings(table, round.count, stderr);  // --info shows them under each task
    }
    if (options.levels) {
        for (int i = 0; i < round.count; ++i) {
            table.tasks[i].layout = LAYOUT_MONO;  // read whole, whatever the layout
        }
        return CheckOutputChoice(table, round.count, options, names, stderr);
    }
    if (ChoosesOutputs(options)) {
        if (!CheckOutputChoice(table, round.count, options, names, stderr)) {
            return false;
        }
        for (int i = 0; i < round.count; ++i) {
            // The listed channels are paired in their own order: the channel count of the
            // recording can be odd.
            if (options.channelsGiven && table.tasks[i].layout == LAYOUT_STEREO) {
                table.tasks[i].layout = LAYOUT_MONO;
            }
            round.outputLists.push_back(PlanTaskOutputs(table, i, options, names));
        }
    }
    return options.info || CheckOutputs(table, round.count, stderr);
}

DisplayMode ChooseDisplay(bool quiet) {
    if (quiet) {
        return DisplayMode::QUIET;
    }
    return IsErrorTerminal() ? DisplayMode::LIVE : DisplayMode::LINES;
}

// --levels: every round read and its table printed; nothing is written.
int PrintAllLevels(std::vector<Round>& rounds, const CliOptions& options,
                   const std::vector<std::string>& names, int taskCount) {
    InstallStopHandlers();
    ProgressDisplay display(ChooseDisplay(options.quiet), stderr, TerminalColumns());
    display.SetReadingOnly();
    if (options.channelsGiven) {
        PrintLine(stderr, "note: --levels shows every channel of each recording; --channels "
                          "chooses the outputs of a run");
    }
    int status = 0;
    bool first = true;
    for (Round& round : rounds) {
        display.SetRound(round.first, taskCount);
        std::vector<std::vector<ChannelLevel>> levels;
        const int result = MeasureLevels(*round.table, round.count, display, levels);
        if (result > EXIT_FAILED_TASK) {
            return result;  // stopped
        }
        status = result > status ? result : status;
        for (int i = 0; i < round.count; ++i) {
            if (!round.table->tasks[i].done) {
                continue;  // its failure is on the display
            }
            if (!first) {
                PrintLine(stdout, "");
            }
            first = false;
            PrintLevels(*round.table, i, levels[static_cast<size_t>(i)], names, stdout);
        }
    }
    display.RunEnded();
    return status;
}

// The dry run of --skip-silent: each round's recordings read first, in a table of their own, so
// the silent outputs it lists as left out are those the run leaves out.
int PredictSilentOutputs(std::vector<Round>& rounds, const CliOptions& options, int taskCount) {
    WriteText(stderr,
              "tolvane-cli: reading the levels of every recording to find its silent outputs\n");
    InstallStopHandlers();
    ProgressDisplay display(ChooseDisplay(options.quiet), stderr, TerminalColumns());
    display.SetReadingOnly();
    int status = 0;
    for (Round& round : rounds) {
        std::vector<int> all;
        for (int i = 0; i < round.count; ++i) {
            all.push_back(i);
        }
        display.SetRound(round.first, taskCount);
        const int result = ReadSilentOutputs(*round.table, all, round.outputLists, display);
        if (result > EXIT_FAILED_TASK) {
            return result;  // stopped
        }
        status = result > status ? result : status;
    }
    return status;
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

int Run(int argc, char** argv) {
    CliOptions options;
    std::string error;
    if (!ParseCliArguments(argc, argv, options, error)) {
        PrintError(stderr, error);
        WriteText(stderr, "Try 'tolvane-cli --help'.\n");
        return EXIT_USAGE;
    }
    if (options.help) {
        WriteText(stdout, CliUsage());
        return 0;
    }
    if (options.version) {
        PrintLine(stdout, std::string("tolvane-cli ") + TOLVANE_VERSION);
        return 0;
    }

    if (!ExpandInputWildcards(options.inputs, stderr)) {
        return EXIT_USAGE;
    }
    // "E:QMR02_01.WAV" would give outputs named "G:\E:QMR02_01_01.wav": made full first.
    for (std::string& input : options.inputs) {
        input = WithoutDriveRelative(input);
    }
    options.output = WithoutDriveRelative(options.output);
    const std::string forbidden = ForbiddenNameReason(options.output);
    if (!forbidden.empty()) {
        PrintError(stderr, "--output " + options.output + ": " + forbidden);
        return EXIT_USAGE;
    }
    std::vector<std::string> names;
    if (!options.namesFile.empty() && !ReadNamesFile(options.namesFile, names, error)) {
        PrintError(stderr, error);
        return EXIT_USAGE;
    }
    std::vector<PlannedTask> plan;
    int refusedFiles = 0;    // of folder INPUTs: reported and skipped
    int skippedFolders = 0;  // sub-folders of folder INPUTs that could not be read
    if (!PlanTasks(options, plan, stderr, refusedFiles, &skippedFolders)) {
        return EXIT_USAGE;
    }
    if (plan.empty()) {
        return EXIT_FAILED_TASK;  // every WAV file of the folders was refused, each one reported
    }
    if (!options.info && !CheckInputsOnce(plan, stderr)) {
        return EXIT_USAGE;
    }
    // The table holds 30 tasks: a longer run goes in rounds. Every round is set up and checked
    // before the first one runs, so a refused input or a shared output still converts nothing.
    std::vector<Round> rounds = SplitIntoRounds(plan);
    for (Round& round : rounds) {
        if (!SetUpRound(round, options, names)) {
            return EXIT_USAGE;
        }
    }
    if (!options.info && !CheckBasesOnce(rounds, stderr)) {
        return EXIT_USAGE;
    }
    if (options.levels) {
        return PrintAllLevels(rounds, options, names, static_cast<int>(plan.size()));
    }
    if (options.info) {
        for (size_t r = 0; r < rounds.size(); ++r) {
            if (r > 0) {
                PrintLine(stdout, "");
            }
            PrintTaskInfo(*rounds[r].table, rounds[r].count, stdout,
                          rounds[r].outputLists.empty() ? nullptr : &rounds[r].outputLists);
        }
        return 0;
    }
    if (options.dryRun) {
        DryRunPlan dryRun;
        dryRun.showTasks = std::any_of(options.inputs.begin(), options.inputs.end(),
                                       [](const std::string& input) { return IsDirectory(input); });
        std::map<std::string, uint64_t> claimed;  // space the earlier tasks will have taken
        dryRun.claimedSpace = options.spaceCheck ? &claimed : nullptr;
        int status = refusedFiles + skippedFolders > 0 ? EXIT_FAILED_TASK : 0;
        if (options.skipSilent) {
            const int read = PredictSilentOutputs(rounds, options, static_cast<int>(plan.size()));
            if (read > EXIT_FAILED_TASK) {
                return read;  // stopped
            }
            status = read > status ? read : status;
        }
        for (const Round& round : rounds) {
            dryRun.foldersMade = &round.foldersMade;
            dryRun.outputLists = round.outputLists.empty() ? nullptr : &round.outputLists;
            if (ListOutputFiles(*round.table, round.count, stdout, stderr, dryRun) != 0) {
                status = EXIT_FAILED_TASK;
            }
        }
        return status;
    }

    RunReport report;
    if (!options.report.empty()) {
        const std::string same = SameFileAsReport(options.report, FilesOfTheRun(rounds, options));
        if (!same.empty()) {
            PrintError(stderr, "--report " + options.report + ": the same file as " + same +
                                   ", which the run reads or writes; give the report a name of "
                                   "its own");
            return EXIT_USAGE;
        }
        if (!report.Open(options.report, options.continueRun, error)) {
            PrintError(stderr, error);
            return EXIT_USAGE;
        }
    }
    // A report that could not be written to the end fails the run, whatever its tasks did.
    auto reportStatus = [&](int status) {
        if (report.Failure().empty()) {
            return status;
        }
        PrintError(stderr, report.Failure());
        return status > EXIT_FAILED_TASK ? status : EXIT_FAILED_TASK;
    };
    InstallStopHandlers();
    ProgressDisplay display(ChooseDisplay(options.quiet), stderr, TerminalColumns());
    RunSteps steps;
    steps.spaceCheck = options.spaceCheck;
    steps.verify = options.verify;
    steps.continueRun = options.continueRun;
    steps.report = options.report.empty() ? nullptr : &report;
    OffloadGuard guard(steps);
    display.CountRefusedFiles(refusedFiles);
    display.CountSkippedFolders(skippedFolders);
    int status = refusedFiles + skippedFolders > 0 ? EXIT_FAILED_TASK : 0;
    for (Round& round : rounds) {
        display.SetRound(round.first, static_cast<int>(plan.size()));
        guard.SetFoldersToMake(round.foldersMade);
        guard.SetOutputLists(round.outputLists.empty() ? nullptr : &round.outputLists);
        if (options.continueRun && options.skipSilent) {
            const int read = FindSilentOutputsLeftOut(*round.table, round.count, round.outputLists,
                                                      ChooseDisplay(options.quiet));
            if (read > EXIT_FAILED_TASK) {
                guard.RemoveFoldersLeftEmpty();
                return reportStatus(read);  // stopped
            }
        }
        int result = RunBatch(*round.table, round.count, display, &guard);
        round.table.reset();  // its 30 tasks are over: free the table before the next round
        if (result > EXIT_FAILED_TASK) {
            guard.RemoveFoldersLeftEmpty();
            return reportStatus(result);  // stopped
        }
        status = result > status ? result : status;
    }
    guard.RemoveFoldersLeftEmpty();
    display.RunEnded();
    return reportStatus(status);
}

}  // namespace

int main(int argc, char** argv) {
    AllowLongPaths();  // paths up to the engine's 999 characters, also on Windows
    UseProgramCodePageOnConsole();
    ProgramArguments arguments;
    std::string refused;
    if (!arguments.Take(argc, argv, refused)) {
        PrintError(stderr, refused +
                               " has characters that this system cannot pass on unchanged; "
                               "nothing was done");
        return EXIT_USAGE;
    }
    return CheckStandardOutput(Run(arguments.Count(), arguments.Values()));
}
