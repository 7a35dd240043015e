// Levels over time: each channel's peak, clipped samples and digital silence per column of a
// fixed number of frames, for the level picture of a recording. Fed the blocks of the data stream
// the block runner's workers read (whole frames, in any order); each worker keeps its own columns
// and the two are merged column by column when both have ended. Memory is channels x columns,
// whatever the recording's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "LevelScan.h"

// What one column of one channel holds. Peaks and clipped samples as ChannelLevel counts them
// (LevelScan.h, FloatLevels.h): integer magnitudes, or keys of float magnitudes.
struct LevelColumn {
    uint32_t peak = 0;
    uint32_t clipped = 0;          // samples at full scale (float: magnitude 1.0 or more)
    uint32_t nonFinite = 0;        // float only: NaN and infinite samples
    uint32_t firstClip = NO_CLIP;  // frames from the column's start to its first clipped sample
    static constexpr uint32_t NO_CLIP = 0xFFFFFFFF;
};

struct LevelColumns {
    int32_t channels = 0;
    int32_t bytesPerSample = 0;
    bool floatSamples = false;
    uint64_t totalFrames = 0;
    uint64_t columnFrames = 1;  // frames of every column but perhaps the last
    uint32_t columns = 0;
    std::vector<LevelColumn> cells;  // column after column, channels[0..channels-1] in each
};

// Frames per column for a recording of `totalFrames`: the fewest that keep the columns within
// `maxColumns`, so a recording of up to `maxColumns` seconds gets at least one column a second
// at any sample rate of 1 Hz or more. At least 1.
uint64_t LevelColumnFrames(uint64_t totalFrames, uint32_t maxColumns);

// Empty columns (peak 0, nothing clipped) for `totalFrames` frames of `channels` samples of
// `bytesPerSample` bytes. False (and `columns` left empty) for a shape no scan takes: 1 to 256
// channels; integers of 1 to 4 bytes, floats of 4 or 8; maxColumns at least 1.
bool PrepareLevelColumns(LevelColumns& columns, uint64_t totalFrames, int32_t channels,
                         int32_t bytesPerSample, bool floatSamples, uint32_t maxColumns);

// Adds `frameCount` whole frames starting at frame `firstFrame` of the stream to the columns
// they fall in, and (when `levels` is given) to levels[0..channels-1] as ScanChannelLevels or
// ScanFloatChannelLevels would: one read of the block serves both. Frames past totalFrames are
// left out.
void AddLevelColumns(LevelColumns& columns, uint64_t firstFrame, const uint8_t* frames,
                     uint32_t frameCount, ChannelLevel* levels);

// Adds `other` (the same shape: the other worker's columns) into `into`, column by column:
// the larger peak, the counts added up, the earlier first clip. False, nothing changed, when the
// shapes differ.
bool MergeLevelColumns(LevelColumns& into, const LevelColumns& other);

// The column of `channel` at `column`.
inline const LevelColumn& ColumnAt(const LevelColumns& columns, uint32_t column, int32_t channel) {
    return columns.cells[static_cast<size_t>(column) * static_cast<size_t>(columns.channels) +
                         static_cast<size_t>(channel)];
}

// True when the column holds only digital silence (every sample zero: 128 for 8-bit, +0.0 or
// -0.0 for floats) and frames at all.
bool IsSilentColumn(const LevelColumns& columns, uint32_t column, int32_t channel);

// The column's peak in dBFS; minus infinity for silence.
double ColumnDbfs(const LevelColumns& columns, uint32_t column, int32_t channel);
