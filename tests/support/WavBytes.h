// Builds WAV files in memory for tests: a canonical PCM file from defaults, each setter changing
// one thing, further calls adding chunks, an iXML chunk or a truncation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WavBytes {
public:
    WavBytes& FormatTag(uint16_t tag) {
        m_formatTag = tag;
        return *this;
    }
    WavBytes& Channels(uint16_t channels) {
        m_channels = channels;
        return *this;
    }
    WavBytes& Bits(uint16_t bits) {
        m_bits = bits;
        return *this;
    }
    WavBytes& Rate(uint32_t rate) {
        m_rate = rate;
        return *this;
    }
    WavBytes& ByteRate(uint32_t byteRate) {
        m_byteRate = byteRate;
        m_byteRateSet = true;
        return *this;
    }
    WavBytes& FmtBodyBytes(uint32_t bytes) {
        m_fmtBodyBytes = bytes;
        return *this;
    }                                             // 16 or 18
    // The fmt body's bytes from offset 16 on (cbSize and the extension); the body grows to hold
    // them. Extensible(...) fills them the way sox and ffmpeg do.
    WavBytes& FmtExtension(std::vector<uint8_t> bytes) {
        m_fmtExtension = std::move(bytes);
        if (m_fmtBodyBytes < 16 + m_fmtExtension.size()) {
            m_fmtBodyBytes = static_cast<uint32_t>(16 + m_fmtExtension.size());
        }
        return *this;
    }
    // Format tag 0xFFFE with a 40-byte body: `validBits`, a channel mask of 0 and the sub-format
    // GUID whose first four bytes are `subFormat` (1 PCM, 3 floating point).
    WavBytes& Extensible(uint16_t validBits, uint32_t subFormat = 1);
    WavBytes& Frames(uint32_t frames);            // pseudo-random audio of whole frames
    WavBytes& Audio(std::vector<uint8_t> bytes);  // exact audio bytes
    WavBytes& Seed(uint32_t seed) {
        m_seed = seed;
        return *this;
    }
    WavBytes& StatedDataBytes(uint32_t bytes) {
        m_statedData = bytes;
        m_statedSet = true;
        return *this;
    }
    WavBytes& ChunkBeforeFmt(const char* tag, std::vector<uint8_t> body);
    WavBytes& ChunkBeforeData(const char* tag, std::vector<uint8_t> body);
    WavBytes& ChunkAfterData(const char* tag, std::vector<uint8_t> body);
    // Bytes placed as they are between the fmt chunk and the data chunk (after any chunks added
    // there): a chunk whose size lies, or an odd one without its pad byte.
    WavBytes& BytesBeforeData(std::vector<uint8_t> bytes);
    WavBytes& Ixml(const std::string& document);  // an iXML chunk behind the data chunk
    WavBytes& TruncateTo(size_t bytes) {
        m_truncate = bytes;
        return *this;
    }

    uint16_t BlockAlign() const { return static_cast<uint16_t>(m_channels * ((m_bits + 7) / 8)); }
    const std::vector<uint8_t>& AudioBytes() const { return m_audio; }
    std::vector<uint8_t> Build() const;

private:
    struct Chunk {
        std::string tag;  // empty: the body is written as it is, without a chunk header
        std::vector<uint8_t> body;
    };
    static void AppendChunk(std::vector<uint8_t>& out, const Chunk& chunk);

    uint16_t m_formatTag = 1;
    uint16_t m_channels = 2;
    uint16_t m_bits = 16;
    uint32_t m_rate = 48000;
    uint32_t m_byteRate = 0;
    bool m_byteRateSet = false;
    uint32_t m_fmtBodyBytes = 16;
    std::vector<uint8_t> m_fmtExtension;
    uint32_t m_seed = 1;
    std::vector<uint8_t> m_audio;
    uint32_t m_statedData = 0;
    bool m_statedSet = false;
    std::vector<Chunk> m_beforeFmt, m_beforeData, m_afterData;
    size_t m_truncate = SIZE_MAX;
};

// Pseudo-random bytes, the same for the same seed.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed);

// An iXML document as recorders write it: BWFXML, TRACK_LIST with one TRACK per entry, BEXT.
struct IxmlTrack {
    int channelIndex;
    int interleaveIndex;
    std::string name;
};
std::string IxmlDocument(const std::vector<IxmlTrack>& tracks, const std::string& originator = "",
                         const std::string& date = "", const std::string& time = "");
