// The split of whole frames into the outputs of an OutputList: any channels in any order, where
// the window's layouts take every channel in groups of one width.
#pragma once

#include <cstdint>

struct OutputList;

// Splits `frames` whole frames of `channels` samples of `bytesPerSample` bytes at `in`: out[k]
// receives, packed, output k's samples of every frame in its list's order. Channels no output
// lists are not copied.
void SplitListedFrames(const OutputList& list, int32_t channels, int32_t bytesPerSample,
                       const uint8_t* in, uint8_t* const* out, uint32_t frames);
