// The file names of a recording's numbered files QMRnn_mm.WAV, built from a task's first file.
// The chain detection, the recording's start and the conversion all name members through these.
#pragma once

struct TaskTable;

// Builds the path of chain member `member` (0..99) into `path` (1000 bytes). False when the task
// is not chained or the path would not fit.
bool BuildMemberPath(const TaskTable& table, int index, int member, char* path);

// Builds the path of the file numbered `number` (the mm of QMRnn_mm.WAV, 0..) of the task's
// recording, beside its first file, into `path` (1000 bytes). False as for BuildMemberPath.
bool BuildChainNumberPath(const TaskTable& table, int index, int number, char* path);

// The number of files in the folder of `path` whose name equals its name in any letter case; with
// exactly one, its path goes into `found` (1000 bytes; otherwise empty). On Windows, where names
// ignore letter case, 1 when the file exists.
int CountNameSpellings(const char* path, char* found);

// The file name part of a path: what the user sees of a member in a note.
const char* FileNamePart(const char* path);
