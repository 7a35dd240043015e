// The command line's note of a chain that stops at a member that is there but refused.
#pragma once

#include <string>

struct TaskTable;

// "the chain QMR07_01.WAV stops before QMR07_03.WAV: Can not open selected input file.
// (Permission denied)": the engine's note, with the system's reason where a failed open or read
// gave one. Empty when the chain of task `index` did not stop at a refused member.
std::string ChainStopNote(const TaskTable& table, int index);
