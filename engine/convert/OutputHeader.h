// The finishing step's file work: each output gets its pad byte and iXML chunk behind the audio,
// then its header over the bytes reserved for it, composed by its container (ContainerTable.h).
#pragma once

#include <cstdint>
#include <vector>

struct OutputSet;
struct PlannedOutput;
struct TaskTable;

// The bext body every output of `set` carries (set.bextBytes), composed for the job's current
// task: the input's copy with its line naming a conversion of the samples. False when there is no
// memory.
bool ComposeOutputBext(const TaskTable& table, const OutputSet& set, std::vector<uint8_t>& bext);

// The header of `output` of `set` (set.headerBytes of them into `header`), as its container
// composes it for the current task of the job, the bext copy included (with its line naming a
// conversion of the samples). False when there is no memory, and for an encoded container's
// outputs (FLAC), whose encoder writes their metadata.
bool ComposeOutputHeader(const TaskTable& table, const OutputSet& set, const PlannedOutput& output,
                         uint8_t* header);

// The file work of JOB_FINISH for the outputs of `set` (PlanJobOutputSet with the audio the job
// wrote): final flush, pad byte, iXML chunk, header (none of these for an encoded container,
// whose encoder has finished its files); then the outputs are flushed to the device (written
// TEMPORARY) and closed, or left open for the caller (flushByCaller: job.finished), and the
// buffers freed. False when a write failed: the outputs are still held, for the caller to fail
// the task (its release deletes them).
bool FinishOutputs(TaskTable& table, const OutputSet& set);
