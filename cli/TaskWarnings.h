// What a loaded task should tell its user before it runs: a first file that does not start its
// recording, 24-bit sizes that are not whole samples, a member shorter than its stated size, a
// header that stated no size, a chain whose members' time stamps leave a gap or overlap.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct TaskTable;

// The lines of task `index`, each with "warning: " or "note: " in front, in member order after
// the start warning. Which member notes apply depends on the task's last member as it stands.
std::vector<std::string> TaskWarningLines(const TaskTable& table, int index);

// Prints the warnings a run should show on `err` before it starts (not the notes that only
// describe the task): the start warning, the 24-bit sizes and the chain's gaps, for the first
// `count` tasks, each after the task's input path.
void PrintTaskWarnings(const TaskTable& table, int count, std::FILE* err);

// The notes of members the dry run finds the run would fail on (a member before the last one
// taken that is shorter than its stated size); empty when none.
std::vector<std::string> ShortMemberNotes(const TaskTable& table, int index);

// The note of a done task whose header stated no data size: " QMR01_01.WAV: the header stated
// no data size ...", for its done line; empty when none.
std::string UnstatedSizeNote(const TaskTable& table, int index);
