#include "OutputHeader.h"

#include <cstring>
#include <new>
#include <vector>

#include "BextChunk.h"
#include "ByteOrder.h"
#include "Deinterleave.h"
#include "IxmlChunk.h"
#include "JobRecord.h"
#include "OutputList.h"
#include "TaskTable.h"

namespace {

constexpr uint64_t RF64_THRESHOLD = 2147483648u;  // a plain RIFF size field cannot pass 2 GiB
constexpr uint32_t DS64_BODY_BYTES = 28;

// Writes all of `bytes` or reports failure.
bool WriteAll(FileHandle file, const uint8_t* bytes, uint32_t count) {
    return FileWrite(file, bytes, count) == count;
}

}  // namespace

bool UseRf64(uint64_t finalFileBytes) {
    return finalFileBytes >= RF64_THRESHOLD;
}

bool IsRf64Output(uint64_t dataBytes, uint32_t headerBytes) {
    return UseRf64(headerBytes + dataBytes + dataBytes % 2);
}

// Both forms are 80 bytes (94 for float): the JUNK chunk of the plain form holds the place of the
// ds64 chunk.
void ComposeHeader(const OutputHeader& h, uint8_t* out) {
    const uint16_t blockAlign = static_cast<uint16_t>(h.channels * h.bytesPerSample);
    const bool rf64 = IsRf64Output(h.dataBytes, h.headerBytes);
    const uint64_t frames = blockAlign ? h.dataBytes / blockAlign : 0;
    memset(out, 0, h.floatSamples ? FLOAT_OUTPUT_HEADER_BYTES : OUTPUT_HEADER_BYTES);
    PutTag(out + 0, rf64 ? "RF64" : "RIFF");
    PutLe32(out + 4, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(h.riffBytes));
    PutTag(out + 8, "WAVE");
    PutTag(out + 12, rf64 ? "ds64" : "JUNK");
    PutLe32(out + 16, DS64_BODY_BYTES);
    if (rf64) {
        PutLe64(out + 20, h.riffBytes);                                // RIFF size
        PutLe64(out + 28, h.dataBytes);                                // data size
        PutLe64(out + 36, frames);                                     // sample count
        PutLe32(out + 44, 0);                                          // table length
    }
    PutTag(out + 48, "fmt ");
    PutLe32(out + 52, h.floatSamples ? 18 : 16);
    PutLe16(out + 56, h.floatSamples ? 3 : 1);  // IEEE float or PCM
    PutLe16(out + 58, h.channels);
    PutLe32(out + 60, h.sampleRate);
    PutLe32(out + 64, h.sampleRate * blockAlign);  // byte rate
    PutLe16(out + 68, blockAlign);
    PutLe16(out + 70, static_cast<uint16_t>(8 * h.bytesPerSample));  // container bits
    uint8_t* data = out + 72;
    if (h.floatSamples) {
        PutLe16(out + 72, 0);  // cbSize: no extension
        PutTag(out + 74, "fact");
        PutLe32(out + 78, 4);
        PutLe32(out + 82, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(frames));
        data = out + 86;
    }
    PutTag(data, "data");
    PutLe32(data + 4, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(h.dataBytes));
}

