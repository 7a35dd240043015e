#include "JobRecord.h"

#include <cstdio>
#include <cstring>

ConversionJob::ConversionJob() {
    for (FileHandle& file : outputFile) {
        file = NO_FILE;
    }
    for (FileHandle& hold : outputHold) {
        hold = NO_FILE;
    }
    memset(outputPath, 0, sizeof outputPath);
    failedPath[0] = '\0';
}

ByteBuffer TakeJobBuffer(ConversionJob& job, size_t bytes) {
    return ByteBuffer(job.buffers.Take(bytes), BufferRelease{false});
}

namespace {

// Closes the file of `slot` when it is still held, and deletes it (unless it went to the null
// device).
void DeleteSlot(ConversionJob& job, int slot) {
    if (job.outputFile[slot] == NO_FILE) {
        return;
    }
    FileClose(job.outputFile[slot]);
    job.outputFile[slot] = NO_FILE;
    if (job.request.write == OutputWrite::TEMPORARY) {
        FileDelete(job.temporaryPath[slot].c_str());
    } else if (job.request.write == OutputWrite::FINAL) {
        FileDelete(job.outputPath[slot]);
    }
}

}  // namespace

// Every output still held belongs to a task that is not finished: it is closed, then deleted
// (unless it went to the null device).
void ReleaseJobSlots(ConversionJob& job) {
    for (ByteBuffer& buffer : job.outputBuffer) {
        buffer.reset();
    }
    for (int slot = 0; slot < JOB_OUTPUT_SLOTS; ++slot) {
        DeleteSlot(job, slot);
    }
    ReleaseOutputHolds(job);  // after the deletes: no other run takes a file of ours meanwhile
    CloseFinishedOutputs(job);
    job.inputBuffer.reset();
    job.bext.reset();
    job.bextBytes = 0;
    job.buffers.Release();
    if (job.inputFile != NO_FILE) {
        FileClose(job.inputFile);
        job.inputFile = NO_FILE;
    }
}

void ReleaseOutputHolds(ConversionJob& job) {
    for (FileHandle& hold : job.outputHold) {
        FileClose(hold);
        hold = NO_FILE;
    }
}

std::vector<FinishedOutput> TakeFinishedOutputs(ConversionJob& job) {
    std::vector<FinishedOutput> taken;
    taken.swap(job.finished);
    return taken;
}

void CloseFinishedOutputs(ConversionJob& job) {
    for (FinishedOutput& output : job.finished) {
        FileClose(output.file);
        FileClose(output.hold);
    }
    job.finished.clear();
}

int FailDestination(ConversionJob& job, int d, int32_t code, const char* path, int32_t error) {
    DestinationFailure& failure = job.destinationFailure[d];
    if (failure.code == 0) {
        failure.code = code;
        failure.path = path != nullptr ? path : "";
        failure.error = error;
    }
    for (int i = 0; i < JOB_MAX_OUTPUTS; ++i) {
        DeleteSlot(job, OutputSlot(d, i));
        FileClose(job.outputHold[OutputSlot(d, i)]);  // after the delete, as ReleaseJobSlots does
        job.outputHold[OutputSlot(d, i)] = NO_FILE;
    }
    int good = 0;
    for (int other = 0; other < job.destinationCount; ++other) {
        good += DestinationGood(job, other) ? 1 : 0;
    }
    return good;
}

bool DestinationGood(const ConversionJob& job, int d) {
    return job.destinationFailure[d].code == 0;
}

// The first failure is the cause; what fails after it (a cleanup, a caller that notes the same
// failure again) is its consequence and would hide it. A failure that names no file records
// nothing: the texts say nothing of a reason without a file.
void NoteFailure(ConversionJob& job, const char* path, int32_t error, uint64_t missingBytes) {
    if (job.failedPath[0] != '\0' || path == nullptr || path[0] == '\0') {
        return;
    }
    snprintf(job.failedPath, sizeof job.failedPath, "%s", path);
    job.failedError = error;
    job.failedMissingBytes = missingBytes;
}

void NoteFailedFile(ConversionJob& job, const char* path) {
    NoteFailure(job, path, FileLastError());
}

void ClearFailure(ConversionJob& job) {
    job.failedPath[0] = '\0';
    job.failedError = 0;
    job.failedMissingBytes = 0;
    for (DestinationFailure& failure : job.destinationFailure) {
        failure = DestinationFailure();
    }
}

FailureRecord JobFailure(const ConversionJob& job) {
    return FailureRecord{job.failedPath, job.failedError, job.failedMissingBytes, false};
}
