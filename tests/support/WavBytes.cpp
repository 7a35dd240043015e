/*
 * Collects the parts of a WAV file through chained setters and lays them out as bytes in Build().
 * Most setters only store a value, but Frames() makes its audio at once from the channels, bits
 * and seed set so far, so those must be set before it. Chunks wait in three lists, before fmt,
 * before data and after data, and come out in the order they were added. Sizes stated in the
 * headers can be made to differ from the bytes that follow.
 */
#include "WavBytes.h"

#include <cstring>

namespace {

void Le16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first: 0x00012345 becomes 45 23 01 00.
void Le32(std::vector<uint8_t>& out, uint32_t v) {
    Le16(out, v & 0xFFFF);
    Le16(out, v >> 16);
}

// Takes exactly four characters, so shorter names need their padding, as in "fmt " with its space.
void Tag(std::vector<uint8_t>& out, const std::string& tag) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(tag[i]));
    }
}

}  // namespace

// Each byte is taken from the middle bits of the next state. A shorter result is therefore the
// beginning of a longer one with the same seed.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t x = seed * 2654435761u + 1;  // xorshift32, never zero
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<uint8_t>(x >> 11);
    }
    return bytes;
}

// With the defaults of 2 channels and 16 bits a frame is 4 bytes, so 100 frames give 400 bytes.
// The widening to size_t keeps large products from wrapping at 32 bits.
WavBytes& WavBytes::Frames(uint32_t frames) {
    m_audio = RandomBytes(size_t{frames} * BlockAlign(), m_seed);
    return *this;
}

// Replaces whatever Frames() made; the bytes need not fill whole frames.
WavBytes& WavBytes::Audio(std::vector<uint8_t> bytes) {
    m_audio = std::move(bytes);
    return *this;
}

WavBytes& WavBytes::ChunkBeforeFmt(const char* tag, std::vector<uint8_t> body) {
    m_beforeFmt.push_back({tag, std::move(body)});
    return *this;
}

WavBytes& WavBytes::ChunkBeforeData(const char* tag, std::vector<uint8_t> body) {
    m_beforeData.push_back({tag, std::move(body)});
    return *this;
}

WavBytes& WavBytes::ChunkAfterData(const char* tag, std::vector<uint8_t> body) {
    m_afterData.push_back({tag, std::move(body)});
    return *this;
}

// Shares the list of ChunkBeforeData, with an empty tag marking raw bytes, so chunks and raw bytes
// keep their call order.
WavBytes& WavBytes::BytesBeforeData(std::vector<uint8_t> bytes) {
    m_beforeData.push_back({"", std::move(bytes)});
    return *this;
}

WavBytes& WavBytes::Ixml(const std::string& document) {
    return ChunkAfterData("iXML", std::vector<uint8_t>(document.begin(), document.end()));
}

// Chunk: tag, size, body, a pad byte when the size is odd.
void WavBytes::AppendChunk(std::vector<uint8_t>& out, const Chunk& chunk) {
    if (chunk.tag.empty()) {
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
        return;
    }
    Tag(out, chunk.tag);
    Le32(out, static_cast<uint32_t>(chunk.body.size()));
    out.insert(out.end(), chunk.body.begin(), chunk.body.end());
    // The pad byte is not counted in the size: a 5-byte body states 5 but takes 14 bytes with its
    // header and pad.
    if (chunk.body.size() % 2 != 0) {
        out.push_back(0);
    }
}

WavBytes& WavBytes::Extensible(uint16_t validBits, uint32_t subFormat) {
    m_formatTag = 0xFFFE;
    std::vector<uint8_t> ext;
    // Counts the bytes behind this field: 2 + 4 + 4 + 12 = 22. With its own two bytes the
    // extension is 24 long, which FmtExtension turns into a body of 16 + 24 = 40.
    Le16(ext, 22);         // cbSize
    Le16(ext, validBits);  // valid bits per sample
    Le32(ext, 0);          // channel mask
    Le32(ext, subFormat);  // the GUID: xxxxxxxx-0000-0010-8000-00AA00389B71
    const uint8_t rest[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                              0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    ext.insert(ext.end(), rest, rest + 12);
    return FmtExtension(ext);
}

// Changes nothing in the object, so it can be called again after further setters.
std::vector<uint8_t> WavBytes::Build() const {
    std::vector<uint8_t> out;
    Tag(out, "RIFF");
    Le32(out, 0);  // patched below
    Tag(out, "WAVE");
    for (const Chunk& c : m_beforeFmt) {
        AppendChunk(out, c);
    }
    const uint16_t blockAlign = BlockAlign();
    Tag(out, "fmt ");
    Le32(out, m_fmtBodyBytes);
    Le16(out, m_formatTag);                                       // format tag
    Le16(out, m_channels);                                        // channels
    Le32(out, m_rate);                                            // sample rate
    Le32(out, m_byteRateSet ? m_byteRate : m_rate * blockAlign);  // byte rate
    Le16(out, blockAlign);                                        // block align
    Le16(out, m_bits);                                            // bits per sample
    // Bytes beyond the given extension are zero: a body of 18 without one ends in a cbSize of 0.
    for (uint32_t i = 16; i < m_fmtBodyBytes; ++i) {
        out.push_back(i - 16 < m_fmtExtension.size() ? m_fmtExtension[i - 16] : 0);  // cbSize on
    }
    for (const Chunk& c : m_beforeData) {
        AppendChunk(out, c);
    }
    Tag(out, "data");
    // A stated size replaces only this number; the audio and its pad byte follow the real length.
    Le32(out, m_statedSet ? m_statedData : static_cast<uint32_t>(m_audio.size()));
    out.insert(out.end(), m_audio.begin(), m_audio.end());
    if (m_audio.size() % 2 != 0) {
        out.push_back(0);
    }
    for (const Chunk& c : m_afterData) {
        AppendChunk(out, c);
    }
    // Taken before the truncation, so a cut file still states its full length, as an interrupted
    // copy would. Without audio or extra chunks the file has 44 bytes and states 36.
    uint32_t riff = static_cast<uint32_t>(out.size() - 8);
    memcpy(out.data() + 4, &riff, 4);  // tests run on little-endian machines only
    if (m_truncate < out.size()) {
        out.resize(m_truncate);
    }
    return out;
}

// Texts are inserted as they are, without escaping, and empty ones still get their elements.
// TRACK_COUNT follows the number of entries, while the indexes are whatever the test gives, even
// duplicates or gaps.
std::string IxmlDocument(const std::vector<IxmlTrack>& tracks, const std::string& originator,
                         const std::string& date, const std::string& time) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n<TRACK_LIST>\n";
    doc += "<TRACK_COUNT>" + std::to_string(tracks.size()) + "</TRACK_COUNT>\n";
    for (const IxmlTrack& t : tracks) {
        doc += "<TRACK><CHANNEL_INDEX>" + std::to_string(t.channelIndex) + "</CHANNEL_INDEX>";
        doc += "<INTERLEAVE_INDEX>" + std::to_string(t.interleaveIndex) + "</INTERLEAVE_INDEX>";
        doc += "<NAME>" + t.name + "</NAME></TRACK>\n";
    }
    doc += "</TRACK_LIST>\n<BEXT><BWF_ORIGINATOR>" + originator + "</BWF_ORIGINATOR>";
    doc += "<BWF_ORIGINATION_DATE>" + date + "</BWF_ORIGINATION_DATE>";
    doc += "<BWF_ORIGINATION_TIME>" + time + "</BWF_ORIGINATION_TIME></BEXT>\n</BWFXML>\n";
    return doc;
}
