/*
 * Checks an output file left by an earlier run by planning afresh what this run would write and
 * comparing that plan with the facts read from the file's header. The expected size starts from
 * the task's input bytes, which pass through the output planner to become a data size, an RF64
 * choice and a format. The comparisons run from the container down to the frame count, and the
 * first difference becomes the returned text.
 */
#include "EarlierHeaders.h"

#include "EngineRecording.h"
#include "EngineRecords.h"

namespace {

// The data bytes of one channel this run would write: every member taken, as far as its file
// holds its stated data, from the first whole frame on, in whole frames.
uint64_t ChannelBytesOfTask(const TaskTable& table, int index) {
    const TaskRecord& task = table.tasks[index];
    uint64_t held = 0;
    // lastMember is inclusive, so a value of 0 still counts the first member.
    for (int m = 0; m <= task.lastMember && m < MAX_MEMBERS; ++m) {
        const uint64_t stated = task.memberDataBytes[m];
        const uint64_t missing = task.memberBytesMissing[m];
        // The values are unsigned: without the test, a member missing more than it states would
        // wrap to a huge size instead of adding nothing.
        held += stated > missing ? stated - missing : 0;
    }
    const uint64_t skip = GetStartSkipBytes(table, index);
    // The skip comes off the joined total, so it may reach past the first member; a skip longer
    // than the audio leaves 0.
    held = held > skip ? held - skip : 0;
    const uint64_t bytesPerSample = (task.bitsPerSample + 7u) / 8u;
    const uint64_t frameBytes = bytesPerSample * static_cast<uint64_t>(task.channels);
    // Dividing first drops a partial last frame. With 24-bit stereo, 1000 held bytes are 166
    // frames of 6 bytes, so one channel gets 166 * 3 = 498 bytes.
    return frameBytes == 0 ? 0 : held / frameBytes * bytesPerSample;
}

std::string Differs(const std::string& file, const std::string& stated,
                    const std::string& derived) {
    return file + ": its header states " + stated + "; this run would write " + derived;
}

std::string Count(uint64_t value, const char* unit) {
    return std::to_string(value) + " " + unit;
}

std::string FormatName(uint16_t tag) {
    switch (tag) {
    case 1:
        return "integer PCM samples";
    case 3:
        return "floating-point samples";
    case 0xFFFE:
        return "the extensible format";
    case FLAC_FORMAT_TAG:
        return "FLAC";
    default:
        return "format tag " + std::to_string(tag);
    }
}

}  // namespace

std::string CheckEarlierHeader(const TaskTable& table, int index, const TaskOutputFile& output,
                               const std::string& file) {
    const TaskRecord& task = table.tasks[index];
    const OutputFileFacts facts = InspectOutputFile(file);
    if (!facts.opened) {
        return file + ": cannot be read";
    }
    const OutputSet set =
        PlanOutputSet(table, index, table.job.request.outputs,
                      TaskOutputBasis(table, index, ChannelBytesOfTask(table, index)));
    const PlannedOutput* planned = nullptr;
    for (const PlannedOutput& candidate : set.outputs) {
        // An output is recognised by the first channel it carries.
        if (candidate.channels.front() == output.channel) {
            planned = &candidate;
        }
    }
    if (planned == nullptr) {
        return file + ": not an output of this run";
    }
    const uint16_t bytesPerSample = set.bytesPerSample;
    const uint64_t dataBytes = planned->dataBytes;
    const bool rf64 = planned->rf64;
    const uint16_t formatTag = set.container->formatTag;
    const uint64_t frameBytes = static_cast<uint64_t>(bytesPerSample) * output.width;
    // The planned bytes cover all channels of this file: 600 bytes at 3 bytes per sample and width
    // 2 are 100 frames.
    const uint64_t frames = frameBytes == 0 ? 0 : dataBytes / frameBytes;
    // A FLAC file where this run writes WAV is no WAV file at all, whatever it holds.
    const bool foreignFlac = facts.formatTag == FLAC_FORMAT_TAG && formatTag != FLAC_FORMAT_TAG;
    // This comes before the field comparisons, so a file without usable header facts is named as
    // such and not reported as a mismatch of one field.
    if ((facts.channels == 0 && facts.sampleRate == 0) || foreignFlac) {
        return file + ": not a WAV or RF64 file of this program's form";
    }
    if (facts.rf64 != rf64) {
        return Differs(file, facts.rf64 ? "the RF64 form" : "the RIFF form",
                       rf64 ? "RF64" : "RIFF");
    }
    if (facts.formatTag != formatTag) {
        return Differs(file, FormatName(facts.formatTag), FormatName(formatTag));
    }
    if (facts.channels != output.width) {
        return Differs(file, Count(facts.channels, "channel(s)"), std::to_string(output.width));
    }
    if (facts.sampleRate != task.sampleRate) {
        return Differs(file, Count(facts.sampleRate, "Hz"), std::to_string(task.sampleRate));
    }
    if (facts.bits != 8u * bytesPerSample) {
        return Differs(file, Count(facts.bits, "bits per sample"),
                       std::to_string(8u * bytesPerSample));
    }
    if (facts.frames != frames) {
        return Differs(file, Count(facts.frames, "frames"), std::to_string(frames));
    }
    // Tested last: the header already agrees here, so only the file's real length can still
    // differ.
    if (!facts.whole) {
        return file + ": the file is " + Count(facts.fileBytes, "bytes") +
               " long, not the length its header states";
    }
    return "";
}
