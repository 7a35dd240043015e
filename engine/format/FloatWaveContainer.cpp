/*
 * Supplies the float form of the shared WAVE container: the table at the end joins the fmt and
 * fact writer defined here to the common code that sizes, composes, pads and reads back WAVE
 * outputs.
 */
#include "FloatWaveContainer.h"

#include "ByteOrder.h"
#include "WaveContainer.h"

namespace {

// Must equal what ComposeFloatFormat writes: its last field, at offset 34, ends at 38.
constexpr uint32_t FLOAT_FORMAT_BYTES = 8 + 18 + 12;  // fmt with cbSize, fact

uint32_t FloatHeaderBytes(uint32_t bextBytes) {
    return WaveHeaderBytes(FLOAT_FORMAT_BYTES, bextBytes);
}

void ComposeFloatFormat(const OutputHeader& h, uint64_t frames, uint8_t* out) {
    PutWaveFmtChunk(h, 18, 3, out);  // IEEE float
    PutLe16(out + 24, 0);            // cbSize: no extension
    PutTag(out + 26, "fact");
    PutLe32(out + 30, 4);
    PutLe32(out + 34, h.rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(frames));
}

void ComposeFloatHeader(const OutputHeader& h, uint8_t* out) {
    ComposeWaveHeader(h, FLOAT_FORMAT_BYTES, ComposeFloatFormat, out);
}

}  // namespace

const OutputContainer FLOAT_WAVE_CONTAINER = {
    "WAV, IEEE float", 3, FloatHeaderBytes, ComposeFloatHeader, WavePadBytes, ReadWaveOutput};
