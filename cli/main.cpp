// tolvane-cli: splits recordings from a shell through the same engine calls as the dialog, so it
// writes exactly the files the dialog writes.
#include <cstdio>
#include <memory>
#include <string>

#include "BatchRun.h"
#include "CliOptions.h"
#include "Console.h"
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
// (the second would fail on the first one's files), or no base at all. A mismatch is left to the
// run, which reports it as that task's failure and converts the others.
bool CheckOutputs(const TaskTable& table, int count, std::FILE* err) {
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        TaskStatus status = GetTaskStatus(table, i);
        if (status == STATUS_NO_OUTPUT ||
            (status == STATUS_ERROR && table.tasks[i].error == ERR_OUTPUT_IN_USE)) {
            char text[TASK_TEXT_CAPACITY];
            FormatTaskInfo(INFO_STATE, table, i, text);
            std::fprintf(err, "tolvane-cli: %s: %s\n", table.tasks[i].inputPath, text);
            ok = false;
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

}  // namespace

int main(int argc, char** argv) {
    UseProgramCodePageOnConsole();
    ProgramArguments arguments;
    std::string refused;
    if (!arguments.Take(argc, argv, refused)) {
        std::fprintf(stderr,
                     "tolvane-cli: %s has characters that this system cannot pass on unchanged; "
                     "nothing was done\n",
                     refused.c_str());
        return EXIT_USAGE;
    }
    CliOptions options;
    std::string error;
    if (!ParseCliArguments(arguments.Count(), arguments.Values(), options, error)) {
        std::fprintf(stderr, "tolvane-cli: %s\nTry 'tolvane-cli --help'.\n", error.c_str());
        return EXIT_USAGE;
    }
    if (options.help) {
        std::fputs(CliUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tolvane-cli %s\n", TOLVANE_VERSION);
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
