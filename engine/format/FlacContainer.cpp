/*
 * Writes FLAC outputs through libFLAC and reads finished ones back. FlacStart turns the settings
 * into metadata blocks and starts the encoder, whose callbacks write at the offset kept in
 * FlacOutput; the frame calls then feed it, and FlacFinish ends the stream and releases
 * everything. The RIFF sizes and seek points are fixed from the announced frame count before the
 * first sample, so exactly that many frames must follow. For reading back, one path takes the
 * facts from STREAMINFO alone, the other decodes the whole stream and compares its length and MD5.
 */
#include "FlacContainer.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ByteOrder.h"

namespace {

// The application id under which the flac program keeps foreign RIFF chunks and looks for them
// when it restores a WAV file.
constexpr FLAC__byte RIFF_APPLICATION_ID[4] = {'r', 'i', 'f', 'f'};
constexpr uint32_t SEEK_POINT_SECONDS = 10;  // as the flac program places them

//--- The encoder's file calls, through the file layer

FLAC__StreamEncoderWriteStatus WriteToFile(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                           size_t bytes, uint32_t, uint32_t, void* client) {
    FlacOutput& out = *static_cast<FlacOutput*>(client);
    if (out.file == NO_FILE && out.write == nullptr) {
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;  // released: nothing more is written
    }
    while (bytes > 0) {
        // A size_t count may not fit the 32-bit part length, so a buffer of 2.5 GiB goes out as 1,
        // 1 and 0.5 GiB.
        const uint32_t part = bytes > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(bytes);
        const bool written = out.write != nullptr
                                 ? out.write(out.writeContext, out.position, buffer, part)
                                 : FileWriteAt(out.file, buffer, part, out.position) == part;
        if (!written) {
            // Kept in the output as well, so that FlacStart and FlacFinish can fail on it whatever
            // the encoder call reports.
            out.writeFailed = true;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        out.position += part;
        buffer += part;
        bytes -= part;
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Seeking lets the encoder write the finished STREAMINFO and seek table over their first form:
// every write names its offset, so a seek only moves the place of the next one.
FLAC__StreamEncoderSeekStatus SeekInFile(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                         void* client) {
    static_cast<FlacOutput*>(client)->position = offset;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

// The encoder asks for the position while it writes the metadata, to remember where STREAMINFO and
// the seek table stand for rewriting them at the end.
FLAC__StreamEncoderTellStatus TellInFile(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                         void* client) {
    *offset = static_cast<const FlacOutput*>(client)->position;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

//--- The RIFF pieces

// A chunk as it stands in the WAV file: header, body, pad byte.
std::vector<uint8_t> RiffChunk(const char* tag, const uint8_t* body, uint32_t bytes) {
    // The pad byte is part of the vector but not of the size field: a body of 5 bytes gives 14
    // bytes here and a stated size of 5.
    std::vector<uint8_t> chunk(8 + static_cast<size_t>(bytes) + (bytes & 1), 0);
    PutTag(chunk.data(), tag);
    PutLe32(chunk.data() + 4, bytes);
    if (bytes > 0) {
        memcpy(chunk.data() + 8, body, bytes);
    }
    return chunk;
}

// The fmt body a WAV file of `settings` has: plain PCM for up to two channels of up to 16 bits,
// WAVE_FORMAT_EXTENSIBLE (no speaker positions) otherwise.
std::vector<uint8_t> FormatBody(const FlacOutputSpec& settings) {
    const bool extensible = settings.channels > 2 || settings.bitsPerSample > 16;
    std::vector<uint8_t> fmt(extensible ? 40 : 16, 0);
    // Stereo at 24 bits gives 2 * 3 = 6 bytes a frame, and at 48000 frames/s 288000 bytes a
    // second.
    const uint32_t blockAlign = settings.channels * (settings.bitsPerSample / 8);
    PutLe16(fmt.data() + 0, extensible ? 0xFFFE : 1);                     // format tag
    PutLe16(fmt.data() + 2, static_cast<uint16_t>(settings.channels));    // channels
    PutLe32(fmt.data() + 4, settings.sampleRate);                         // frames/s
    PutLe32(fmt.data() + 8, settings.sampleRate * blockAlign);            // bytes/s
    PutLe16(fmt.data() + 12, static_cast<uint16_t>(blockAlign));          // frame bytes
    PutLe16(fmt.data() + 14, static_cast<uint16_t>(settings.bitsPerSample));  // container bits
    if (extensible) {
        static const uint8_t PCM_GUID[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        // Counts the bytes behind this field: 2 for the valid bits, 4 for the mask and 16 for the
        // GUID, which end the body at 18 + 22 = 40.
        PutLe16(fmt.data() + 16, 22);                                         // extension
        PutLe16(fmt.data() + 18, static_cast<uint16_t>(settings.bitsPerSample));  // valid bits
        PutLe32(fmt.data() + 20, 0);                                          // channel mask
        memcpy(fmt.data() + 24, PCM_GUID, 16);                                // sub-format
    }
    return fmt;
}

// The RIFF pieces in file order, each one APPLICATION block's data after the id.
std::vector<std::vector<uint8_t>> RiffPieces(const FlacOutputSpec& settings) {
    std::vector<std::vector<uint8_t>> pieces;
    pieces.emplace_back(12, 0);  // "RIFF" size "WAVE": the size once the rest is known
    const std::vector<uint8_t> fmt = FormatBody(settings);
    pieces.push_back(RiffChunk("fmt ", fmt.data(), static_cast<uint32_t>(fmt.size())));
    for (uint32_t i = 0; i < settings.chunksBeforeCount; ++i) {
        const FlacKeptChunk& c = settings.chunksBeforeData[i];
        pieces.push_back(RiffChunk(c.tag, c.body, c.bytes));
    }
    const uint64_t dataBytes = settings.frames * settings.channels * (settings.bitsPerSample / 8);
    // Only the chunk's 8 header bytes become a piece, since the audio itself is in the FLAC
    // frames. Both callers of MakeBlocks check the settings first, so the size fits its 32 bits.
    std::vector<uint8_t> data(8);
    PutTag(data.data(), "data");
    PutLe32(data.data() + 4, static_cast<uint32_t>(dataBytes));
    pieces.push_back(data);
    for (uint32_t i = 0; i < settings.chunksAfterCount; ++i) {
        const FlacKeptChunk& c = settings.chunksAfterData[i];
        pieces.push_back(RiffChunk(c.tag, c.body, c.bytes));
    }
    // Three mono frames of 24 bits are 9 bytes: 4 + 9 + 1 = 14, then 48 for the fmt chunk and 8
    // for the data header make 70. The loop starts at 1 because RIFF's size leaves out its own
    // first 8 bytes, and "WAVE" is already in the 4.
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
bool FitsRiff(const FlacOutputSpec& settings) {
    // The estimate errs on the high side: 4096 covers the RIFF, fmt and data headers, and each
    // kept chunk is counted with a pad byte. FlacSpecIsValid limits the frames, channels and bits
    // before it calls this, so the product cannot overflow 64 bits.
    uint64_t bytes = settings.frames * settings.channels * (settings.bitsPerSample / 8) + 4096;
    for (uint32_t i = 0; i < settings.chunksBeforeCount; ++i) {
        bytes += 8 + uint64_t{settings.chunksBeforeData[i].bytes} + 1;
    }
    for (uint32_t i = 0; i < settings.chunksAfterCount; ++i) {
        bytes += 8 + uint64_t{settings.chunksAfterData[i].bytes} + 1;
    }
    return bytes <= 0xFFFFFFFFu;
}

// The metadata after STREAMINFO: a seek table, the RIFF pieces, the comments. False when
// libFLAC could not make a block.
bool MakeBlocks(const FlacOutputSpec& settings, std::vector<FLAC__StreamMetadata*>& blocks) {
    blocks.reserve(settings.chunksBeforeCount + settings.chunksAfterCount + 5);
    if (settings.frames > 0) {
        FLAC__StreamMetadata* table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
        // Every block is pushed before it is checked or filled, null included, so that after a
        // failure the caller finds all of them in `blocks` and can free them.
        blocks.push_back(table);
        if (table == nullptr ||
            !FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                table, settings.sampleRate * SEEK_POINT_SECONDS, settings.frames) ||
            !FLAC__metadata_object_seektable_template_sort(table, true)) {
            return false;
        }
    }
    for (const std::vector<uint8_t>& piece : RiffPieces(settings)) {
        // One block for each piece, in file order, because the chunks are restored in the order of
        // their blocks.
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
    for (uint32_t i = 0; i < settings.commentCount; ++i) {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        // The casts only satisfy libFLAC's types: the append below is told to copy, so the
        // caller's text is neither changed nor kept.
        entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(settings.comments[i]));
        entry.length = static_cast<FLAC__uint32>(strlen(settings.comments[i]));
        // An entry must have the form NAME=value in valid UTF-8; a single bad one fails the whole
        // set instead of being left out silently.
        if (!FLAC__format_vorbiscomment_entry_is_legal(entry.entry, entry.length) ||
            !FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, true)) {
            return false;
        }
    }
    if (settings.metadataBytes == 0) {
        return true;
    }
    // The padding fills the metadata up to the length asked: a block header and its zeros.
    uint64_t natural = 4 + 4 + FLAC__STREAM_METADATA_STREAMINFO_LENGTH;
    // STREAMINFO is not among the blocks, as the encoder writes it itself; the sum starts with
    // "fLaC", its block header and its body, 4 + 4 + 34 = 42 bytes.
    for (const FLAC__StreamMetadata* block : blocks) {
        natural += 4 + uint64_t{block->length};
    }
    // With 1000 natural bytes and 4096 asked, the padding is 3092 long, as 1000 + 4 + 3092 = 4096.
    // Its header takes 4 bytes even when it is empty, so 1000 to 1003 cannot be met, and its
    // length must fit the header's 24-bit field.
    if (natural + 4 > settings.metadataBytes ||
        settings.metadataBytes - natural - 4 >= (uint64_t{1} << FLAC__STREAM_METADATA_LENGTH_LEN)) {
        return false;
    }
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    blocks.push_back(padding);
    if (padding == nullptr) {
        return false;
    }
    // The length is enough: the encoder writes that many zeros without a buffer for them.
    padding->length = static_cast<uint32_t>(settings.metadataBytes - natural - 4);
    return true;
}

void DeleteBlocks(std::vector<FLAC__StreamMetadata*>& blocks) {
    for (FLAC__StreamMetadata* block : blocks) {
        // MakeBlocks leaves a null entry behind when libFLAC had no memory for a block.
        if (block != nullptr) {
            FLAC__metadata_object_delete(block);
        }
    }
    blocks.clear();
}

FLAC__StreamEncoder* Encoder(const FlacOutput& out) {
    return static_cast<FLAC__StreamEncoder*>(out.encoder);
}

//--- Reading a finished output back

// The decoder's reads, through the file layer.
struct DecodeCheck {
    // The callbacks only note what happened here; FlacDecodeCheck turns it into a message once the
    // decoder is done.
    FileHandle file = NO_FILE;
    bool failedRead = false;
    bool streamError = false;
    bool sawInfo = false;
    uint64_t statedFrames = 0;
    uint64_t decodedFrames = 0;
};

FLAC__StreamDecoderReadStatus ReadFromFile(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                           size_t* bytes, void* client) {
    DecodeCheck& check = *static_cast<DecodeCheck*>(client);
    // The decoder accepts fewer bytes than it asked for, so a request is cut to 1 MiB, which also
    // keeps it within 32 bits.
    const uint32_t want = *bytes > 0x100000u ? 0x100000u : static_cast<uint32_t>(*bytes);
    bool failed = false;
    *bytes = FileRead(check.file, buffer, want, &failed);
    // Tested before the count: a failed read that gave 0 bytes would otherwise pass for the end of
    // the file.
    if (failed) {
        check.failedRead = true;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                       : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus CountFrames(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const[], void* client) {
    // The block size counts the samples of one channel, as STREAMINFO's total does, so the two can
    // be compared directly. The samples themselves are not needed, since the decoder computes the
    // MD5 itself.
    static_cast<DecodeCheck*>(client)->decodedFrames += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void TakeStreamInfo(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                    void* client) {
    DecodeCheck& check = *static_cast<DecodeCheck*>(client);
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
        check.sawInfo = true;
        check.statedFrames = metadata->data.stream_info.total_samples;
    }
}

void NoteStreamError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    // libFLAC reports a lost sync or a bad checksum here and decodes on, so its final result can
    // still be a success; this flag is what fails the check.
    static_cast<DecodeCheck*>(client)->streamError = true;
}

// The facts of a FLAC output: "fLaC", then STREAMINFO as the first block.
OutputFileFacts ReadFlacFacts(const std::string& path) {
    OutputFileFacts facts;
    FileHandle file = FileOpenRead(path.c_str());
    if (file == NO_FILE) {
        return facts;
    }
    uint8_t head[4 + 4 + FLAC__STREAM_METADATA_STREAMINFO_LENGTH];
    facts.opened = FileLength(file, &facts.fileBytes);
    const bool read = facts.opened && FileRead(file, head, sizeof head) == sizeof head;
    FileClose(file);
    // The top bit of a block header only marks the last block, so it is masked off; the type left
    // must be 0, STREAMINFO.
    if (!read || memcmp(head, "fLaC", 4) != 0 || (head[4] & 0x7F) != 0) {
        return facts;
    }
    const uint8_t* info = head + 8;
    facts.formatTag = FLAC_FORMAT_TAG;
    // The fields are big-endian and not byte-aligned: 20 bits of rate, 3 of channels less one, 5
    // of sample bits less one, 36 of frames. Bytes 0B B8 03 7x give 45056 + 2944 + 0 = 48000
    // frames/s, 1 + 1 = 2 channels and 16 + 7 + 1 = 24 bits.
    facts.sampleRate = static_cast<uint32_t>(info[10]) << 12 |
                       static_cast<uint32_t>(info[11]) << 4 | static_cast<uint32_t>(info[12]) >> 4;
    facts.channels = static_cast<uint16_t>(((info[12] >> 1) & 0x07) + 1);
    facts.bits = static_cast<uint16_t>((((info[12] & 0x01) << 4) | (info[13] >> 4)) + 1);
    facts.frames = static_cast<uint64_t>(info[13] & 0x0F) << 32 | uint64_t{info[14]} << 24 |
                   uint64_t{info[15]} << 16 | uint64_t{info[16]} << 8 | uint64_t{info[17]};
    bool md5 = false;
    // These 16 bytes are the MD5 of the samples; all zeros is the format's way of stating none.
    for (int i = 18; i < 34; ++i) {
        md5 = md5 || info[i] != 0;
    }
    // A stream stops stating its length and MD5 only when its encoder never finished it.
    facts.whole = facts.frames > 0 && md5;
    return facts;
}

}  // namespace

// Measures by building the real blocks and freeing them again; 0 means that the settings are not
// valid or a block could not be made. A caller that wants a fixed metadata length must ask
// FlacStart for at least 4 bytes more than this, for the padding's header.
uint32_t FlacMetadataBytes(const FlacOutputSpec& settings) {
    FlacOutputSpec bare = settings;
    // Without a length asked, MakeBlocks adds no padding, so the sum is the least these settings
    // need.
    bare.metadataBytes = 0;
    std::vector<FLAC__StreamMetadata*> blocks;
    const bool made = FlacSpecIsValid(bare) && MakeBlocks(bare, blocks);
    uint64_t bytes = 4 + 4 + FLAC__STREAM_METADATA_STREAMINFO_LENGTH;
    for (const FLAC__StreamMetadata* block : blocks) {
        bytes += block != nullptr ? 4 + uint64_t{block->length} : 0;
    }
    DeleteBlocks(blocks);
    return made && bytes <= 0xFFFFFFFFu ? static_cast<uint32_t>(bytes) : 0;
}

OutputFileFacts ReadFlacOutput(const std::string& path) {
    return ReadFlacFacts(path);
}

// An empty string means that the stream decoded and agreed with its STREAMINFO; otherwise the text
// names the first reason found.
std::string FlacDecodeCheck(const std::string& path) {
    DecodeCheck check;
    check.file = FileOpenRead(path.c_str());
    if (check.file == NO_FILE) {
        return "cannot be opened to read it back";
    }
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    // MD5 checking is off by default in libFLAC and can only be set before the stream is
    // initialised.
    bool ok = decoder != nullptr && FLAC__stream_decoder_set_md5_checking(decoder, true) &&
              FLAC__stream_decoder_init_stream(
                  decoder, ReadFromFile, nullptr, nullptr, nullptr, nullptr, CountFrames,
                  TakeStreamInfo, NoteStreamError, &check) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    const bool decoded = ok && FLAC__stream_decoder_process_until_end_of_stream(decoder) != 0;
    // The decoder compares the MD5 of the samples it decoded with STREAMINFO's as it finishes.
    const bool md5Agrees = ok && FLAC__stream_decoder_finish(decoder) != 0;
    if (decoder != nullptr) {
        FLAC__stream_decoder_delete(decoder);
    }
    FileClose(check.file);
    if (!ok) {
        return "no memory to decode it";
    }
    // The causes are asked from the root up: a failed read also spoils the decoding, the frame
    // count and the MD5, and would be reported as one of those if it came later.
    if (check.failedRead) {
        return "cannot be read back";
    }
    if (!decoded || check.streamError || !check.sawInfo) {
        return "its FLAC stream does not decode";
    }
    if (check.decodedFrames != check.statedFrames) {
        return "it decodes to " + std::to_string(check.decodedFrames) + " frames; its STREAMINFO " +
               "states " + std::to_string(check.statedFrames);
    }
    if (!md5Agrees) {
        return "the MD5 of its decoded samples differs from its STREAMINFO's";
    }
    return "";
}

bool FlacSpecIsValid(const FlacOutputSpec& settings) {
    const bool bitsOk = settings.bitsPerSample == 16 || settings.bitsPerSample == 24 ||
                        settings.bitsPerSample == 32;
    // STREAMINFO has 36 bits for the frame count, but FitsRiff is the tighter limit: 4 GiB of
    // 16-bit stereo is already reached at 2^30 frames.
    return settings.channels >= 1 && settings.channels <= 8 && bitsOk && settings.sampleRate >= 1 &&
           settings.sampleRate <= FLAC__MAX_SAMPLE_RATE && settings.level <= 8 &&
           settings.frames < (uint64_t{1} << 36) && FitsRiff(settings) &&
           (settings.commentCount == 0 || settings.comments != nullptr) &&
           (settings.chunksBeforeCount == 0 || settings.chunksBeforeData != nullptr) &&
           (settings.chunksAfterCount == 0 || settings.chunksAfterData != nullptr);
}

// The encoder keeps pointers to the metadata blocks and writes the seek table once more at the
// end, so the blocks live with the output until it is released.
bool FlacStart(FlacOutput& out, FileHandle file, const FlacOutputSpec& settings,
               FlacWriteFunction write, void* context) {
    // Drops whatever an earlier use left, so `out` can be used again, but its fields must already
    // hold valid or empty values.
    FlacRelease(out);
    if (!FlacSpecIsValid(settings) || (file == NO_FILE && write == nullptr)) {
        return false;
    }
    // All of this must be set before the encoder is initialised, because that call already writes
    // metadata through the callbacks.
    out.file = file;
    out.write = write;
    out.writeContext = context;
    out.position = 0;
    out.writeFailed = false;
    out.bitsPerSample = settings.bitsPerSample;
    out.channels = settings.channels;
    out.framesExpected = settings.frames;
    out.framesWritten = 0;
    std::vector<FLAC__StreamMetadata*> blocks;
    const bool made = MakeBlocks(settings, blocks);
    out.blocks = static_cast<FLAC__StreamMetadata**>(calloc(blocks.size(), sizeof(blocks[0])));
    if (out.blocks == nullptr) {
        DeleteBlocks(blocks);
        return false;
    }
    // From here `out` owns the blocks instead of the vector, so when MakeBlocks failed partway the
    // release below frees the ones it did make.
    memcpy(out.blocks, blocks.data(), blocks.size() * sizeof(blocks[0]));
    out.blockCount = static_cast<uint32_t>(blocks.size());
    out.encoder = made ? FLAC__stream_encoder_new() : nullptr;
    FLAC__StreamEncoder* e = Encoder(out);
    // libFLAC takes settings only before initialisation. The streamable subset is asked for up to
    // 24 bits, so 32-bit output is encoded without its limits.
    bool ok = e != nullptr && FLAC__stream_encoder_set_channels(e, settings.channels) &&
              FLAC__stream_encoder_set_bits_per_sample(e, settings.bitsPerSample) &&
              FLAC__stream_encoder_set_sample_rate(e, settings.sampleRate) &&
              FLAC__stream_encoder_set_compression_level(e, settings.level) &&
              FLAC__stream_encoder_set_streamable_subset(e, settings.bitsPerSample <= 24) &&
              FLAC__stream_encoder_set_total_samples_estimate(e, settings.frames) &&
              FLAC__stream_encoder_set_metadata(e, out.blocks, out.blockCount);
    // The encoder keeps the address of `out` for its callbacks, so `out` must stay in place until
    // it is released.
    ok = ok && FLAC__stream_encoder_init_stream(e, WriteToFile, SeekInFile, TellInFile, nullptr,
                                                &out) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // The metadata is written as the stream starts: the frames begin where the padding ends.
    ok = ok && !out.writeFailed &&
         (settings.metadataBytes == 0 || out.position == settings.metadataBytes);
    if (!ok) {
        FlacRelease(out);
    }
    return ok;
}

bool FlacWriteFrames(FlacOutput& out, const int32_t* samples, uint32_t frames) {
    if (out.encoder == nullptr) {
        return false;
    }
    // The encoder gathers samples into blocks, so a failure here can come from writing frames of
    // earlier calls. A call with 0 frames succeeds without reaching it.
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
    // The capacity counts frames of out.channels samples; FlacStart empties the buffer before it
    // sets another channel count.
    if (frames > out.scratchFrames) {
        int32_t* grown = static_cast<int32_t*>(
            realloc(out.scratch, static_cast<size_t>(frames) * out.channels * sizeof(int32_t)));
        // A failed realloc leaves the old buffer valid and still owned by `out`, so nothing is
        // lost or freed twice.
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
            // The three bytes go to the top of the word so that the shift back spreads the sign:
            // FE FF FF becomes 0xFFFFFE00, and then -2.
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
    // Writes the last, perhaps short, block and then goes back to complete STREAMINFO and the seek
    // table, so it needs the write target and the blocks that the release takes away.
    const bool finished = FLAC__stream_encoder_finish(Encoder(out)) != 0;
    const bool ok = finished && !out.writeFailed && out.framesWritten == out.framesExpected;
    FlacRelease(out);
    return ok;
}

// Can be called again on a released output, since every pointer and count is reset. The file
// handle is only forgotten, not closed: that stays with the caller.
void FlacRelease(FlacOutput& out) {
    // An unfinished stream is dropped, not finished: the encoder's last writes go nowhere.
    out.file = NO_FILE;
    out.write = nullptr;
    if (out.encoder != nullptr) {
        // Comes before the blocks are freed, because deleting a running encoder finishes it first,
        // and that still uses the metadata.
        FLAC__stream_encoder_delete(Encoder(out));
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

// The functions left null have no part in an encoded container, so callers test that flag first,
// as IsRf64Output does before it asks for pad bytes.
const OutputContainer FLAC_CONTAINER = {"FLAC",  FLAC_FORMAT_TAG, nullptr, nullptr,
                                        nullptr, ReadFlacOutput,  true,    ".flac"};
