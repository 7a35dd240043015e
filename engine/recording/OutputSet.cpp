#include "OutputSet.h"

#include <cstdio>

#include "ByteOrder.h"
#include "ContainerTable.h"
#include "IxmlChunk.h"
#include "OutputList.h"
#include "OutputNames.h"
#include "OutputSamples.h"
#include "TaskTable.h"
#include "TemporaryNames.h"
#include "TrackNameText.h"

namespace {

constexpr uint32_t FLAC_METADATA_UNIT = 4096;   // the FLAC metadata's length, padded up to it
constexpr uint64_t FLAC_SHORTEST_BLOCK = 1152;  // frames of a FLAC block at levels 0 to 2

// The comments of FLAC output `output`: its channels' track names (given, or the recording's),
// joined, as TITLE, and its first channel's position as TRACKNUMBER.
void AddFlacComments(const TaskRecord& task, const OutputList* list, PlannedOutput& output) {
    std::string title;
    for (int32_t channel : output.channels) {
        const size_t c = static_cast<size_t>(channel);
        std::string name;
        if (list != nullptr && c < list->names.size() && !list->names[c].empty()) {
            name = list->names[c];
        } else if (task.trackNamesValid && task.trackName[c][0] != '\0') {
            char text[TRACK_NAME_CAPACITY];
            snprintf(text, sizeof text, "%s", task.trackName[c]);
            DecodeXmlText(text);  // the chunk keeps the name as read; a comment holds the text
            name = text;
        }
        if (!name.empty()) {
            title += (title.empty() ? "" : " / ") + name;
        }
    }
    if (!title.empty()) {
        output.comments.push_back("TITLE=" + title);
    }
    output.comments.push_back("TRACKNUMBER=" + std::to_string(output.channels.front() + 1));
}

// Sizes the FLAC outputs of `set`: one metadata length for all (the longest, padded up), and each
// output's most bytes, for `frames` frames of the task.
void SizeFlacOutputs(const TaskRecord& task, uint64_t frames, OutputSet& set) {
    const std::vector<uint8_t> bext(set.bextBytes, 0);
    uint32_t longest = 0;
    for (const PlannedOutput& output : set.outputs) {
        FlacStreamParts parts;
        const FlacOutputSpec settings =
            FlacStreamOf(set, output, task.sampleRate, frames, bext.data(), parts);
        const uint32_t bytes = FlacMetadataBytes(settings);
        longest = bytes > longest ? bytes : longest;
    }
    // Room for the padding block's own header, and the same length whatever the outputs.
    set.headerBytes =
        (longest + 4 + FLAC_METADATA_UNIT - 1) / FLAC_METADATA_UNIT * FLAC_METADATA_UNIT;
    for (PlannedOutput& output : set.outputs) {
        // A frame of verbatim samples adds its header (at most 16 bytes), one or two bytes per
        // channel and its CRC; no frame is shorter than the lowest levels' blocks.
        const uint64_t frameCount = (frames + FLAC_SHORTEST_BLOCK - 1) / FLAC_SHORTEST_BLOCK;
        output.fileBytes =
            set.headerBytes + output.dataBytes + frameCount * (18 + 2 * output.channels.size());
    }
}

// The path the run writes the output at.
std::string WritePath(const OutputPlace& place, OutputWrite write) {
    switch (write) {
    case OutputWrite::TEMPORARY:
        return place.temporary;
    case OutputWrite::DISCARDED:
        return "";
    default:
        return place.path;
    }
}

// The output's places: its path in each destination, the folder in place of the base's start
// (empty where the path does not start with it or would pass 999 characters), or the path alone.
std::vector<OutputPlace> PlaceOutput(const std::string& path, const OutputSetBasis& basis) {
    std::vector<OutputPlace> places;
    if (basis.destinations.empty()) {
        places.push_back(OutputPlace{path, "", ""});
    }
    for (const std::string& folder : basis.destinations) {
        places.push_back(
            OutputPlace{PathInDestination(path, basis.destinationBase, folder), "", ""});
    }
    for (OutputPlace& place : places) {
        place.temporary = TemporaryOutputPath(place.path);
        place.writePath = WritePath(place, basis.write);
    }
    return places;
}

}  // namespace

std::string PathInDestination(const std::string& path, const std::string& base,
                              const std::string& folder) {
    if (path.empty() || path.compare(0, base.size(), base) != 0 ||
        folder.size() + path.size() - base.size() >= static_cast<size_t>(PATH_CAPACITY)) {
        return "";
    }
    return folder + path.substr(base.size());
}

