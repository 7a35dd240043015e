#include "TaskSteps.h"

// The order is the run's promise: what an earlier run left is taken up first (a task it converted
// needs no space), the space check before the names and the folder (a refused task leaves not
// even its folder behind); after the task, silent outputs go first (they are not read back), the
// final names come last, when the outputs are known good. The page's picture is asked for
// first, before a step can say the task is ready (a task converted earlier and compared with
// --verify is read too).
const std::vector<TaskStep>& TaskSteps() {
    static const std::vector<TaskStep> steps = {
        {RequestLevelPicture, nullptr, AddTaskToPage},           // --report FILE.html
        {TakeUpEarlierOutputs, CompareEarlierOutputs, nullptr},  // --continue
        {CheckSpace, nullptr, nullptr},                          // unless --no-space-check
        {CheckNamesFree, nullptr, nullptr},
        {MakeOutputFolder, nullptr, nullptr},                   // mirrored folders (-r)
        {nullptr, TellConversion, nullptr},                     // --bits
        {nullptr, LeaveOutSilentOutputs, nullptr},              // --skip-silent
        {StartWatchingWrites, VerifyOutputs, nullptr},          // --verify; --report hashes here
        {StartCopyingOriginals, nullptr, EndCopyingOriginals},  // --originals
        {nullptr, GiveOutputsFinalNames, nullptr},              // the temporary names end
        {nullptr, ListOutputsForMhl, nullptr},                  // --mhl, once they stand
        {nullptr, nullptr, ReportTask},                         // --report
    };
    return steps;
}
