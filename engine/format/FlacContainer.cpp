#include "FlacContainer.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ByteOrder.h"

namespace {

constexpr FLAC__byte RIFF_APPLICATION_ID[4] = {'r', 'i', 'f', 'f'};
constexpr uint32_t SEEK_POINT_SECONDS = 10;  // as the flac program places them

//--- The encoder's file calls, through the file layer

FLAC__StreamEncoderWriteStatus WriteToFile(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                           size_t bytes, uint32_t, uint32_t, void* client) {
    FlacOutput& out = *static_cast<FlacOutput*>(client);
    while (bytes > 0) {
        const uint32_t part = bytes > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(bytes);
        if (FileWrite(out.file, buffer, part) != part) {
            out.writeFailed = true;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        out.position += part;
        buffer += part;
        bytes -= part;
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Seeking lets the encoder write the finished STREAMINFO and seek table over their first form.
FLAC__StreamEncoderSeekStatus SeekInFile(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                         void* client) {
    FlacOutput& out = *static_cast<FlacOutput*>(client);
    if (!FileSeek(out.file, offset)) {
        out.writeFailed = true;
        return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }
    out.position = offset;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus TellInFile(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                         void* client) {
    *offset = static_cast<const FlacOutput*>(client)->position;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

//--- The RIFF pieces

// A chunk as it stands in the WAV file: header, body, pad byte.
std::vector<uint8_t> RiffChunk(const char* tag, const uint8_t* body, uint32_t bytes) {
    std::vector<uint8_t> chunk(8 + static_cast<size_t>(bytes) + (bytes & 1), 0);
    PutTag(chunk.data(), tag);
    PutLe32(chunk.data() + 4, bytes);
    if (bytes > 0) {
        memcpy(chunk.data() + 8, body, bytes);
    }
    return chunk;
}

// The fmt body a WAV file of `spec` has: plain PCM for up to two channels of up to 16 bits,
// WAVE_FORMAT_EXTENSIBLE (no speaker positions) otherwise.
std::vector<uint8_t> FormatBody(const FlacOutputSpec& spec) {
    const bool extensible = spec.channels > 2 || spec.bitsPerSample > 16;
    std::vector<uint8_t> fmt(extensible ? 40 : 16, 0);
    const uint32_t blockAlign = spec.channels * (spec.bitsPerSample / 8);
    PutLe16(fmt.data() + 0, extensible ? 0xFFFE : 1);                     // format tag
    PutLe16(fmt.data() + 2, static_cast<uint16_t>(spec.channels));        // channels
    PutLe32(fmt.data() + 4, spec.sampleRate);                             // frames/s
    PutLe32(fmt.data() + 8, spec.sampleRate * blockAlign);                // bytes/s
    PutLe16(fmt.data() + 12, static_cast<uint16_t>(blockAlign));          // frame bytes
    PutLe16(fmt.data() + 14, static_cast<uint16_t>(spec.bitsPerSample));  // container bits
    if (extensible) {
        static const uint8_t PCM_GUID[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        PutLe16(fmt.data() + 16, 22);                                         // extension
        PutLe16(fmt.data() + 18, static_cast<uint16_t>(spec.bitsPerSample));  // valid bits
        PutLe32(fmt.data() + 20, 0);                                          // channel mask
        memcpy(fmt.data() + 24, PCM_GUID, 16);                                // sub-format
    }
    return fmt;
}

// The RIFF pieces in file order, each one APPLICATION block's data after the id.
std::vector<std::vector<uint8_t>> RiffPieces(const FlacOutputSpec& spec) {
    std::vector<std::vector<uint8_t>> pieces;
    pieces.emplace_back(12, 0);  // "RIFF" size "WAVE": the size once the rest is known
    const std::vector<uint8_t> fmt = FormatBody(spec);
    pieces.push_back(RiffChunk("fmt ", fmt.data(), static_cast<uint32_t>(fmt.size())));
    for (uint32_t i = 0; i < spec.chunksBeforeCount; ++i) {
        const FlacKeptChunk& c = spec.chunksBeforeData[i];
        pieces.push_back(RiffChunk(c.tag, c.body, c.bytes));
    }
    const uint64_t dataBytes = spec.frames * spec.channels * (spec.bitsPerSample / 8);
    std::vector<uint8_t> data(8);
    PutTag(data.data(), "data");
    PutLe32(data.data() + 4, static_cast<uint32_t>(dataBytes));
    pieces.push_back(data);
    for (uint32_t i = 0; i < spec.chunksAfterCount; ++i) {
        const FlacKeptChunk& c = spec.chunksAfterData[i];
        pieces.push_back(RiffChunk(c.tag, c.body, c.bytes));
    }
    uint64_t riffBytes = 4 + dataBytes + (dataBytes & 1);  // "WAVE", the audio and its pad
    for (size_t i = 1; i < pieces.size(); ++i) {
        riffBytes += pieces[i].size();
    }
    PutTag(pieces[0].data(), "RIFF");
    PutLe32(pieces[0].data() + 4, static_cast<uint32_t>(riffBytes));
    PutTag(pieces[0].data() + 8, "WAVE");
    return pieces;
}

// Whether the WAV file flac -d would rebuild fits RIFF's 32-bit sizes.
bool FitsRiff(const FlacOutputSpec& spec) {
    uint64_t bytes = spec.frames * spec.channels * (spec.bitsPerSample / 8) + 4096;
    for (uint32_t i = 0; i < spec.chunksBeforeCount; ++i) {
        bytes += 8 + uint64_t{spec.chunksBeforeData[i].bytes} + 1;
    }
    for (uint32_t i = 0; i < spec.chunksAfterCount; ++i) {
        bytes += 8 + uint64_t{spec.chunksAfterData[i].bytes} + 1;
    }
    return bytes <= 0xFFFFFFFFu;
}

// The metadata after STREAMINFO: a seek table, the RIFF pieces, the comments. False when
// libFLAC could not make a block.
bool MakeBlocks(const FlacOutputSpec& spec, std::vector<FLAC__StreamMetadata*>& blocks) {
    blocks.reserve(spec.chunksBeforeCount + spec.chunksAfterCount + 5);
    if (spec.frames > 0) {
        FLAC__StreamMetadata* table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
        blocks.push_back(table);
        if (table == nullptr ||
            !FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                table, spec.sampleRate * SEEK_POINT_SECONDS, spec.frames) ||
            !FLAC__metadata_object_seektable_template_sort(table, true)) {
            return false;
        }
    }
    for (const std::vector<uint8_t>& piece : RiffPieces(spec)) {
        FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
        blocks.push_back(block);
        if (block == nullptr) {
            return false;
        }
        memcpy(block->data.application.id, RIFF_APPLICATION_ID, 4);
        // The data is copied in; its length counts the id's 4 bytes as well.
        if (!FLAC__metadata_object_application_set_data(
                block, const_cast<FLAC__byte*>(piece.data()), static_cast<uint32_t>(piece.size()),
                true)) {
            return false;
        }
    }
    FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    blocks.push_back(comments);
    if (comments == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < spec.commentCount; ++i) {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(spec.comments[i]));
        entry.length = static_cast<FLAC__uint32>(strlen(spec.comments[i]));
        if (!FLAC__format_vorbiscomment_entry_is_legal(entry.entry, entry.length) ||
            !FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, true)) {
            return false;
        }
    }
    return true;
}

FLAC__StreamEncoder* Encoder(const FlacOutput& out) {
    return static_cast<FLAC__StreamEncoder*>(out.encoder);
}

}  // namespace

bool FlacSpecIsValid(const FlacOutputSpec& spec) {
    const bool bitsOk =
        spec.bitsPerSample == 16 || spec.bitsPerSample == 24 || spec.bitsPerSample == 32;
    return spec.channels >= 1 && spec.channels <= 8 && bitsOk && spec.sampleRate >= 1 &&
           spec.sampleRate <= FLAC__MAX_SAMPLE_RATE && spec.level <= 8 &&
           spec.frames < (uint64_t{1} << 36) && FitsRiff(spec) &&
           (spec.commentCount == 0 || spec.comments != nullptr) &&
           (spec.chunksBeforeCount == 0 || spec.chunksBeforeData != nullptr) &&
           (spec.chunksAfterCount == 0 || spec.chunksAfterData != nullptr);
}

// The encoder keeps pointers to the metadata blocks and writes the seek table once more at the
// end, so the blocks live with the output until it is released.
bool FlacStart(FlacOutput& out, FileHandle file, const FlacOutputSpec& spec) {
    FlacRelease(out);
    if (!FlacSpecIsValid(spec) || file == NO_FILE) {
        return false;
    }
    out.file = file;
    out.position = 0;
    out.writeFailed = false;
    out.bitsPerSample = spec.bitsPerSample;
    out.channels = spec.channels;
    out.framesExpected = spec.frames;
    out.framesWritten = 0;
    std::vector<FLAC__StreamMetadata*> blocks;
    const bool made = MakeBlocks(spec, blocks);
    out.blocks = static_cast<FLAC__StreamMetadata**>(calloc(blocks.size(), sizeof(blocks[0])));
    if (out.blocks == nullptr) {
        for (FLAC__StreamMetadata* block : blocks) {
            FLAC__metadata_object_delete(block);
        }
        return false;
    }
    memcpy(out.blocks, blocks.data(), blocks.size() * sizeof(blocks[0]));
    out.blockCount = static_cast<uint32_t>(blocks.size());
    out.encoder = made ? FLAC__stream_encoder_new() : nullptr;
    FLAC__StreamEncoder* e = Encoder(out);
    bool ok = e != nullptr && FLAC__stream_encoder_set_channels(e, spec.channels) &&
              FLAC__stream_encoder_set_bits_per_sample(e, spec.bitsPerSample) &&
              FLAC__stream_encoder_set_sample_rate(e, spec.sampleRate) &&
              FLAC__stream_encoder_set_compression_level(e, spec.level) &&
              FLAC__stream_encoder_set_streamable_subset(e, spec.bitsPerSample <= 24) &&
              FLAC__stream_encoder_set_total_samples_estimate(e, spec.frames) &&
              FLAC__stream_encoder_set_metadata(e, out.blocks, out.blockCount);
    ok = ok && FLAC__stream_encoder_init_stream(e, WriteToFile, SeekInFile, TellInFile, nullptr,
                                                &out) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    if (!ok) {
        FlacRelease(out);
    }
    return ok;
}

bool FlacWriteFrames(FlacOutput& out, const int32_t* samples, uint32_t frames) {
    if (out.encoder == nullptr) {
        return false;
    }
    if (frames > 0 && !FLAC__stream_encoder_process_interleaved(Encoder(out), samples, frames)) {
        return false;
    }
    out.framesWritten += frames;
    return true;
}

// Through a scratch buffer of int32 samples that grows to the largest call.
bool FlacWritePacked(FlacOutput& out, const uint8_t* samples, uint32_t frames) {
    if (out.encoder == nullptr) {
        return false;
    }
    if (frames > out.scratchFrames) {
        int32_t* grown = static_cast<int32_t*>(
            realloc(out.scratch, static_cast<size_t>(frames) * out.channels * sizeof(int32_t)));
        if (grown == nullptr) {
            return false;
        }
        out.scratch = grown;
        out.scratchFrames = frames;
    }
    const size_t count = static_cast<size_t>(frames) * out.channels;
    int32_t* to = out.scratch;
    if (out.bitsPerSample == 16) {
        for (size_t i = 0; i < count; ++i, samples += 2) {
            to[i] = static_cast<int16_t>(GetLe16(samples));
        }
    } else if (out.bitsPerSample == 24) {
        for (size_t i = 0; i < count; ++i, samples += 3) {
            const uint32_t word = static_cast<uint32_t>(samples[0]) << 8 |
                                  static_cast<uint32_t>(samples[1]) << 16 |
                                  static_cast<uint32_t>(samples[2]) << 24;
            to[i] = static_cast<int32_t>(word) >> 8;
        }
    } else {
        for (size_t i = 0; i < count; ++i, samples += 4) {
            to[i] = static_cast<int32_t>(GetLe32(samples));
        }
    }
    return FlacWriteFrames(out, out.scratch, frames);
}

// A stream of another length than announced would hold wrong RIFF sizes and seek points: it
// fails, and the caller deletes it.
bool FlacFinish(FlacOutput& out) {
    if (out.encoder == nullptr) {
        return false;
    }
    const bool finished = FLAC__stream_encoder_finish(Encoder(out)) != 0;
    const bool ok = finished && !out.writeFailed && out.framesWritten == out.framesExpected;
    FlacRelease(out);
    return ok;
}

void FlacRelease(FlacOutput& out) {
    if (out.encoder != nullptr) {
        FLAC__stream_encoder_delete(Encoder(out));  // finishes an unfinished stream too
        out.encoder = nullptr;
    }
    for (uint32_t i = 0; i < out.blockCount; ++i) {
        if (out.blocks[i] != nullptr) {
            FLAC__metadata_object_delete(out.blocks[i]);
        }
    }
    free(out.blocks);
    out.blocks = nullptr;
    out.blockCount = 0;
    free(out.scratch);
    out.scratch = nullptr;
    out.scratchFrames = 0;
    out.file = NO_FILE;
}
