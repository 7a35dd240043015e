#include "WrittenAudio.h"

#include <cstring>

#include "OrderedHash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

// One output: its header bytes as a copy (the conversion writes their place first and the header
// itself last), everything behind them as one ordered hash (--verify), and the planned header with
// everything behind it as another (--report).
struct WrittenAudio::Stream {
    std::vector<uint8_t> header;          // the header's place, as last written
    std::vector<uint8_t> planned;         // the header the task planned to write; empty: none told
    std::unique_ptr<OrderedHash> behind;  // offsets from the header's end
    std::unique_ptr<OrderedHash> whole;   // file offsets

    Stream(uint32_t headerBytes, WrittenHashes hashes) : header(headerBytes, 0) {
        if (hashes.behindHeader) {
            behind = std::make_unique<OrderedHash>();
        }
        if (hashes.wholeFile) {
            whole = std::make_unique<OrderedHash>(hashes.wholeXxh64);
        }
    }
};

WrittenAudio::WrittenAudio() = default;
WrittenAudio::~WrittenAudio() = default;

void WrittenAudio::StartTask(const uint32_t* headerBytes, WrittenHashes hashes) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_headerBytes = headerBytes;
    m_hashes = hashes;
    for (auto& stream : m_streams) {
        stream.reset();
    }
}

WrittenAudio::Stream* WrittenAudio::StreamOf(int output) {
    if (output < 0 || output >= JOB_MAX_OUTPUTS) {
        return nullptr;
    }
    std::unique_ptr<Stream>& stream = m_streams[output];
    if (!stream) {
        stream = std::make_unique<Stream>(
            m_headerBytes != nullptr ? *m_headerBytes : OUTPUT_HEADER_BYTES, m_hashes);
    }
    return stream.get();
}

void WrittenAudio::OutputPlanned(int output, const uint8_t* header, uint32_t count) {
    std::lock_guard<std::mutex> hold(m_lock);
    Stream* stream = StreamOf(output);
    if (stream == nullptr || stream->whole == nullptr || !stream->planned.empty()) {
        return;
    }
    stream->planned.assign(header, header + count);
    stream->whole->Add(0, header, count);
}

void WrittenAudio::OutputWritten(int output, uint64_t offset, const uint8_t* bytes,
                                 uint32_t count) {
    std::lock_guard<std::mutex> hold(m_lock);
    Stream* stream = StreamOf(output);
    if (stream == nullptr) {
        return;
    }
    const uint64_t headerBytes = stream->header.size();
    if (offset < headerBytes) {  // the header's place: zeros first, the header at the end
        uint64_t inHeader = headerBytes - offset;
        if (inHeader > count) {
            inHeader = count;
        }
        memcpy(stream->header.data() + offset, bytes, static_cast<size_t>(inHeader));
        if (inHeader == count) {
            return;
        }
        bytes += inHeader;
        count -= static_cast<uint32_t>(inHeader);
        offset = headerBytes;
    }
    if (stream->behind) {
        stream->behind->Add(offset - headerBytes, bytes, count);
    }
    // The whole file's hash begins with the planned header: without one (an encoder's output,
    // whose metadata is known only at its end) the bytes would only wait, and the file is read.
    if (stream->whole && !stream->planned.empty()) {
        stream->whole->Add(offset, bytes, count);
    }
}

bool WrittenAudio::Digest(int output, std::vector<uint8_t>& header, uint64_t& hash,
                          uint64_t& bytes) const {
    std::lock_guard<std::mutex> hold(m_lock);
    hash = 0;
    bytes = 0;
    header.clear();
    if (output < 0 || output >= JOB_MAX_OUTPUTS) {
        return false;
    }
    const Stream* stream = m_streams[output].get();
    if (stream == nullptr) {
        hash = XXH3_64bits(nullptr, 0);  // an output that received nothing at all
        return true;
    }
    header = stream->header;
    if (stream->behind == nullptr) {
        return false;
    }
    const bool whole = stream->behind->Digest(hash, bytes);
    if (!whole) {
        bytes = 0;
    }
    return whole;
}

bool WrittenAudio::WholeDigest(int output, uint64_t& hash, uint64_t& bytes) const {
    std::lock_guard<std::mutex> hold(m_lock);
    hash = 0;
    bytes = 0;
    if (output < 0 || output >= JOB_MAX_OUTPUTS) {
        return false;
    }
    const Stream* stream = m_streams[output].get();
    if (stream == nullptr || stream->whole == nullptr || stream->planned.empty() ||
        stream->planned != stream->header) {
        return false;
    }
    return stream->whole->Digest(hash, bytes);
}

bool WrittenAudio::WholeDigest64(int output, uint64_t& hash) const {
    uint64_t bytes = 0;
    if (!WholeDigest(output, hash, bytes)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return m_streams[output]->whole->Digest64(hash);
}
