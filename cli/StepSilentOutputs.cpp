// --skip-silent: a silent output is deleted before it gets its name (it is not read back either);
// one that cannot be deleted stays, under its final name, and is said to stay.
#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "OutputPlan.h"
#include "TaskSteps.h"

StepResult LeaveOutSilentOutputs(TaskContext& task, std::string& text) {
    const OutputList* list = task.list;
    if (list == nullptr || list->peakEnough == 0) {
        return StepResult::NEXT;
    }
    const std::vector<uint32_t>& peaks = task.result.outputPeak;
    std::vector<std::string> leftOut;
    // What the run found decides, not what was read before it (--continue): an output is left
    // out when its file was deleted now.
    for (size_t k = 0; k < list->outputs.size() && k < task.outputs.size(); ++k) {
        task.outputs[k].leftOut = false;
        if (!IsSilentOutput(*list, peaks, k)) {
            continue;
        }
        if (FileDelete(task.outputs[k].temporary.c_str())) {
            task.outputs[k].leftOut = true;
            leftOut.push_back(task.outputs[k].path);
        } else {
            text += " The silent output " + task.outputs[k].path + " could not be deleted.";
        }
    }
    if (!leftOut.empty()) {
        text += " " + LeftOutText(leftOut) + ".";
    }
    return StepResult::NEXT;
}
