// --report, the inputs' half: every byte the block runner reads from each input member of a task,
// hashed as it passes (XXH3-64), so that the record of the run reads no member a second time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "EngineRecords.h"

class OrderedHash;

class ReadInputs final : public InputReadObserver {
public:
    ReadInputs();
    ~ReadInputs();
    ReadInputs(const ReadInputs&) = delete;
    ReadInputs& operator=(const ReadInputs&) = delete;

    // Forgets the members of the previous task: call before a task is let go.
    void StartTask();

    void InputRead(int member, uint64_t offset, const uint8_t* bytes, uint32_t count) override;

    // The hash of member `member`'s bytes from its start and how many they are. False when none
    // was read or they have a hole: then the member must be read to be hashed.
    bool Digest(int member, uint64_t& hash, uint64_t& bytes) const;

private:
    mutable std::mutex m_lock;  // the two workers read at once
    std::map<int, std::unique_ptr<OrderedHash>> m_members;
};
