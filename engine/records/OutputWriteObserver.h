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

    // Called once per output before its first slice by a writer that knows the header it will
    // write last (the block runner, which knows every byte the task will write): `count` bytes,
    // the header's whole place. The header written at the end is told through OutputWritten as
    // well; it differs from this one only where the task did not write what it planned.
    virtual void OutputPlanned(int output, const uint8_t* header, uint32_t count) {
        (void)output;
        (void)header;
        (void)count;
    }

protected:
    ~OutputWriteObserver() = default;
};
