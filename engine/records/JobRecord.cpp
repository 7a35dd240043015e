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

// Every output still held belongs to a task that is not finished: it is closed, then deleted
// (unless it went to the null device).
void ReleaseJobSlots(ConversionJob& job) {
    for (int i = 0; i < JOB_MAX_OUTPUTS; ++i) {
        job.outputBuffer[i].reset();
        if (job.outputFile[i] != NO_FILE) {
            FileClose(job.outputFile[i]);
            job.outputFile[i] = NO_FILE;
            if (job.temporaryNames && !job.discardOutputs) {
                FileDelete(job.temporaryPath[i].c_str());
            } else if (!job.discardOutputs) {
                FileDelete(job.outputPath[i]);
            }
        }
    }
    ReleaseOutputHolds(job);  // after the deletes: no other run takes a file of ours meanwhile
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

void NoteFailedFile(ConversionJob& job, const char* path) {
    job.failedError = FileLastError();
    snprintf(job.failedPath, sizeof job.failedPath, "%s", path);
}
