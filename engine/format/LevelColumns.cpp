#include "LevelColumns.h"

#include <cstring>

#include "FloatLevels.h"

namespace {

constexpr int32_t MAX_CHANNELS = 256;  // as many as the level scans take

inline uint32_t AddCapped(uint32_t a, uint64_t b) {
    const uint64_t sum = uint64_t{a} + b;
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}

// True when the sample at `p` is one the scans count as clipped: an integer at the largest or
// the smallest value its container holds (0 and 255 for 8-bit), a finite float of magnitude 1.0
// or more.
bool IsClippedSample(const uint8_t* p, int32_t bytesPerSample, bool floatSamples) {
    if (floatSamples) {
        if (bytesPerSample == 4) {
            uint32_t bits;
            memcpy(&bits, p, 4);
            bits &= 0x7FFFFFFFu;
            return bits >= 0x3F800000u && bits < 0x7F800000u;
        }
        uint64_t bits;
        memcpy(&bits, p, 8);
        bits &= 0x7FFFFFFFFFFFFFFFull;
        return bits >= 0x3FF0000000000000ull && bits < 0x7FF0000000000000ull;
    }
    // Full scale of a little-endian integer: the top byte 0x7F or 0x80 and every byte below all
    // ones or all zeros with it (8-bit: 0xFF or 0x00 around 128).
    const uint8_t top = p[bytesPerSample - 1];
    if (bytesPerSample == 1) {
        return top == 0xFF || top == 0x00;
    }
    const uint8_t rest = top == 0x7F ? 0xFF : (top == 0x80 ? 0x00 : 0x01);
    if (rest == 0x01) {
        return false;
    }
    for (int32_t b = 0; b < bytesPerSample - 1; ++b) {
        if (p[b] != rest) {
            return false;
        }
    }
    return true;
}

// The first frame of `frameCount` whose sample of `channel` is clipped; frameCount when none is.
uint32_t FirstClippedFrame(const LevelColumns& columns, const uint8_t* frames, uint32_t frameCount,
                           int32_t channel) {
    const size_t frameBytes =
        static_cast<size_t>(columns.channels) * static_cast<size_t>(columns.bytesPerSample);
    const uint8_t* p = frames + static_cast<size_t>(channel) * columns.bytesPerSample;
    for (uint32_t f = 0; f < frameCount; ++f, p += frameBytes) {
        if (IsClippedSample(p, columns.bytesPerSample, columns.floatSamples)) {
            return f;
        }
    }
    return frameCount;
}

}  // namespace

uint64_t LevelColumnFrames(uint64_t totalFrames, uint32_t maxColumns) {
    if (maxColumns == 0) {
        return totalFrames > 0 ? totalFrames : 1;
    }
    const uint64_t frames = totalFrames / maxColumns + (totalFrames % maxColumns != 0 ? 1 : 0);
    return frames > 0 ? frames : 1;
}

bool PrepareLevelColumns(LevelColumns& columns, uint64_t totalFrames, int32_t channels,
                         int32_t bytesPerSample, bool floatSamples, uint32_t maxColumns) {
    columns = LevelColumns{};
    const bool shapeTaken = floatSamples ? (bytesPerSample == 4 || bytesPerSample == 8)
                                         : (bytesPerSample >= 1 && bytesPerSample <= 4);
    if (!shapeTaken || channels < 1 || channels > MAX_CHANNELS || maxColumns < 1) {
        return false;
    }
    columns.channels = channels;
    columns.bytesPerSample = bytesPerSample;
    columns.floatSamples = floatSamples;
    columns.totalFrames = totalFrames;
    columns.columnFrames = LevelColumnFrames(totalFrames, maxColumns);
    columns.columns =
        static_cast<uint32_t>((totalFrames + columns.columnFrames - 1) / columns.columnFrames);
    columns.cells.assign(static_cast<size_t>(columns.columns) * static_cast<size_t>(channels),
                         LevelColumn{});
    return true;
}

