/*
 * Keeps the batch's tasks in a fixed array of slots, next to the job that runs them. SetReadRules
 * refuses new options while a batch runs; the other setters check the slot index first and change
 * nothing when it is bad. Destroying the table releases the job, which deletes outputs still
 * unfinished.
 */
#include "TaskTable.h"

#include <cstring>

TaskTable::TaskTable() : tasks{} {}

TaskTable::~TaskTable() { ReleaseJobSlots(job); }

bool SetReadRules(TaskTable& table, const EngineOptions& rules) {
    if (table.job.state != JOB_IDLE && table.job.state != JOB_COMPLETE) {
        return false;
    }
    table.options = rules;
    return true;
}

// With EACH_TASK_LAYOUT set, an index out of range gets that marker back, not a layout.
int32_t TaskLayout(const TaskTable& table, int index) {
    if (table.options.layout != EACH_TASK_LAYOUT || !IsTaskIndex(index)) {
        return table.options.layout;
    }
    return table.tasks[index].layout;
}

bool RemoveTask(TaskTable& table, int index) {
    if (!IsTaskIndex(index)) {
        return false;
    }
    // The whole tail moves up; free slots are zero, so moved free slots stay zero.
    for (int k = index; k < MAX_TASKS - 1; ++k) {
        table.tasks[k] = table.tasks[k + 1];
    }
    table.tasks[MAX_TASKS - 1] = TaskRecord{};
    return true;
}

void SelectLastMember(TaskTable& table, int index, int member) {
    if (!IsTaskIndex(index)) {
        return;
    }
    TaskRecord& task = table.tasks[index];
    if (member < 0 || member >= task.chainLength || member >= MAX_MEMBERS) {
        return;
    }
    task.lastMember = member;
    uint64_t total = 0;  // widened per entry: a long chain passes 4 GiB
    for (int m = 0; m <= member; ++m) {
        total += task.memberDataBytes[m];
    }
    // Summed afresh from member 0, so a later call can lengthen the choice as well as shorten it.
    task.totalDataBytes = total;
}

bool SetTaskOutput(TaskTable& table, int index, const char* path, int count) {
    if (!IsTaskIndex(index) || path == nullptr) {
        return false;
    }
    size_t length = strnlen(path, PATH_CAPACITY);
    if (length >= PATH_CAPACITY) {
        return false;  // never truncated: a cut path would name another file
    }
    TaskRecord& task = table.tasks[index];
    memcpy(task.outputBase, path, length + 1);
    if (length >= 4) {
        char* ending = task.outputBase + length - 4;
        // `| 0x20` lowers ASCII letters: "a.WAV" and "a.wav" both leave "a".
        if (ending[0] == '.' && (ending[1] | 0x20) == 'w' && (ending[2] | 0x20) == 'a' &&
            (ending[3] | 0x20) == 'v') {
            ending[0] = '\0';
        }
    }
    task.done = 0;
    task.error = ERR_NONE;
    // Compared after the ending is cut, so "a.wav" clashes with a stored "a". A clash still
    // returns true and shows only in the task's error.
    for (int i = 0; i < count && i < MAX_TASKS; ++i) {
        if (i != index && strcmp(task.outputBase, table.tasks[i].outputBase) == 0) {
            task.error = ERR_OUTPUT_IN_USE;
        }
    }
    return true;
}
