// The job's input: the header scan of the member being read and the bext copy its outputs get.
#pragma once

#include <cstdint>

struct ConversionJob;
struct TaskTable;

// Frees the job's bext copy; the outputs get the plain 80-byte header.
void ForgetJobBext(ConversionJob& job);

// Reads the bext body at `bodyOffset` of the job's input into the job, prepared for the outputs,
// and sets headerBytes (for the task's sample kind) and the task's bextBytes. A body too short is
// left out (0). ERR_INPUT_READ
// or ERR_NO_MEMORY otherwise. Moves the input's position.
int32_t TakeInputBext(TaskTable& table, uint64_t bodyOffset, uint32_t bodySize);

// The scan of the job's input (the current task's chain member `member`, whose first block the job
// has just read): sets inputPos, and inputDataOffset, to the first audio byte; when the audio
// starts beyond the block, the block is read again from there. For member 0 it also takes the
// input's bext chunk for the outputs when the table's keepTimeStamp option asks for it, and sets
// headerBytes. 0, or ERR_MEMBER_FORMAT when the scan refuses, ERR_INPUT_READ or ERR_NO_MEMORY.
int32_t ScanJobInput(TaskTable& table, int member);
