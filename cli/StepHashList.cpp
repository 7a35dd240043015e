// --mhl: a task's outputs are listed once they stand under their final names, with the hashes of
// the bytes written (an output is read again for the list only where they did not all pass).
#include "RunHashLists.h"
#include "TaskSteps.h"
#include "WrittenAudio.h"

StepResult ListOutputsForMhl(TaskContext& task, std::string&) {
    RunHashLists* lists = task.run->hashLists;
    if (lists == nullptr) {
        return StepResult::NEXT;
    }
    for (const TaskOutputFile& output : task.outputs) {
        uint64_t xxh3 = 0, xxh64 = 0, bytes = 0;
        if (output.leftOut) {
            continue;
        }
        if (task.written->WholeDigest(output.channel, xxh3, bytes) &&
            task.written->WholeDigest64(output.channel, xxh64)) {
            lists->Add(output.path, bytes, xxh3, xxh64, task.verified);
        } else {
            lists->AddByReading(output.path, task.verified);
        }
    }
    return StepResult::NEXT;
}
