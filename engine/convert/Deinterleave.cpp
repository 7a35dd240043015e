#include "Deinterleave.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "JobRecord.h"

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
    case 16:
        return CopyFixed<16>(dst, src, frames, stride);  // 64-bit pairs: one 16-byte move each
    default:
        for (uint32_t f = 0; f < frames; ++f) {
            memcpy(dst, src, groupBytes);
            dst += groupBytes;
            src += stride;
        }
    }
}

#if defined(__SSE2__)
// Sixteen bytes of input row `r` (frame r of those starting at `row`).
inline __m128i LoadRow(const uint8_t* row, uint32_t stride, int r) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(r) * stride));
}

// 16-bit samples, eight channels at a time: eight frames are loaded as eight rows of eight samples
// and transposed, so each channel's eight samples are stored with one move. Returns the frames
// done (a multiple of 8); the caller copies the rest.
uint32_t Split16BitBy8(uint8_t* const* dst, const uint8_t* src, uint32_t frames, uint32_t stride) {
    uint32_t f = 0;
    for (; f + 8 <= frames; f += 8) {
        const uint8_t* row = src + size_t{f} * stride;
        __m128i r0 = LoadRow(row, stride, 0);
        __m128i r1 = LoadRow(row, stride, 1);
        __m128i r2 = LoadRow(row, stride, 2);
        __m128i r3 = LoadRow(row, stride, 3);
        __m128i r4 = LoadRow(row, stride, 4);
        __m128i r5 = LoadRow(row, stride, 5);
        __m128i r6 = LoadRow(row, stride, 6);
        __m128i r7 = LoadRow(row, stride, 7);
        __m128i t0 = _mm_unpacklo_epi16(r0, r1), t1 = _mm_unpackhi_epi16(r0, r1);
        __m128i t2 = _mm_unpacklo_epi16(r2, r3), t3 = _mm_unpackhi_epi16(r2, r3);
        __m128i t4 = _mm_unpacklo_epi16(r4, r5), t5 = _mm_unpackhi_epi16(r4, r5);
        __m128i t6 = _mm_unpacklo_epi16(r6, r7), t7 = _mm_unpackhi_epi16(r6, r7);
        __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
        __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
        __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
        __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
        const size_t at = size_t{f} * 2;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[0] + at), _mm_unpacklo_epi64(u0, u4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[1] + at), _mm_unpackhi_epi64(u0, u4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2] + at), _mm_unpacklo_epi64(u1, u5));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[3] + at), _mm_unpackhi_epi64(u1, u5));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[4] + at), _mm_unpacklo_epi64(u2, u6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[5] + at), _mm_unpackhi_epi64(u2, u6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[6] + at), _mm_unpacklo_epi64(u3, u7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[7] + at), _mm_unpackhi_epi64(u3, u7));
    }
    return f;
}

// 16-bit stereo into two one-channel files: four frames per load, left and right samples
// gathered into the two halves of the register.
uint32_t Split16BitStereo(uint8_t* left, uint8_t* right, const uint8_t* src, uint32_t frames) {
    uint32_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t{f} * 4));
        x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));  // L0 L1 R0 R1 | L2 R2 L3 R3
        x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));  // L0 L1 R0 R1 | L2 L3 R2 R3
        x = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 1, 2, 0));    // L0 L1 L2 L3 | R0 R1 R2 R3
        _mm_storel_epi64(reinterpret_cast<__m128i*>(left + size_t{f} * 2), x);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(right + size_t{f} * 2),
                         _mm_unpackhi_epi64(x, x));
    }
    return f;
}

// Four-byte groups (16-bit pairs, 32-bit samples), four outputs at a time: four frames loaded
// as four rows of four groups and transposed. Returns the frames done (a multiple of 4).
uint32_t Split4ByteBy4(uint8_t* const* dst, const uint8_t* src, uint32_t frames, uint32_t stride) {
    uint32_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        const uint8_t* row = src + size_t{f} * stride;
        __m128i r0 = LoadRow(row, stride, 0);
        __m128i r1 = LoadRow(row, stride, 1);
        __m128i r2 = LoadRow(row, stride, 2);
        __m128i r3 = LoadRow(row, stride, 3);
        __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
        __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
        const size_t at = size_t{f} * 4;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[0] + at), _mm_unpacklo_epi64(t0, t2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[1] + at), _mm_unpackhi_epi64(t0, t2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2] + at), _mm_unpacklo_epi64(t1, t3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[3] + at), _mm_unpackhi_epi64(t1, t3));
    }
    return f;
}

