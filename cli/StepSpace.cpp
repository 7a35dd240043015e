// The space check: a task whose outputs need more than the free space of the output folder's disk
// is refused before anything of it is made, not even its folder.
#include "CardCopies.h"
#include "SpaceCheck.h"
#include "TaskSteps.h"

StepResult CheckSpace(TaskContext& task, std::string& text) {
    if (!task.run->spaceCheck) {
        return StepResult::NEXT;
    }
    // Destinations on one file system count together: the ones before claim their space. The
    // card's files still to be copied into this destination need their room too, whichever task
    // reads them.
    const bool several = task.destinations.size() > 1;
    const std::vector<uint64_t> originals =
        task.run->originals != nullptr ? task.run->originals->SizesToWrite(task.destination)
                                       : std::vector<uint64_t>();
    text = CheckTaskSpace(*task.table, task.index, several ? &task.claimed : nullptr, task.list, {},
                          task.outputFolder, originals);
    return text.empty() ? StepResult::NEXT : StepResult::FAILED;
}
