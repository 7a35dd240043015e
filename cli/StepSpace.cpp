// The space check: a task whose outputs need more than the free space of the output folder's disk
// is refused before anything of it is made, not even its folder.
#include "SpaceCheck.h"
#include "TaskSteps.h"

StepResult CheckSpace(TaskContext& task, std::string& text) {
    if (!task.run->spaceCheck) {
        return StepResult::NEXT;
    }
    // Destinations on one file system count together: the ones before claim their space.
    const bool several = task.destinations.size() > 1;
    text = CheckTaskSpace(*task.table, task.index, several ? &task.claimed : nullptr, task.list, {},
                          task.outputFolder);
    return text.empty() ? StepResult::NEXT : StepResult::FAILED;
}