// 24-bit samples, four one-channel files at a time: four frames of four samples are widened to
// 32 bits with a byte shuffle, transposed, and narrowed again, so each output takes four samples
// with one move. Byte shuffles need SSSE3, which the caller checks at run time. The 16-byte
// loads and stores reach 4 bytes past the 12 they use: the loop stops two frames early, so both
// stay inside the frames given, and the spare bytes stored are overwritten by the frames that
// follow. Returns the frames done (a multiple of 4).
__attribute__((target("ssse3"))) uint32_t Split24BitBy4(uint8_t* const* dst, const uint8_t* src,
                                                        uint32_t frames, uint32_t stride) {
    const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    uint32_t f = 0;
    for (; f + 6 <= frames; f += 4) {
        const uint8_t* row = src + size_t{f} * stride;
        __m128i r0 = _mm_shuffle_epi8(LoadRow(row, stride, 0), widen);
        __m128i r1 = _mm_shuffle_epi8(LoadRow(row, stride, 1), widen);
        __m128i r2 = _mm_shuffle_epi8(LoadRow(row, stride, 2), widen);
        __m128i r3 = _mm_shuffle_epi8(LoadRow(row, stride, 3), widen);
        __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
        __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
        const size_t at = size_t{f} * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[0] + at),
                         _mm_shuffle_epi8(_mm_unpacklo_epi64(t0, t2), narrow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[1] + at),
                         _mm_shuffle_epi8(_mm_unpackhi_epi64(t0, t2), narrow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2] + at),
                         _mm_shuffle_epi8(_mm_unpacklo_epi64(t1, t3), narrow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[3] + at),
                         _mm_shuffle_epi8(_mm_unpackhi_epi64(t1, t3), narrow));
    }
    return f;
}

// Eight-byte groups (64-bit samples, 32-bit pairs), two outputs at a time: four frames give four
// rows of two groups, and each output's four groups are gathered into two moves. Returns the
// frames done (a multiple of 4).
uint32_t Split8ByteBy2(uint8_t* const* dst, const uint8_t* src, uint32_t frames, uint32_t stride) {
    uint32_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        const uint8_t* row = src + size_t{f} * stride;
        const __m128i r0 = LoadRow(row, stride, 0);
        const __m128i r1 = LoadRow(row, stride, 1);
        const __m128i r2 = LoadRow(row, stride, 2);
        const __m128i r3 = LoadRow(row, stride, 3);
        const size_t at = size_t{f} * 8;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[0] + at), _mm_unpacklo_epi64(r0, r1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[0] + at + 16), _mm_unpacklo_epi64(r2, r3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[1] + at), _mm_unpackhi_epi64(r0, r1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[1] + at + 16), _mm_unpackhi_epi64(r2, r3));
    }
    return f;
}

bool HasByteShuffle() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Copies a tile with the vector splits where the group size and the number of outputs allow:
// 2-byte groups (16-bit one-channel files) of 2 or 8k channels, 4-byte groups of 4k outputs,
// 3-byte groups (24-bit one-channel files) of 4k channels where the processor has SSSE3,
// 8-byte groups (64-bit one-channel files, 32-bit pairs) two outputs at a time, an odd last
// output through the plain copy. The frames left over go through the plain copy. False when no
// vector split applies.
bool SplitTileVector(const SplitShape& shape, const uint8_t* src, uint8_t* const* dst,
                     uint32_t count, uint32_t frameBytes) {
    const int32_t groupBytes = shape.groupWidth * shape.bytesPerSample;
    const int32_t outputs = shape.channels / shape.groupWidth;
    const bool pairs16 = groupBytes == 2 && (outputs == 2 || outputs % 8 == 0);
    const bool quads = groupBytes == 4 && outputs % 4 == 0;
    const bool triples = groupBytes == 3 && outputs % 4 == 0 && HasByteShuffle();
    const bool eights = groupBytes == 8 && outputs >= 2;
    if (!pairs16 && !quads && !triples && !eights) {
        return false;
    }
    uint32_t done = 0;
    if (eights) {
        const int32_t paired = outputs - outputs % 2;
        for (int32_t k = 0; k < paired; k += 2) {
            done = Split8ByteBy2(dst + k, src + k * 8, count, frameBytes);
        }
        if (paired < outputs) {  // the odd one out: all its frames the plain way
            CopyGroupFrames(dst[paired], src + size_t(paired) * 8, done, 8, frameBytes);
        }
    } else if (pairs16 && outputs == 2) {
        done = Split16BitStereo(dst[0], dst[1], src, count);
    } else if (pairs16) {
        for (int32_t k = 0; k < outputs; k += 8) {
            done = Split16BitBy8(dst + k, src + k * 2, count, frameBytes);
        }
    } else if (quads) {
        for (int32_t k = 0; k < outputs; k += 4) {
            done = Split4ByteBy4(dst + k, src + k * 4, count, frameBytes);
        }
    } else {
        for (int32_t k = 0; k < outputs; k += 4) {
            done = Split24BitBy4(dst + k, src + k * 3, count, frameBytes);
        }
    }
    for (int32_t k = 0; k < outputs; ++k) {
        CopyGroupFrames(dst[k] + size_t{done} * groupBytes,
                        src + size_t{done} * frameBytes + size_t(k) * groupBytes, count - done,
                        uint32_t(groupBytes), frameBytes);
    }
    return true;
}
#endif