// The block is cut where columns end and each piece goes through the level scan of its kind (the
// same loops as the whole recording's levels, vectorised where those are), whose totals are then
// kept in the piece's column. Only a piece that holds a clipped sample is read once more, for
// the place of its first one: clipping is rare, and the place is wanted only once per column.
void AddLevelColumns(LevelColumns& columns, uint64_t firstFrame, const uint8_t* frames,
                     uint32_t frameCount, ChannelLevel* levels) {
    if (columns.channels < 1 || firstFrame >= columns.totalFrames) {
        return;
    }
    const uint64_t left = columns.totalFrames - firstFrame;
    uint32_t count = left < frameCount ? static_cast<uint32_t>(left) : frameCount;
    const size_t frameBytes =
        static_cast<size_t>(columns.channels) * static_cast<size_t>(columns.bytesPerSample);
    auto scan = columns.floatSamples ? ScanFloatChannelLevels : ScanChannelLevels;
    uint64_t frame = firstFrame;
    while (count > 0) {
        const uint32_t column = static_cast<uint32_t>(frame / columns.columnFrames);
        const uint64_t offset = frame - uint64_t{column} * columns.columnFrames;
        const uint64_t room = columns.columnFrames - offset;
        const uint32_t piece = room < count ? static_cast<uint32_t>(room) : count;
        ChannelLevel pieceLevels[MAX_CHANNELS];
        scan(frames, piece, columns.channels, columns.bytesPerSample, pieceLevels);
        LevelColumn* cells = &columns.cells[static_cast<size_t>(column) * columns.channels];
        for (int32_t c = 0; c < columns.channels; ++c) {
            const ChannelLevel& got = pieceLevels[c];
            LevelColumn& cell = cells[c];
            cell.peak = got.peak > cell.peak ? got.peak : cell.peak;
            cell.clipped = AddCapped(cell.clipped, got.clipped);
            cell.nonFinite = AddCapped(cell.nonFinite, got.nan + got.infinite);
            if (got.clipped > 0 && offset < cell.firstClip) {
                const uint64_t first = offset + FirstClippedFrame(columns, frames, piece, c);
                cell.firstClip =
                    first < cell.firstClip ? static_cast<uint32_t>(first) : cell.firstClip;
            }
            if (levels != nullptr) {
                ChannelLevel& total = levels[c];
                total.peak = got.peak > total.peak ? got.peak : total.peak;
                total.clipped += got.clipped;
                total.nan += got.nan;
                total.infinite += got.infinite;
            }
        }
        frames += piece * frameBytes;
        frame += piece;
        count -= piece;
    }
}

bool MergeLevelColumns(LevelColumns& into, const LevelColumns& other) {
    if (into.channels != other.channels || into.bytesPerSample != other.bytesPerSample ||
        into.floatSamples != other.floatSamples || into.totalFrames != other.totalFrames ||
        into.columnFrames != other.columnFrames || into.cells.size() != other.cells.size()) {
        return false;
    }
    for (size_t i = 0; i < into.cells.size(); ++i) {
        LevelColumn& cell = into.cells[i];
        const LevelColumn& more = other.cells[i];
        cell.peak = more.peak > cell.peak ? more.peak : cell.peak;
        cell.clipped = AddCapped(cell.clipped, more.clipped);
        cell.nonFinite = AddCapped(cell.nonFinite, more.nonFinite);
        cell.firstClip = more.firstClip < cell.firstClip ? more.firstClip : cell.firstClip;
    }
    return true;
}

bool IsSilentColumn(const LevelColumns& columns, uint32_t column, int32_t channel) {
    const LevelColumn& cell = ColumnAt(columns, column, channel);
    return cell.peak == 0 && cell.nonFinite == 0 && cell.clipped == 0;
}

double ColumnDbfs(const LevelColumns& columns, uint32_t column, int32_t channel) {
    const uint32_t peak = ColumnAt(columns, column, channel).peak;
    return columns.floatSamples ? FloatPeakDbfs(peak, columns.bytesPerSample)
                                : PeakDbfs(peak, columns.bytesPerSample);
}
