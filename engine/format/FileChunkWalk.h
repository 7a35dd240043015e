// The chunk walk carried on in the file itself: field recorders and DAWs put bext, iXML, JUNK or
// LIST chunks of any size in front of the audio, so fmt and data can start far beyond the header
// window. It also reads RF64 and BW64 files, whose ds64 chunk holds the sizes past 4 GiB.
#pragma once

#include <cstdint>

#include "ExtensibleFormat.h"
#include "FileAccess.h"

// What the walk found in front of the audio.
struct FileChunks {
    uint8_t fmt[EXTENSIBLE_FMT_BYTES];  // the fmt body, as far as its chunk holds it
    uint32_t fmtBytes;                  // 16 to 40
    uint64_t dataOffset;                // the first audio byte
    uint64_t dataSize;                  // the data chunk's size, as stated (RF64: by ds64)
    uint64_t ixmlOffset;                // the "iXML" identifier of the first iXML chunk; 0: none
    uint32_t ixmlSize;                  // its size field
    uint64_t bextOffset;                // the body of the first bext chunk; 0: none
    uint32_t bextSize;                  // its size field
    bool ds64;                          // an RF64 or BW64 file: its sizes came from ds64
};

// Walks the chunk list behind the RIFF/WAVE header (at a multiple of 12 in the first 10240 bytes)
// up to a data chunk behind the first fmt chunk: identifier, size, body, a pad byte after an odd
// size. A file that starts with RF64/WAVE or BW64/WAVE must have its ds64 chunk first: a size
// field of 0xFFFFFFFF then stands for ds64's data size (the data chunk) or its table's entry, and
// the data chunk's field of 0 for ds64's data size too.
// Headers inside the first `validBytes` bytes of `block` (the file's bytes from offset 0) are read
// from it, those beyond by seeking and reading 8 bytes at a time. False when the walk loses its
// footing: an identifier that is no four printable characters, a fmt chunk of fewer than 16
// bytes, a size that carries the walk past the end of the file, or an RF64 file without a ds64
// chunk of at least 28 bytes first (or with a size 0xFFFFFFFF it cannot resolve). When the file
// was read, its position is left at `validBytes`, where reading the block left it.
bool WalkFileChunks(FileHandle file, const uint8_t* block, uint32_t validBytes, FileChunks& chunks);
