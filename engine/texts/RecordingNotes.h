// The notes and warnings about a task's recording that the front ends show beside it: a first file
// that does not start its recording, what a member's header says about its data, a gap between
// members' time stamps. A chain that
// stopped early: FailureText.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChainGaps.h"

struct TaskTable;

// Fills `text` (1000 bytes) with the warning of a task whose first file does not start its
// recording and whose skip is unknown: "QMR02_05.WAV does not start its recording (QMR02_04.WAV is
// missing): if the recorder cut the file in the middle of a frame, its channels are shifted."
// False (text empty) when there is nothing to warn of.
bool FormatStartWarning(const TaskTable& table, int index, char* text);

enum MemberNoteKind : int32_t {
    NOTE_UNSTATED_SIZE = 0,    // any member taken: its size came from the file's length
    NOTE_PARTIAL_SAMPLES = 1,  // a member before the last one taken: 1 or 2 bytes skipped
    NOTE_SHORT_FILE = 2,       // a member before the last one taken: the run would fail on it
};

// Fills `text` (1000 bytes) with the note of `kind` for member `member` of the task when it
// applies to that member with the task's last member as it now stands; false (text empty) when not.
bool FormatMemberNote(const TaskTable& table, int index, int member, int kind, char* text);

// The warning for one of the chain's gaps (ChainGaps.h): "QMR03_04.WAV starts 2.50 s after
// QMR03_03.WAV ends: the recorder may have lost audio there"; an overlap "... starts 0.75 s
// before ... ends: their time stamps overlap there". Less than 0.01 s is told in samples.
std::string ChainGapWarning(const std::vector<ChainMemberTiming>& members, const ChainGap& gap,
                            uint32_t sampleRate);

// Every gap warning of task `index`'s chain as it is taken (members 0..lastMember), in order;
// none where no two members next to each other carry time references.
std::vector<std::string> TaskChainGapWarnings(const TaskTable& table, int index);
