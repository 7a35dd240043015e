#include "ListedSplit.h"

#include <cstring>
#include <vector>

#include "Deinterleave.h"
#include "OutputList.h"

namespace {

// Frames per tile: the input of one tile stays in the first-level cache while every output takes
// its part of it (as in the layouts' split).
constexpr uint32_t TILE_INPUT_BYTES = 16384;

// `bytes` at `src` every `srcStride` bytes to `dst` every `dstStride` bytes: a run of neighbouring
// channels of an output that holds other channels besides.
void CopyStrided(uint8_t* dst, uint32_t dstStride, const uint8_t* src, uint32_t srcStride,
                 uint32_t bytes, uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f) {
        memcpy(dst, src, bytes);
        dst += dstStride;
        src += srcStride;
    }
}

}  // namespace

void SplitListedFrames(const OutputList& list, int32_t channels, int32_t bytesPerSample,
                       const uint8_t* in, uint8_t* const* out, uint32_t frames) {
    const uint32_t sample = static_cast<uint32_t>(bytesPerSample);
    const uint32_t frameBytes = static_cast<uint32_t>(channels) * sample;
    uint32_t tile = TILE_INPUT_BYTES / frameBytes;
    if (tile == 0) {
        tile = 1;
    }
    for (uint32_t start = 0; start < frames; start += tile) {
        const uint32_t count = frames - start < tile ? frames - start : tile;
        const uint8_t* src = in + size_t{start} * frameBytes;
        for (size_t k = 0; k < list.outputs.size(); ++k) {
            const std::vector<int32_t>& tracks = list.outputs[k];
            const uint32_t outFrameBytes = static_cast<uint32_t>(tracks.size()) * sample;
            uint8_t* dst = out[k] + size_t{start} * outFrameBytes;
            // Each run of neighbouring channels in the output's order is copied as one group.
            for (size_t i = 0; i < tracks.size();) {
                size_t j = i + 1;
                while (j < tracks.size() && tracks[j] == tracks[j - 1] + 1) {
                    ++j;
                }
                const uint32_t runBytes = static_cast<uint32_t>(j - i) * sample;
                const uint8_t* from = src + static_cast<size_t>(tracks[i]) * sample;
                if (runBytes == outFrameBytes) {
                    CopyGroups(dst, from, count, runBytes, frameBytes);
                } else {
                    CopyStrided(dst + i * sample, outFrameBytes, from, frameBytes, runBytes, count);
                }
                i = j;
            }
        }
    }
}
