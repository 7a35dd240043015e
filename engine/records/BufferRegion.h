// One block of memory for the buffers of a task, cut into pieces. On Linux it is aligned to 2 MiB
// and the system is asked to back it with huge pages: there the first touch of each fresh 4 KiB
// page costs more than copying it, and one 2 MiB page is set up at a fraction of the price of its
// 512 small ones. Where huge pages are refused, and on other systems, it is ordinary memory.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t REGION_ALIGN_BYTES = 2097152;  // one huge page
constexpr size_t REGION_GAP_BYTES = 64;         // piece alignment; the gap under AddressSanitizer

class BufferRegion {
public:
    BufferRegion() = default;
    ~BufferRegion() { Release(); }
    BufferRegion(const BufferRegion&) = delete;
    BufferRegion& operator=(const BufferRegion&) = delete;

    // Reserves at least `bytes` (an earlier region is released first). False when the memory
    // cannot be had; the region is empty then.
    bool Reserve(size_t bytes);

    // The next `bytes` of the region, 64-byte aligned; nullptr when they do not fit. Under
    // AddressSanitizer a poisoned gap follows each piece, so an overrun is still caught.
    uint8_t* Take(size_t bytes);

    // Makes the whole region free for new pieces; the memory (and its pages) stays.
    void Rewind();

    // Gives the memory back. Pieces taken from it must no longer be used.
    void Release();

    bool Empty() const { return m_base == nullptr; }

private:
    uint8_t* m_base = nullptr;
    size_t m_size = 0;  // bytes usable from m_base
    size_t m_used = 0;  // bytes handed out, gaps included
    size_t m_mapped = 0;  // bytes of the mapping (Linux), 0 for ordinary memory
};
