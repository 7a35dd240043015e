/*
 * Feeds slices to the hash states in offset order, whatever order they arrive in. Add either
 * hashes a slice at once, keeps a copy of it or breaks the stream; Take hashes and then drains the
 * kept slices that have become contiguous. A broken stream stays broken, and both digests then
 * fail.
 */
#include "OrderedHash.h"

#include <iterator>
#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

struct OrderedHash::State {
    XXH3_state_t* xxh3 = XXH3_createState();
    XXH64_state_t* xxh64 = nullptr;
    ~State() {
        XXH3_freeState(xxh3);
        XXH64_freeState(xxh64);
    }
    void Update(const uint8_t* bytes, size_t count) {
        XXH3_64bits_update(xxh3, bytes, count);
        if (xxh64 != nullptr) {
            XXH64_update(xxh64, bytes, count);
        }
    }
};

OrderedHash::OrderedHash(bool withXxh64) : m_state(new (std::nothrow) State) {
    // The tests run left to right, so a failed allocation is never dereferenced. Add returns early
    // on a broken stream, which keeps Take from a null state.
    m_broken = m_state == nullptr || m_state->xxh3 == nullptr ||
               XXH3_64bits_reset(m_state->xxh3) != XXH_OK;
    if (!m_broken && withXxh64) {
        m_state->xxh64 = XXH64_createState();
        m_broken = m_state->xxh64 == nullptr || XXH64_reset(m_state->xxh64, 0) != XXH_OK;
    }
}

OrderedHash::~OrderedHash() {
    delete m_state;
}

void OrderedHash::Take(const uint8_t* bytes, size_t count) {
    m_state->Update(bytes, count);
    m_next += count;
    // Each drained slice moves m_next on and may release the following one. A kept slice that now
    // starts below m_next never matches, so it stays and makes Digest fail.
    for (auto it = m_waiting.begin(); it != m_waiting.end() && it->first == m_next;
         it = m_waiting.erase(it)) {
        m_state->Update(it->second.data(), it->second.size());
        m_next += it->second.size();
    }
}

void OrderedHash::Add(uint64_t offset, const uint8_t* bytes, size_t count) {
    if (m_broken || count == 0) {
        return;
    }
    if (offset == m_next) {
        Take(bytes, count);
        return;
    }
    // A waiting slice may not overlap its neighbours: the one before it must end at its offset
    // or before, and the one after it begin at its end or later.
    auto after = m_waiting.lower_bound(offset);
    // Touching is allowed: with a slice waiting at 200, 50 bytes at 150 are kept, while 60 bytes
    // would reach 210 and break the stream.
    const bool overlapsAfter = after != m_waiting.end() && after->first < offset + count;
    bool overlapsBefore = false;
    if (after != m_waiting.begin()) {
        auto before = std::prev(after);
        overlapsBefore = before->first + before->second.size() > offset;
    }
    if (offset < m_next || overlapsAfter || overlapsBefore) {
        m_broken = true;
        m_waiting.clear();
        return;
    }
    m_waiting.emplace(offset, std::vector<uint8_t>(bytes, bytes + count));
}

bool OrderedHash::Digest(uint64_t& hash, uint64_t& bytes) const {
    hash = 0;
    bytes = m_next;
    if (m_broken || !m_waiting.empty()) {
        return false;
    }
    hash = XXH3_64bits_digest(m_state->xxh3);
    return true;
}

bool OrderedHash::Digest64(uint64_t& hash) const {
    uint64_t bytes = 0;
    // Digest has already put the XXH3 value into `hash`, so it is cleared lest a caller take it
    // for an XXH64.
    if (!Digest(hash, bytes) || m_state->xxh64 == nullptr) {
        hash = 0;
        return false;
    }
    hash = XXH64_digest(m_state->xxh64);
    return true;
}
