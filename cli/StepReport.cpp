// --report: each ended task added to the record, converted now or earlier, or failed.
#include "RunReport.h"
#include "TaskSteps.h"

void ReportTask(const TaskContext& task, const std::string& text, bool failed) {
    if (task.run->report == nullptr) {
        return;
    }
    const bool earlier = task.earlier != EarlierOutputs::NONE;
    task.run->report->AddTask(
        TaskReportLines(*task.table, task.index, task.outputs, earlier ? "earlier" : "now",
                        task.verified, failed ? text : "", earlier ? nullptr : &task.conversion));
}
