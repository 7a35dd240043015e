// --dry-run: the output files a run would create, listed with what would make a task fail.
#include <algorithm>
#include <map>

#include "ConsoleText.h"
#include "ExitCodes.h"
#include "Modes.h"
#include "PathQueries.h"
#include "ProgressDisplay.h"
#include "RunSetUp.h"
#include "SilentOutputs.h"
#include "StopRequest.h"
#include "TaskReports.h"

namespace {

// With --skip-silent each round's recordings are read first, in a table of their own, so the
// silent outputs the list names as left out are those the run leaves out.
int PredictSilentOutputs(PreparedRun& prepared) {
    WriteText(stderr,
              "tolvane-cli: reading the levels of every recording to find its silent outputs\n");
    InstallStopHandlers();
    ReadingDisplay display(ChooseDisplay(prepared.options.quiet));
    int status = EXIT_ALL_DONE;
    for (Round& round : prepared.rounds) {
        std::vector<int> all;
        for (int i = 0; i < round.count; ++i) {
            all.push_back(i);
        }
        display.SetRound(round.first, prepared.taskCount);
        const int result =
            ReadSilentOutputs(*round.table, all, round.outputLists, round.leftOut, display);
        if (result > EXIT_FAILED_TASK) {
            return result;  // stopped
        }
        status = result > status ? result : status;
    }
    return status;
}

}  // namespace

int RunDryRun(PreparedRun& prepared) {
    const CliOptions& options = prepared.options;
    DryRunPlan dryRun;
    dryRun.showTasks = std::any_of(options.inputs.begin(), options.inputs.end(),
                                   [](const std::string& input) { return IsDirectory(input); });
    std::map<std::string, uint64_t> claimed;  // space the earlier tasks will have taken
    dryRun.claimedSpace = options.spaceCheck ? &claimed : nullptr;
    dryRun.destinationBase = prepared.destinationBase;
    dryRun.destinationRoots = prepared.destinationRoots;
    int status =
        prepared.refusedFiles + prepared.skippedFolders > 0 ? EXIT_FAILED_TASK : EXIT_ALL_DONE;
    if (options.skipSilent) {
        const int read = PredictSilentOutputs(prepared);
        if (read > EXIT_FAILED_TASK) {
            return read;  // stopped
        }
        status = read > status ? read : status;
    }
    for (const Round& round : prepared.rounds) {
        dryRun.foldersMade = &round.foldersMade;
        dryRun.outputLists = round.outputLists.empty() ? nullptr : &round.outputLists;
        dryRun.leftOut = &round.leftOut;
        if (ListOutputFiles(*round.table, round.count, stdout, stderr, dryRun) != 0) {
            status = EXIT_FAILED_TASK;
        }
    }
    return status;
}
