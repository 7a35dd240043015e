// The sample format a task's outputs are written in: the input's own, or the one the command line
// chose (EngineOptions::outputFormat, --bits), which the block runner converts to on its copy; and
// what the conversion did, output by output, given back after the task.
#pragma once

#include <cstdint>
#include <vector>

#include "SampleConversion.h"

struct EngineOptions;
struct OutputContainer;
struct TaskRecord;

struct OutputSamples {
    SampleFormat input = SAMPLE_INT16;   // as the task's container holds them
    SampleFormat output = SAMPLE_INT16;  // as the outputs hold them
    bool converts = false;               // the two differ: the copy converts every sample
    bool dither = false;  // TPDF dither before rounding (only where the conversion rounds)
};

// The outputs' samples of `task` under `options`. A choice equal to the input's format, or no
// choice, copies the samples as they are; so does an input whose format cannot be converted (a
// task the command line refuses before it runs).
OutputSamples OutputSamplesOf(const TaskRecord& task, const EngineOptions& options);

// The container of a task's outputs: FLAC with --flac (EngineOptions::flacLevel), else the WAV
// kind of the outputs' samples.
const OutputContainer& OutputContainerOf(const TaskRecord& task, const EngineOptions& options);

// True when a task of these samples can be written in the chosen format (ChooseOutputFormat).
bool CanWriteOutputSamples(const TaskRecord& task, const EngineOptions& options);

// The bext body the outputs carry for a copy of `copyBytes` (0: none): the copy with one more
// line of coding history when the samples are converted (BextConversionLine).
uint32_t OutputBextBytes(const OutputSamples& samples, uint32_t sampleRate, uint32_t copyBytes);

// The coding-history line naming the conversion, CR LF ended as the history's lines are:
// "A=PCM,F=48000,W=24,T=tolvane-cli: from 32-bit float, rounded to nearest\r\n".
std::vector<uint8_t> BextConversionLine(const OutputSamples& samples, uint32_t sampleRate);

// The body of `bytes` at `body` with the line added at the end of its coding history (at its
// first NUL, or at its end), into `out` (OutputBextBytes long). A body too short to hold a coding
// history (v0 fields only) is copied as it is.
void AddBextConversionLine(const OutputSamples& samples, uint32_t sampleRate, const uint8_t* body,
                           uint32_t bytes, uint8_t* out);

// What the conversion of a task's samples did to each output, in the output set's order.
struct SampleConversionResult {
    bool converted = false;  // the task's samples were converted (OutputSamples::converts)
    std::vector<ConversionCounts> outputs;
};

// The seed of output `first` (its first channel) of the recording whose first file is at
// `inputPath`: the same run gives the same bytes, and two outputs get different noise.
uint64_t OutputDitherSeed(const char* inputPath, int32_t first);

// "24-bit", "16-bit", "32-bit", "32-bit float" (and "8-bit", "64-bit float" for inputs).
const char* SampleFormatName(SampleFormat format);
