// The mirrored sub-folder a folder INPUT's task writes into, made when the task is sure to start.
#include "EngineIo.h"
#include "FolderInputs.h"
#include "TaskSteps.h"

StepResult MakeOutputFolder(TaskContext& task, std::string& text) {
    int32_t error = 0;
    if (task.folderToMake.empty() || MakeFolders(task.folderToMake, &error, task.foldersCreated)) {
        return StepResult::NEXT;
    }
    char reason[256];
    FormatSystemError(error, reason, sizeof reason);
    text = "the output folder cannot be created: " + task.folderToMake +
           (reason[0] != '\0' ? std::string(" (") + reason + ")" : "");
    return StepResult::FAILED;
}