// Final flush, pad byte, the file's own iXML chunk, then the header over the 80 reserved bytes.
// Every write is checked: a task is never marked done with a damaged file.
bool FinishOutputs(TaskTable& table) {
    ConversionJob& job = table.job;
    const TaskRecord& task = table.tasks[job.current];
    // `path`: the output a write or seek failed on, noted before the release touches any file.
    auto fail = [&](const char* path) {
        if (path != nullptr) {
            NoteFailedFile(job, path);
        }
        return false;
    };
    if (job.outputFill != 0 && !FlushOutputs(job)) {
        return fail(nullptr);  // the flush named the file
    }
    // Each channel's bytes in every output: the audio of one channel.
    const uint64_t channelBytes = job.bytesDone / static_cast<uint64_t>(job.channels);
    // The outputs: the command line's list, or the layout's groups.
    const OutputList layoutList =
        job.outputList == nullptr ? LayoutOutputList(job.channels, job.groupWidth) : OutputList();
    const OutputList& list = job.outputList != nullptr ? *job.outputList : layoutList;
    std::vector<uint8_t> listedChunk;
    ByteBuffer chunk;
    if (task.trackDataValid && job.outputList == nullptr) {
        chunk.reset(new (std::nothrow) uint8_t[IXML_CHUNK_MAX_BYTES]);
        if (!chunk) {
            return fail(nullptr);
        }
    }
    // The 80-byte header (94 for float), or with a bext chunk a longer one.
    uint8_t plainHeader[FLOAT_OUTPUT_HEADER_BYTES];
    ByteBuffer longHeader;
    uint8_t* header = plainHeader;
    if (job.headerBytes > sizeof plainHeader) {
        longHeader.reset(new (std::nothrow) uint8_t[job.headerBytes]);
        header = longHeader.get();
        if (header == nullptr) {
            return fail(nullptr);
        }
    }
    const uint8_t zero = 0;
    // The observer sees every byte the file gets, these last ones too (--verify compares them all).
    auto told = [&](int32_t channel, uint64_t offset, const uint8_t* bytes, uint32_t count) {
        if (job.writeObserver != nullptr) {
            job.writeObserver->OutputWritten(channel, offset, bytes, count);
        }
    };
    for (size_t k = 0; k < list.outputs.size(); ++k) {
        const int32_t channel = list.outputs[k].front();
        const uint16_t width = static_cast<uint16_t>(list.outputs[k].size());
        const uint64_t dataBytes = channelBytes * width;
        const uint64_t pad = dataBytes % 2;
        FileHandle file = job.outputFile[channel];
        uint64_t riffBytes = job.headerBytes - 8 + dataBytes + pad;
        if (pad && !WriteAll(file, &zero, 1)) {
            return fail(job.outputPath[channel]);
        }
        if (pad) {
            told(channel, job.headerBytes + dataBytes, &zero, 1);
        }
        const uint8_t* chunkBytes = nullptr;
        uint32_t chunkLength = 0;
        if (chunk) {
            chunkLength = 8 + BuildIxmlChunk(table, chunk.get(), channel);
            chunkBytes = chunk.get();
        } else if (job.outputList != nullptr) {
            try {
                BuildListedIxmlChunk(task, list, k, listedChunk);
            } catch (const std::bad_alloc&) {
                return fail(nullptr);
            }
            chunkLength = static_cast<uint32_t>(listedChunk.size());
            chunkBytes = listedChunk.data();
        }
        if (chunkLength != 0) {
            if (!WriteAll(file, chunkBytes, chunkLength)) {
                return fail(job.outputPath[channel]);
            }
            told(channel, job.headerBytes + dataBytes + pad, chunkBytes, chunkLength);
            riffBytes += chunkLength;
        }
        OutputHeader h{dataBytes, riffBytes, width, task.sampleRate,
                       static_cast<uint16_t>(job.bytesPerSample)};
        h.headerBytes = job.headerBytes;
        h.floatSamples = task.floatSamples != 0;
        ComposeHeader(h, header);
        if (job.bextBytes != 0) {
            InsertBextChunk(header, job.bext.get(), job.bextBytes, h.floatSamples);
        }
        if (!FileSeek(file, 0) || !WriteAll(file, header, job.headerBytes)) {
            return fail(job.outputPath[channel]);
        }
        told(channel, 0, header, job.headerBytes);
    }
    // Outputs that get their final names later are on the device before they can: a power loss
    // after a rename must not leave a whole-looking name over pages that never reached the disk.
    for (size_t k = 0; job.temporaryNames && k < list.outputs.size(); ++k) {
        const int32_t channel = list.outputs[k].front();
        if (!FileFlushToDevice(job.outputFile[channel])) {
            return fail(job.outputPath[channel]);
        }
    }
    // Only when every file is complete are they closed: until then a failure deletes them all.
    for (const std::vector<int32_t>& output : list.outputs) {
        const int32_t channel = output.front();
        FileClose(job.outputFile[channel]);
        job.outputFile[channel] = NO_FILE;
        job.outputBuffer[channel].reset();
    }
    job.inputBuffer.reset();
    job.bext.reset();
    job.bextBytes = 0;
    job.buffers.Release();
    return true;
}
