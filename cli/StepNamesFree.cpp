// No final name of the task's outputs may be taken, nor lie under an earlier run's temporary file.
#include "FinalNames.h"
#include "TaskSteps.h"

StepResult CheckNamesFree(TaskContext& task, std::string& text) {
    if (!task.named) {
        return StepResult::NEXT;
    }
    text = CheckOutputNamesFree(task.outputs);
    return text.empty() ? StepResult::NEXT : StepResult::FAILED;
}
