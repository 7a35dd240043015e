// Lets the command line see the bytes the conversion reads from its input members (to hash them
// for its record of the run), without the engine knowing what is done with them.
#pragma once

#include <cstdint>

class InputReadObserver {
public:
    // Called for each slice read from chain member `member` of the task at file offset `offset`.
    // The block runner tells every byte of each member it reads from: the bytes in front of the
    // audio when it begins, the audio as its workers read it (the slices of one member never
    // overlap, but come in any order and from more than one thread at once), and the bytes behind
    // the audio to the file's end when every block is written.
    virtual void InputRead(int member, uint64_t offset, const uint8_t* bytes, uint32_t count) = 0;

protected:
    ~InputReadObserver() = default;
};
