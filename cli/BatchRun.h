// Runs the batch over the loaded tasks: the engine's step function called back to back, as fast
// as the engine goes, with the dialog's stop behaviour on Ctrl+C.
#pragma once

class ProgressDisplay;
struct TaskTable;

// Converts the first `count` tasks and returns the exit status: 0 when every task was converted,
// 1 when any failed, 128 + signal (130 for Ctrl+C) when stopped.
int RunBatch(TaskTable& table, int count, ProgressDisplay& display);
