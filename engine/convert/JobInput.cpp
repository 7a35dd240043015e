#include "JobInput.h"

#include <new>

#include "BextChunk.h"
#include "InputScan.h"
#include "OutputContainer.h"
#include "OutputSamples.h"
#include "RecordingStart.h"
#include "TaskTable.h"

namespace {

// The header in front of each output's audio: the outputs' container (by their samples, which
// --bits may choose) with the bext body they carry. An encoded container's metadata is sized by
// the output set, which the open step asks.
uint32_t JobHeaderBytes(const TaskTable& table) {
    const TaskRecord& task = table.tasks[table.job.current];
    const OutputSamples samples = OutputSamplesOf(task, table.options);
    const OutputContainer& container = OutputContainerOf(task, table.options);
    return container.encoded ? 0
                             : container.headerBytes(
                                   OutputBextBytes(samples, task.sampleRate, table.job.bextBytes));
}

}  // namespace

void ForgetJobBext(ConversionJob& job) {
    job.bext.reset();
    job.bextBytes = 0;
    job.headerBytes = OUTPUT_HEADER_BYTES;
}

int32_t TakeInputBext(TaskTable& table, uint64_t bodyOffset, uint32_t bodySize) {
    ConversionJob& job = table.job;
    ForgetJobBext(job);
    TaskRecord& task = table.tasks[job.current];
    const uint32_t bytes = BextBytesToCopy(bodySize);
    task.bextBytes = bytes;
    if (bytes == 0) {
        return ERR_NONE;
    }
    ByteBuffer body(new (std::nothrow) uint8_t[bytes]);
    if (!body) {
        return ERR_NO_MEMORY;
    }
    if (!FileSeek(job.inputFile, bodyOffset) ||
        FileRead(job.inputFile, body.get(), bytes) != bytes) {
        return ERR_INPUT_READ;
    }
    PrepareOutputBext(body.get(), bytes, FramesSkippedAtTaskStart(table, job.current));
    job.bext = std::move(body);
    job.bextBytes = bytes;
    job.headerBytes = JobHeaderBytes(table);
    return ERR_NONE;
}

int32_t ScanJobInput(TaskTable& table, int member) {
    ConversionJob& job = table.job;
    FileChunks found{};
    uint64_t offset = 0;
    if (member == 0) {
        ForgetJobBext(job);
    }
    if (!ScanWaveFile(table, job.current, member, job.inputFile, job.inputBuffer.get(),
                      job.inputFill, &offset, &found)) {
        return ERR_MEMBER_FORMAT;
    }
    if (member == 0 && table.options.keepTimeStamp && found.bextOffset != 0) {
        const int32_t error = TakeInputBext(table, found.bextOffset, found.bextSize);
        // The block was read from offset 0: the copy reads on behind it.
        if (error != ERR_NONE) {
            return error;
        }
        if (!FileSeek(job.inputFile, job.inputFill)) {
            return ERR_INPUT_READ;
        }
    }
    if (member == 0) {
        job.headerBytes = JobHeaderBytes(table);
    }
    job.inputDataOffset = offset;
    if (offset <= job.inputFill) {
        job.inputPos = static_cast<uint32_t>(offset);
        return ERR_NONE;
    }
    // A header longer than the block: the audio is read from where it starts.
    bool failed = false;
    if (!FileSeek(job.inputFile, offset)) {
        return ERR_INPUT_READ;
    }
    job.inputFill = FileRead(job.inputFile, job.inputBuffer.get(), INPUT_BLOCK_BYTES, &failed);
    job.inputPos = 0;
    return failed ? ERR_INPUT_READ : ERR_NONE;
}
