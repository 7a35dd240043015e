// Sample formats converted on the copy path: 8-, 16-, 24- and 32-bit integer and 32- and 64-bit
// float samples in, 16-, 24- and 32-bit integer and 32-bit float samples out, little-endian as
// WAV holds them. Integer full scale is 2^(bits - 1), float full scale 1.0.
//   widening (16 -> 24, integer -> float)   exact (32-bit integer -> float keeps 24 bits of
//                                           mantissa: rounded to nearest, ties to even, counted)
//   integer narrowing (32 -> 24, 24 -> 16)  exact where the dropped low bits are zero; otherwise
//                                           rounded to nearest, ties to even, and counted
//   float -> integer                        round(x * 2^(bits - 1)), ties to even, clipped to the
//                                           integer range and counted: +1.0 is one step above the
//                                           largest value and clips, -1.0 is the smallest value;
//                                           -0.0 gives 0; NaN gives 0 and counts as clipped
//   64-bit float -> 32-bit float            rounded to nearest, ties to even, and counted
// TPDF dither (optional): before rounding, the sum of two independent uniform values of one LSB
// each of the output format. A sample the output format holds exactly is never dithered (silence
// stays silence; a 24-bit recording in 32-bit samples comes out lossless). The noise of a sample
// depends only on the output's seed, the sample's frame number and its channel in the output, so
// the same run gives the same bytes however its blocks are cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ChannelDepths.h"
#include "ConversionCounts.h"

enum SampleFormat : int32_t {
    SAMPLE_UINT8,  // WAV's 8-bit samples, offset by 128; input only
    SAMPLE_INT16,
    SAMPLE_INT24,
    SAMPLE_INT32,
    SAMPLE_FLOAT32,
    SAMPLE_FLOAT64,  // input only
};

// The format of WAV samples of `bytesPerSample` bytes, integer or float; false for none.
bool SampleFormatOf(int32_t bytesPerSample, bool isFloat, SampleFormat* format);

// Bytes per sample of a format; bits of an integer format (float: 0).
int32_t SampleFormatBytes(SampleFormat format);
int32_t SampleFormatIntegerBits(SampleFormat format);

// Whether samples of `from` can be written as `to` (outputs: 16-, 24-, 32-bit integer, 32-bit
// float).
bool CanConvertSamples(SampleFormat from, SampleFormat to);


// Dither of one output: off, or TPDF noise from `seed` (any value; one per output).
struct DitherChoice {
    bool on = false;
    uint64_t seed = 0;
};

// Converts `frames` frames of `channels` samples: sample c of frame f read at
// src + f * srcFrameBytes + c * SampleFormatBytes(from), written packed to dst (frame f at
// dst + f * channels * SampleFormatBytes(to)). `firstFrame` is the number of the first frame in
// the output (it places the dither noise). Adds to *counts. from/to must pass CanConvertSamples;
// dst must not overlap src.
void ConvertFrames(SampleFormat from, SampleFormat to, const uint8_t* src, size_t srcFrameBytes,
                   int32_t channels, uint8_t* dst, uint32_t frames, uint64_t firstFrame,
                   const DitherChoice& dither, ConversionCounts* counts);

// The same for one channel's samples: `count` samples, one every `srcStride` bytes from src, one
// every `dstStride` bytes into dst; `channel` is the channel's place in the output (dither).
void ConvertSamples(SampleFormat from, SampleFormat to, const uint8_t* src, size_t srcStride,
                    uint8_t* dst, size_t dstStride, uint32_t count, uint64_t firstFrame,
                    int32_t channel, const DitherChoice& dither, ConversionCounts* counts);

// Converts `frames` whole frames of `channels` samples, packed in and out
// (frame f at src + f * channels * SampleFormatBytes(from), written at
// dst + f * channels * SampleFormatBytes(to)), without dither: the copy path's conversion of a
// block before its split. Adds what it did to each sample's channel, channelCounts[0..channels-1].
// The same bytes and counts as ConvertSamples channel by channel; dst must not overlap src.
void ConvertInterleaved(SampleFormat from, SampleFormat to, const uint8_t* src, int32_t channels,
                        uint8_t* dst, uint32_t frames, ConversionCounts* channelCounts);

//--- What each output depth would do (--levels; ChannelDepths.h)

// Adds `frameCount` interleaved frames of `channels` samples of `format` to
// depths[0..channels-1], as ConvertFrames to each depth would count them.
void ScanChannelDepths(const uint8_t* frames, uint32_t frameCount, int32_t channels,
                       SampleFormat format, ChannelDepths* depths);

// True when a channel so scanned converts to `bits` (16, 24 or 32) with every sample exact.
bool DepthIsLossless(const ChannelDepths& depths, int32_t bits);
