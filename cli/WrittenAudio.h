// --verify, first half: the XXH3-64 of the audio of every output, taken from the very bytes the
// conversion hands to the file layer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ConversionJob.h"
#include "OutputWriteObserver.h"

class WrittenAudio final : public OutputWriteObserver {
public:
    WrittenAudio();
    ~WrittenAudio();
    WrittenAudio(const WrittenAudio&) = delete;
    WrittenAudio& operator=(const WrittenAudio&) = delete;

    // Forgets the outputs of the previous task: call before a task creates its outputs.
    void StartTask();

    void OutputWritten(int output, uint64_t offset, const uint8_t* bytes, uint32_t count) override;

    // The hash of the audio written to output `output` (bytes OUTPUT_HEADER_BYTES onwards) and how
    // many bytes it covers. False when that audio has a hole or was written twice somewhere: then
    // what reached the file cannot be told.
    bool Digest(int output, uint64_t& hash, uint64_t& bytes) const;

private:
    struct Stream;
    mutable std::mutex m_lock;  // a writer may run its slices on more than one thread
    std::unique_ptr<Stream> m_streams[JOB_MAX_OUTPUTS];
};
