// Recordings that a recorder writes as numbered files QMRnn_mm.WAV, read as one stream.
#pragma once

#include "ChainMemberPath.h"
#include "FileAccess.h"

struct TaskTable;

// Recognises the chained name form of inputPath, probes members 1.. on disk and selects all found.
// Called by LoadTask after the first file was accepted; it never fails the load. When the probing
// ends at a member whose file exists but is refused, chainStopMember and chainStopError say which
// and why; a member that does not exist ends the chain silently.
void DetectChain(TaskTable& table, int index);

// Opens member `member` of the task for reading, exclusively; NO_FILE when it cannot.
FileHandle OpenMember(const TaskTable& table, int index, int member);

// The name shown for member `member` in the Last File list (buffer of 1000 bytes).
// False when the task has no such member.
bool GetMemberName(const TaskTable& table, int index, int member, char* name);

