// Runs the batch over the loaded tasks: the engine's steps, with the copy of each task on the block
// runner's two workers, and the dialog's stop behaviour on Ctrl+C.
#pragma once

class ProgressDisplay;
struct TaskTable;

// Converts the first `count` tasks and returns the exit status: 0 when every task was converted,
// 1 when any failed, 128 + signal (130 for Ctrl+C) when stopped.
int RunBatch(TaskTable& table, int count, ProgressDisplay& display);
