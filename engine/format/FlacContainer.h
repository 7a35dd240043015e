// FLAC output files, encoded by libFLAC's stream encoder into a file we created. RIFF chunks the
// WAV output would carry (bext in front of the data, iXML behind it) are kept as
// `flac --keep-foreign-metadata` keeps them, so `flac -d --keep-foreign-metadata` gives back a
// WAV file holding them: APPLICATION blocks of id "riff", in file order, each one RIFF piece
// whole (header, body, pad byte):
//   "RIFF" size "WAVE"   the file's first 12 bytes
//   "fmt " chunk         the output's format (the decoder writes its own from STREAMINFO)
//   chunks before data   e.g. bext
//   "data" size          the data chunk's 8-byte header only; the audio is the FLAC frames
//   chunks after data    e.g. iXML
// Track names go into the VORBIS_COMMENT block as well, for every other FLAC reader.
#pragma once

#include <cstdint>
#include <string>

#include "FileAccess.h"
#include "OutputContainer.h"

struct FLAC__StreamMetadata;

// One RIFF chunk to keep: a four-byte tag and its body (the pad byte is added).
struct FlacKeptChunk {
    const char* tag;
    const uint8_t* body;
    uint32_t bytes;
};

struct FlacOutputSpec {
    uint32_t channels = 1;        // 1..8
    uint32_t sampleRate = 48000;  // 1..655350 Hz
    uint32_t bitsPerSample = 24;  // 16, 24 or 32 (32: outside FLAC's streamable subset)
    uint32_t level = 5;           // compression level 0..8, as `flac -0` .. `flac -8`
    uint64_t frames = 0;          // the frames to come (STREAMINFO, seek table, RIFF sizes)
    const FlacKeptChunk* chunksBeforeData = nullptr;
    uint32_t chunksBeforeCount = 0;
    const FlacKeptChunk* chunksAfterData = nullptr;
    uint32_t chunksAfterCount = 0;
    const char* const* comments = nullptr;  // UTF-8 "NAME=value" Vorbis comments
    uint32_t commentCount = 0;
    // Above 0: a PADDING block makes the metadata (from "fLaC" to the first frame) exactly this
    // long, so that every output of a task has its metadata in one place of one length; at least
    // FlacMetadataBytes(settings) + 4.
    uint32_t metadataBytes = 0;
};

// Where the encoder's bytes go: `count` bytes at file offset `offset`; true when all were
// written. The metadata written over at the end comes last, at the offsets it had.
using FlacWriteFunction = bool (*)(void* context, uint64_t offset, const uint8_t* bytes,
                                   uint32_t count);

// One FLAC output being written. Not copied; FlacRelease frees it (twice is harmless).
struct FlacOutput {
    void* encoder = nullptr;    // a FLAC__StreamEncoder (libFLAC's type has no tag to declare)
    FileHandle file = NO_FILE;  // the caller's: neither closed nor deleted here
    FlacWriteFunction write = nullptr;  // null: written into `file` at the offset
    void* writeContext = nullptr;
    uint64_t position = 0;      // the file offset the encoder writes at
    bool writeFailed = false;
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
    uint64_t framesExpected = 0;  // settings.frames
    uint64_t framesWritten = 0;
    FLAC__StreamMetadata** blocks = nullptr;  // the metadata, which the encoder reads to the end
    uint32_t blockCount = 0;
    int32_t* scratch = nullptr;  // FlacWritePacked's samples as libFLAC takes them
    uint32_t scratchFrames = 0;
};

// True when libFLAC can write outputs of `settings` (channels, bits, rate, level in range).
bool FlacSpecIsValid(const FlacOutputSpec& settings);

// The metadata of `settings` without padding, from "fLaC" to the first frame; 0 when libFLAC cannot
// make it.
uint32_t FlacMetadataBytes(const FlacOutputSpec& settings);

// Starts the FLAC stream in `file` (created empty by the caller, open for writing) and writes its
// metadata. False when `settings` is not valid or a write failed; `out` is then released. With
// `write`, every byte goes through it (with `context`) in place of the file.
bool FlacStart(FlacOutput& out, FileHandle file, const FlacOutputSpec& settings,
               FlacWriteFunction write = nullptr, void* context = nullptr);

// Encodes `frames` interleaved frames of int32 samples of the bits FlacStart was given
// (right-aligned).
bool FlacWriteFrames(FlacOutput& out, const int32_t* samples, uint32_t frames);

// The same from packed little-endian samples of bitsPerSample / 8 bytes, as a WAV output's data.
bool FlacWritePacked(FlacOutput& out, const uint8_t* samples, uint32_t frames);

// Ends the stream: the last frame, STREAMINFO (sample count, MD5) written over at the start.
// True when every write succeeded and the frame count was settings.frames; `out` is released.
bool FlacFinish(FlacOutput& out);

// Frees the encoder and buffers without finishing (the caller deletes the file).
void FlacRelease(FlacOutput& out);

// Reads the STREAMINFO of the FLAC file at `path`: channels, rate, bits and frames (its total
// samples); `whole` when the stream states its length and MD5, as a finished output does. The
// format tag is FLAC_FORMAT_TAG.
OutputFileFacts ReadFlacOutput(const std::string& path);

// The tag FLAC outputs are told apart by in OutputFileFacts (WAVE_FORMAT_FLAC's number).
constexpr uint16_t FLAC_FORMAT_TAG = 0xF1AC;

// Decodes the FLAC file at `path` whole with libFLAC's decoder, checking every frame and the MD5
// of the samples against STREAMINFO's. Empty when all agree; otherwise the reason.
std::string FlacDecodeCheck(const std::string& path);

// The FLAC container of the output table: its header bytes and chunks are the encoder's, written
// as it goes (the output set sizes its metadata, FlacMetadataBytes).
extern const OutputContainer FLAC_CONTAINER;
