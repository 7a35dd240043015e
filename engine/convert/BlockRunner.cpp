#include "BlockRunner.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ConversionJob.h"
#include "Deinterleave.h"
#include "FlacContainer.h"
#include "FloatLevels.h"
#include "InputScan.h"
#include "LevelColumns.h"
#include "LevelScan.h"
#include "ListedSplit.h"
#include "MemberWalk.h"
#include "OutputHeader.h"
#include "OutputList.h"
#include "OutputSamples.h"
#include "OutputSet.h"
#include "RecordingChain.h"
#include "TaskTable.h"

namespace {

// One member's share of the data stream (MemberWalk.h) and the file it is read from.
struct MemberRange {
    FileHandle file = NO_FILE;
    MemberSpan span;
    uint64_t bytes = 0;  // bytes written from it: from span.fileOffset + span.skipBytes on
    uint64_t fileBytes = 0;  // the file's length when the task began
    std::string path;    // named when a read of it fails
};

// The members the runner opened itself (1 and on) are closed when it ends; member 0 is the job's.
struct MemberRanges {
    std::vector<MemberRange> members;
    ~MemberRanges() {
        for (size_t m = 1; m < members.size(); ++m) {
            FileClose(members[m].file);
        }
    }
};

struct EncodeTurn;

// Everything the workers share. The atomics are the only fields written while they run.
struct BlockPlan {
    SplitShape shape;
    const OutputList* list = nullptr;  // the command line's list; null: the layout's groups
    // What the request has measured, for a list only: each output's peak up to this magnitude
    // (0: none), every input channel's levels, what each integer depth would do to every input
    // channel.
    uint32_t peakEnough = 0;
    bool channelLevels = false;
    bool channelDepths = false;  // and the input's samples in this format
    SampleFormat inputFormat = SAMPLE_INT16;
    bool layoutSplit = true;
    bool floatSamples = false;  // levels and peaks of float samples
    uint32_t frameBytes = 0;
    int32_t outputs = 0;
    uint32_t groupBytes[JOB_MAX_OUTPUTS];  // bytes of each output's frame
    uint64_t blockFrames = 0;
    uint64_t totalFrames = 0;
    uint64_t blocks = 0;
    uint32_t headerBytes = 0;  // in front of each output's audio
    const MemberRange* members = nullptr;
    size_t memberCount = 0;
    // Each output in each destination (TaskRequest.h), in order, and which destinations failed:
    // a destination whose write fails is left alone from then on while the others go on, with
    // the first failure of each kept for the job (guarded by failedLock).
    int destinations = 1;
    FileHandle outputFile[JOB_MAX_DESTINATIONS][JOB_MAX_OUTPUTS];
    const char* outputPath[JOB_MAX_DESTINATIONS][JOB_MAX_OUTPUTS];
    std::atomic<bool> destinationFailed[JOB_MAX_DESTINATIONS] = {};
    DestinationFailure destinationFailure[JOB_MAX_DESTINATIONS];
    std::mutex failedLock;
    int32_t outputIndex[JOB_MAX_OUTPUTS];    // the job's index of each output: its first channel
    // The samples converted on the way (--bits): each output's bytes per frame as written, its
    // channels, and the noise of its dither. Without a conversion writtenBytes is groupBytes.
    OutputSamples samples;
    uint32_t writtenBytes[JOB_MAX_OUTPUTS];
    const std::vector<int32_t>* outputChannels[JOB_MAX_OUTPUTS];
    DitherChoice dither[JOB_MAX_OUTPUTS];
    // FLAC outputs: one encoder per output, which needs the output's blocks in order. Each output
    // has its turn (the block it encodes next): the worker with block k encodes output o once
    // block k-1 of o is encoded, walking the outputs in order, so the worker on block k+1 follows
    // one output behind, the one on k+2 two behind, and as many encoders run at once as there
    // are workers (up to one per output).
    bool encoded = false;
    FlacOutput* flac = nullptr;               // one per output
    EncodeTurn* turns = nullptr;              // one per output
    OutputWriteObserver* observer = nullptr;  // the job's: told of every slice written
    InputReadObserver* reader = nullptr;      // the job's: told of every byte of each member
    // The outputs are flushed to the device before their final names (the job's temporaryNames):
    // each slice is handed to the device as it is written, and the slice written two blocks
    // before waited for, so that the flush at the end finds little left and dirty pages stay
    // within a few blocks per output.
    bool writeBack = false;
    // The observers are told of each block's bytes in block order (a hash takes bytes in file
    // order): a worker that finishes a block before the one ahead of it waits for its turn, so no
    // block is copied to wait. The block whose turn it is; guarded by toldLock.
    uint64_t toldBlocks = 0;
    std::mutex toldLock;
    std::condition_variable toldTurn;
    std::atomic<uint64_t> nextBlock{0};
    std::atomic<uint64_t> bytesDone{0};
    std::atomic<int32_t> error{ERR_NONE};
    std::atomic<bool> stop{false};
    // The file and the system's error of the first failure; written only by the worker whose
    // failure is reported, read after every worker has ended.
    const char* failedPath = nullptr;
    int32_t failedError = 0;

    // Called at once after the failed call on `path`, on the worker that made it: the system's
    // last error is kept per thread, so it is that call's reason.
    void Fail(int32_t code, const char* path) {
        const int32_t systemError = FileLastError();
        int32_t none = ERR_NONE;
        if (error.compare_exchange_strong(none, code)) {  // the first failure is the one reported
            failedPath = path;
            failedError = systemError;
        }
        stop.store(true);
    }

