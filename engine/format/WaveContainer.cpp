#include "WaveContainer.h"

#include <cstring>
#include <memory>
#include <new>

#include "ByteOrder.h"
#include "FileAccess.h"

namespace {

constexpr uint32_t FRAME_BYTES = 48;       // RIFF/RF64 header (12) and JUNK or ds64 (8 + 28)
constexpr uint32_t DS64_BODY_BYTES = 28;   // RIFF size, data size, sample count, table length
constexpr uint32_t PCM_FORMAT_BYTES = 24;  // a 16-byte fmt chunk

// The first read: the header of most outputs (80 bytes, a bext copy, a fact chunk); a longer
// one is read on from the file.
constexpr uint32_t HEADER_READ_BYTES = 65536;
constexpr int MOST_CHUNKS = 64;  // walked in front of the data: ours write at most five

bool HasTag(const uint8_t* bytes, const char* tag) {
    return memcmp(bytes, tag, 4) == 0;
}

uint32_t PcmHeaderBytes(uint32_t bextBytes) {
    return WaveHeaderBytes(PCM_FORMAT_BYTES, bextBytes);
}

void ComposePcmFormat(const OutputHeader& h, uint64_t, uint8_t* out) {
    PutWaveFmtChunk(h, 16, 1, out);
}

void ComposePcmHeader(const OutputHeader& h, uint8_t* out) {
    ComposeWaveHeader(h, PCM_FORMAT_BYTES, ComposePcmFormat, out);
}

}  // namespace

const OutputContainer WAVE_CONTAINER = {
    "WAV, integer PCM", 1, PcmHeaderBytes, ComposePcmHeader, WavePadBytes, ReadWaveOutput};

uint32_t WaveHeaderBytes(uint32_t formatChunkBytes, uint32_t bextBytes) {
    const uint32_t bare = FRAME_BYTES + formatChunkBytes + 8;
    return bextBytes == 0 ? bare : bare + 8 + bextBytes + bextBytes % 2;
}

void PutWaveFmtChunk(const OutputHeader& h, uint32_t bodyBytes, uint16_t tag, uint8_t* out) {
    const uint16_t blockAlign = static_cast<uint16_t>(h.channels * h.bytesPerSample);
    PutTag(out, "fmt ");
    PutLe32(out + 4, bodyBytes);
    PutLe16(out + 8, tag);
    PutLe16(out + 10, h.channels);
    PutLe32(out + 12, h.sampleRate);
    PutLe32(out + 16, h.sampleRate * blockAlign);  // byte rate
    PutLe16(out + 20, blockAlign);
    PutLe16(out + 22, static_cast<uint16_t>(8 * h.bytesPerSample));  // container bits
}

uint32_t WavePadBytes(uint64_t dataBytes) {
    return static_cast<uint32_t>(dataBytes % 2);
}

// Both forms take the same bytes: the JUNK chunk of the plain form holds the place of the ds64
// chunk. The bext chunk stands between the format chunks and the data chunk.
void ComposeWaveHeader(const OutputHeader& h, uint32_t formatChunkBytes,
                       void (*composeFormat)(const OutputHeader& h, uint64_t frames, uint8_t* out),
                       uint8_t* out) {
    const uint16_t blockAlign = static_cast<uint16_t>(h.channels * h.bytesPerSample);
    const uint64_t frames = blockAlign ? h.dataBytes / blockAlign : 0;
    memset(out, 0, FRAME_BYTES + formatChunkBytes + 8);
    PutTag(out + 0, h.rf64 ? "RF64" : "RIFF");
    PutLe32(out + 4, h.rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(h.riffBytes));
    PutTag(out + 8, "WAVE");
    PutTag(out + 12, h.rf64 ? "ds64" : "JUNK");
    PutLe32(out + 16, DS64_BODY_BYTES);
    if (h.rf64) {
        PutLe64(out + 20, h.riffBytes);  // RIFF size
        PutLe64(out + 28, h.dataBytes);  // data size
        PutLe64(out + 36, frames);       // sample count
        PutLe32(out + 44, 0);            // table length
    }
    composeFormat(h, frames, out + FRAME_BYTES);
    uint8_t* data = out + FRAME_BYTES + formatChunkBytes;
    if (h.bextBytes != 0) {
        PutTag(data, "bext");
        PutLe32(data + 4, h.bextBytes);
        memcpy(data + 8, h.bext, h.bextBytes);
        data += 8 + h.bextBytes;
        if (h.bextBytes % 2 != 0) {
            *data++ = 0;
        }
    }
    PutTag(data, "data");
    PutLe32(data + 4, h.rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(h.dataBytes));
}

