// The copy of JOB_COPY: splits the rest of the input block into the output buffers, group frame by
// group frame, and flushes the buffers when at most one group frame of room is left.
#pragma once

#include <cstdint>

struct ConversionJob;

// How an input frame is split: channels, container bytes per sample, channels per output.
struct SplitShape {
    int32_t channels;
    int32_t bytesPerSample;
    int32_t groupWidth;
};

// Splits `frames` whole input frames at `in`: out[k] receives, packed, the group frames of output
// k (input channels k * groupWidth onwards). The copy of every whole frame, in the engine's steps
// and in the command line's block runner.
void SplitWholeFrames(const SplitShape& shape, const uint8_t* in, uint8_t* const* out,
                      uint32_t frames);

// Copies `frames` groups of `groupBytes` bytes, one every `stride` bytes from `src`, packed into
// `dst`: the copy of one output's part of each frame, through the specialised copies.
void CopyGroups(uint8_t* dst, const uint8_t* src, uint32_t frames, uint32_t groupBytes,
                uint32_t stride);

// Consumes input bytes while the block and the member's data (`memberDataBytes`) last. Whole
// frames go through specialised copies; frame edges, frames split across blocks or members, go
// byte by byte. Both give the same bytes and counters. False when an output took fewer bytes than
// asked (the caller fails the task).
bool DeinterleaveBlock(ConversionJob& job, uint64_t memberDataBytes);

// The same with every byte through the byte-by-byte loop: the reference the fast path must match.
bool DeinterleaveBlockBytewise(ConversionJob& job, uint64_t memberDataBytes);

// Writes the first outputFill bytes of every output buffer to its file and empties the buffers.
// False as soon as a file takes fewer bytes than asked.
bool FlushOutputs(ConversionJob& job);
