// What a front end asks of the engine for the tasks it opens: which outputs, where they are
// written, who is told of the writes and what is measured. Given by value through SetTaskRequest
// (ConversionJob.h) before a task opens; the job keeps it until it is given again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "InputReadObserver.h"
#include "OutputWriteObserver.h"

struct LevelColumns;
struct OutputList;

// Where the run writes an output.
enum class OutputWrite {
    FINAL,      // under its final name
    TEMPORARY,  // under its hidden temporary name until it is whole (TemporaryNames.h)
    DISCARDED,  // on the null device: nothing is kept
};

struct TaskRequest {
    // The command line's choice of outputs (OutputList.h), not owned: it outlives the task. Null:
    // one output per group of the task's layout, as the window splits.
    const OutputList* outputs = nullptr;
    // TEMPORARY: each output under its hidden temporary name (kept in the job's temporaryPath;
    // outputPath keeps the final name the texts give), closed when the task is finished and held
    // against other runs until the caller lets go (ReleaseOutputHolds). DISCARDED: on the null
    // device, nothing stored and nothing deleted, for a conversion that is only compared with
    // earlier outputs through the writeObserver.
    OutputWrite write = OutputWrite::FINAL;
    // With TEMPORARY, the engine itself clears the names before a task and gives the final names
    // when it is finished (FinalOutputNames.h): the window. The command line does both.
    bool finalNamesByEngine = false;
    // With TEMPORARY and the names not given by the engine: the finishing step writes each
    // output's last bytes but neither forces them onto the device nor closes the file; the caller
    // takes the open outputs and their holds (TakeFinishedOutputs), and flushes them before it
    // gives them their final names, while the next task runs (the command line). Without it the
    // finishing step flushes every output itself before it closes it.
    bool flushByCaller = false;
    // Several destinations (the command line's -o given more than once; only the block runner
    // writes them): every output is written into each folder of `destinations`, at its path with
    // `destinationBase`, the start of every task's output base, replaced by that folder. Empty:
    // the one destination the task's base names. At most JOB_MAX_DESTINATIONS.
    std::string destinationBase;
    std::vector<std::string> destinations;
    OutputWriteObserver* writeObserver = nullptr;  // told of every slice written; not owned
    // Told of every byte of each member the block runner reads (the window's steps tell none);
    // not owned.
    InputReadObserver* readObserver = nullptr;
    // Above 0: the block runner measures each output's peak, and looks no further into an output
    // once its peak has reached this magnitude (1: silence or not).
    uint32_t peakEnough = 0;
    bool channelLevels = false;  // the block runner measures every input channel's levels
    // The block runner finds, for every input channel, what writing it in 16-, 24- and 32-bit
    // integer samples would round and clip (--levels).
    bool channelDepths = false;
    // The level picture (--report FILE.html): `levelColumns` (not owned), which the block runner
    // prepares for the task's stream and fills as it copies (every input channel's peak, clipped
    // samples and silence per column, at most `levelColumnsWanted` columns); left with no columns
    // when the task is not copied (converted earlier, failed before its copy). Null: no picture.
    LevelColumns* levelColumns = nullptr;
    uint32_t levelColumnsWanted = 0;
};
