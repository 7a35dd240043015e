#include "BufferRegion.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_ASAN 1
#endif
#endif
#if defined(TOLVANE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Pieces are 64-byte aligned either way, so no cache line is shared. The gap between them is for
// AddressSanitizer to poison; without it, pieces that fill whole huge pages keep to them.
#if defined(TOLVANE_ASAN)
constexpr size_t GAP_BYTES = REGION_GAP_BYTES;
#else
constexpr size_t GAP_BYTES = 0;
#endif

size_t RoundUp(size_t bytes, size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

void Poison(uint8_t* at, size_t bytes) {
#if defined(TOLVANE_ASAN)
    ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at, (void)bytes;
#endif
}

void Unpoison(uint8_t* at, size_t bytes) {
#if defined(TOLVANE_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at, (void)bytes;
#endif
}

}  // namespace

bool BufferRegion::Reserve(size_t bytes) {
    Release();
    const size_t size = RoundUp(bytes, REGION_ALIGN_BYTES);
#if defined(__linux__)
    // One huge page more than asked, so that an aligned start can be cut out of the mapping.
    const size_t mapped = size + REGION_ALIGN_BYTES;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        return false;
    }
    uint8_t* start = static_cast<uint8_t*>(map);
    uint8_t* base = reinterpret_cast<uint8_t*>(
        RoundUp(reinterpret_cast<uintptr_t>(start), REGION_ALIGN_BYTES));
    if (base > start) {
        munmap(start, static_cast<size_t>(base - start));
    }
    const size_t tail = mapped - static_cast<size_t>(base - start) - size;
    if (tail > 0) {
        munmap(base + size, tail);
    }
    madvise(base, size, MADV_HUGEPAGE);  // a refusal leaves ordinary pages: nothing to do
    m_mapped = size;
    m_base = base;
#else
    m_base = static_cast<uint8_t*>(
        ::operator new[](size, std::align_val_t(REGION_GAP_BYTES), std::nothrow));
    if (m_base == nullptr) {
        return false;
    }
#endif
    m_size = size;
    m_used = 0;
    return true;
}

uint8_t* BufferRegion::Take(size_t bytes) {
    const size_t piece = RoundUp(bytes, REGION_GAP_BYTES);
    if (m_base == nullptr || piece + GAP_BYTES > m_size - m_used) {
        return nullptr;
    }
    uint8_t* at = m_base + m_used;
    Poison(at + bytes, piece - bytes + GAP_BYTES);
    m_used += piece + GAP_BYTES;
    return at;
}

void BufferRegion::Rewind() {
    if (m_base != nullptr) {
        Unpoison(m_base, m_size);
    }
    m_used = 0;
}

void BufferRegion::Release() {
    if (m_base == nullptr) {
        return;
    }
    Unpoison(m_base, m_size);
#if defined(__linux__)
    munmap(m_base, m_mapped);
#else
    ::operator delete[](m_base, std::align_val_t(REGION_GAP_BYTES));
#endif
    m_base = nullptr;
    m_size = 0;
    m_used = 0;
    m_mapped = 0;
}
