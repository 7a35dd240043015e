// The space check: a task whose outputs need more than the free space of the output folder's disk
// is refused before anything of it is made, not even its folder.
#include "SpaceCheck.h"
#include "TaskSteps.h"

StepResult CheckSpace(TaskContext& task, std::string& text) {
    if (!task.run->spaceCheck) {
        return StepResult::NEXT;
    }
    text = CheckTaskSpace(*task.table, task.index, nullptr, task.list);
    return text.empty() ? StepResult::NEXT : StepResult::FAILED;
}
