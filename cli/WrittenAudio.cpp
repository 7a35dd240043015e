#include "WrittenAudio.h"

#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

// One output: its header bytes as a copy (the conversion writes their place first and the header
// itself last), and everything behind them as one XXH3-64 stream. A hash stream must see the bytes
// in file order, but a writer with several workers may hand in a later slice before an earlier one:
// such a slice is kept as a copy until the bytes before it have arrived. With slices written in
// order (one worker) nothing is copied; with two workers at most the other worker's slice waits.
struct WrittenAudio::Stream {
    XXH3_state_t* state = XXH3_createState();
    std::vector<uint8_t> header;                       // the header's place, as last written
    uint64_t next = 0;                                 // offset behind the header hashed so far
    std::map<uint64_t, std::vector<uint8_t>> waiting;  // slices beyond `next`, by audio offset
    bool broken = false;                               // a slice overlapped hashed audio

    explicit Stream(uint32_t headerBytes) : header(headerBytes, 0) {
        broken = state == nullptr || XXH3_64bits_reset(state) != XXH_OK;
    }
    ~Stream() { XXH3_freeState(state); }

    void Take(const uint8_t* bytes, size_t count) {
        XXH3_64bits_update(state, bytes, count);
        next += count;
        for (auto it = waiting.begin(); it != waiting.end() && it->first == next;
             it = waiting.erase(it)) {
            XXH3_64bits_update(state, it->second.data(), it->second.size());
            next += it->second.size();
        }
    }
};

WrittenAudio::WrittenAudio() = default;
WrittenAudio::~WrittenAudio() = default;

void WrittenAudio::StartTask(const uint32_t* headerBytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_headerBytes = headerBytes;
    for (auto& stream : m_streams) {
        stream.reset();
    }
}

void WrittenAudio::OutputWritten(int output, uint64_t offset, const uint8_t* bytes,
                                 uint32_t count) {
    if (output < 0 || output >= JOB_MAX_OUTPUTS) {
        return;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    std::unique_ptr<Stream>& stream = m_streams[output];
    if (!stream) {
        stream = std::make_unique<Stream>(m_headerBytes != nullptr ? *m_headerBytes
                                                                   : OUTPUT_HEADER_BYTES);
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
    const uint64_t at = offset - headerBytes;
    if (stream->broken) {
        return;
    }
    if (at == stream->next) {
        stream->Take(bytes, count);
    } else if (at > stream->next && stream->waiting.count(at) == 0) {
        stream->waiting.emplace(at, std::vector<uint8_t>(bytes, bytes + count));
    } else {
        stream->broken = true;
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
    if (stream->broken) {
        return false;
    }
    hash = XXH3_64bits_digest(stream->state);
    bytes = stream->next;
    return stream->waiting.empty();
}
