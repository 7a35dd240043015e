#include "OutputSet.h"

#include "ContainerTable.h"
#include "IxmlChunk.h"
#include "OutputList.h"
#include "OutputNames.h"
#include "OutputSamples.h"
#include "TaskTable.h"
#include "TemporaryNames.h"

namespace {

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
    set.container = &ChooseContainer(samples.output == SAMPLE_FLOAT32);
    if (!samples.converts) {
        set.container = &ChooseContainer(task.floatSamples != 0);
    }
    set.bextBytes = OutputBextBytes(samples, task.sampleRate, basis.bextBytes);
    set.headerBytes = set.container->headerBytes(set.bextBytes);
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
        output.padBytes = set.container->padBytes(output.dataBytes);
        output.rf64 = IsRf64Output(*set.container, output.dataBytes, set.headerBytes);
        output.fileBytes =
            set.headerBytes + output.dataBytes + output.padBytes + output.ixml.size();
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

std::vector<int32_t> OutputFirsts(const OutputSet& set) {
    std::vector<int32_t> firsts;
    for (const PlannedOutput& output : set.outputs) {
        firsts.push_back(output.channels.front());
    }
    return firsts;
}
