// --report: each ended task added to the record, converted now or earlier, or failed. The hashes
// come from the bytes the task read and wrote as they passed; a file whose bytes did not all pass
// (a task converted earlier, an output whose header was not the planned one) is read to hash it.
#include "EngineRecords.h"
#include "ReadInputs.h"
#include "RunReport.h"
#include "TaskSteps.h"
#include "WrittenAudio.h"

namespace {

PassedHashes HashesThatPassed(const TaskContext& task, bool earlier) {
    PassedHashes passed;
    PassedHash entry;
    for (int m = 0; IsTaskIndex(task.index) && m <= task.table->tasks[task.index].lastMember; ++m) {
        if (task.read != nullptr && task.read->Digest(m, entry.hash, entry.bytes)) {
            passed.members[m] = entry;
        }
    }
    // An earlier run's outputs did not pass here: this run only compared what it would write.
    for (const TaskOutputFile& output : task.outputs) {
        if (!earlier && task.written != nullptr &&
            task.written->WholeDigest(output.channel, entry.hash, entry.bytes)) {
            passed.outputs[output.channel] = entry;
        }
    }
    return passed;
}

}  // namespace

void ReportTask(const TaskContext& task, const std::string& text, bool failed) {
    if (task.run->report == nullptr) {
        return;
    }
    const bool earlier = task.earlier != EarlierOutputs::NONE;
    std::vector<ReportLine> lines = TaskReportLines(
        *task.table, task.index, task.outputs, earlier ? "earlier" : "now", task.verified,
        failed ? text : "", earlier ? nullptr : &task.conversion, HashesThatPassed(task, earlier));
    if (task.destinations.size() > 1) {
        for (ReportLine& line : lines) {
            line.destination = task.run->destinations[task.destination];
        }
    }
    task.run->report->AddTask(lines);
}
