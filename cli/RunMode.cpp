// The run: every round converted through the engine, each task with its steps (TaskSteps.h).
#include <ctime>

#include "BatchRun.h"
#include "CardCopies.h"
#include "CliOutput.h"
#include "Console.h"
#include "EngineRecording.h"
#include "ExitCodes.h"
#include "HostName.h"
#include "HtmlRunPage.h"
#include "Modes.h"
#include "OffloadGuard.h"
#include "OffloadRun.h"
#include "ProgressDisplay.h"
#include "RunHashLists.h"
#include "RunReport.h"
#include "RunSetUp.h"
#include "SilentOutputs.h"
#include "StopRequest.h"
#include "TaskOutputFiles.h"

namespace {

// Every file the run reads or writes, by the names it uses: the --names file, each task's input
// members and its outputs (under their final and temporary names, in every destination).
std::vector<std::string> FilesOfTheRun(const PreparedRun& prepared) {
    std::vector<std::string> files;
    if (!prepared.options.namesFile.empty()) {
        files.push_back(prepared.options.namesFile);
    }
    for (const Round& round : prepared.rounds) {
        const TaskTable& table = *round.table;
        for (int i = 0; i < round.count; ++i) {
            for (int m = 0; m <= table.tasks[i].lastMember; ++m) {
                // Member 0 is inputPath itself, so a task with lastMember 0 gives one path without
                // calling BuildMemberPath. A later member whose path cannot be built is left out.
                char path[PATH_CAPACITY];
                snprintf(path, sizeof path, "%s", table.tasks[i].inputPath);
                if (m == 0 || BuildMemberPath(table, i, m, path)) {
                    files.push_back(path);
                }
            }
            const size_t k = static_cast<size_t>(i);
            // A null list stands for a task without its own outputs: outputLists may be shorter
            // than the round, or hold an empty entry for the task.
            const OutputList* list =
                k < round.outputLists.size() && !round.outputLists[k].outputs.empty()
                    ? &round.outputLists[k]
                    : nullptr;
            std::vector<std::string> roots = prepared.destinationRoots;
            if (roots.empty()) {
                roots.push_back("");  // the task's base alone
            }
            // With two roots each output is listed under both, and its temporary name too, since
            // the run writes there before the final name exists.
            for (const std::string& root : roots) {
                std::vector<TaskOutputFile> outputs;
                ListTaskOutputs(table, i, list, outputs, {}, prepared.destinationBase, root);
                for (const TaskOutputFile& output : outputs) {
                    files.push_back(output.path);
                    files.push_back(output.temporary);
                }
            }
        }
    }
    return files;
}

}  // namespace