    // Fails destination `d` alone, at once after the failed call on `path`; the run fails when
    // no destination is left (the job then names the first destination's failure).
    void FailDestination(int d, const char* path) {
        const int32_t systemError = FileLastError();
        if (destinations == 1) {
            Fail(ERR_OUTPUT_WRITE, path);
            return;
        }
        std::lock_guard<std::mutex> hold(failedLock);
        if (!destinationFailed[d].load()) {
            destinationFailure[d] = DestinationFailure{ERR_OUTPUT_WRITE, path, systemError};
            destinationFailed[d].store(true);
        }
        for (int other = 0; other < destinations; ++other) {
            if (!destinationFailed[other].load()) {
                return;
            }
        }
        int32_t none = ERR_NONE;
        error.compare_exchange_strong(none, ERR_OUTPUT_WRITE);
        stop.store(true);
    }
};

// Every write of an output's bytes goes through here: `count` bytes at `at` of output `k`, into
// each destination that has not failed (one that fails is failed alone, FailDestination). With
// the plan's writeBack and `handOver` the bytes are handed to the device at once (an encoder's
// many small writes are handed over once per block instead: StartOutputWriteBack). False when the
// run fails.
bool WriteOutputBytes(BlockPlan& plan, int32_t k, uint64_t at, const uint8_t* bytes, uint32_t count,
                      bool handOver = true) {
    for (int d = 0; d < plan.destinations; ++d) {
        if (plan.destinationFailed[d].load()) {
            continue;
        }
        const FileHandle file = plan.outputFile[d][k];
        if (FileWriteAt(file, bytes, count, at) != count) {
            plan.FailDestination(d, plan.outputPath[d][k]);
            continue;
        }
        if (plan.writeBack && handOver) {
            FileStartWriteBack(file, at, count);
        }
    }
    return plan.error.load() == ERR_NONE;
}

// Hands `bytes` of output `k` written at `at` to the device for writing back, in each destination
// left.
void StartOutputWriteBack(const BlockPlan& plan, int32_t k, uint64_t at, uint64_t bytes) {
    for (int d = 0; d < plan.destinations; ++d) {
        if (!plan.destinationFailed[d].load()) {
            FileStartWriteBack(plan.outputFile[d][k], at, bytes);
        }
    }
}

// Waits until `bytes` of output `k` written at `at` are on the device, in each destination left.
void WaitOutputBytes(const BlockPlan& plan, int32_t k, uint64_t at, uint64_t bytes) {
    for (int d = 0; d < plan.destinations; ++d) {
        if (!plan.destinationFailed[d].load()) {
            FileWaitWriteBack(plan.outputFile[d][k], at, bytes);
        }
    }
}

// Output k's encoding turn: the block it encodes next, and where the bytes not yet handed to the
// device for writing back begin.
struct EncodeTurn {
    uint64_t block = 0;
    uint64_t writeBackFrom = 0;
    std::mutex lock;
    std::condition_variable turn;
};

// What an encoder's writes name: the plan and its output.
struct EncodedOutput {
    BlockPlan* plan = nullptr;
    int32_t k = 0;
};

// An encoder's bytes, in file order for its output (its blocks come in turn): written and told to
// the observer as they are. The metadata written over at the end comes last, as a WAV header
// does.
bool WriteEncodedBytes(void* context, uint64_t offset, const uint8_t* bytes, uint32_t count) {
    const EncodedOutput& output = *static_cast<const EncodedOutput*>(context);
    BlockPlan& plan = *output.plan;
    if (!WriteOutputBytes(plan, output.k, offset, bytes, count, false)) {
        return false;
    }
    if (plan.observer != nullptr) {
        plan.observer->OutputWritten(plan.outputIndex[output.k], offset, bytes, count);
    }
    return true;
}

// Encodes output k's `frames` frames of block `block` (packed as the output holds them) in its
// turn; false when the run stops first or the encoder fails (recorded in the plan).
bool EncodeInTurn(BlockPlan& plan, int32_t k, uint64_t block, const uint8_t* samples,
                  uint32_t frames) {
    EncodeTurn& turn = plan.turns[k];
    {
        std::unique_lock<std::mutex> hold(turn.lock);
        while (turn.block != block) {
            if (plan.stop.load()) {
                return false;
            }
            turn.turn.wait_for(hold, std::chrono::milliseconds(20));
        }
    }
    // Only this worker touches the encoder until the turn moves on. What the block's frames
    // made of the file goes to the device in one piece, as a WAV output's slice does.
    FlacOutput& flac = plan.flac[k];
    if (!FlacWritePacked(flac, samples, frames)) {
        // Named by its first destination, unless every destination failed first.
        plan.Fail(ERR_OUTPUT_WRITE, plan.outputPath[0][k]);
        return false;
    }
    if (plan.writeBack && flac.position > turn.writeBackFrom) {
        StartOutputWriteBack(plan, k, turn.writeBackFrom, flac.position - turn.writeBackFrom);
        turn.writeBackFrom = flac.position;
    }
    {
        std::lock_guard<std::mutex> hold(turn.lock);
        turn.block = block + 1;
    }
    turn.turn.notify_all();
    return true;
}

// The encoders of the task's FLAC outputs, released with the runner (a stopped or failed task's
// streams are dropped unfinished; the job deletes their files).
struct FlacEncoders {
    std::unique_ptr<FlacOutput[]> flac;
    std::unique_ptr<EncodeTurn[]> turns;
    std::unique_ptr<EncodedOutput[]> outputs;
    int32_t count = 0;
    ~FlacEncoders() {
        for (int32_t k = 0; flac && k < count; ++k) {
            FlacRelease(flac[k]);
        }
    }
};

struct WorkerBuffers {
    uint8_t* input = nullptr;
    uint8_t* output = nullptr;  // the outputs' slices one after the other; unused for one output
    uint8_t* converted = nullptr;  // the slices in the outputs' samples (--bits); else unused
};

// What one worker measured, added up when every worker has ended: no locks while they run.
struct WorkerLevels {
    uint32_t outputPeak[JOB_MAX_OUTPUTS] = {};
    ChannelLevel channel[JOB_MAX_OUTPUTS];
    ChannelDepths depths[JOB_MAX_OUTPUTS];  // per input channel, with the plan's channelDepths
    ConversionCounts converted[JOB_MAX_OUTPUTS];  // per output, what converting its samples did
    LevelColumns columns;  // the level picture's share of this worker; no channels: none asked
};

// Converts the `frames` frames of output k from the block's input frames into `into`: a run of
// neighbouring channels in one go, channels in another order one by one. The frames are whole,
// so the output's frame numbers place the dither wherever the block is cut.
void ConvertOutput(const BlockPlan& plan, int32_t k, const uint8_t* input, uint8_t* into,
                   uint32_t frames, uint64_t firstFrame, ConversionCounts* counts) {
    const std::vector<int32_t>& channels = *plan.outputChannels[k];
    const int32_t width = static_cast<int32_t>(channels.size());
    const size_t inputSample = static_cast<size_t>(plan.shape.bytesPerSample);
    bool neighbours = true;
    for (int32_t c = 1; c < width; ++c) {
        neighbours = neighbours && channels[c] == channels[0] + c;
    }
    if (neighbours) {
        ConvertFrames(plan.samples.input, plan.samples.output, input + channels[0] * inputSample,
                      plan.frameBytes, width, into, frames, firstFrame, plan.dither[k], counts);
        return;
    }
    const size_t outputSample = static_cast<size_t>(SampleFormatBytes(plan.samples.output));
    for (int32_t c = 0; c < width; ++c) {
        ConvertSamples(plan.samples.input, plan.samples.output, input + channels[c] * inputSample,
                       plan.frameBytes, into + c * outputSample, plan.writtenBytes[k], frames,
                       firstFrame, c, plan.dither[k], counts);
    }
}

// Converts the block's `frames` input frames without dither and gives each output its slice in
// the outputs' samples, one after the other in `converted`: one multichannel output takes the
// converted frames as they are; otherwise the frames are converted a stretch at a time into a
// small buffer that stays in the cache and split from there. Each channel's counts are added to
// every output that takes the channel.
void ConvertAndSplit(const BlockPlan& plan, const uint8_t* input, uint8_t* converted,
                     uint32_t frames, uint8_t** slices, ConversionCounts* outputCounts) {
    ConversionCounts channelCounts[MAX_CHANNELS];
    const int32_t channels = plan.shape.channels;
    if (plan.outputs == 1 && plan.layoutSplit) {
        ConvertInterleaved(plan.samples.input, plan.samples.output, input, channels, converted,
                           frames, channelCounts);
        slices[0] = converted;
    } else {
        const int32_t outputSample = SampleFormatBytes(plan.samples.output);
        const uint32_t outputFrame = static_cast<uint32_t>(channels * outputSample);
        constexpr uint32_t STRETCH_BYTES = 32768;
        alignas(16) uint8_t stretch[STRETCH_BYTES];
        const uint32_t stretchFrames = STRETCH_BYTES / outputFrame;
        SplitShape shape = plan.shape;
        shape.bytesPerSample = outputSample;
        uint8_t* at[JOB_MAX_OUTPUTS];
        uint8_t* next = converted;
        for (int32_t k = 0; k < plan.outputs; ++k) {
            slices[k] = at[k] = next;
            next += plan.blockFrames * plan.writtenBytes[k];
        }
        for (uint32_t done = 0; done < frames; done += stretchFrames) {
            const uint32_t n = frames - done < stretchFrames ? frames - done : stretchFrames;
            ConvertInterleaved(plan.samples.input, plan.samples.output,
                               input + static_cast<size_t>(done) * plan.frameBytes, channels,
                               stretch, n, channelCounts);
            if (plan.layoutSplit) {
                SplitWholeFrames(shape, stretch, at, n);
            } else {
                SplitListedFrames(*plan.list, channels, outputSample, stretch, at, n);
            }
            for (int32_t k = 0; k < plan.outputs; ++k) {
                at[k] += static_cast<size_t>(n) * plan.writtenBytes[k];
            }
        }
    }
    for (int32_t k = 0; k < plan.outputs; ++k) {
        for (const int32_t c : *plan.outputChannels[k]) {
            outputCounts[k].changed += channelCounts[c].changed;
            outputCounts[k].clipped += channelCounts[c].clipped;
            outputCounts[k].nan += channelCounts[c].nan;
        }
    }
}

// Walks `bytes` of the data stream from `position` member after member: a block crosses a
// member's end where the recorder cut the stream, even in the middle of a frame. `piece(m, at,
// count)` gets each member's share at its file offset, in stream order, and ends the walk by
// returning false. Gives the bytes that lie past the last member (0: none), or false when `piece`
// ended the walk.
template <typename Piece>
bool WalkStream(const BlockPlan& plan, uint64_t position, uint64_t bytes, Piece piece,
                uint64_t& beyond) {
    for (size_t m = 0; m < plan.memberCount && bytes > 0; ++m) {
        const MemberRange& member = plan.members[m];
        const uint64_t end = member.span.streamStart + member.bytes;
        if (position >= end) {
            continue;
        }
        const uint64_t at =
            member.span.fileOffset + member.span.skipBytes + (position - member.span.streamStart);
        const uint32_t count =
            static_cast<uint32_t>(end - position < bytes ? end - position : bytes);
        if (!piece(m, at, count)) {
            return false;
        }
        position += count;
        bytes -= count;
    }
    beyond = bytes;
    return true;
}

// Reads `bytes` of the data stream from `position` into `into`. A failure is recorded in the plan
// with the member concerned.
bool ReadStream(BlockPlan& plan, uint64_t position, uint64_t bytes, uint8_t* into) {
    uint64_t beyond = 0;
    const bool read = WalkStream(
        plan, position, bytes,
        [&](size_t m, uint64_t at, uint32_t count) {
            const MemberRange& member = plan.members[m];
            bool failed = false;
            // The lengths were measured before the run: fewer bytes now means the file changed.
            if (FileReadAt(member.file, into, count, at, &failed) != count) {
                plan.Fail(ERR_INPUT_READ, member.path.c_str());
                return false;
            }
            into += count;
            return true;
        },
        beyond);
    if (read && beyond != 0) {
        plan.Fail(ERR_INPUT_READ, nullptr);
        return false;
    }
    return read;
}

// Tells the observers of block `block` (`inputBytes` read into `input`, each output's slice as
// written in `written`) once every block before it has been told; false when the run stops first.
bool TellBlockInTurn(BlockPlan& plan, uint64_t block, const uint8_t* input, uint32_t inputBytes,
                     const uint8_t* const* written, uint32_t frames) {
    std::unique_lock<std::mutex> hold(plan.toldLock);
    // A failure or a stop of the other worker ends the wait: its block will not be told.
    while (plan.toldBlocks != block) {
        if (plan.stop.load()) {
            return false;
        }
        plan.toldTurn.wait_for(hold, std::chrono::milliseconds(20));
    }
    if (plan.reader != nullptr) {
        uint64_t beyond = 0;
        WalkStream(
            plan, block * plan.blockFrames * plan.frameBytes, inputBytes,
            [&](size_t m, uint64_t at, uint32_t count) {
                plan.reader->InputRead(static_cast<int>(m), at, input, count);
                input += count;
                return true;
            },
            beyond);
    }
    // Encoded outputs tell their bytes as their encoders write them.
    for (int32_t k = 0; plan.observer != nullptr && !plan.encoded && k < plan.outputs; ++k) {
        const uint64_t at = plan.headerBytes + block * plan.blockFrames * plan.writtenBytes[k];
        plan.observer->OutputWritten(plan.outputIndex[k], at, written[k],
                                     frames * plan.writtenBytes[k]);
    }
    ++plan.toldBlocks;
    plan.toldTurn.notify_all();
    return true;
}

// Splits and writes one block; false after a failure (recorded in the plan). Converted outputs
// (--bits) are converted from the block's input frames; they are split in the input's samples
// only where their peaks are asked for (--skip-silent's level is the input's).
bool CopyBlock(BlockPlan& plan, const WorkerBuffers& buffers, WorkerLevels& levels,
               uint64_t block) {
    const uint64_t firstFrame = block * plan.blockFrames;
    const uint64_t left = plan.totalFrames - firstFrame;
    const uint32_t frames = static_cast<uint32_t>(left < plan.blockFrames ? left : plan.blockFrames);
    const uint32_t inputBytes = frames * plan.frameBytes;
    if (!ReadStream(plan, firstFrame * plan.frameBytes, inputBytes, buffers.input)) {
        return false;
    }
    if (levels.columns.channels > 0) {
        // One look at the block for the picture's columns and the channels' levels alike.
        AddLevelColumns(levels.columns, firstFrame, buffers.input, frames,
                        plan.channelLevels ? levels.channel : nullptr);
    } else if (plan.channelLevels) {
        auto scan = plan.floatSamples ? ScanFloatChannelLevels : ScanChannelLevels;
        scan(buffers.input, frames, plan.shape.channels, plan.shape.bytesPerSample,
             levels.channel);
    }
    if (plan.channelDepths) {
        ScanChannelDepths(buffers.input, frames, plan.shape.channels, plan.inputFormat,
                          levels.depths);
    }
    const uint32_t enough = plan.peakEnough;
    uint8_t* slices[JOB_MAX_OUTPUTS];
    if (plan.outputs == 1 && plan.layoutSplit) {
        slices[0] = buffers.input;  // one multichannel output: the frames as they are
    } else if (!plan.samples.converts || enough > 0) {
        uint8_t* next = buffers.output;
        for (int32_t k = 0; k < plan.outputs; ++k) {
            slices[k] = next;
            next += plan.blockFrames * plan.groupBytes[k];
        }
        if (plan.layoutSplit) {
            SplitWholeFrames(plan.shape, buffers.input, slices, frames);
        } else {
            SplitListedFrames(*plan.list, plan.shape.channels, plan.shape.bytesPerSample,
                              buffers.input, slices, frames);
        }
    }
    // Without dither every output's samples are converted in one go from the block's frames; with
    // it output by output, each channel's noise placed by its place in the output.
    uint8_t* convertedSlices[JOB_MAX_OUTPUTS];
    const bool convertsByOutput = plan.samples.converts && plan.samples.dither;
    if (plan.samples.converts && !plan.samples.dither) {
        ConvertAndSplit(plan, buffers.input, buffers.converted, frames, convertedSlices,
                        levels.converted);
    }
    uint8_t* converted = buffers.converted;
    const uint8_t* writtenSlices[JOB_MAX_OUTPUTS];
    for (int32_t k = 0; k < plan.outputs; ++k) {
        // An output whose peak has reached the level asked about needs no more looks.
        if (levels.outputPeak[k] < enough) {
            const uint32_t sliceBytes = frames * plan.groupBytes[k];
            auto samplePeak = plan.floatSamples ? FloatSamplePeak : SamplePeak;
            const uint32_t peak =
                samplePeak(slices[k], sliceBytes / static_cast<uint32_t>(plan.shape.bytesPerSample),
                           plan.shape.bytesPerSample, enough);
            levels.outputPeak[k] = peak > levels.outputPeak[k] ? peak : levels.outputPeak[k];
        }
        const uint8_t* written = plan.samples.converts ? convertedSlices[k] : slices[k];
        if (convertsByOutput) {
            ConvertOutput(plan, k, buffers.input, converted, frames, firstFrame,
                          &levels.converted[k]);
            written = converted;
            converted += plan.blockFrames * plan.writtenBytes[k];
        }
        if (plan.encoded) {
            if (!EncodeInTurn(plan, k, block, written, frames)) {
                return false;
            }
            writtenSlices[k] = written;
            continue;
        }
        const uint32_t writtenBytes = frames * plan.writtenBytes[k];
        const uint64_t at = plan.headerBytes + firstFrame * plan.writtenBytes[k];
        if (!WriteOutputBytes(plan, k, at, written, writtenBytes)) {
            return false;
        }
        writtenSlices[k] = written;
        if (plan.writeBack && block >= 2) {
            const uint64_t blockBytes = plan.blockFrames * plan.writtenBytes[k];
            WaitOutputBytes(plan, k, at - 2 * blockBytes, blockBytes);
        }
    }
    if ((plan.observer != nullptr || plan.reader != nullptr) &&
        !TellBlockInTurn(plan, block, buffers.input, inputBytes, writtenSlices, frames)) {
        return false;
    }
    plan.bytesDone.fetch_add(inputBytes);
    return true;
}

// Takes blocks until none is left, a failure or a stop. `poll` (the calling thread's worker only)
// runs before each block.
void Work(BlockPlan& plan, WorkerBuffers buffers, WorkerLevels& levels,
          const std::function<void()>& poll) {
    for (;;) {
        if (poll) {
            poll();
        }
        if (plan.stop.load()) {
            return;
        }
        const uint64_t block = plan.nextBlock.fetch_add(1);
        if (block >= plan.blocks || !CopyBlock(plan, buffers, levels, block)) {
            return;
        }
    }
}

// Opens members 1..last through the engine's own calls (OpenMember, ScanWaveFile: the same
// checks as the engine's change of member) and measures every member's range. False with the
// task's error code in `error` and, as the engine names it, the member concerned noted in the job.
bool MeasureMembers(TaskTable& table, MemberRanges& ranges, int32_t* error) {
    ConversionJob& job = table.job;
    const TaskRecord& task = table.tasks[job.current];
    *error = ERR_INPUT_READ;
    for (int32_t m = 0; m <= task.lastMember; ++m) {
        ranges.members.push_back(MemberRange{});
        MemberRange& range = ranges.members.back();
        char path[PATH_CAPACITY];
        if (m == 0) {
            range.path = task.inputPath;
        } else if (BuildMemberPath(table, job.current, m, path)) {
            range.path = path;
        }
        uint64_t dataOffset = job.inputDataOffset;
        if (m == 0) {
            range.file = job.inputFile;
        } else {
            range.file = OpenMember(table, job.current, m);
            if (range.file == NO_FILE) {
                NoteFailedMember(table, m);
                return false;
            }
            uint8_t probe[HEADER_PROBE_BYTES];
            bool failed = false;
            uint32_t got = FileReadAt(range.file, probe, HEADER_PROBE_BYTES, 0, &failed);
            if (failed || got < MIN_INPUT_BYTES ||
                !ScanWaveFile(table, job.current, m, range.file, probe, got, &dataOffset)) {
                NoteFailedMember(table, m);
                return false;
            }
        }
        uint64_t length = 0;
        if (!FileLength(range.file, &length)) {
            NoteFailedMember(table, m);
            return false;
        }
        const uint64_t held = length > dataOffset ? length - dataOffset : 0;
        const uint64_t missing = CutMemberMissingBytes(task, m, held);
        if (missing != 0) {
            NoteCutMember(table, m, missing);
            return false;
        }
        range.fileBytes = length;
        range.span = GetMemberSpan(table, job.current, m, dataOffset);
        range.bytes = SpanBytesWritten(range.span, held);
    }
    *error = ERR_NONE;
    return true;
}

// The member whose data holds stream position `position`, for the progress line.
int32_t MemberAt(const MemberRanges& ranges, uint64_t position) {
    int32_t member = 0;
    for (size_t m = 0; m < ranges.members.size(); ++m) {
        if (ranges.members[m].span.streamStart <= position) {
            member = static_cast<int32_t>(m);
        }
    }
    return member;
}

// The workers' measures into the job's result (TaskResult.h).
void AddUpLevels(const BlockPlan& plan, ConversionJob& job, const WorkerLevels* workers,
                 int workerCount, int32_t outputs, int32_t channels) {
    if (plan.peakEnough > 0) {
        job.outputPeak.assign(static_cast<size_t>(outputs), 0);
        for (int32_t k = 0; k < outputs; ++k) {
            for (int w = 0; w < workerCount; ++w) {
                const uint32_t peak = workers[w].outputPeak[k];
                uint32_t& sum = job.outputPeak[static_cast<size_t>(k)];
                sum = peak > sum ? peak : sum;
            }
        }
    }
    if (plan.channelLevels) {
        job.channelLevels.resize(static_cast<size_t>(channels));
        for (int32_t c = 0; c < channels; ++c) {
            ChannelLevel& sum = job.channelLevels[static_cast<size_t>(c)];
            for (int w = 0; w < workerCount; ++w) {
                sum.peak =
                    workers[w].channel[c].peak > sum.peak ? workers[w].channel[c].peak : sum.peak;
                sum.clipped += workers[w].channel[c].clipped;
                sum.nan += workers[w].channel[c].nan;
                sum.infinite += workers[w].channel[c].infinite;
            }
        }
    }
    if (plan.channelDepths) {
        job.channelDepths.resize(static_cast<size_t>(channels));
        for (int32_t c = 0; c < channels; ++c) {
            ChannelDepths& sum = job.channelDepths[static_cast<size_t>(c)];
            for (int w = 0; w < workerCount; ++w) {
                for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
                    sum.changed[d] += workers[w].depths[c].changed[d];
                    sum.clipped[d] += workers[w].depths[c].clipped[d];
                }
            }
        }
    }
}

