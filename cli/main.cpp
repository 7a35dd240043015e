// tolvane-cli: splits recordings from a shell through the same engine calls as the dialog, so it
// writes exactly the files the dialog writes.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BatchRun.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "Console.h"
#include "PathQueries.h"
#include "ProgressDisplay.h"
#include "StopRequest.h"
#include "TaskReports.h"
#include "TaskSetup.h"
#include "TaskTable.h"
#include "TaskTexts.h"
#include "WideArguments.h"

#ifndef TOLVANE_VERSION
#define TOLVANE_VERSION "unknown"
#endif

namespace {

constexpr int EXIT_FAILED_TASK = 1;
constexpr int EXIT_USAGE = 2;

// Tasks that cannot start are the user's to fix before anything runs: a base shared by two tasks
// (the second would fail on the first one's files), no base at all, or one recording given twice
// under two spellings (its second task could only fail on the first one's files or repeat them).
// A mismatch is left to the run, which reports it as that task's failure and converts the others.
bool CheckOutputs(const TaskTable& table, int count, std::FILE* err) {
    bool ok = true;
    std::vector<std::string> identities;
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
        identities.push_back(FileIdentity(task.inputPath));
        for (int j = 0; j < i; ++j) {
            if (!identities.back().empty() && identities.back() == identities[j]) {
                PrintError(err, std::string(task.inputPath) + ": the same file as " +
                                    table.tasks[j].inputPath + "; a recording can be given once");
                ok = false;
                break;
            }
        }
    }
    return ok;
}

DisplayMode ChooseDisplay(bool quiet) {
    if (quiet) {
        return DisplayMode::QUIET;
    }
    return IsErrorTerminal() ? DisplayMode::LIVE : DisplayMode::LINES;
}

int Run(int argc, char** argv) {
    CliOptions options;
    std::string error;
    if (!ParseCliArguments(argc, argv, options, error)) {
        PrintError(stderr, error);
        std::fputs("Try 'tolvane-cli --help'.\n", stderr);
        return EXIT_USAGE;
    }
    if (options.help) {
        std::fputs(CliUsage(), stdout);
        return 0;
    }
    if (options.version) {
        PrintLine(stdout, std::string("tolvane-cli ") + TOLVANE_VERSION);
        return 0;
    }

    auto table = std::make_unique<TaskTable>();  // about 200 KiB: not on the stack
    const int count = static_cast<int>(options.inputs.size());
    if (!LoadInputs(*table, options, stderr) || !ApplyTaskSettings(*table, options, stderr)) {
        return EXIT_USAGE;
    }
    if (options.info) {
        PrintTaskInfo(*table, count, stdout);
        return 0;
    }
    if (!CheckOutputs(*table, count, stderr)) {
        return EXIT_USAGE;
    }
    if (options.dryRun) {
        return ListOutputFiles(*table, count, stdout, stderr) == 0 ? 0 : EXIT_FAILED_TASK;
    }

    InstallStopHandlers();
    ProgressDisplay display(ChooseDisplay(options.quiet), stderr, TerminalColumns());
    return RunBatch(*table, count, display);
}

}  // namespace

int main(int argc, char** argv) {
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
