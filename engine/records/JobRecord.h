// The ConversionJob record: the handles, buffers and counters of a running conversion. The state
// machine (ConversionJob.h) drives it; the finishing step and the task table need only this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "BufferRegion.h"
#include "ChannelDepths.h"
#include "ChannelLevel.h"
#include "ConversionCounts.h"
#include "FailureRecord.h"
#include "FileAccess.h"
#include "TaskRequest.h"

constexpr uint32_t INPUT_BLOCK_BYTES = 4194304;      // one input block per call
// The header of an integer output without a bext copy; the open step sets the task's own from
// its output container (ContainerTable.h).
constexpr uint32_t OUTPUT_HEADER_BYTES = 80;
constexpr int32_t MIN_OUTPUT_BUFFER_BYTES = 131072;  // smallest buffer per output file
constexpr int JOB_MAX_OUTPUTS = 80;                  // one entry per input channel
constexpr int JOB_PATH_CAPACITY = PATH_CAPACITY;
// Folders every output of a task is written into at once (the command line's -o given more than
// once); the window writes into one.
constexpr int JOB_MAX_DESTINATIONS = 4;
// The job holds output i of destination d at slot d * JOB_MAX_OUTPUTS + i: destination 0's slots
// are the outputs' own indices, as the engine's steps know them.
constexpr int JOB_OUTPUT_SLOTS = JOB_MAX_OUTPUTS * JOB_MAX_DESTINATIONS;

inline int OutputSlot(int destination, int output) {
    return destination * JOB_MAX_OUTPUTS + output;
}

// An output of a finished task that the caller flushes and names (TaskRequest's flushByCaller):
// its writing handle, still open and not yet flushed, and its hold against other runs.
struct FinishedOutput {
    int32_t channel = 0;    // the output's first channel: its index in the job
    std::string temporary;  // the hidden name it was written under, in its destination
    FileHandle file = NO_FILE;
    FileHandle hold = NO_FILE;
};

enum JobState : int32_t {
    JOB_IDLE = 0,      // nothing; after construction
    JOB_OPEN = 1,      // open the current task's input, create its outputs
    JOB_COPY = 3,      // de-interleave one block, read the next, change member
    JOB_FINISH = 4,    // finalise the outputs
    JOB_NEXT = 5,      // advance to the next task that is not done
    JOB_COMPLETE = 6,  // the batch ended or was stopped
    JOB_ABORT = 7,     // release the job, deleting the current task's outputs
};

// Why one destination of a task failed: the task's error code it failed with (an ERR_ of
// TaskTable.h; 0: it did not fail), the file and the system's error number.
struct DestinationFailure {
    int32_t code = 0;
    std::string path;
    int32_t error = 0;
};

// A piece of the job's BufferRegion is freed with the region; anything else with delete[].
struct BufferRelease {
    bool owned = true;
    void operator()(uint8_t* bytes) const {
        if (owned) {
            delete[] bytes;
        }
    }
};
using ByteBuffer = std::unique_ptr<uint8_t[], BufferRelease>;

// The task's buffers in one region: the input block and the output buffers at their largest (80
// outputs of at least 128 KiB, together at most one block more than that), with the gaps between
// the pieces. The command line's workers share four blocks of it.
constexpr size_t JOB_REGION_BYTES = 2 * size_t{INPUT_BLOCK_BYTES} +
                                    JOB_MAX_OUTPUTS * size_t{MIN_OUTPUT_BUFFER_BYTES} +
                                    (JOB_MAX_OUTPUTS + 1) * 2 * REGION_GAP_BYTES;

