// The display status of a task, whether Start may be pressed, and every text that describes a task.
#pragma once

#include <cstdint>

struct TaskTable;

constexpr int TASK_TEXT_CAPACITY = 327;  // the longest info text is 326 characters

enum TaskStatus : int32_t {
    STATUS_READY = 0,
    STATUS_NO_OUTPUT = 1,
    STATUS_MISMATCH = 2,
    STATUS_RUNNING = 3,
    STATUS_DONE = 4,
    STATUS_ERROR = 5,
};

enum TaskInfoKind : int32_t {
    INFO_AUDIO_DATA = 0,
    INFO_AUDIO_TIME = 1,
    INFO_REQ_SPACE = 2,
    INFO_STATE = 3,
    INFO_IXML = 4,
};

TaskStatus GetTaskStatus(const TaskTable& table, int index);

// True when the first `count` tasks can be converted: some not done, none of those lacking an
// output, mismatched or with ERR_OUTPUT_IN_USE.
bool IsReadyToStart(const TaskTable& table, int count);

// Fills `text` (TASK_TEXT_CAPACITY bytes) with the info text of `kind`; empty for a bad index/kind.
void FormatTaskInfo(int kind, const TaskTable& table, int index, char* text);

// Fills `text` (at least 100 bytes) with the text of TaskError 1..10; empty for other codes.
void GetErrorText(int32_t error, char* text);

// Fills `text` (TASK_TEXT_CAPACITY bytes) with the message for a file that LoadTask refused:
// "File could not be added to list.", a blank line and the text of `error` (when 1..10).
void FormatAddFailure(int32_t error, char* text);

// Fills `text` (TASK_TEXT_CAPACITY bytes) with why a chain member before the last one taken
// failed the task although it reads: "it ends 4096 bytes before its stated data size; choose it
// as the last file to convert the part before it".
void FormatShortMemberReason(uint64_t missingBytes, char* text);
