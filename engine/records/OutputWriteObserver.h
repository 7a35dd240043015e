// Lets the command line see the bytes the conversion writes into its output files (to hash them
// for a later read-back), without the engine knowing what is done with them.
#pragma once

#include <cstdint>

class OutputWriteObserver {
public:
    // Called once for each slice that has reached output `output` (the index of its first input
    // channel) at file offset `offset`. The slices of one output never overlap, but they may come
    // in any order of offsets and from more than one thread at once, with one exception: the
    // first slice of a file holds the place of its header (offset 0), and the header itself comes
    // last, over it, behind the pad byte and the chunks that follow the audio.
    virtual void OutputWritten(int output, uint64_t offset, const uint8_t* bytes,
                               uint32_t count) = 0;

protected:
    ~OutputWriteObserver() = default;
};
