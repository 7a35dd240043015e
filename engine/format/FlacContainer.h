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

#include "FileAccess.h"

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
};

// One FLAC output being written. Not copied; FlacRelease frees it (twice is harmless).
struct FlacOutput {
    void* encoder = nullptr;    // a FLAC__StreamEncoder (libFLAC's type has no tag to declare)
    FileHandle file = NO_FILE;  // the caller's: neither closed nor deleted here
    uint64_t position = 0;      // the file offset the encoder writes at
    bool writeFailed = false;
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
    uint64_t framesExpected = 0;  // spec.frames
    uint64_t framesWritten = 0;
    FLAC__StreamMetadata** blocks = nullptr;  // the metadata, which the encoder reads to the end
    uint32_t blockCount = 0;
    int32_t* scratch = nullptr;  // FlacWritePacked's samples as libFLAC takes them
    uint32_t scratchFrames = 0;
};

// True when libFLAC can write outputs of `spec` (channels, bits, rate, level in range).
bool FlacSpecIsValid(const FlacOutputSpec& spec);

// Starts the FLAC stream in `file` (created empty by the caller, open for writing) and writes its
// metadata. False when `spec` is not valid or a write failed; `out` is then released.
bool FlacStart(FlacOutput& out, FileHandle file, const FlacOutputSpec& spec);

// Encodes `frames` interleaved frames of int32 samples of the bits FlacStart was given
// (right-aligned).
bool FlacWriteFrames(FlacOutput& out, const int32_t* samples, uint32_t frames);

// The same from packed little-endian samples of bitsPerSample / 8 bytes, as a WAV output's data.
bool FlacWritePacked(FlacOutput& out, const uint8_t* samples, uint32_t frames);

// Ends the stream: the last frame, STREAMINFO (sample count, MD5) written over at the start.
// True when every write succeeded and the frame count was spec.frames; `out` is released.
bool FlacFinish(FlacOutput& out);

// Frees the encoder and buffers without finishing (the caller deletes the file).
void FlacRelease(FlacOutput& out);
