// The RIFF/RF64 WAVE container of integer PCM outputs, and the frame every WAVE kind shares: a
// RIFF header with a JUNK chunk holding the place of a ds64 chunk, or RF64 with the ds64 chunk;
// the format chunks; a bext copy; the data chunk; the pad byte of odd data behind the audio.
#pragma once

#include <cstdint>
#include <string>

#include "OutputContainer.h"

// Integer PCM: a 16-byte fmt chunk of format tag 1; 80 header bytes.
extern const OutputContainer WAVE_CONTAINER;

// The bytes in front of the audio of a WAVE output whose format chunks take `formatChunkBytes`
// (24 for a 16-byte fmt chunk), with a bext body of `bextBytes` (0: none) and its pad byte.
uint32_t WaveHeaderBytes(uint32_t formatChunkBytes, uint32_t bextBytes);

// Composes the header of `h` at `out`: RIFF or RF64 (h.rf64), JUNK or ds64, then
// `formatChunkBytes` bytes that `composeFormat` writes (fmt and what belongs with it; it gets the
// frame count and the form), the bext chunk when h.bextBytes is not 0, and the data chunk's header.
void ComposeWaveHeader(const OutputHeader& h, uint32_t formatChunkBytes,
                       void (*composeFormat)(const OutputHeader& h, uint64_t frames, uint8_t* out),
                       uint8_t* out);

// The fmt chunk of `h` at `out`: its id, a body size of `bodyBytes` and the body's first 16 bytes,
// of format tag `tag`.
void PutWaveFmtChunk(const OutputHeader& h, uint32_t bodyBytes, uint16_t tag, uint8_t* out);

// One pad byte behind odd data.
uint32_t WavePadBytes(uint64_t dataBytes);

// Reads the header of the WAV or RF64 file at `path`: the form, RIFF size and data size of a
// finished output, which the conversion writes last (until then its place holds zeros). Any
// WAVE kind: the format tag tells them apart.
OutputFileFacts ReadWaveOutput(const std::string& path);
