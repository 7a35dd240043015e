/*
 * Copies the command line's wishes into the engine's job and task records.
 */
#include "TaskRequest.h"

#include "ConversionJob.h"
#include "TaskTable.h"

void ApplyTaskRequest(ConversionJob& job, const TaskRequest& request) {
    // Every field is overwritten, so a default request also clears what an earlier task asked for.
    job.outputList = request.outputList;
    job.temporaryNames = request.temporaryNames;
    job.discardOutputs = request.discardOutputs;
    job.writeObserver = request.writeObserver;
    job.levelColumns = request.levelColumns;
    job.levelColumnsWanted = request.levelColumnsWanted;
}

void RequestLayout(TaskRecord& task, int32_t layout) {
    task.layout = layout;
}