// Frames per tile: the input of one tile stays in the first-level cache while every output
// takes its part of it.
constexpr uint32_t TILE_INPUT_BYTES = 16384;

// Copies `frames` whole input frames starting at inputPos into every output buffer at outputFill.
void CopyWholeFrames(ConversionJob& job, uint32_t frames) {
    uint8_t* out[JOB_MAX_OUTPUTS];
    for (int32_t k = 0; k * job.groupWidth < job.channels; ++k) {
        out[k] = job.outputBuffer[k * job.groupWidth].get() + job.outputFill;
    }
    SplitWholeFrames({job.channels, job.bytesPerSample, job.groupWidth},
                     job.inputBuffer.get() + job.inputPos, out, frames);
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

bool Deinterleave(ConversionJob& job, uint64_t memberDataBytes, bool wholeFrames) {
    const int32_t groupBytes = job.groupWidth * job.bytesPerSample;
    const uint32_t frameBytes = static_cast<uint32_t>(job.channels * job.bytesPerSample);
    while (job.inputPos < job.inputFill && job.memberBytesRead < memberDataBytes) {
        if (wholeFrames && job.frameByte == 0 && job.groupChannel == 0) {
            uint32_t inBlock = job.inputFill - job.inputPos;
            const uint64_t inMember = memberDataBytes - job.memberBytesRead;
            uint32_t frames =
                (inBlock < inMember ? inBlock : static_cast<uint32_t>(inMember)) / frameBytes;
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

void CopyGroups(uint8_t* dst, const uint8_t* src, uint32_t frames, uint32_t groupBytes,
                uint32_t stride) {
    CopyGroupFrames(dst, src, frames, groupBytes, stride);
}

void SplitWholeFrames(const SplitShape& shape, const uint8_t* in, uint8_t* const* out,
                      uint32_t frames) {
    const uint32_t groupBytes = static_cast<uint32_t>(shape.groupWidth * shape.bytesPerSample);
    const uint32_t frameBytes = static_cast<uint32_t>(shape.channels * shape.bytesPerSample);
    const int32_t outputs = shape.channels / shape.groupWidth;
    if (groupBytes == frameBytes) {  // one multichannel output: the frames as they are
        memcpy(out[0], in, size_t{frames} * frameBytes);
        return;
    }
    uint32_t tile = TILE_INPUT_BYTES / frameBytes;
    if (tile == 0) {
        tile = 1;
    }
    for (uint32_t start = 0; start < frames; start += tile) {
        uint32_t count = frames - start < tile ? frames - start : tile;
        const uint8_t* src = in + size_t{start} * frameBytes;
        uint8_t* dst[JOB_MAX_OUTPUTS];
        for (int32_t k = 0; k < outputs; ++k) {
            dst[k] = out[k] + size_t{start} * groupBytes;
        }
#if defined(__SSE2__)
        if (SplitTileVector(shape, src, dst, count, frameBytes)) {
            continue;
        }
#endif
        for (int32_t k = 0; k < outputs; ++k) {
            CopyGroupFrames(dst[k], src + size_t(k) * groupBytes, count, groupBytes, frameBytes);
        }
    }
}

bool FlushOutputs(ConversionJob& job) {
    const uint32_t bytes = static_cast<uint32_t>(job.outputFill);
    for (int32_t channel = 0; channel < job.channels; channel += job.groupWidth) {
        if (FileWrite(job.outputFile[channel], job.outputBuffer[channel].get(), bytes) < bytes) {
            NoteFailedFile(job, job.outputPath[channel]);
            return false;
        }
        if (job.request.writeObserver != nullptr) {
            job.request.writeObserver->OutputWritten(channel, job.outputOffset,
                                                     job.outputBuffer[channel].get(), bytes);
        }
    }
    job.outputOffset += bytes;
    job.outputFill = 0;
    return true;
}

bool DeinterleaveBlock(ConversionJob& job, uint64_t memberDataBytes) {
    return Deinterleave(job, memberDataBytes, true);
}

bool DeinterleaveBlockBytewise(ConversionJob& job, uint64_t memberDataBytes) {
    return Deinterleave(job, memberDataBytes, false);
}
