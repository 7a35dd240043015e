// --levels: every round read and its table printed; nothing is written.
#include "CliOutput.h"
#include "ExitCodes.h"
#include "LevelsReport.h"
#include "Modes.h"
#include "ProgressDisplay.h"
#include "RunSetUp.h"
#include "StopRequest.h"

int RunLevels(PreparedRun& prepared) {
    const CliOptions& options = prepared.options;
    InstallStopHandlers();
    ReadingDisplay display(ChooseDisplay(options.quiet));
    if (options.channelsGiven) {
        PrintLine(stderr,
                  "note: --levels shows every channel of each recording; --channels "
                  "chooses the outputs of a run");
    }
    int status = EXIT_ALL_DONE;
    bool first = true;
    for (Round& round : prepared.rounds) {
        display.SetRound(round.first, prepared.taskCount);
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
            PrintLevels(*round.table, i, levels[static_cast<size_t>(i)], prepared.names, stdout);
        }
    }
    display.RunEnded();
    return status;
}
