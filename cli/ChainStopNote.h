// The command line's note of a chain that stops at a member that is there but refused.
#pragma once

#include <string>

struct TaskTable;

// "the chain QMR07_01.WAV stops before QMR07_03.WAV: Can not open selected input file.
// (Permission denied)": the engine's note, with the system's reason where a failed open or read
// gave one; or "the chain QMR07_01.WAV stops before QMR07_03.WAV: 2 files have that name in other
// letter cases" when several files could be the next member. Empty when the chain of task `index`
// did not stop at a refused or ambiguous member.
std::string ChainStopNote(const TaskTable& table, int index);
