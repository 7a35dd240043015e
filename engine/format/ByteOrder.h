// Little-endian numbers and four-byte tags in byte buffers, read and written byte by byte.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t GetLe32(const uint8_t* p) {
    // The top byte is cast before its shift: a uint8_t promotes to signed int, where 0x80 << 24
    // does not fit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t GetLe64(const uint8_t* p) {
    return GetLe32(p) | static_cast<uint64_t>(GetLe32(p + 4)) << 32;
}

inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

inline void PutLe64(uint8_t* p, uint64_t v) {
    PutLe32(p, static_cast<uint32_t>(v));
    PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Compares exactly four bytes and needs no terminator in the buffer; a shorter name carries its
// space, as "fmt " does.
inline bool IsTag(const uint8_t* p, const char* tag) { return memcmp(p, tag, 4) == 0; }

inline void PutTag(uint8_t* p, const char* tag) { memcpy(p, tag, 4); }
