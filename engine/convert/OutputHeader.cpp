#include "OutputHeader.h"

#include <new>
#include <vector>

#include "Deinterleave.h"
#include "JobRecord.h"
#include "OutputSamples.h"
#include "OutputSet.h"
#include "TaskTable.h"

namespace {

// Writes all of `bytes` or reports failure.
bool WriteAll(FileHandle file, const uint8_t* bytes, uint32_t count) {
    return FileWrite(file, bytes, count) == count;
}

}  // namespace

// The bext copy the outputs carry: the input's, with a line of coding history naming the
// conversion when the samples were converted.
bool ComposeOutputBext(const TaskTable& table, const OutputSet& set, std::vector<uint8_t>& bext) {
    const ConversionJob& job = table.job;
    try {
        bext.assign(set.bextBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (job.bextBytes != 0 && set.bextBytes != 0) {
        AddBextConversionLine(set.samples, table.tasks[job.current].sampleRate, job.bext.get(),
                              job.bextBytes, bext.data());
    }
    return true;
}

bool ComposeOutputHeader(const TaskTable& table, const OutputSet& set, const PlannedOutput& output,
                         uint8_t* header) {
    const ConversionJob& job = table.job;
    const TaskRecord& task = table.tasks[job.current];
    std::vector<uint8_t> bext;
    if (set.container->encoded || !ComposeOutputBext(table, set, bext)) {
        return false;  // an encoded container's header is its encoder's
    }
    const uint16_t width = static_cast<uint16_t>(output.channels.size());
    OutputHeader h{output.dataBytes, output.fileBytes - 8, width,
                   task.sampleRate,  set.bytesPerSample,   output.rf64};
    h.bext = bext.data();
    h.bextBytes = set.bextBytes;
    set.container->composeHeader(h, header);
    return true;
}

// Final flush, pad byte, the file's own iXML chunk, then the header over the 80 reserved bytes,
// in every destination. Every write is checked: a task is never marked done with a damaged file.
// With several destinations a write that fails fails its destination alone (its files deleted);
// the finishing step fails when none is left.
bool FinishOutputs(TaskTable& table, const OutputSet& set) {
    ConversionJob& job = table.job;
    // `path`: the output a write or seek failed on, noted before the release touches any file.
    auto fail = [&](const char* path) {
        if (path != nullptr) {
            NoteFailedFile(job, path);
        }
        return false;
    };
    // A write to destination `d` that failed on `slot`: false when the task fails with it.
    auto failDestination = [&](int d, int slot) {
        if (job.destinationCount == 1) {
            return fail(job.outputPath[slot]);
        }
        if (FailDestination(job, d, ERR_OUTPUT_WRITE, job.outputPath[slot], FileLastError()) == 0) {
            return fail(job.destinationFailure[0].path.c_str());
        }
        return true;
    };
    if (job.outputFill != 0 && !FlushOutputs(job)) {
        return fail(nullptr);  // the flush named the file
    }
    // The header, as long as the set says (more than 80 bytes with a bext chunk).
    std::vector<uint8_t> header;
    try {
        header.resize(set.headerBytes);
    } catch (const std::bad_alloc&) {
        return fail(nullptr);
    }
    const uint8_t zero = 0;
    // The observer sees every byte the file gets, these last ones too (--verify compares them
    // all): once, whatever the destinations, as each gets the same bytes.
    auto told = [&](int32_t channel, uint64_t offset, const uint8_t* bytes, uint32_t count) {
        if (job.request.writeObserver != nullptr) {
            job.request.writeObserver->OutputWritten(channel, offset, bytes, count);
        }
    };
    // An encoded container's encoder has written every byte of its files, the metadata last.
    for (size_t k = 0; !set.container->encoded && k < set.outputs.size(); ++k) {
        const PlannedOutput& output = set.outputs[k];
        const int32_t channel = output.channels.front();
        if (!ComposeOutputHeader(table, set, output, header.data())) {
            return fail(nullptr);
        }
        const uint32_t chunkLength = static_cast<uint32_t>(output.ixml.size());
        for (int d = 0; d < job.destinationCount; ++d) {
            const int slot = OutputSlot(d, channel);
            if (!DestinationGood(job, d)) {
                continue;
            }
            FileHandle file = job.outputFile[slot];
            const bool written =
                (output.padBytes == 0 || WriteAll(file, &zero, 1)) &&
                (chunkLength == 0 || WriteAll(file, output.ixml.data(), chunkLength)) &&
                FileSeek(file, 0) && WriteAll(file, header.data(), set.headerBytes);
            if (!written && !failDestination(d, slot)) {
                return false;
            }
        }
        if (output.padBytes != 0) {
            told(channel, set.headerBytes + output.dataBytes, &zero, 1);
        }
        if (chunkLength != 0) {
            told(channel, set.headerBytes + output.dataBytes + output.padBytes, output.ixml.data(),
                 chunkLength);
        }
        told(channel, 0, header.data(), set.headerBytes);
    }
    // Outputs that get their final names later are on the device before they can: a power loss
    // after a rename must not leave a whole-looking name over pages that never reached the disk.
    // A caller that flushes them itself (aside from the next task) gets them open instead.
    const bool temporary = job.request.write == OutputWrite::TEMPORARY;
    const bool handedOver =
        temporary && job.request.flushByCaller && !job.request.finalNamesByEngine;
    for (size_t k = 0; temporary && !handedOver && k < set.outputs.size(); ++k) {
        const int32_t channel = set.outputs[k].channels.front();
        for (int d = 0; d < job.destinationCount; ++d) {
            const int slot = OutputSlot(d, channel);
            if (DestinationGood(job, d) && !FileFlushToDevice(job.outputFile[slot]) &&
                !failDestination(d, slot)) {
                return false;
            }
        }
    }
    // Only when every file is complete are they closed (or handed over): until then a failure
    // deletes them all.
    for (const PlannedOutput& output : set.outputs) {
        const int32_t channel = output.channels.front();
        for (int d = 0; d < job.destinationCount; ++d) {
            const int slot = OutputSlot(d, channel);
            if (handedOver && DestinationGood(job, d)) {
                job.finished.push_back(FinishedOutput{channel, job.temporaryPath[slot],
                                                      job.outputFile[slot], job.outputHold[slot]});
                job.outputHold[slot] = NO_FILE;
            } else {
                FileClose(job.outputFile[slot]);
            }
            job.outputFile[slot] = NO_FILE;
        }
        job.outputBuffer[channel].reset();
    }
    job.inputBuffer.reset();
    job.bext.reset();
    job.bextBytes = 0;
    job.buffers.Release();
    return true;
}
