// --originals: the members a task reads are copied from the same reads that feed its split; the
// report's hashes of them are taken from those reads too. Each task reads through its own
// observer, kept in its context: the task before may still be ending on the finisher.
#include "CardCopies.h"
#include "TaskSteps.h"

StepResult StartCopyingOriginals(TaskContext& task, std::string&) {
    CardCopies* copies = task.run->originals;
    if (copies == nullptr) {
        return StepResult::NEXT;
    }
    task.originalsRead = copies->StartTask(*task.table, task.index, task.request.readObserver);
    task.request.readObserver = task.originalsRead.get();
    return StepResult::NEXT;
}

// Whatever became of the task: what it read whole is kept, the rest is copied later.
void EndCopyingOriginals(const TaskContext& task, const std::string&, bool) {
    if (task.run->originals != nullptr && task.originalsRead) {
        task.run->originals->EndTask(*task.originalsRead);
    }
}
