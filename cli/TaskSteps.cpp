#include "TaskSteps.h"

// The order is the run's promise: what an earlier run left is taken up first (a task it converted
// needs no space), the space check before the names and the folder (a refused task leaves not
// even its folder behind); after the task, its outputs reach the device first (on Windows the
// flush closes the writing handle, which keeps every reader and delete out), then silent outputs
// go (they are not read back), the final names come last, when the outputs are known good. The
// page's picture is asked for first, before a step can say the task is ready (a task converted
// earlier and compared with --verify is read too).
const std::vector<TaskStep>& TaskSteps() {
    static const std::vector<TaskStep> steps = {
        {nullptr, FlushOutputs, nullptr, true},                        // before any name is given
        {RequestLevelPicture, nullptr, AddTaskToPage, false},          // --report FILE.html
        {TakeUpEarlierOutputs, CompareEarlierOutputs, nullptr, true},  // --continue
        {CheckSpace, nullptr, nullptr, true},                          // unless --no-space-check
        {CheckNamesFree, nullptr, nullptr, true},
        {MakeOutputFolder, nullptr, nullptr, true},       // mirrored folders (-r)
        {nullptr, TellConversion, nullptr, true},         // --bits
        {nullptr, LeaveOutSilentOutputs, nullptr, true},  // --skip-silent
        {StartWatchingWrites, nullptr, nullptr, false},   // --verify; --report hashes here
        {nullptr, VerifyOutputs, nullptr, true},
        {StartCopyingOriginals, nullptr, EndCopyingOriginals, false},  // --originals, all at once
        {nullptr, GiveOutputsFinalNames, nullptr, true},               // the temporary names end
        {nullptr, ListOutputsForMhl, nullptr, true},                   // --mhl, once they stand
        {nullptr, nullptr, ReportTask, true},                          // --report
    };
    return steps;
}