// Where the workers begin reading `member` in its file (its end, when the start skip takes more
// than a cut member holds).
uint64_t AudioStart(const MemberRange& member) {
    const uint64_t start = member.span.fileOffset + member.span.skipBytes;
    return start < member.fileBytes ? start : member.fileBytes;
}

// Tells the reader of bytes `from`..`to` of member `m`, those the workers do not read (its header
// and what lies in front of the audio, or the chunks behind it), read with the runner's own handle
// through `block`. A read that fails leaves the member's record short, and the caller hashes the
// file itself; the task does not fail on it, as its audio was read.
void TellBytesAround(const BlockPlan& plan, size_t m, uint64_t from, uint64_t to, uint8_t* block,
                     size_t blockBytes) {
    const MemberRange& member = plan.members[m];
    while (from < to) {
        const uint32_t piece =
            static_cast<uint32_t>(to - from < blockBytes ? to - from : blockBytes);
        bool failed = false;
        if (FileReadAt(member.file, block, piece, from, &failed) != piece) {
            return;
        }
        plan.reader->InputRead(static_cast<int>(m), from, block, piece);
        from += piece;
    }
}

// The header each output will get when every block is written, told to the observer before the
// first slice, so that a hash of the whole file can begin with it. False when there is no memory.
bool TellPlannedHeaders(TaskTable& table, const BlockPlan& plan) {
    try {
        const OutputSet set = PlanJobOutputSet(
            table, plan.totalFrames * static_cast<uint64_t>(plan.shape.bytesPerSample));
        std::vector<uint8_t> header(set.headerBytes);
        for (size_t k = 0; k < set.outputs.size() && k < static_cast<size_t>(plan.outputs); ++k) {
            if (!ComposeOutputHeader(table, set, set.outputs[k], header.data())) {
                return false;
            }
            plan.observer->OutputPlanned(plan.outputIndex[k], header.data(), set.headerBytes);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The destinations that failed in the run fail in the job: their files are deleted, their reasons
// kept for the task's result.
void KeepDestinationFailures(ConversionJob& job, const BlockPlan& plan) {
    for (int d = 0; d < plan.destinations; ++d) {
        const DestinationFailure& failure = plan.destinationFailure[d];
        if (plan.destinationFailed[d].load() && DestinationGood(job, d)) {
            FailDestination(job, d, failure.code, failure.path.c_str(), failure.error);
        }
    }
}

// A run that failed: the task fails with the failed worker's file and error or, when every
// destination failed, with the first destination's.
JobState EndFailedCopy(TaskTable& table, BlockPlan& plan) {
    ConversionJob& job = table.job;
    KeepDestinationFailures(job, plan);
    if (plan.failedPath != nullptr) {
        NoteFailure(job, plan.failedPath, plan.failedError);  // the failed worker's error
    } else if (plan.destinations > 1) {
        const DestinationFailure& first = job.destinationFailure[0];
        NoteFailure(job, first.path.c_str(), first.error);
    }
    FailTask(table, plan.error.load());
    return JOB_NEXT;
}

// How many workers run the copy: `asked` when the caller names a count (up to the most the runner
// has buffers for), else two, as the disk's speed is what a plain split waits for; encoded
// outputs, where the encoders' work is what the run waits for, get one worker per processor the
// machine has beside the calling one's other work, up to one per output (no more can encode at
// once: each output's encoder takes its blocks in turn) and at most RUNNER_MAX_WORKERS.
int RunnerWorkers(int asked, bool encoded, int32_t outputs) {
    if (asked > 0) {
        return asked < RUNNER_MAX_WORKERS ? asked : RUNNER_MAX_WORKERS;
    }
    if (!encoded) {
        return 2;
    }
    const unsigned processors = std::thread::hardware_concurrency();  // 0: not known
    int count = processors > 1 ? static_cast<int>(processors) - 1 : 2;
    count = count < outputs ? count : static_cast<int>(outputs);
    count = count < RUNNER_MAX_WORKERS ? count : RUNNER_MAX_WORKERS;
    return count > 2 ? count : 2;
}

// Starts one encoder per output of the FLAC set, each writing its metadata through the runner's
// write path. False after a failure: ERR_OUTPUT_WRITE in the plan with the file noted, or no
// memory.
bool StartEncoders(TaskTable& table, const OutputSet& set, BlockPlan& plan,
                   FlacEncoders& encoders) {
    std::vector<uint8_t> bext;
    try {
        encoders.flac.reset(new FlacOutput[static_cast<size_t>(plan.outputs)]);
        encoders.turns.reset(new EncodeTurn[static_cast<size_t>(plan.outputs)]);
        encoders.outputs.reset(new EncodedOutput[static_cast<size_t>(plan.outputs)]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    encoders.count = plan.outputs;
    plan.flac = encoders.flac.get();
    plan.turns = encoders.turns.get();
    if (!ComposeOutputBext(table, set, bext)) {
        return false;
    }
    const uint32_t sampleRate = table.tasks[table.job.current].sampleRate;
    for (int32_t k = 0; k < plan.outputs; ++k) {
        encoders.outputs[k] = {&plan, k};
        FlacStreamParts parts;
        const FlacOutputSpec settings =
            FlacStreamOf(set, set.outputs[static_cast<size_t>(k)], sampleRate, plan.totalFrames,
                         bext.empty() ? nullptr : bext.data(), parts);
        // The encoder writes through WriteEncodedBytes into every destination: no file of its own.
        if (!FlacStart(encoders.flac[k], NO_FILE, settings, WriteEncodedBytes,
                       &encoders.outputs[k])) {
            plan.Fail(ERR_OUTPUT_WRITE, plan.outputPath[0][k]);  // unless every destination failed
            return false;
        }
    }
    return true;
}

}  // namespace

JobState RunCopyInBlocks(TaskTable& table, const std::function<bool()>& poll, uint32_t blockBytes,
                         int workers) {
    ConversionJob& job = table.job;
    if (job.state == JOB_COPY && job.copyBegun && !job.inputBuffer) {
        return JOB_COPY;  // a copy this runner stopped: only the abort is left for it
    }
    if (!IsTaskIndex(job.current) || !CopyNotBegun(job)) {
        if (job.state == JOB_COPY &&
            (job.request.outputs != nullptr || table.options.outputFormat >= 0 ||
             job.destinationCount > 1 || table.options.flacLevel >= 0)) {
            // The engine's steps know no list of outputs, convert no samples, encode none and
            // write one destination.
            FailTask(table, ERR_OUTPUT_WRITE);
            return JOB_NEXT;
        }
        return RunConversionStep(table);
    }
    const TaskRecord& task = table.tasks[job.current];
    MemberRanges ranges;
    int32_t error = ERR_NONE;
    if (!MeasureMembers(table, ranges, &error)) {
        FailTask(table, error);
        return JOB_NEXT;
    }

    BlockPlan plan;
    plan.shape = {job.channels, job.bytesPerSample, job.groupWidth};
    plan.floatSamples = task.floatSamples != 0;
    plan.frameBytes = static_cast<uint32_t>(job.channels * job.bytesPerSample);
    // The outputs as the open step created them. The window's layouts split as the specialised
    // copies do; a list of the command line's does so too where it is a layout.
    OutputSet set;
    try {
        set = PlanJobOutputSet(table, 0);
    } catch (const std::bad_alloc&) {
        FailTask(table, ERR_NO_MEMORY);
        return JOB_NEXT;
    }
    plan.list = job.request.outputs;
    plan.peakEnough = plan.list != nullptr ? job.request.peakEnough : 0;
    plan.channelLevels = plan.list != nullptr && job.request.channelLevels;
    plan.channelDepths = plan.list != nullptr && job.request.channelDepths &&
                         SampleFormatOf(job.bytesPerSample, plan.floatSamples, &plan.inputFormat);
    int32_t groupWidth = job.groupWidth;
    plan.layoutSplit = plan.list == nullptr || IsLayoutSplit(*plan.list, job.channels, &groupWidth);
    if (plan.layoutSplit) {
        plan.shape.groupWidth = groupWidth;
    }
    plan.outputs = static_cast<int32_t>(set.outputs.size());
    plan.samples = set.samples;
    // Each worker holds its input block, the block split in the input's samples where the
    // outputs take it so (not for one output of every channel, nor for converted outputs unless
    // their peaks are asked for) and, for converted outputs, their slices in the outputs' samples.
    // A worker may hold two blocks' worth of the task's region, as the plain split does (input and
    // output): a conversion's blocks are made smaller only where its buffers would not fit (a
    // wider sample out than in, or peaks asked for). Fewer, larger blocks cost less on the way to
    // the disk. More than two workers (encoded outputs) share the four blocks of two between them,
    // so the region holds them all and the memory stays what it is.
    const uint32_t outputFrameBytes =
        static_cast<uint32_t>(job.channels) * static_cast<uint32_t>(set.bytesPerSample);
    const bool splitsInput =
        !(plan.outputs == 1 && plan.layoutSplit) && (!plan.samples.converts || plan.peakEnough > 0);
    const uint32_t heldFrameBytes = plan.frameBytes + (splitsInput ? plan.frameBytes : 0) +
                                    (plan.samples.converts ? outputFrameBytes : 0);
    const uint32_t block = blockBytes < INPUT_BLOCK_BYTES ? blockBytes : INPUT_BLOCK_BYTES;
    const uint64_t inputFrames = block / plan.frameBytes;
    const int workerCount = RunnerWorkers(workers, set.container->encoded, plan.outputs);
    const uint64_t sharing = static_cast<uint64_t>(workerCount > 2 ? workerCount : 2);
    const uint64_t heldFrames = 4 * uint64_t{block} / (sharing * heldFrameBytes);
    plan.blockFrames = inputFrames < heldFrames ? inputFrames : heldFrames;
    plan.blockFrames = plan.blockFrames > 0 ? plan.blockFrames : 1;
    const MemberRange& last = ranges.members.back();
    plan.totalFrames = (last.span.streamStart + last.bytes) / plan.frameBytes;
    plan.blocks = (plan.totalFrames + plan.blockFrames - 1) / plan.blockFrames;
    plan.members = ranges.members.data();
    plan.memberCount = ranges.members.size();
    plan.observer = job.request.writeObserver;
    plan.reader = job.request.readObserver;
    plan.writeBack = job.request.write == OutputWrite::TEMPORARY;
    plan.headerBytes = job.headerBytes;
    plan.destinations = job.destinationCount;
    for (int d = 0; d < plan.destinations; ++d) {
        plan.destinationFailed[d].store(!DestinationGood(job, d));  // its files were not created
    }
    plan.encoded = set.container->encoded;
    for (int32_t k = 0; k < plan.outputs; ++k) {
        const std::vector<int32_t>& tracks = set.outputs[static_cast<size_t>(k)].channels;
        for (int d = 0; d < plan.destinations; ++d) {
            plan.outputFile[d][k] = job.outputFile[OutputSlot(d, tracks.front())];
            plan.outputPath[d][k] = job.outputPath[OutputSlot(d, tracks.front())];
        }
        plan.outputIndex[k] = tracks.front();
        plan.groupBytes[k] = static_cast<uint32_t>(tracks.size()) * job.bytesPerSample;
        plan.writtenBytes[k] = static_cast<uint32_t>(tracks.size()) * set.bytesPerSample;
        plan.outputChannels[k] = &tracks;
        plan.dither[k].on = plan.samples.dither;
        plan.dither[k].seed = OutputDitherSeed(task.inputPath, tracks.front());
    }

    // The workers' blocks come from the task's region, whose pages the open step has touched
    // already; the job's own buffers are not used again.
    HandCopyOver(job);
    const size_t pieceBytes = static_cast<size_t>(plan.blockFrames) * plan.frameBytes;
    WorkerBuffers buffers[RUNNER_MAX_WORKERS];
    const size_t convertedBytes =
        plan.samples.converts ? static_cast<size_t>(plan.blockFrames) * outputFrameBytes : 0;
    for (int w = 0; w < workerCount; ++w) {
        WorkerBuffers& worker = buffers[w];
        worker.input = job.buffers.Take(pieceBytes);
        worker.output = splitsInput ? job.buffers.Take(pieceBytes) : worker.input;
        worker.converted = convertedBytes != 0 ? job.buffers.Take(convertedBytes) : worker.input;
        if (worker.input == nullptr || worker.output == nullptr || worker.converted == nullptr) {
            FailTask(table, ERR_NO_MEMORY);
            return JOB_NEXT;
        }
    }
    // An encoded output's metadata is known only when its stream ends (its MD5, its frame sizes):
    // none is planned.
    if (plan.observer != nullptr && !plan.encoded && !TellPlannedHeaders(table, plan)) {
        FailTask(table, ERR_NO_MEMORY);
        return JOB_NEXT;
    }
    for (size_t m = 0; plan.reader != nullptr && m < plan.memberCount; ++m) {
        TellBytesAround(plan, m, 0, AudioStart(plan.members[m]), buffers[0].input, pieceBytes);
    }
    // The reserved header bytes, as the engine's first flush writes them: zero until the header.
    // An encoder writes its own metadata as its stream starts.
    const std::vector<uint8_t> zeros(plan.headerBytes, 0);
    FlacEncoders encoders;
    if (plan.encoded && !StartEncoders(table, set, plan, encoders)) {
        if (plan.error.load() != ERR_NONE) {
            return EndFailedCopy(table, plan);
        }
        FailTask(table, ERR_NO_MEMORY);
        return JOB_NEXT;
    }
    for (int32_t k = 0; !plan.encoded && k < plan.outputs; ++k) {
        if (!WriteOutputBytes(plan, k, 0, zeros.data(), plan.headerBytes)) {
            return EndFailedCopy(table, plan);
        }
        if (plan.observer != nullptr) {
            plan.observer->OutputWritten(plan.outputIndex[k], 0, zeros.data(), plan.headerBytes);
        }
    }

    bool stopped = false;
    auto pollOnCaller = [&]() {
        job.bytesDone = plan.bytesDone.load();
        job.member = MemberAt(ranges, job.bytesDone);
        if (!stopped && !poll()) {
            stopped = true;
            plan.stop.store(true);
        }
    };
    std::unique_ptr<WorkerLevels[]> levels(new (std::nothrow)
                                               WorkerLevels[static_cast<size_t>(workerCount)]);
    if (!levels) {
        FailTask(table, ERR_NO_MEMORY);
        return JOB_NEXT;
    }
    if (job.request.levelColumns != nullptr) {
        // Each worker's columns start empty in the picture's shape; merged when all have ended.
        const int32_t bytesPerSample = job.bytesPerSample;
        try {
            if (PrepareLevelColumns(*job.request.levelColumns, plan.totalFrames, job.channels,
                                    bytesPerSample, plan.floatSamples, job.request.levelColumnsWanted)) {
                for (int w = 0; w < workerCount; ++w) {
                    levels[w].columns = *job.request.levelColumns;
                }
            }
        } catch (const std::bad_alloc&) {
            FailTask(table, ERR_NO_MEMORY);
            return JOB_NEXT;
        }
    }
    // The calling thread is worker 0; each other worker has a thread of its own. Where the system
    // gives fewer threads, the workers that have one take every block between them.
    std::thread helpers[RUNNER_MAX_WORKERS];
    for (int w = 1; w < workerCount; ++w) {
        try {
            helpers[w] = std::thread(Work, std::ref(plan), buffers[w], std::ref(levels[w]),
                                     std::function<void()>());
        } catch (const std::system_error&) {
            break;
        }
    }
    Work(plan, buffers[0], levels[0], pollOnCaller);
    for (std::thread& helper : helpers) {
        if (helper.joinable()) {
            helper.join();
        }
    }
    if (plan.list != nullptr) {
        AddUpLevels(plan, job, levels.get(), workerCount, plan.outputs, job.channels);
    }
    job.samplesConverted = plan.samples.converts;
    job.conversionCounts.assign(static_cast<size_t>(plan.outputs), ConversionCounts());
    for (int32_t k = 0; k < plan.outputs; ++k) {
        ConversionCounts& sum = job.conversionCounts[static_cast<size_t>(k)];
        for (int w = 0; w < workerCount; ++w) {
            sum.changed += levels[w].converted[k].changed;
            sum.clipped += levels[w].converted[k].clipped;
            sum.nan += levels[w].converted[k].nan;
        }
    }
    if (job.request.levelColumns != nullptr && levels[0].columns.channels > 0) {
        *job.request.levelColumns = std::move(levels[0].columns);
        for (int w = 1; w < workerCount; ++w) {
            MergeLevelColumns(*job.request.levelColumns, levels[w].columns);
        }
    }
    job.bytesDone = plan.bytesDone.load();
    if (stopped) {
        job.member = MemberAt(ranges, job.bytesDone);
        return JOB_COPY;
    }
    if (plan.error.load() != ERR_NONE) {
        return EndFailedCopy(table, plan);
    }
    KeepDestinationFailures(job, plan);

    // Behind what the workers read: the rest of a frame the recording ends inside of, the pad
    // byte and the chunks behind the audio.
    const uint64_t streamBytes = plan.totalFrames * plan.frameBytes;
    for (size_t m = 0; plan.reader != nullptr && m < plan.memberCount; ++m) {
        const MemberRange& member = plan.members[m];
        const uint64_t left =
            streamBytes > member.span.streamStart ? streamBytes - member.span.streamStart : 0;
        const uint64_t read = left < member.bytes ? left : member.bytes;
        TellBytesAround(plan, m, AudioStart(member) + read, member.fileBytes, buffers[0].input,
                        pieceBytes);
    }
    // Each stream ends: its last frame, then its metadata over the first form.
    for (int32_t k = 0; plan.encoded && k < plan.outputs; ++k) {
        if (!FlacFinish(encoders.flac[k])) {
            plan.Fail(ERR_OUTPUT_WRITE, plan.outputPath[0][k]);  // unless every destination failed
            return EndFailedCopy(table, plan);
        }
    }
    KeepDestinationFailures(job, plan);  // a destination whose metadata could not be written
    // The finishing step appends the pad byte and the iXML chunk where the data ends.
    for (int32_t k = 0; !plan.encoded && k < plan.outputs; ++k) {
        const uint64_t dataEnd = plan.headerBytes + plan.totalFrames * plan.writtenBytes[k];
        for (int d = 0; d < plan.destinations; ++d) {
            if (DestinationGood(job, d) && !FileSeek(plan.outputFile[d][k], dataEnd)) {
                plan.FailDestination(d, plan.outputPath[d][k]);
                KeepDestinationFailures(job, plan);
            }
        }
        if (plan.error.load() != ERR_NONE) {
            return EndFailedCopy(table, plan);
        }
    }
    EndCopy(table, plan.bytesDone.load(), 0);  // every byte is written: none is held
    return JOB_FINISH;
}
