// Where a task's first file stands in its recording. The recorder cuts its files in the middle of
// frames, so a file that is not the first of its recording begins with the end of a frame; the
// members before it, when they are all there, tell how many bytes that is.
#pragma once

#include <cstdint>

struct TaskTable;

// For a chained first file numbered 01 or above: reads the headers of the files numbered below
// it, back to 01 (and 00 when it is there and matches), and sets precedingDataBytes (their data
// sizes as stored: 24-bit lowered, an unstated size taken from the file's length). A number above
// 00 that is missing, or a file there but refused or of another format, sets startGapNumber and
// startGapError instead. Called by LoadTask after the chain detection has set chainNumber and
// chainFirst.
void FindRecordingStart(TaskTable& table, int index);

// The engine's value for the frame skip: the bytes at the start of the first member's data that
// complete the frame the previous member began, 0 when the task starts its recording or the
// members before it are not all there. The conversion skips them, in the window's steps and in
// the command line's block runner alike (it is applied when the task is opened).
uint32_t GetStartSkipBytes(const TaskTable& table, int index);

// The frame of the whole recording at which the task's outputs begin: 0 for a task that starts
// its recording, or whose start is not known.
uint64_t GetStartFrame(const TaskTable& table, int index);

// Frames of the task's first input file that the task skips at its start: the outputs' first
// sample lies that much later than the input's time reference says. One where the file does not
// start its recording and its first bytes end a frame the previous file began; none otherwise.
uint64_t FramesSkippedAtTaskStart(const TaskTable& table, int index);
