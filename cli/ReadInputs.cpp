/*
 * Keeps a running hash for each input member of the current task, created when its first bytes
 * arrive. One mutex covers both the map and the hashing, so reads from several threads take turns.
 */
#include "ReadInputs.h"

#include "OrderedHash.h"

ReadInputs::ReadInputs() = default;
ReadInputs::~ReadInputs() = default;

void ReadInputs::StartTask() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_members.clear();
}

void ReadInputs::InputRead(int member, uint64_t offset, const uint8_t* bytes, uint32_t count) {
    std::lock_guard<std::mutex> hold(m_lock);
    std::unique_ptr<OrderedHash>& hash = m_members[member];
    if (!hash) {
        hash = std::make_unique<OrderedHash>();
    }
    hash->Add(offset, bytes, count);
}

bool ReadInputs::Digest(int member, uint64_t& hash, uint64_t& bytes) const {
    std::lock_guard<std::mutex> hold(m_lock);
    hash = 0;
    bytes = 0;
    auto found = m_members.find(member);
    // A member with no entry gives false, with both results left at zero.
    return found != m_members.end() && found->second->Digest(hash, bytes);
}
