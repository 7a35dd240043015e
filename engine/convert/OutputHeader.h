// The 80-byte header at the start of every output file: plain RIFF/WAVE with a JUNK chunk holding
// the place of a ds64 chunk, or RF64 with the ds64 chunk when the file reaches 2 GiB. Float
// outputs have a 94-byte one: an 18-byte fmt chunk of format tag 3 and a fact chunk.
#pragma once

#include <cstdint>

#include "JobRecord.h"

struct TaskTable;

struct OutputHeader {
    uint64_t dataBytes;      // D: sample bytes in the data chunk
    uint64_t riffBytes;      // R: file length - 8
    uint16_t channels;       // channels of this output file
    uint32_t sampleRate;
    uint16_t bytesPerSample; // container size
    uint32_t headerBytes = OUTPUT_HEADER_BYTES;  // in front of the audio: more with a bext chunk
    bool floatSamples = false;  // format tag 3, with a fact chunk
};

// True when a file of `finalFileBytes` (header, data and pad byte) needs the RF64 form.
bool UseRf64(uint64_t finalFileBytes);

// True when an output with `dataBytes` bytes of audio is written as RF64: UseRf64 of the whole
// file, the header bytes, the data and its pad byte. The space text asks the same question.
bool IsRf64Output(uint64_t dataBytes, uint32_t headerBytes = OUTPUT_HEADER_BYTES);

// Writes the header bytes for `h` (80, or FLOAT_OUTPUT_HEADER_BYTES for float samples), in the
// form IsRf64Output picks for its data and header. A float header's fact chunk holds the frame
// count, or 0xFFFFFFFF in an RF64 file, whose ds64 chunk holds it.
void ComposeHeader(const OutputHeader& h, uint8_t* out);

// The file work of JOB_FINISH: final flush, pad byte, iXML chunk, header; then the outputs are
// closed and the buffers freed. False when a write failed: the outputs are still held, for the
// caller to fail the task (its release deletes them).
bool FinishOutputs(TaskTable& table);