// Owns every handle and buffer of a running conversion. Outside JOB_OPEN..JOB_FINISH every handle
// and buffer entry is empty.
struct ConversionJob {
    int32_t taskCount = 0;      // tasks in the batch, fixed at Start
    int32_t state = JOB_IDLE;   // JobState
    int32_t current = 0;        // current task; -1 after Start, before the first call
    int32_t member = 0;         // chain member being read
    int32_t groupWidth = 0;     // channels per output file
    int32_t bufferBytes = 0;    // capacity of each output buffer
    FileHandle inputFile = NO_FILE;
    // At the slot of each output's first channel in each destination (OutputSlot).
    FileHandle outputFile[JOB_OUTPUT_SLOTS];
    char outputPath[JOB_OUTPUT_SLOTS][JOB_PATH_CAPACITY];
    ByteBuffer inputBuffer;                      // INPUT_BLOCK_BYTES
    ByteBuffer outputBuffer[JOB_MAX_OUTPUTS];    // bufferBytes each
    uint64_t memberBytesRead = 0;  // data bytes of the current member consumed
    uint32_t inputFill = 0;        // valid bytes in inputBuffer
    uint32_t inputPos = 0;         // next byte to consume in inputBuffer
    uint64_t inputDataOffset = 0;  // file offset of the current member's first audio byte
    int32_t channels = 0;          // of the current task
    int32_t bytesPerSample = 0;    // container size: (bits + 7) / 8
    int32_t outputFill = 0;        // bytes held in each output buffer
    int32_t groupChannel = 0;      // first channel of the group being filled
    int32_t frameByte = 0;         // byte position within the group frame being filled
    uint64_t bytesDone = 0;        // input bytes of complete frames of the current task
    uint64_t outputOffset = 0;     // file offset of the next flush, the same in every output
    // Data bytes at the start of the task's stream skipped to its first whole frame: they may run
    // past the first member's end into the following ones. skipBytesLeft of them are still to be
    // skipped (the engine's steps skip them block by block, member by member).
    uint32_t startSkipBytes = 0;
    uint32_t skipBytesLeft = 0;
    // False from the open step until the copy of the task's stream begins: at the first copy
    // step, or when the command line's block runner takes the whole copy over (it takes only a
    // copy not begun).
    bool copyBegun = false;
    // Bytes in front of each output's audio: the 80-byte header (94 for float samples), or with
    // the input's bext chunk copied (the command line) that chunk too. Set when a task is opened.
    uint32_t headerBytes = OUTPUT_HEADER_BYTES;
    ByteBuffer bext;               // the bext body every output of the task gets; empty: none
    uint32_t bextBytes = 0;        // its length
    // What converting the task's samples to the request's format did to each output, in the
    // output set's order (the block runner's; emptied when a task opens): GetTaskResult.
    bool samplesConverted = false;
    std::vector<ConversionCounts> conversionCounts;
    BufferRegion buffers;          // holds inputBuffer and the outputBuffer entries
    // What the front end asked for the tasks it opens (SetTaskRequest): read, never written, by
    // the steps and the block runner.
    TaskRequest request;
    // What the block runner measured of the current task as the request asked (TaskResult.h):
    // each output's peak with a peakEnough, each input channel's levels with channelLevels and
    // what each integer depth would do to it with channelDepths. Emptied when a task is opened.
    std::vector<uint32_t> outputPeak;
    std::vector<ChannelLevel> channelLevels;
    std::vector<ChannelDepths> channelDepths;
    std::string temporaryPath[JOB_OUTPUT_SLOTS];  // written TEMPORARY: the file each output is
    // Written TEMPORARY: each temporary file held from its creation (FileHoldAgainstOthers) so
    // that another run leaves it alone; the caller releases them (ReleaseOutputHolds) after the
    // renames, a failed task's release after its files are deleted.
    FileHandle outputHold[JOB_OUTPUT_SLOTS];
    // The destinations the current task writes (the request's, at least 1), and what became of
    // each: a destination that failed (full, unplugged, read-only) has its files deleted and its
    // failure kept here while the others go on; the task fails only when every one has failed.
    int32_t destinationCount = 1;
    DestinationFailure destinationFailure[JOB_MAX_DESTINATIONS];
    // Written TEMPORARY with flushByCaller: the outputs of the task just finished, open, until
    // the caller takes them (TakeFinishedOutputs); the next task's open step closes those left.
    std::vector<FinishedOutput> finished;
    // The file the current task failed on and the system's error number for it (FileLastError):
    // what the task's error code cannot tell. Written only through NoteFailedFile and NoteFailure,
    // which keep the first failure; cleared when a task is opened (ClearFailure). Empty and 0 when
    // the failure concerns no one file or the system gave no reason.
    char failedPath[JOB_PATH_CAPACITY];
    int32_t failedError = 0;
    uint64_t failedMissingBytes = 0;  // a member before the last that ended short: by how much

    ConversionJob();
};

// A buffer of `bytes` from the job's region; empty when it does not fit.
ByteBuffer TakeJobBuffer(ConversionJob& job, size_t bytes);

// Closes and frees everything the job holds; output files still held are deleted. Safe to call
// again: every entry is reset to empty.
void ReleaseJobSlots(ConversionJob& job);

// Lets go of the holds on the task's temporary files (their outputs have their final names, or
// were deleted).
void ReleaseOutputHolds(ConversionJob& job);

// Hands the caller the outputs the finishing step left open (flushByCaller): the caller flushes
// and closes each file, and closes its hold once the output has its final name or was deleted.
// Empty when the task left none.
std::vector<FinishedOutput> TakeFinishedOutputs(ConversionJob& job);

// Closes what the caller did not take of the finished outputs: the files stay as they are, whole
// under their temporary names.
void CloseFinishedOutputs(ConversionJob& job);

// Records `path` as the file the current task failed on, with the system's error of the file
// operation that has just failed (FileLastError). Call before anything else touches a file. The
// first failure of a task is the one kept: once a file is recorded, later calls change nothing
// until ClearFailure.
void NoteFailedFile(ConversionJob& job, const char* path);

// NoteFailedFile with the reason given: `error` (0: the system gave none) and, for a member before
// the last that ended short, the `missingBytes` it lacks. The first failure is kept likewise.
void NoteFailure(ConversionJob& job, const char* path, int32_t error, uint64_t missingBytes = 0);

// Fails destination `d` of the current task alone with error `code`: the failure is noted (the
// file `path` and the system's error `error`), its files are closed and deleted, their holds let
// go. A destination already failed keeps its first failure. Returns the number of destinations
// still good.
int FailDestination(ConversionJob& job, int d, int32_t code, const char* path, int32_t error);

// True while destination `d` of the current task has not failed.
bool DestinationGood(const ConversionJob& job, int d);

// Forgets the failure recorded: a task is being opened.
void ClearFailure(ConversionJob& job);

// The job's record of the current task's failure; `path` points into `job`.
FailureRecord JobFailure(const ConversionJob& job);
