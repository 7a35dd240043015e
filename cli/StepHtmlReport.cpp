// --report FILE.html: the task's level picture asked of the engine before it runs, and its part
// of the page added when it has ended (converted now or earlier, failed or refused).
#include <utility>

#include "HtmlRunPage.h"
#include "RunReport.h"
#include "TaskSteps.h"

StepResult RequestLevelPicture(TaskContext& task, std::string&) {
    if (task.run->page != nullptr) {
        if (task.picture != nullptr) {
            HtmlRunPage::RequestPicture(task.request, *task.picture);
        } else {
            task.run->page->RequestPicture(task.request);
        }
    }
    return StepResult::NEXT;
}

void AddTaskToPage(const TaskContext& task, const std::string& text, bool failed) {
    if (task.run->page == nullptr) {
        return;
    }
    const bool earlier = task.earlier != EarlierOutputs::NONE;
    const std::vector<ReportLine> lines =
        TaskReportLines(*task.table, task.index, task.outputs, earlier ? "earlier" : "now",
                        task.verified, failed ? text : "", earlier ? nullptr : &task.conversion,
                        PassedHashes(), false);
    if (task.picture == nullptr) {
        task.run->page->AddTask(*task.table, task.index, lines, task.list, earlier,
                                failed ? text : "");
        return;
    }
    task.run->page->AddTask(*task.table, task.index, lines, task.list, earlier, failed ? text : "",
                            std::move(*task.picture));
}
