// The outputs get their final names last, when they are known good: a stop leaves none of the
// task's files behind. A name taken meanwhile is never replaced.
#include "FinalNames.h"
#include "TaskSteps.h"

StepResult GiveOutputsFinalNames(TaskContext& task, std::string& text) {
    std::string failure = GiveFinalNames(task.outputs, true);
    if (!failure.empty()) {
        text = failure;
        return StepResult::FAILED;
    }
    if (task.run->verify) {
        text += " Verified.";  // said once the verified outputs stand under their names
    }
    return StepResult::NEXT;
}