OutputSet PlanOutputSet(const TaskTable& table, int index, const OutputList* list,
                        const OutputSetBasis& basis) {
    OutputSet set;
    set.write = basis.write;
    set.destinations = basis.destinations.empty() ? 1 : basis.destinations.size();
    if (!IsTaskIndex(index)) {
        return set;
    }
    const TaskRecord& task = table.tasks[index];
    // A chosen sample format (--bits) sizes and describes the outputs: its container, its bytes
    // per sample; a bext copy carries one more line of coding history.
    const OutputSamples samples = OutputSamplesOf(task, table.options);
    set.samples = samples;
    set.container = &OutputContainerOf(task, table.options);
    set.flacLevel = set.container->encoded ? table.options.flacLevel : -1;
    set.bextBytes = OutputBextBytes(samples, task.sampleRate, basis.bextBytes);
    set.headerBytes = set.container->encoded ? 0 : set.container->headerBytes(set.bextBytes);
    const uint16_t inputBytes = static_cast<uint16_t>((task.bitsPerSample + 7) / 8);
    set.bytesPerSample =
        samples.converts ? static_cast<uint16_t>(SampleFormatBytes(samples.output)) : inputBytes;
    // Audio bytes of one output channel: basis.channelBytes counts the input's samples.
    const uint64_t channelBytes =
        inputBytes == 0 ? 0 : basis.channelBytes / inputBytes * set.bytesPerSample;
    if (list != nullptr) {
        for (size_t k = 0; k < list->outputs.size(); ++k) {
            PlannedOutput output;
            output.channels = list->outputs[k];
            BuildListedOutputPath(table, index, *list, k, output.path);
            BuildListedIxmlChunk(task, *list, k, output.ixml);
            set.outputs.push_back(std::move(output));
        }
    } else {
        // The last group of a stereo layout over an odd count reaches past the channels: such a
        // task fails when it opens, and is listed as its layout has it all the same.
        const int32_t width = GroupWidthFor(TaskLayout(table, index), task.channels);
        uint8_t chunk[IXML_CHUNK_MAX_BYTES];
        for (int32_t first = 0; width > 0 && first < task.channels; first += width) {
            PlannedOutput output;
            for (int32_t c = first; c < first + width; ++c) {
                output.channels.push_back(c);
            }
            char path[PATH_CAPACITY];
            if (BuildOutputPath(table, index, first, path)) {
                output.path = path;
            }
            if (task.trackDataValid) {
                const uint32_t length = 8 + BuildIxmlChunk(task, chunk, first, width);
                output.ixml.assign(chunk, chunk + length);
            }
            set.outputs.push_back(std::move(output));
        }
    }
    for (size_t k = 0; k < set.outputs.size(); ++k) {
        PlannedOutput& output = set.outputs[k];
        output.leftOut = k < basis.leftOut.size() && basis.leftOut[k];
        output.places = PlaceOutput(output.path, basis);
        for (const OutputPlace& place : output.places) {
            set.pathsFit = set.pathsFit && !place.path.empty();
            set.namesFit = set.namesFit && !place.path.empty() && !place.temporary.empty();
        }
        output.path = output.places.front().path;
        output.temporary = output.places.front().temporary;
        output.writePath = output.places.front().writePath;
        output.dataBytes = channelBytes * output.channels.size();
        if (set.container->encoded) {
            AddFlacComments(task, list, output);
            continue;
        }
        output.padBytes = set.container->padBytes(output.dataBytes);
        output.rf64 = IsRf64Output(*set.container, output.dataBytes, set.headerBytes);
        output.fileBytes =
            set.headerBytes + output.dataBytes + output.padBytes + output.ixml.size();
    }
    if (set.container->encoded) {
        // The metadata's length is the same at every point of the task: it is sized for the
        // recording's frames, whatever channelBytes the caller counts (the seek table grows
        // with them).
        const uint64_t frameBytes = static_cast<uint64_t>(task.channels) * inputBytes;
        SizeFlacOutputs(task, frameBytes == 0 ? 0 : task.totalDataBytes / frameBytes, set);
    }
    return set;
}

OutputSetBasis TaskOutputBasis(const TaskTable& table, int index, uint64_t channelBytes) {
    OutputSetBasis basis;
    basis.channelBytes = channelBytes;
    basis.bextBytes = IsTaskIndex(index) ? table.tasks[index].bextBytes : 0;
    return basis;
}

OutputSet PlanJobOutputSet(const TaskTable& table, uint64_t channelBytes) {
    const ConversionJob& job = table.job;
    OutputSetBasis basis;
    basis.channelBytes = channelBytes;
    basis.bextBytes = job.bextBytes;
    basis.write = job.request.write;
    basis.destinationBase = job.request.destinationBase;
    basis.destinations = job.request.destinations;
    return PlanOutputSet(table, job.current, job.request.outputs, basis);
}

FlacOutputSpec FlacStreamOf(const OutputSet& set, const PlannedOutput& output, uint32_t sampleRate,
                            uint64_t frames, const uint8_t* bext, FlacStreamParts& parts) {
    FlacOutputSpec settings;
    settings.channels = static_cast<uint32_t>(output.channels.size());
    settings.sampleRate = sampleRate;
    settings.bitsPerSample = 8u * set.bytesPerSample;
    settings.level = set.flacLevel < 0 ? 5u : static_cast<uint32_t>(set.flacLevel);
    settings.frames = frames;
    if (bext != nullptr && set.bextBytes != 0) {
        parts.before[0] = {"bext", bext, set.bextBytes};
        settings.chunksBeforeData = parts.before;
        settings.chunksBeforeCount = 1;
    }
    if (output.ixml.size() >= 8) {
        // The chunk as the WAV output carries it: its body behind the id and the length.
        const uint32_t length = GetLe32(output.ixml.data() + 4);
        if (length <= output.ixml.size() - 8) {
            parts.after[0] = {"iXML", output.ixml.data() + 8, length};
            settings.chunksAfterData = parts.after;
            settings.chunksAfterCount = 1;
        }
    }
    parts.comments.clear();
    for (const std::string& comment : output.comments) {
        parts.comments.push_back(comment.c_str());
    }
    settings.comments = parts.comments.data();
    settings.commentCount = static_cast<uint32_t>(parts.comments.size());
    settings.metadataBytes = set.headerBytes;
    return settings;
}

std::vector<int32_t> OutputFirsts(const OutputSet& set) {
    std::vector<int32_t> firsts;
    for (const PlannedOutput& output : set.outputs) {
        firsts.push_back(output.channels.front());
    }
    return firsts;
}
