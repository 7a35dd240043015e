// --info: each round's tasks described as the dialog would; nothing is read beyond the headers.
#include "CliOutput.h"
#include "ExitCodes.h"
#include "Modes.h"
#include "RunSetUp.h"
#include "TaskReports.h"

int RunInfo(PreparedRun& prepared) {
    for (size_t r = 0; r < prepared.rounds.size(); ++r) {
        const Round& round = prepared.rounds[r];
        if (r > 0) {
            PrintLine(stdout, "");
        }
        PrintTaskInfo(*round.table, round.count, stdout,
                      round.outputLists.empty() ? nullptr : &round.outputLists,
                      prepared.destinationBase, prepared.destinationRoots);
    }
    return EXIT_ALL_DONE;
}
