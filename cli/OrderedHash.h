// One XXH3-64 stream (and, where asked, an XXH64 one beside it: the hash lists of offload tools
// take it) over bytes that arrive in slices, in any order of offsets: a hash must see the bytes in
// file order, but the block runner's two workers finish their blocks out of order.
// A slice beyond the bytes hashed so far is kept as a copy until the bytes before it arrive; with
// two workers at most the other worker's slices wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class OrderedHash {
public:
    // `withXxh64`: XXH64 (seed 0) too, for Digest64.
    explicit OrderedHash(bool withXxh64 = false);
    ~OrderedHash();
    OrderedHash(const OrderedHash&) = delete;
    OrderedHash& operator=(const OrderedHash&) = delete;

    // The slice at `offset` (from the stream's start). A slice over bytes already taken or
    // waiting breaks the stream: what it hashes can no longer be told.
    void Add(uint64_t offset, const uint8_t* bytes, size_t count);

    // The hash of bytes 0..bytes-1. False when they have a hole (a slice still waits) or the
    // stream is broken.
    bool Digest(uint64_t& hash, uint64_t& bytes) const;

    // The XXH64 of the same bytes, as Digest; false also when it was not asked for.
    bool Digest64(uint64_t& hash) const;

private:
    void Take(const uint8_t* bytes, size_t count);

    struct State;  // the XXH3 state, kept out of this header
    State* m_state = nullptr;
    uint64_t m_next = 0;                                 // bytes hashed so far
    std::map<uint64_t, std::vector<uint8_t>> m_waiting;  // slices beyond m_next, by offset
    bool m_broken = false;
};
