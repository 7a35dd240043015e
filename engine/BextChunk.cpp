#include "BextChunk.h"

#include <cstring>
#include <new>

#include "ByteOrder.h"
#include "RecordingStart.h"
#include "TaskTable.h"

uint32_t BextBytesToCopy(uint32_t bodySize) {
    if (bodySize < BEXT_MIN_BYTES) {
        return 0;
    }
    return bodySize < BEXT_MAX_COPY_BYTES ? bodySize : BEXT_MAX_COPY_BYTES;
}

uint32_t OutputHeaderBytes(uint32_t bextBytes, bool floatSamples) {
    const uint32_t bare = floatSamples ? FLOAT_OUTPUT_HEADER_BYTES : OUTPUT_HEADER_BYTES;
    return bextBytes == 0 ? bare : bare + 8 + bextBytes + bextBytes % 2;
}

// A task that starts at a later file of its recording begins at that file's first whole frame:
// the bytes before it end a frame the previous file began, which counts as the file's first
// sample and is left out of the outputs.
uint64_t FramesSkippedAtTaskStart(const TaskTable& table, int index) {
    return GetStartSkipBytes(table, index) > 0 ? 1 : 0;
}

void PrepareOutputBext(uint8_t* body, uint32_t bytes, uint64_t framesSkipped) {
    if (bytes < BEXT_MIN_BYTES) {
        return;
    }
    const uint64_t timeReference = GetLe64(body + BEXT_TIME_REFERENCE_AT);
    PutLe64(body + BEXT_TIME_REFERENCE_AT, timeReference + framesSkipped);
    memset(body + BEXT_UMID_AT, 0, BEXT_UMID_BYTES);
}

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
    job.headerBytes = OutputHeaderBytes(bytes, task.floatSamples != 0);
    return ERR_NONE;
}

void InsertBextChunk(uint8_t* header, const uint8_t* body, uint32_t bytes, bool floatSamples) {
    const uint32_t total = OutputHeaderBytes(bytes, floatSamples);
    // Where the data chunk header stood.
    const uint32_t chunkAt = OutputHeaderBytes(0, floatSamples) - 8;
    memmove(header + total - 8, header + chunkAt, 8);
    PutTag(header + chunkAt, "bext");
    PutLe32(header + chunkAt + 4, bytes);
    memcpy(header + chunkAt + 8, body, bytes);
    if (bytes % 2 != 0) {
        header[chunkAt + 8 + bytes] = 0;
    }
}
