/*
 * Measures recordings before their tasks run and marks the outputs that count as silent.
 * FindSilentOutputsLeftOut picks the tasks whose earlier outputs are found BROKEN and passes their
 * indices to ReadSilentOutputs, which measures copies of them in a scratch table and stores the
 * marks under the run's own indices. Marks whose file exists are then cleared again.
 */
#include "SilentOutputs.h"

#include <memory>

#include "CliOutput.h"
#include "ConsoleText.h"
#include "ContinueRun.h"
#include "EngineIo.h"
#include "EngineRecords.h"
#include "ExitCodes.h"
#include "LevelsReport.h"
#include "OutputPlan.h"
#include "TaskOutputFiles.h"

int ReadSilentOutputs(const TaskTable& table, const std::vector<int>& which,
                      const std::vector<OutputList>& lists, LeftOutMarksByTask& leftOut,
                      ProgressDisplay& display) {
    // Every channel read alone (mono), in a table of their own: the run's table stays as it is.
    auto scratch = std::make_unique<TaskTable>();
    EngineOptions rules = table.options;
    rules.layout = LAYOUT_MONO;
    SetReadRules(*scratch, rules);
    for (size_t j = 0; j < which.size(); ++j) {
        // Packed from 0: for `which` {2, 5}, tasks 2 and 5 become 0 and 1 here. `levels` goes by
        // this position j, `lists` and `leftOut` by the run's index i.
        scratch->tasks[j] = table.tasks[which[j]];
    }
    std::vector<std::vector<ChannelLevel>> levels;
    const int status = MeasureLevels(*scratch, static_cast<int>(which.size()), display, levels);
    // A task that failed to read does not end the work, as the others' levels still count; a stop
    // returns before any mark is changed.
    if (status > EXIT_FAILED_TASK) {
        return status;  // stopped
    }
    if (leftOut.size() < lists.size()) {
        leftOut.resize(lists.size());
    }
    for (size_t j = 0; j < which.size(); ++j) {
        const size_t i = static_cast<size_t>(which[j]);
        if (i >= lists.size()) {
            continue;
        }
        const OutputList& list = lists[i];
        std::vector<bool>& marks = leftOut[i];
        marks.assign(list.outputs.size(), false);
        // A task that is not done keeps its marks all false, so no output is left out on
        // incomplete levels.
        for (size_t k = 0; scratch->tasks[j].done && k < list.outputs.size(); ++k) {
            marks[k] = IsSilentByLevels(list, k, levels[j]);
        }
    }
    return status;
}

int FindSilentOutputsLeftOut(TaskTable& table, int count, const std::vector<OutputList>& lists,
                             LeftOutMarksByTask& leftOut, DisplayMode mode) {
    // A task whose outputs all stand, or none, needs no reading: it is skipped or converted.
    std::vector<int> partly;
    std::vector<std::vector<TaskOutputFile>> files;
    for (int i = 0; i < count && static_cast<size_t>(i) < lists.size(); ++i) {
        const OutputList& list = lists[static_cast<size_t>(i)];
        if (list.outputs.empty() || list.peakEnough == 0) {
            continue;
        }
        std::vector<TaskOutputFile> outputs;
        const bool named = ListTaskOutputs(table, i, &list, outputs);
        if (named && FindEarlierOutputs(outputs).kind == EarlierOutputs::BROKEN) {
            partly.push_back(i);
            // Kept in step with `partly`, as the paths are needed again after the reading.
            files.push_back(outputs);
        }
    }
    if (partly.empty()) {
        return 0;
    }
    WriteText(stderr, "tolvane-cli: reading the levels of the recordings an earlier run left "
                      "partly converted, to find their silent outputs\n");
    ReadingDisplay display(mode);
    const int status = ReadSilentOutputs(table, partly, lists, leftOut, display);
    if (status > EXIT_FAILED_TASK) {
        return status;  // stopped
    }
    for (size_t j = 0; j < partly.size(); ++j) {
        std::vector<bool>& marks = leftOut[static_cast<size_t>(partly[j])];
        for (size_t k = 0; k < marks.size() && k < files[j].size(); ++k) {
            if (marks[k] && FileNameExists(files[j][k].path.c_str())) {
                marks[k] = false;  // not ours to delete: kept as it stands
            }
        }
    }
    return status;
}