int RunConversion(PreparedRun& prepared) {
    const CliOptions& options = prepared.options;
    RunReport report;
    HtmlRunPage page;
    const bool html = IsHtmlReportName(options.report);
    if (!options.report.empty()) {
        // Checked before Open, which creates the file or, with --continue, may cut and extend an
        // existing one: by then an input of the same name could be harmed.
        const std::string same = SameFileAsReport(options.report, FilesOfTheRun(prepared));
        if (!same.empty()) {
            PrintError(stderr, "--report " + options.report + ": the same file as " + same +
                                   ", which the run reads or writes; give the report a name of "
                                   "its own");
            return EXIT_USAGE;
        }
        std::string error;
        // --continue builds the page anew: what this run converts, compares or finds converted.
        const bool opened = html ? page.Open(options.report, options.inputs, prepared.taskCount,
                                             options.verify, options.continueRun, false, error)
                                 : report.Open(options.report, options.continueRun, error,
                                               options.outputs.size() > 1);
        if (!opened) {
            PrintError(stderr, error);
            return EXIT_USAGE;
        }
    }
    // A report that could not be written to the end fails the run, whatever its tasks did. The
    // page is complete once the run has ended; a stopped run leaves it as it stands.
    auto reportStatus = [&](int status) {
        // The failure is looked up at each call, so one met during the run counts as well. It can
        // only raise the status: EXIT_ALL_DONE becomes EXIT_FAILED_TASK, while a higher status
        // stays.
        const std::string& failure = html ? page.Failure() : report.Failure();
        if (failure.empty()) {
            return status;
        }
        PrintError(stderr, failure);
        return status > EXIT_FAILED_TASK ? status : EXIT_FAILED_TASK;
    };
    InstallStopHandlers();
    ProgressDisplay display(ChooseDisplay(options.quiet), stderr, TerminalColumns());
    RunSteps steps;
    steps.spaceCheck = options.spaceCheck;
    steps.verify = options.verify;
    steps.continueRun = options.continueRun;
    // At most one of report and page is set, and null means there is none. The steps hold pointers
    // to locals of this function, which are declared before the guard and so outlive it.
    steps.report = options.report.empty() || html ? nullptr : &report;
    steps.page = html ? &page : nullptr;
    if (!prepared.destinationRoots.empty()) {
        steps.destinations = options.outputs;
        steps.destinationBase = prepared.destinationBase;
        steps.destinationRoots = prepared.destinationRoots;
    }
    const std::vector<std::string> destinations = RunDestinations(options);
    CardCopies copies;
    if (options.originals) {
        // Planned before the first round, so a plan that fails ends the run with nothing
        // converted.
        if (!PlanCardCopies(prepared, destinations, copies)) {
            return reportStatus(EXIT_USAGE);
        }
        steps.originals = &copies;
    }
    RunHashLists hashLists(destinations);
    steps.hashLists = options.mhl ? &hashLists : nullptr;
    OffloadGuard guard(steps);
    display.CountRefusedFiles(prepared.refusedFiles);
    display.CountSkippedFolders(prepared.skippedFolders);
    // Files refused or folders skipped during preparation fail the run even when every task
    // succeeds.
    int status =
        prepared.refusedFiles + prepared.skippedFolders > 0 ? EXIT_FAILED_TASK : EXIT_ALL_DONE;
    for (Round& round : prepared.rounds) {
        display.SetRound(round.first, prepared.taskCount);
        // The guard is given this round's own folders and lists, so they must be set again for
        // each round before RunBatch.
        guard.SetFoldersToMake(round.foldersMade);
        guard.SetOutputLists(round.outputLists.empty() ? nullptr : &round.outputLists,
                             &round.leftOut);
        if (options.continueRun && options.skipSilent) {
            // Works on the same round.leftOut whose address the guard has just received, and so
            // has to come before RunBatch.
            const int read = FindSilentOutputsLeftOut(*round.table, round.count, round.outputLists,
                                                      round.leftOut, ChooseDisplay(options.quiet));
            if (read > EXIT_FAILED_TASK) {
                guard.RemoveFoldersLeftEmpty();
                return reportStatus(read);  // stopped
            }
        }
        int result = RunBatch(*round.table, round.count, display, &guard);
        // FilesOfTheRun reads through this pointer, so it cannot be called once a round has been
        // freed.
        round.table.reset();  // its 30 tasks are over: free the table before the next round
        if (result > EXIT_FAILED_TASK) {
            // The temporaries go first, since a folder that still holds one is not empty.
            // Returning here also skips the card copies, the hash lists and the end of the page.
            copies.RemoveTemporaries();
            guard.RemoveFoldersLeftEmpty();
            return reportStatus(result);  // stopped
        }
        // The worst result is kept: a failed task in round 1 still decides the status when round 2
        // ends with EXIT_ALL_DONE.
        status = result > status ? result : status;
    }
    guard.RemoveFoldersLeftEmpty();
    if (options.originals) {
        const int copied = FinishCardCopies(options, destinations, copies);
        if (copied > EXIT_FAILED_TASK) {
            return reportStatus(copied);  // stopped
        }
        status = copied > status ? copied : status;
        // Has to follow FinishCardCopies, because it lists only copies whose state is written or
        // verified by then.
        hashLists.AddCardCopies(copies);
    }
    if (options.mhl) {
        MhlCreator creator;
        // Taken once, so the generations of all destinations carry the same time; Write also gives
        // it to files without a hash time of their own.
        creator.created = time(nullptr);
        creator.hostName = LocalHostName();
        creator.toolName = "tolvane-cli";
        creator.toolVersion = TOLVANE_VERSION;
        creator.author = options.mhlAuthor;
        creator.comment = options.mhlComment;
        if (!hashLists.Write(creator)) {
            // A hash list that could not be written raises the status but does not return, so the
            // page and the display are still brought to their end.
            status = status > EXIT_FAILED_TASK ? status : EXIT_FAILED_TASK;
        }
    }
    if (html) {
        // Ended before the last reportStatus, so that a failure in finishing the page still
        // reaches the exit status.
        page.End();
    }
    display.SetDestinationFailures(guard.DestinationFailuresText());
    display.RunEnded();
    if (options.originals) {
        // Printed after the display has ended, and only by a run that was not stopped, as each
        // stop returns earlier.
        const std::string verdict = OffloadVerdict(options, destinations, copies);
        fprintf(stderr, "%s\n", TerminalSafe(verdict).c_str());
    }
    return reportStatus(status);
}
