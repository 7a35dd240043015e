/*
 * Settles the sample format and container of a task's outputs, and records a conversion in the
 * bext coding history. OutputSamplesOf makes the decision, and the container choice and the bext
 * functions follow from its result. OutputBextBytes gives the size that AddBextConversionLine
 * fills, so both need the same samples, rate and body length. The dither seed depends only on its
 * arguments, which keeps runs repeatable.
 */
#include "OutputSamples.h"

#include <cstdio>
#include <cstring>

#include "ContainerTable.h"
#include "TaskTable.h"

namespace {

constexpr uint32_t BEXT_HISTORY_AT = 602;  // the coding history follows the v1 fields

// Bits are rounded up to whole bytes: 20-bit samples count as 3-byte ones.
bool InputFormatOf(const TaskRecord& task, SampleFormat* format) {
    return SampleFormatOf((task.bitsPerSample + 7) / 8, task.floatSamples != 0, format);
}

}  // namespace

OutputSamples OutputSamplesOf(const TaskRecord& task, const EngineOptions& options) {
    OutputSamples samples;
    if (!InputFormatOf(task, &samples.input)) {
        return samples;
    }
    samples.output = samples.input;
    const SampleFormat chosen = static_cast<SampleFormat>(options.outputFormat);
    // A negative choice means none was made, so `chosen` counts only after that test.
    if (options.outputFormat >= 0 && chosen != samples.input &&
        CanConvertSamples(samples.input, chosen)) {
        samples.output = chosen;
        samples.converts = true;
        samples.dither = options.dither;
    }
    return samples;
}

const OutputContainer& OutputContainerOf(const TaskRecord& task, const EngineOptions& options) {
    const OutputSamples samples = OutputSamplesOf(task, options);
    // Without a conversion the task's own flag decides, because `samples.output` is just the
    // default when the input's format is not recognised.
    const bool floatOutputs =
        samples.converts ? samples.output == SAMPLE_FLOAT32 : task.floatSamples != 0;
    return ChooseContainer(floatOutputs, options.flacLevel >= 0);
}

// Tells apart what OutputSamplesOf does not: there, a choice that cannot be met quietly becomes a
// plain copy.
bool CanWriteOutputSamples(const TaskRecord& task, const EngineOptions& options) {
    SampleFormat input;
    if (options.outputFormat < 0) {
        return true;
    }
    return InputFormatOf(task, &input) &&
           (static_cast<SampleFormat>(options.outputFormat) == input ||
            CanConvertSamples(input, static_cast<SampleFormat>(options.outputFormat)));
}

const char* SampleFormatName(SampleFormat format) {
    switch (format) {
    case SAMPLE_UINT8:
        return "8-bit";
    case SAMPLE_INT16:
        return "16-bit";
    case SAMPLE_INT24:
        return "24-bit";
    case SAMPLE_INT32:
        return "32-bit";
    case SAMPLE_FLOAT32:
        return "32-bit float";
    default:
        return "64-bit float";
    }
}

std::vector<uint8_t> BextConversionLine(const OutputSamples& samples, uint32_t sampleRate) {
    // Float formats count as 0 integer bits. So 24-bit to 16-bit rounds (24 > 16), 16-bit to
    // 24-bit is exact, and 24-bit to float is exact too, as 24 is not above 24.
    const int32_t bits = SampleFormatIntegerBits(samples.output);
    const int32_t inputBits = SampleFormatIntegerBits(samples.input);
    // To float, only 32-bit integers and 64-bit floats can round; to integers, floats and wider
    // integers.
    const bool rounds = bits == 0 ? inputBits > 24 || samples.input == SAMPLE_FLOAT64
                                  : inputBits == 0 || inputBits > bits;
    char line[160];
    std::snprintf(line, sizeof line, "A=%s,F=%u,W=%d,T=tolvane-cli: from %s%s\r\n",
                  bits == 0 ? "PCM-FLOAT" : "PCM", sampleRate,
                  bits == 0 ? 32 : static_cast<int>(bits), SampleFormatName(samples.input),
                  !rounds          ? ", exact"
                  : samples.dither ? ", TPDF dither, rounded to nearest"
                                   : ", rounded to nearest");
    // The closing NUL is left out, as it would end the history early when the line is put in.
    return std::vector<uint8_t>(line, line + strlen(line));
}

uint32_t OutputBextBytes(const OutputSamples& samples, uint32_t sampleRate, uint32_t copyBytes) {
    // The same test as in AddBextConversionLine; if the two differed, the size and the bytes
    // written would no longer match.
    if (copyBytes < BEXT_HISTORY_AT || !samples.converts) {
        return copyBytes;
    }
    return copyBytes + static_cast<uint32_t>(BextConversionLine(samples, sampleRate).size());
}

void AddBextConversionLine(const OutputSamples& samples, uint32_t sampleRate, const uint8_t* body,
                           uint32_t bytes, uint8_t* out) {
    if (bytes < BEXT_HISTORY_AT || !samples.converts) {
        memcpy(out, body, bytes);
        return;
    }
    const std::vector<uint8_t> line = BextConversionLine(samples, sampleRate);
    // The search starts at the history because the fixed fields before it may hold zeros. With 700
    // bytes and the first NUL at 650, the line goes in at 650 and the last 50 bytes move behind
    // it. `out` must not overlap `body`.
    const void* nul = memchr(body + BEXT_HISTORY_AT, 0, bytes - BEXT_HISTORY_AT);
    const uint32_t end =
        nul == nullptr ? bytes : static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - body);
    memcpy(out, body, end);
    memcpy(out + end, line.data(), line.size());
    memcpy(out + end + line.size(), body + end, bytes - end);
}

// FNV-1a over the file's name (not its folder: the same recording gives the same noise wherever
// it lies), then the output's first channel mixed in.
uint64_t OutputDitherSeed(const char* inputPath, int32_t first) {
    const char* name = inputPath;
    for (const char* p = inputPath; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char* p = name; *p != '\0'; ++p) {
        // The cast gives bytes above 127 the same value whether or not char is signed.
        hash = (hash ^ static_cast<uint8_t>(*p)) * 0x100000001B3ull;
    }
    // The multiplier is odd, so different first channels of one file never share a seed; adding 1
    // lets channel 0 change the hash too.
    return hash ^ (static_cast<uint64_t>(first) + 1) * 0x9E3779B97F4A7C15ull;
}
