#include "ConversionJob.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Deinterleave.h"
#include "FinalOutputNames.h"
#include "InputScan.h"
#include "JobInput.h"
#include "MemberWalk.h"
#include "OutputHeader.h"
#include "OutputNames.h"
#include "OutputSet.h"
#include "RecordingChain.h"
#include "RecordingStart.h"
#include "TaskTable.h"
#include "WaveHeader.h"

namespace {

//--- Helpers

// Output buffers together hold about one input block; never less than 128 KiB, whole sectors.
int32_t OutputBufferBytes(int32_t channels, int32_t groupWidth) {
    int32_t bytes =
        static_cast<int32_t>(INPUT_BLOCK_BYTES / static_cast<uint32_t>(channels)) * groupWidth;
    bytes -= bytes % 512;
    return bytes < MIN_OUTPUT_BUFFER_BYTES ? MIN_OUTPUT_BUFFER_BYTES : bytes;
}

// Reads the next block of the current input; returns the byte count. `failed` tells a read error
// from the end of the file.
uint32_t ReadBlock(ConversionJob& job, bool* failed = nullptr) {
    job.inputPos = 0;
    job.inputFill = FileRead(job.inputFile, job.inputBuffer.get(), INPUT_BLOCK_BYTES, failed);
    return job.inputFill;
}

// An output path that does not fit in 999 characters cannot be named whole: the failure names
// the output base it starts with, and why.
void NoteTooLongOutput(ConversionJob& job, const char* outputBase) {
    char named[JOB_PATH_CAPACITY];
    snprintf(named, sizeof named, "%.880s... (an output path would be longer than 999 characters)",
             outputBase);
    NoteFailure(job, named, 0);
}

// The span of the member being read (MemberWalk.h), its header scanned.
MemberSpan CurrentSpan(const TaskTable& table) {
    const ConversionJob& job = table.job;
    return GetMemberSpan(table, job.current, job.member, job.inputDataOffset);
}

// Consumes, unwritten, what is left of the member's share of the start skip in the current block.
// The skip comes first in the member: while fewer of its bytes are read, it is not yet done.
void SkipStartBytes(ConversionJob& job, const MemberSpan& span) {
    uint64_t skip = span.skipBytes > job.memberBytesRead ? span.skipBytes - job.memberBytesRead : 0;
    if (skip > job.inputFill - job.inputPos) {
        skip = job.inputFill - job.inputPos;
    }
    job.inputPos += static_cast<uint32_t>(skip);
    job.memberBytesRead += skip;
    job.skipBytesLeft -= static_cast<uint32_t>(skip);
}

// A first file that does not start its recording begins with the end of the frame its previous
// member began: those bytes are consumed unwritten, so channel K of the outputs is channel K of
// the recording. A first file shorter than that is skipped whole and the rest is skipped in the
// members that follow.
void SkipToFirstWholeFrame(TaskTable& table) {
    ConversionJob& job = table.job;
    job.startSkipBytes = GetStartSkipBytes(table, job.current);
    job.skipBytesLeft = job.startSkipBytes;
    SkipStartBytes(job, CurrentSpan(table));
}

// Creates output `i` where the set has it written: at its path, under its hidden temporary name,
// or on the null device. An existing file is never touched.
FileHandle CreateOutput(ConversionJob& job, int slot, const OutputSet& set,
                        const OutputPlace& place) {
    if (set.write == OutputWrite::DISCARDED) {
        return FileOpenDiscard();
    }
    if (set.write == OutputWrite::FINAL) {
        return FileCreateNew(job.outputPath[slot]);
    }
    job.temporaryPath[slot] = place.temporary;
    if (job.temporaryPath[slot].empty()) {
        return NO_FILE;
    }
    FileHandle file = FileCreateNew(job.temporaryPath[slot].c_str());
    if (file != NO_FILE) {
        // Only its looks: not a reason to fail.
        FileSetHidden(job.temporaryPath[slot].c_str(), true);
        // Where the system gives no hold (Windows) the writing handle's share mode holds it.
        job.outputHold[slot] = FileHoldAgainstOthers(job.temporaryPath[slot].c_str());
    }
    return file;
}

// Creates every output of `set` in every destination. With one destination a file that cannot be
// created fails the task; with several it fails its destination alone (its files deleted), and
// the task only when none is left. False when the task failed (the first file named).
bool CreateOutputs(TaskTable& table, const OutputSet& set) {
    ConversionJob& job = table.job;
    bool failed = false;
    for (const PlannedOutput& output : set.outputs) {
        const int32_t i = output.channels.front();
        job.outputBuffer[i] = TakeJobBuffer(job, static_cast<size_t>(job.bufferBytes));
        if (!job.outputBuffer[i]) {
            NoteFailedFile(job, job.outputPath[i]);
            failed = true;
            continue;
        }
        memset(job.outputBuffer[i].get(), 0, job.headerBytes);  // until the header comes
        for (int d = 0; d < job.destinationCount; ++d) {
            const int slot = OutputSlot(d, i);
            if (!DestinationGood(job, d)) {
                continue;
            }
            job.outputFile[slot] = CreateOutput(job, slot, set, output.places[d]);
            if (job.outputFile[slot] != NO_FILE) {
                continue;
            }
            if (job.destinationCount == 1) {
                NoteFailedFile(job, job.outputPath[slot]);  // the first: the reason the user needs
                failed = true;
            } else if (FailDestination(job, d, ERR_OUTPUT_CREATE, job.outputPath[slot],
                                       FileLastError()) == 0) {
                const DestinationFailure& first = job.destinationFailure[0];
                NoteFailure(job, first.path.c_str(), first.error);
                failed = true;
            }
        }
    }
    if (failed) {
        FailTask(table, ERR_OUTPUT_CREATE);  // deletes the outputs this call created
    }
    return !failed;
}

bool NamesByJob(const ConversionJob& job) {
    return job.request.write == OutputWrite::TEMPORARY && job.request.finalNamesByEngine;
}

//--- States

void StepNext(TaskTable& table) {
    ConversionJob& job = table.job;
    job.current += 1;
    while (job.current < job.taskCount && table.tasks[job.current].done) {
        job.current += 1;
    }
    job.state = job.current < job.taskCount ? JOB_OPEN : JOB_COMPLETE;
}

void StepOpen(TaskTable& table) {
    ConversionJob& job = table.job;
    TaskRecord& task = table.tasks[job.current];
    task.error = ERR_NONE;
    ReleaseOutputHolds(job);  // the previous task's, should its caller not have let go of them
    CloseFinishedOutputs(job);
    ClearFailure(job);
    job.outputPeak.clear();
    job.channelLevels.clear();
    job.channelDepths.clear();
    job.samplesConverted = false;
    job.conversionCounts.clear();
    const int32_t layout = TaskLayout(table, job.current);
    if (task.outputBase[0] == '\0' || (task.channels % 2 != 0 && layout == LAYOUT_STEREO)) {
        task.error = ERR_OUTPUT_CREATE;
        job.state = JOB_NEXT;
        return;
    }
    job.inputFile = FileOpenRead(task.inputPath);
    if (job.inputFile == NO_FILE) {
        NoteFailedFile(job, task.inputPath);
        return FailTask(table, ERR_INPUT_READ);
    }
    job.inputBuffer = job.buffers.Reserve(JOB_REGION_BYTES)
                          ? TakeJobBuffer(job, INPUT_BLOCK_BYTES)
                          : ByteBuffer();
    if (!job.inputBuffer) {
        return FailTask(table, ERR_NO_MEMORY);
    }
    job.memberBytesRead = 0;
    if (ReadBlock(job) < MIN_INPUT_BYTES) {
        NoteFailedFile(job, task.inputPath);
        return FailTask(table, ERR_INPUT_READ);
    }
    // The file may have changed since it was added: scan it again, refreshing the stored format.
    const int32_t scanError = ScanJobInput(table, 0);
    if (scanError != ERR_NONE || task.channels == 0 ||
        (task.channels % 2 != 0 && layout == LAYOUT_STEREO)) {
        NoteFailedFile(job, task.inputPath);
        return FailTask(table, scanError != ERR_NONE ? scanError : ERR_MEMBER_FORMAT);
    }
    job.groupWidth = GroupWidthFor(layout, task.channels);
    job.bufferBytes = OutputBufferBytes(task.channels, job.groupWidth);

    // Every output path is checked before the first file is created, so a name that does not fit
    // leaves nothing behind. An output is held at the index of its first channel.
    OutputSet set;
    try {
        set = PlanJobOutputSet(table, 0);
    } catch (const std::bad_alloc&) {
        return FailTask(table, ERR_NO_MEMORY);
    }
    job.headerBytes = set.headerBytes;  // of an encoded container, only the set knows it
    job.destinationCount = static_cast<int32_t>(set.destinations);
    if (job.destinationCount > JOB_MAX_DESTINATIONS) {
        return FailTask(table, ERR_OUTPUT_CREATE);
    }
    for (const PlannedOutput& output : set.outputs) {
        for (int d = 0; d < job.destinationCount; ++d) {
            const OutputPlace& place = output.places[static_cast<size_t>(d)];
            if (place.path.empty()) {
                NoteTooLongOutput(job, task.outputBase);
                return FailTask(table, ERR_OUTPUT_CREATE);
            }
            snprintf(job.outputPath[OutputSlot(d, output.channels.front())], JOB_PATH_CAPACITY,
                     "%s", place.path.c_str());
        }
    }
    const std::vector<int32_t> firsts = OutputFirsts(set);
    if (NamesByJob(job) && !ClearOutputNames(job, firsts)) {
        return FailTask(table, ERR_OUTPUT_CREATE);  // nothing was created
    }
    if (!CreateOutputs(table, set)) {
        return;
    }
    job.outputFill = static_cast<int32_t>(job.headerBytes);  // header space, written last
    job.groupChannel = 0;
    job.frameByte = 0;
    job.channels = task.channels;
    job.bytesPerSample = (task.bitsPerSample + 7) / 8;  // a 12-bit sample sits in 2 bytes
    job.bytesDone = 0;
    job.outputOffset = 0;
    job.member = 0;
    SkipToFirstWholeFrame(table);
    job.copyBegun = false;
    job.state = JOB_COPY;
}

void StepCopy(TaskTable& table) {
    ConversionJob& job = table.job;
    TaskRecord& task = table.tasks[job.current];
    job.copyBegun = true;
    if (job.destinationCount > 1) {
        return FailTask(table, ERR_OUTPUT_WRITE);  // only the block runner writes several
    }
    const MemberSpan span = CurrentSpan(table);
    SkipStartBytes(job, span);
    if (!DeinterleaveBlock(job, span.statedBytes)) {
        return FailTask(table, ERR_OUTPUT_WRITE);
    }
    // Bytes behind the member's data chunk are read but not copied; only a read of 0 bytes ends
    // the member's file. A read that fails is not the end of the recording: the outputs would
    // silently lack the rest of it.
    bool readFailed = false;
    if (ReadBlock(job, &readFailed) > 0) {
        return;
    }
    if (readFailed) {
        NoteFailedMember(table, job.member);
        return FailTask(table, ERR_INPUT_READ);
    }
    // The member's file has ended: it held the bytes read of it.
    const uint64_t missing = CutMemberMissingBytes(task, job.member, job.memberBytesRead);
    if (missing != 0) {
        NoteCutMember(table, job.member, missing);
        return FailTask(table, ERR_INPUT_READ);
    }
    if (job.member == task.lastMember) {
        return EndCopy(table, job.bytesDone, job.outputFill);
    }
    FileClose(job.inputFile);
    job.inputFile = NO_FILE;
    job.member += 1;
    job.inputFile = OpenMember(table, job.current, job.member);
    if (job.inputFile == NO_FILE || ReadBlock(job) < MIN_INPUT_BYTES ||
        ScanJobInput(table, job.member) != ERR_NONE) {
        NoteFailedMember(table, job.member);
        return FailTask(table, ERR_INPUT_READ);
    }
    job.memberBytesRead = 0;
}

// The files are complete only when every write of the finishing step went through.
void StepFinish(TaskTable& table) {
    ConversionJob& job = table.job;
    // Each channel's bytes in every output: the audio of one channel.
    OutputSet set;
    try {
        set = PlanJobOutputSet(table, job.bytesDone / static_cast<uint64_t>(job.channels));
    } catch (const std::bad_alloc&) {
        return FailTask(table, ERR_OUTPUT_WRITE);
    }
    if (!FinishOutputs(table, set)) {
        return FailTask(table, ERR_OUTPUT_WRITE);
    }
    if (NamesByJob(table.job) && !GiveOutputsFinalNames(table.job, OutputFirsts(set))) {
        return FailTask(table, ERR_OUTPUT_CREATE);  // the files went; the name is noted
    }
    table.tasks[table.job.current].done = 1;
    table.job.state = JOB_NEXT;
}

void StepAbort(TaskTable& table) {
    ReleaseJobFiles(table);
    table.job.state = JOB_COMPLETE;
}

}  // namespace

