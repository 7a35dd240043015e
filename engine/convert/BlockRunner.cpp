#include "BlockRunner.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ConversionJob.h"
#include "Deinterleave.h"
#include "FloatLevels.h"
#include "InputScan.h"
#include "LevelColumns.h"
#include "LevelScan.h"
#include "ListedSplit.h"
#include "MemberWalk.h"
#include "OutputList.h"
#include "OutputSet.h"
#include "RecordingChain.h"
#include "TaskTable.h"

namespace {

// One member's share of the data stream (MemberWalk.h) and the file it is read from.
struct MemberRange {
    FileHandle file = NO_FILE;
    MemberSpan span;
    uint64_t bytes = 0;  // bytes written from it: from span.fileOffset + span.skipBytes on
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

// Everything the two workers share. The atomics are the only fields written while they run.
struct BlockPlan {
    SplitShape shape;
    const OutputList* list = nullptr;  // the command line's list; null: the layout's groups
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
    FileHandle outputFile[JOB_MAX_OUTPUTS];  // one per output, in order
    const char* outputPath[JOB_MAX_OUTPUTS];
    int32_t outputIndex[JOB_MAX_OUTPUTS];    // the job's index of each output: its first channel
    OutputWriteObserver* observer = nullptr;  // the job's: told of every slice written
    std::atomic<uint64_t> nextBlock{0};
    std::atomic<uint64_t> bytesDone{0};
    std::atomic<int32_t> error{ERR_NONE};
    std::atomic<bool> stop{false};
    // The file and the system's error of the first failure; written only by the worker whose
    // failure is reported, read after both have ended.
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
};

struct WorkerBuffers {
    uint8_t* input = nullptr;
    uint8_t* output = nullptr;  // the outputs' slices one after the other; unused for one output
};

// What one worker measured, added up when both have ended: no locks while they run.
struct WorkerLevels {
    uint32_t outputPeak[JOB_MAX_OUTPUTS] = {};
    ChannelLevel channel[JOB_MAX_OUTPUTS];
    LevelColumns columns;  // the level picture's share of this worker; no channels: none asked
};

// Reads `bytes` of the data stream from `position` into `into`, member after member: a block
// crosses a member's end where the recorder cut the stream, even in the middle of a frame. A
// failure is recorded in the plan with the member concerned.
bool ReadStream(BlockPlan& plan, uint64_t position, uint64_t bytes, uint8_t* into) {
    for (size_t m = 0; m < plan.memberCount && bytes > 0; ++m) {
        const MemberRange& member = plan.members[m];
        const uint64_t end = member.span.streamStart + member.bytes;
        if (position >= end) {
            continue;
        }
        const uint64_t at =
            member.span.fileOffset + member.span.skipBytes + (position - member.span.streamStart);
        const uint32_t piece = static_cast<uint32_t>(end - position < bytes ? end - position : bytes);
        bool failed = false;
        // The lengths were measured before the run: fewer bytes now means the file changed.
        if (FileReadAt(member.file, into, piece, at, &failed) != piece) {
            plan.Fail(ERR_INPUT_READ, member.path.c_str());
            return false;
        }
        into += piece;
        position += piece;
        bytes -= piece;
    }
    if (bytes != 0) {
        plan.Fail(ERR_INPUT_READ, nullptr);
        return false;
    }
    return true;
}

// Splits and writes one block; false after a failure (recorded in the plan).
bool CopyBlock(BlockPlan& plan, const WorkerBuffers& buffers, WorkerLevels& levels,
               uint64_t block) {
    const uint64_t firstFrame = block * plan.blockFrames;
    const uint64_t left = plan.totalFrames - firstFrame;
    const uint32_t frames = static_cast<uint32_t>(left < plan.blockFrames ? left : plan.blockFrames);
    const uint32_t inputBytes = frames * plan.frameBytes;
    if (!ReadStream(plan, firstFrame * plan.frameBytes, inputBytes, buffers.input)) {
        return false;
    }
    const bool channelLevels = plan.list != nullptr && plan.list->channelLevels != nullptr;
    if (levels.columns.channels > 0) {
        // One look at the block for the picture's columns and the channels' levels alike.
        AddLevelColumns(levels.columns, firstFrame, buffers.input, frames,
                        channelLevels ? levels.channel : nullptr);
    } else if (channelLevels) {
        auto scan = plan.floatSamples ? ScanFloatChannelLevels : ScanChannelLevels;
        scan(buffers.input, frames, plan.shape.channels, plan.shape.bytesPerSample,
             levels.channel);
    }
    uint8_t* slices[JOB_MAX_OUTPUTS];
    if (plan.outputs == 1 && plan.layoutSplit) {
        slices[0] = buffers.input;  // one multichannel output: the frames as they are
    } else {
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
    const uint32_t enough = plan.list != nullptr ? plan.list->peakEnough : 0;
    for (int32_t k = 0; k < plan.outputs; ++k) {
        const uint32_t sliceBytes = frames * plan.groupBytes[k];
        const uint64_t at = plan.headerBytes + firstFrame * plan.groupBytes[k];
        // An output whose peak has reached the level asked about needs no more looks.
        if (levels.outputPeak[k] < enough) {
            auto samplePeak = plan.floatSamples ? FloatSamplePeak : SamplePeak;
            const uint32_t peak =
                samplePeak(slices[k], sliceBytes / static_cast<uint32_t>(plan.shape.bytesPerSample),
                           plan.shape.bytesPerSample, enough);
            levels.outputPeak[k] = peak > levels.outputPeak[k] ? peak : levels.outputPeak[k];
        }
        if (FileWriteAt(plan.outputFile[k], slices[k], sliceBytes, at) != sliceBytes) {
            plan.Fail(ERR_OUTPUT_WRITE, plan.outputPath[k]);
            return false;
        }
        if (plan.observer != nullptr) {
            plan.observer->OutputWritten(plan.outputIndex[k], at, slices[k], sliceBytes);
        }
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

// The two workers' measures into the list the command line reads.
void AddUpLevels(OutputList& list, const WorkerLevels* workers, int32_t outputs, int32_t channels) {
    if (list.peakEnough > 0) {
        list.outputPeak.assign(static_cast<size_t>(outputs), 0);
        for (int32_t k = 0; k < outputs; ++k) {
            for (int w = 0; w < 2; ++w) {
                const uint32_t peak = workers[w].outputPeak[k];
                uint32_t& sum = list.outputPeak[static_cast<size_t>(k)];
                sum = peak > sum ? peak : sum;
            }
        }
    }
    if (list.channelLevels != nullptr) {
        list.channelLevels->resize(static_cast<size_t>(channels));
        for (int32_t c = 0; c < channels; ++c) {
            ChannelLevel& sum = (*list.channelLevels)[static_cast<size_t>(c)];
            for (int w = 0; w < 2; ++w) {
                sum.peak =
                    workers[w].channel[c].peak > sum.peak ? workers[w].channel[c].peak : sum.peak;
                sum.clipped += workers[w].channel[c].clipped;
                sum.nan += workers[w].channel[c].nan;
                sum.infinite += workers[w].channel[c].infinite;
            }
        }
    }
}

}  // namespace

JobState RunCopyInBlocks(TaskTable& table, const std::function<bool()>& poll, uint32_t blockBytes,
                         int workers) {
    ConversionJob& job = table.job;
    if (job.state == JOB_COPY && job.copyBegun && !job.inputBuffer) {
        return JOB_COPY;  // a copy this runner stopped: only the abort is left for it
    }
    if (!IsTaskIndex(job.current) || !CopyNotBegun(job)) {
        if (job.state == JOB_COPY && job.outputList != nullptr) {
            FailTask(table, ERR_OUTPUT_WRITE);  // the engine's steps know no list of outputs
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
    plan.list = job.outputList;
    int32_t groupWidth = job.groupWidth;
    plan.layoutSplit = plan.list == nullptr || IsLayoutSplit(*plan.list, job.channels, &groupWidth);
    if (plan.layoutSplit) {
        plan.shape.groupWidth = groupWidth;
    }
    plan.outputs = static_cast<int32_t>(set.outputs.size());
    const uint32_t block = blockBytes < INPUT_BLOCK_BYTES ? blockBytes : INPUT_BLOCK_BYTES;
    plan.blockFrames = block < plan.frameBytes ? 1 : block / plan.frameBytes;
    const MemberRange& last = ranges.members.back();
    plan.totalFrames = (last.span.streamStart + last.bytes) / plan.frameBytes;
    plan.blocks = (plan.totalFrames + plan.blockFrames - 1) / plan.blockFrames;
    plan.members = ranges.members.data();
    plan.memberCount = ranges.members.size();
    plan.observer = job.writeObserver;
    plan.headerBytes = job.headerBytes;
    for (int32_t k = 0; k < plan.outputs; ++k) {
        const std::vector<int32_t>& tracks = set.outputs[static_cast<size_t>(k)].channels;
        plan.outputFile[k] = job.outputFile[tracks.front()];
        plan.outputPath[k] = job.outputPath[tracks.front()];
        plan.outputIndex[k] = tracks.front();
        plan.groupBytes[k] = static_cast<uint32_t>(tracks.size()) * job.bytesPerSample;
    }

    // The workers' blocks come from the task's region, whose pages the open step has touched
    // already; the job's own buffers are not used again.
    HandCopyOver(job);
    const size_t pieceBytes = static_cast<size_t>(plan.blockFrames) * plan.frameBytes;
    WorkerBuffers buffers[2];
    for (WorkerBuffers& worker : buffers) {
        worker.input = job.buffers.Take(pieceBytes);
        worker.output =
            plan.outputs == 1 && plan.layoutSplit ? worker.input : job.buffers.Take(pieceBytes);
        if (worker.input == nullptr || worker.output == nullptr) {
            FailTask(table, ERR_NO_MEMORY);
            return JOB_NEXT;
        }
    }
    // The reserved header bytes, as the engine's first flush writes them: zero until the header.
    const std::vector<uint8_t> zeros(plan.headerBytes, 0);
    for (int32_t k = 0; k < plan.outputs; ++k) {
        if (FileWriteAt(plan.outputFile[k], zeros.data(), plan.headerBytes, 0) !=
            plan.headerBytes) {
            NoteFailedFile(job, plan.outputPath[k]);
            FailTask(table, ERR_OUTPUT_WRITE);
            return JOB_NEXT;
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
    std::unique_ptr<WorkerLevels[]> levels(new (std::nothrow) WorkerLevels[2]);
    if (!levels) {
        FailTask(table, ERR_NO_MEMORY);
        return JOB_NEXT;
    }
    if (job.levelColumns != nullptr) {
        // Each worker's columns start empty in the picture's shape; merged when both have ended.
        const int32_t bytesPerSample = job.bytesPerSample;
        try {
            if (PrepareLevelColumns(*job.levelColumns, plan.totalFrames, job.channels,
                                    bytesPerSample, plan.floatSamples, job.levelColumnsWanted)) {
                levels[0].columns = *job.levelColumns;
                levels[1].columns = *job.levelColumns;
            }
        } catch (const std::bad_alloc&) {
            FailTask(table, ERR_NO_MEMORY);
            return JOB_NEXT;
        }
    }
    std::thread helper;
    try {
        if (workers > 1) {
            helper = std::thread(Work, std::ref(plan), buffers[1], std::ref(levels[1]),
                                 std::function<void()>());
        }
    } catch (const std::system_error&) {
        // No second thread: the calling thread takes every block.
    }
    Work(plan, buffers[0], levels[0], pollOnCaller);
    if (helper.joinable()) {
        helper.join();
    }
    if (job.outputList != nullptr) {
        AddUpLevels(*job.outputList, levels.get(), plan.outputs, job.channels);
    }
    if (job.levelColumns != nullptr && levels[0].columns.channels > 0) {
        *job.levelColumns = std::move(levels[0].columns);
        MergeLevelColumns(*job.levelColumns, levels[1].columns);
    }
    job.bytesDone = plan.bytesDone.load();
    if (stopped) {
        job.member = MemberAt(ranges, job.bytesDone);
        return JOB_COPY;
    }
    if (plan.error.load() != ERR_NONE) {
        if (plan.failedPath != nullptr) {
            NoteFailure(job, plan.failedPath, plan.failedError);  // the failed worker's error
        }
        FailTask(table, plan.error.load());
        return JOB_NEXT;
    }

    // The finishing step appends the pad byte and the iXML chunk where the data ends.
    for (int32_t k = 0; k < plan.outputs; ++k) {
        const uint64_t dataEnd = plan.headerBytes + plan.totalFrames * plan.groupBytes[k];
        if (!FileSeek(plan.outputFile[k], dataEnd)) {
            NoteFailedFile(job, plan.outputPath[k]);
            FailTask(table, ERR_OUTPUT_WRITE);
            return JOB_NEXT;
        }
    }
    EndCopy(table, plan.bytesDone.load(), 0);  // every byte is written: none is held
    return JOB_FINISH;
}
