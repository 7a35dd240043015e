// --levels: every round read and its table printed; nothing is written.
#include "CliOutput.h"
#include "ExitCodes.h"
#include "HtmlRunPage.h"
#include "LevelsReport.h"
#include "Modes.h"
#include "ProgressDisplay.h"
#include "RunSetUp.h"
#include "StopRequest.h"

// Returns the highest status of the rounds, raised to at least EXIT_FAILED_TASK when the page
// could not be written.
int RunLevels(PreparedRun& prepared) {
    const CliOptions& options = prepared.options;
    InstallStopHandlers();
    ReadingDisplay display(ChooseDisplay(options.quiet));
    if (options.channelsGiven) {
        PrintLine(stderr,
                  "note: --levels shows every channel of each recording; --channels "
                  "chooses the outputs of a run");
    }
    // --report FILE.html: the same read draws each recording's picture; nothing is converted.
    HtmlRunPage page;
    const bool html = !options.report.empty();
    if (html) {
        std::string error;
        // With replaceOurs false an existing file is refused, and the run ends here before any
        // recording is read.
        if (!page.Open(options.report, options.inputs, prepared.taskCount, false, false, true,
                       error)) {
            PrintError(stderr, error);
            return EXIT_USAGE;
        }
    }
    auto pageStatus = [&](int status) {
        if (page.Failure().empty()) {
            return status;
        }
        PrintError(stderr, page.Failure());
        // A write failure lifts a lower status to EXIT_FAILED_TASK but does not hide a higher one.
        return status > EXIT_FAILED_TASK ? status : EXIT_FAILED_TASK;
    };
    int status = EXIT_ALL_DONE;
    bool first = true;
    for (Round& round : prepared.rounds) {
        display.SetRound(round.first, prepared.taskCount);
        // Made anew for each round, because task indexes start at 0 again in every round's table.
        std::vector<std::vector<ChannelLevel>> levels;
        LevelDepths depths;
        depths.chosen = options.outputFormat;
        const int result = MeasureLevels(*round.table, round.count, display, levels,
                                         html ? &page : nullptr, &depths);
        // A stopped run returns without End, so the page is not marked complete, and this round's
        // tables are not printed.
        if (result > EXIT_FAILED_TASK) {
            return pageStatus(result);  // stopped
        }
        status = result > status ? result : status;
        for (int i = 0; i < round.count; ++i) {
            if (!round.table->tasks[i].done) {
                continue;  // its failure is on the display
            }
            // `first` outlives the rounds, so the blank line also separates the last table of one
            // round from the first of the next.
            if (!first) {
                PrintLine(stdout, "");
            }
            first = false;
            PrintLevels(*round.table, i, levels[static_cast<size_t>(i)], prepared.names, stdout,
                        &depths.channels[static_cast<size_t>(i)], options.outputFormat);
        }
    }
    if (html) {
        // Comes before the final pageStatus, so that a failure in this last write still reaches
        // the exit status.
        page.End();
    }
    display.RunEnded();
    return pageStatus(status);
}