//--- Public operations

void FailTask(TaskTable& table, int32_t error) {
    ReleaseJobFiles(table);
    table.tasks[table.job.current].error = error;
    table.job.state = JOB_NEXT;
}

bool CopyNotBegun(const ConversionJob& job) {
    return job.state == JOB_COPY && !job.copyBegun;
}

void HandCopyOver(ConversionJob& job) {
    job.copyBegun = true;
    job.inputBuffer.reset();
    for (ByteBuffer& buffer : job.outputBuffer) {
        buffer.reset();
    }
    job.buffers.Rewind();  // its pages, touched by the open step, serve the runner's blocks
    job.inputPos = 0;
    job.inputFill = 0;
    job.outputFill = 0;
}

void EndCopy(TaskTable& table, uint64_t bytesDone, int32_t heldBytes) {
    ConversionJob& job = table.job;
    FileClose(job.inputFile);
    job.inputFile = NO_FILE;
    job.member = table.tasks[job.current].lastMember + 1;
    job.bytesDone = bytesDone;
    job.outputFill = heldBytes;
    job.inputPos = 0;
    job.inputFill = 0;
    job.state = JOB_FINISH;
}

bool SetTaskRequest(TaskTable& table, const TaskRequest& request) {
    ConversionJob& job = table.job;
    if (job.state == JOB_COPY || job.state == JOB_FINISH || job.state == JOB_ABORT) {
        return false;
    }
    job.request = request;
    return true;
}

