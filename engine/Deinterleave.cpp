#include "Deinterleave.h"

#include <cstring>

#include "ConversionJob.h"

namespace {

// Copies `frames` group frames of G bytes from a stride of F input bytes into a packed output.
template <uint32_t G>
void CopyFixed(uint8_t* dst, const uint8_t* src, uint32_t frames, uint32_t stride) {
    uint32_t f = 0;
    for (; f + 4 <= frames; f += 4) {  // four at a time: fewer branches per sample
        memcpy(dst, src, G);
        memcpy(dst + G, src + stride, G);
        memcpy(dst + 2 * G, src + 2 * size_t{stride}, G);
        memcpy(dst + 3 * G, src + 3 * size_t{stride}, G);
        dst += 4 * G;
        src += 4 * size_t{stride};
    }
    for (; f < frames; ++f) {
        memcpy(dst, src, G);  // a fixed size: the compiler emits plain moves
        dst += G;
        src += stride;
    }
}

// For 3- and 6-byte groups: each sample moved as one 4- or 8-byte word, whose spare bytes are
// overwritten by the next sample. The last frame is copied exactly, so nothing is read past the
// frames given nor written past the group frames copied.
template <uint32_t G, typename Word>
void CopyWide(uint8_t* dst, const uint8_t* src, uint32_t frames, uint32_t stride) {
    static_assert(sizeof(Word) > G, "a word holds the sample and spare bytes");
    if (frames == 0) {
        return;
    }
    uint32_t f = 0;
    for (; f + 4 < frames; f += 4) {  // four at a time: fewer branches per sample
        Word w0, w1, w2, w3;
        memcpy(&w0, src, sizeof(Word));
        memcpy(&w1, src + stride, sizeof(Word));
        memcpy(&w2, src + 2 * stride, sizeof(Word));
        memcpy(&w3, src + 3 * stride, sizeof(Word));
        memcpy(dst, &w0, sizeof(Word));
        memcpy(dst + G, &w1, sizeof(Word));
        memcpy(dst + 2 * G, &w2, sizeof(Word));
        memcpy(dst + 3 * G, &w3, sizeof(Word));
        dst += 4 * G;
        src += 4 * size_t{stride};
    }
    for (; f + 1 < frames; ++f) {
        Word w;
        memcpy(&w, src, sizeof(Word));
        memcpy(dst, &w, sizeof(Word));
        dst += G;
        src += stride;
    }
    memcpy(dst, src, G);
}

void CopyGroupFrames(uint8_t* dst, const uint8_t* src, uint32_t frames, uint32_t groupBytes,
                     uint32_t stride) {
    switch (groupBytes) {
    case 1:
        return CopyFixed<1>(dst, src, frames, stride);
    case 2:
        return CopyFixed<2>(dst, src, frames, stride);
    case 3:
        return CopyWide<3, uint32_t>(dst, src, frames, stride);
    case 4:
        return CopyFixed<4>(dst, src, frames, stride);
    case 6:
        return CopyWide<6, uint64_t>(dst, src, frames, stride);
    case 8:
        return CopyFixed<8>(dst, src, frames, stride);
    default:
        for (uint32_t f = 0; f < frames; ++f) {
            memcpy(dst, src, groupBytes);
            dst += groupBytes;
            src += stride;
        }
    }
}

// Frames per tile: the input of one tile stays in the first-level cache while every output
// takes its part of it.
constexpr uint32_t TILE_INPUT_BYTES = 16384;

// Copies `frames` whole input frames starting at inputPos into every output buffer at outputFill.
void CopyWholeFrames(ConversionJob& job, uint32_t frames) {
    const uint32_t groupBytes = static_cast<uint32_t>(job.groupWidth * job.bytesPerSample);
    const uint32_t frameBytes = static_cast<uint32_t>(job.channels * job.bytesPerSample);
    const uint8_t* in = job.inputBuffer.get() + job.inputPos;
    if (groupBytes == frameBytes) {  // one multichannel output: the frames as they are
        memcpy(job.outputBuffer[0].get() + job.outputFill, in, size_t{frames} * frameBytes);
        return;
    }
    uint32_t tile = TILE_INPUT_BYTES / frameBytes;
    if (tile == 0) {
        tile = 1;
    }
    for (uint32_t start = 0; start < frames; start += tile) {
        uint32_t count = frames - start < tile ? frames - start : tile;
        const uint8_t* src = in + size_t{start} * frameBytes;
        for (int32_t channel = 0; channel < job.channels; channel += job.groupWidth) {
            uint8_t* dst =
                job.outputBuffer[channel].get() + job.outputFill + size_t{start} * groupBytes;
            CopyGroupFrames(dst, src + channel * job.bytesPerSample, count, groupBytes, frameBytes);
        }
    }
}

// One byte of the copy, with the counters that place it: the byte goes to the group now being
// filled; a complete input frame is counted and may trigger a flush.
bool CopyOneByte(ConversionJob& job, int32_t groupBytes) {
    job.outputBuffer[job.groupChannel][job.outputFill + job.frameByte] =
        job.inputBuffer[job.inputPos];
    job.inputPos += 1;
    job.memberBytesRead += 1;
    job.frameByte += 1;
    if (job.frameByte < groupBytes) {
        return true;
    }
    job.frameByte = 0;
    job.groupChannel += job.groupWidth;
    if (job.groupChannel < job.channels) {
        return true;
    }
    job.outputFill += groupBytes;
    job.bytesDone += static_cast<uint64_t>(job.channels) * job.bytesPerSample;
    job.groupChannel = 0;
    if (job.outputFill < job.bufferBytes - groupBytes) {
        return true;
    }
    return FlushOutputs(job);
}

bool Deinterleave(ConversionJob& job, uint32_t memberDataBytes, bool wholeFrames) {
    const int32_t groupBytes = job.groupWidth * job.bytesPerSample;
    const uint32_t frameBytes = static_cast<uint32_t>(job.channels * job.bytesPerSample);
    while (job.inputPos < job.inputFill && job.memberBytesRead < memberDataBytes) {
        if (wholeFrames && job.frameByte == 0 && job.groupChannel == 0) {
            uint32_t inBlock = job.inputFill - job.inputPos;
            uint32_t inMember = memberDataBytes - job.memberBytesRead;
            uint32_t frames = (inBlock < inMember ? inBlock : inMember) / frameBytes;
            // The flush comes after the first frame that leaves at most one group frame of room.
            int32_t room = job.bufferBytes - groupBytes - job.outputFill;
            uint32_t untilFlush =
                room <= 0 ? 1 : static_cast<uint32_t>((room + groupBytes - 1) / groupBytes);
            if (frames > untilFlush) {
                frames = untilFlush;
            }
            if (frames > 0) {
                CopyWholeFrames(job, frames);
                job.inputPos += frames * frameBytes;
                job.memberBytesRead += frames * frameBytes;
                job.outputFill += static_cast<int32_t>(frames) * groupBytes;
                job.bytesDone += uint64_t{frames} * frameBytes;
                if (job.outputFill >= job.bufferBytes - groupBytes && !FlushOutputs(job)) {
                    return false;
                }
                continue;
            }
        }
        if (!CopyOneByte(job, groupBytes)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool FlushOutputs(ConversionJob& job) {
    const uint32_t bytes = static_cast<uint32_t>(job.outputFill);
    for (int32_t channel = 0; channel < job.channels; channel += job.groupWidth) {
        if (FileWrite(job.outputFile[channel], job.outputBuffer[channel].get(), bytes) < bytes) {
            return false;
        }
    }
    job.outputFill = 0;
    return true;
}

bool DeinterleaveBlock(ConversionJob& job, uint32_t memberDataBytes) {
    return Deinterleave(job, memberDataBytes, true);
}

bool DeinterleaveBlockBytewise(ConversionJob& job, uint32_t memberDataBytes) {
    return Deinterleave(job, memberDataBytes, false);
}
