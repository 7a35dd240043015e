// The chunk walk carried on in the file itself: field recorders and DAWs put bext, iXML, JUNK or
// LIST chunks of any size in front of the audio, so fmt and data can start far beyond the header
// window.
#pragma once

#include <cstdint>

#include "ExtensibleFormat.h"
#include "FileAccess.h"

// What the walk found in front of the audio.
struct FileChunks {
    uint8_t fmt[EXTENSIBLE_FMT_BYTES];  // the fmt body, as far as its chunk holds it
    uint32_t fmtBytes;                  // 16 to 40
    uint64_t dataOffset;                // the first audio byte
    uint32_t dataSize;                  // the data chunk's size field, as stated
    uint64_t ixmlOffset;                // the "iXML" identifier of the first iXML chunk; 0: none
    uint32_t ixmlSize;                  // its size field
    uint64_t bextOffset;                // the body of the first bext chunk; 0: none
    uint32_t bextSize;                  // its size field
};

// Walks the chunk list behind the RIFF/WAVE header (at a multiple of 12 in the first 10240 bytes)
// up to a data chunk behind the first fmt chunk: identifier, size, body, a pad byte after an odd
// size. Headers inside the first `validBytes` bytes of `block` (the file's bytes from offset 0)
// are read from it, those beyond by seeking and reading 8 bytes at a time. False when the walk
// loses its footing: an identifier that is no four printable characters, a fmt chunk of fewer
// than 16 bytes, or a size that carries the walk past the end of the file. When the file was read,
// its position is left at `validBytes`, where reading the block left it.
bool WalkFileChunks(FileHandle file, const uint8_t* block, uint32_t validBytes, FileChunks& chunks);