void StopConversion(TaskTable& table) {
    ConversionJob& job = table.job;
    if (job.state != JOB_IDLE && job.state != JOB_COMPLETE) {
        job.state = JOB_ABORT;
    }
}

bool SkipCurrentTask(TaskTable& table) {
    ConversionJob& job = table.job;
    if (job.state != JOB_OPEN) {
        return false;
    }
    job.state = JOB_NEXT;
    return true;
}

bool StartConversion(TaskTable& table, int taskCount) {
    ConversionJob& job = table.job;
    if (job.state != JOB_IDLE && job.state != JOB_COMPLETE) {
        return false;
    }
    job.taskCount = taskCount < 0 ? 0 : (taskCount > MAX_TASKS ? MAX_TASKS : taskCount);
    job.bytesDone = 0;
    job.current = -1;
    job.state = JOB_NEXT;
    return true;
}

JobState RunConversionStep(TaskTable& table) {
    ConversionJob& job = table.job;
    switch (job.state) {
    case JOB_NEXT:
        StepNext(table);
        break;
    case JOB_OPEN:
        StepOpen(table);
        break;
    case JOB_COPY:
        StepCopy(table);
        break;
    case JOB_FINISH:
        StepFinish(table);
        break;
    case JOB_ABORT:
        StepAbort(table);
        break;
    default:  // JOB_IDLE, JOB_COMPLETE and unknown values: nothing to do
        break;
    }
    return static_cast<JobState>(job.state);
}

void GetJobProgress(const TaskTable& table, double& fraction, int& taskIndex) {
    const ConversionJob& job = table.job;
    taskIndex = job.current;
    fraction = 0.0;
    if (IsTaskIndex(job.current)) {
        uint64_t total = table.tasks[job.current].totalDataBytes;
        if (total > 0) {
            fraction = static_cast<double>(job.bytesDone) / static_cast<double>(total);
        }
    }
}

void ReleaseJobFiles(TaskTable& table) {
    ReleaseJobSlots(table.job);
}