// RIFF: the RIFF size at 4 covers the file behind its first 8 bytes. RF64: the ds64 chunk (the
// first one) holds both sizes. The chunks are walked up to "data", whose size must fit the file;
// chunks beyond the first block read (a long bext copy) are read from the file.
OutputFileFacts ReadWaveOutput(const std::string& path) {
    OutputFileFacts facts;
    FileHandle file = FileOpenRead(path.c_str());
    if (file == NO_FILE) {
        return facts;
    }
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[HEADER_READ_BYTES]);
    uint32_t got = 0;
    if (block && FileLength(file, &facts.fileBytes)) {
        got = FileRead(file, block.get(), HEADER_READ_BYTES);
        facts.opened = true;
    }
    // The `count` bytes at `at`: from the block when they lie in it, else from the file.
    auto readAt = [&](uint64_t at, uint8_t* into, uint32_t count) {
        if (at <= got && got - at >= count) {
            memcpy(into, block.get() + at, count);
            return true;
        }
        return FileReadAt(file, into, count, at) == count;
    };
    const uint8_t* h = block.get();
    const bool rf64 = got >= 12 && HasTag(h, "RF64");
    if (got < 12 || !HasTag(h + 8, "WAVE") || (!rf64 && !HasTag(h, "RIFF"))) {
        FileClose(file);
        return facts;
    }
    uint64_t riffBytes = GetLe32(h + 4);
    uint64_t dataBytes = 0;
    bool dataFound = false;
    uint64_t dataAt = 0;
    uint16_t blockAlign = 0;
    uint8_t chunk[8 + 16];
    for (uint64_t at = 12, n = 0;
         n < MOST_CHUNKS && at < facts.fileBytes && facts.fileBytes - at >= 8; ++n) {
        if (!readAt(at, chunk, 8)) {
            break;
        }
        const uint32_t size = GetLe32(chunk + 4);
        const bool body16 = size >= 16 && readAt(at + 8, chunk + 8, 16);
        if (rf64 && at == 12 && HasTag(chunk, "ds64") && body16) {
            riffBytes = GetLe64(chunk + 8);
            dataBytes = GetLe64(chunk + 16);
        } else if (HasTag(chunk, "fmt ") && body16) {
            facts.formatTag = GetLe16(chunk + 8);
            facts.channels = GetLe16(chunk + 10);
            facts.sampleRate = GetLe32(chunk + 12);
            blockAlign = GetLe16(chunk + 20);
            facts.bits = GetLe16(chunk + 22);
        } else if (HasTag(chunk, "data")) {
            dataFound = true;
            dataAt = at + 8;
            if (!rf64) {
                dataBytes = size;
            }
            break;
        }
        at += 8 + uint64_t{size} + (size % 2);
    }
    FileClose(file);
    if (!dataFound || blockAlign == 0 || (rf64 && GetLe32(h + 4) != 0xFFFFFFFFu)) {
        return facts;
    }
    facts.rf64 = rf64;
    facts.frames = dataBytes / blockAlign;
    facts.whole = riffBytes + 8 == facts.fileBytes && dataAt <= facts.fileBytes &&
                  dataBytes <= facts.fileBytes - dataAt;
    return facts;
}
