// What the conversion hands to the file layer for each output, hashed as it passes. For --verify:
// the header as last written, and the XXH3-64 of all that follows it (audio, pad byte, chunks).
// For --report: the XXH3-64 of the whole file, from the header the task plans to write (told before
// any slice) followed by every byte behind it, so that no output is read again to hash it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "EngineConvert.h"
#include "EngineRecords.h"

// Which hashes a task's outputs get.
struct WrittenHashes {
    bool behindHeader = true;  // --verify: of the bytes behind the header
    bool wholeFile = false;    // --report: of the whole file
    bool wholeXxh64 = false;   // --mhl: of the whole file in XXH64 too (with wholeFile)
};

class WrittenAudio final : public OutputWriteObserver {
public:
    WrittenAudio();
    ~WrittenAudio();
    WrittenAudio(const WrittenAudio&) = delete;
    WrittenAudio& operator=(const WrittenAudio&) = delete;

    // Forgets the outputs of the previous task: call before a task creates its outputs.
    // `headerBytes` (when given): how long each output's header is (80, more with a bext copy),
    // read when an output's first slice arrives; the job sets it when it opens the task, before
    // any write. Without it, 80 bytes.
    void StartTask(const uint32_t* headerBytes = nullptr, WrittenHashes hashes = WrittenHashes());

    void OutputPlanned(int output, const uint8_t* header, uint32_t count) override;
    void OutputWritten(int output, uint64_t offset, const uint8_t* bytes, uint32_t count) override;

    // What was written to output `output`: its header bytes as last written into `header` (zeros
    // where nothing was; empty for an output that got nothing), and the hash of the bytes behind
    // them and how many they are. False when those have a hole or were written twice somewhere:
    // then what reached the file cannot be told.
    bool Digest(int output, std::vector<uint8_t>& header, uint64_t& hash, uint64_t& bytes) const;

    // The hash of every byte of output `output` and how many they are (with WrittenHashes'
    // wholeFile; bytes that pass before a header is planned are not kept for it). False when it
    // cannot be told from what passed: no header was planned (a FLAC output), the header
    // written last is not the planned one, or the bytes have a hole: the file must be read.
    bool WholeDigest(int output, uint64_t& hash, uint64_t& bytes) const;

    // The XXH64 of the same bytes (with WrittenHashes' wholeXxh64), false as WholeDigest is.
    bool WholeDigest64(int output, uint64_t& hash) const;

private:
    struct Stream;
    Stream* StreamOf(int output);  // created at its first use; null for an index out of range

    mutable std::mutex m_lock;  // a writer may run its slices on more than one thread
    const uint32_t* m_headerBytes = nullptr;
    WrittenHashes m_hashes;
    std::unique_ptr<Stream> m_streams[JOB_MAX_OUTPUTS];
};
