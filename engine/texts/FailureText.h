// The sentences of a failed task and of a chain that stopped early, for both front ends: one
// function per event, in the form each front end shows it.
#pragma once

#include <cstdint>

#include "FailureRecord.h"
#include "FileAccess.h"
#include "TaskTexts.h"

struct TaskTable;

enum FailureForm : int32_t {
    // A line that stands alone (the command line's): the State text first, then the file and the
    // reason. "Output file can not be written: /out/Gig_03.wav (disk full?)"
    FAILURE_FULL = 0,
    // Beside the task's State text (the window's): the file and the reason, a short member's in
    // full. "/in/QMR07_02.WAV (it ends 4096 bytes before its stated data size; ...)"
    FAILURE_DETAIL = 1,
    // FAILURE_DETAIL where room is short: "/in/QMR07_02.WAV (4096 bytes missing)".
    FAILURE_COMPACT = 2,
};

// Every text below fits: a State or error text, a path, a reason and their joints.
constexpr int FAILURE_TEXT_CAPACITY = 2 * PATH_CAPACITY + 2 * TASK_TEXT_CAPACITY;

// Fills `text` (FAILURE_TEXT_CAPACITY bytes) with the failure of task `index` as `failure` records
// it, in `form` (FailureForm). The reason is the system's, a short member's, "disk full?" for a
// write that came back short without one, or (FAILURE_FULL) that a second output has the name.
// Without a file named: FAILURE_FULL gives the State text alone, the other forms nothing. False
// (text empty) for a bad index or form, or when nothing is said.
bool FormatTaskFailure(const TaskTable& table, int index, const FailureRecord& failure, int form,
                       char* text);

// FAILURE_FULL for a failure of TaskError `error` before any task failed (the command line's
// check of a name taken): "Output file can not be created: /out/Gig_03.wav (File exists)".
void FormatFailure(int32_t error, const FailureRecord& failure, char* text);

// Fills `text` (FAILURE_TEXT_CAPACITY bytes) with the note of a chain that stopped at a member that
// is there but refused, with the system's reason where a failed open or read gave one.
// FAILURE_FULL: "the chain QMR07_01.WAV stops before QMR07_03.WAV: Can not open selected input
// file. (Permission denied)", or "...: 2 files have that name in other letter cases" when several
// files could be the next member. FAILURE_DETAIL and FAILURE_COMPACT, said of the member: "The
// chain QMR07_01.WAV stops before QMR07_03.WAV: it can not be opened (Access denied)." False (text
// empty) when nothing stopped the chain of task `index`.
bool FormatChainStop(const TaskTable& table, int index, int form, char* text);
