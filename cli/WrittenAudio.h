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
    // `headerBytes` (when given): where the audio starts in each output, read at every slice; the
    // job sets it when it opens the task, before any write. Without it, at 80 bytes.
    void StartTask(const uint32_t* headerBytes = nullptr);

    void OutputWritten(int output, uint64_t offset, const uint8_t* bytes, uint32_t count) override;

    // The hash of the audio written to output `output` (bytes from the header's end on) and how
    // many bytes it covers. False when that audio has a hole or was written twice somewhere: then
    // what reached the file cannot be told.
    bool Digest(int output, uint64_t& hash, uint64_t& bytes) const;

private:
    struct Stream;
    mutable std::mutex m_lock;  // a writer may run its slices on more than one thread
    const uint32_t* m_headerBytes = nullptr;
    std::unique_ptr<Stream> m_streams[JOB_MAX_OUTPUTS];
};
