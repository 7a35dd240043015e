#include "ContainerTable.h"

#include <cstddef>

#include "FlacContainer.h"
#include "FloatWaveContainer.h"
#include "WaveContainer.h"

namespace {

constexpr uint64_t RF64_THRESHOLD = 2147483648u;  // a plain RIFF size field cannot pass 2 GiB

// One entry per container: a new kind of output is its file and a line here.
struct ContainerChoice {
    bool floatSamples;
    bool flac;
    const OutputContainer* container;
};
const ContainerChoice kContainers[] = {
    {false, false, &WAVE_CONTAINER},
    {true, false, &FLOAT_WAVE_CONTAINER},
    {false, true, &FLAC_CONTAINER},  // FLAC holds integer samples only
};

}  // namespace

const OutputContainer& ChooseContainer(bool floatSamples, bool flac) {
    for (const ContainerChoice& choice : kContainers) {
        if (choice.floatSamples == floatSamples && choice.flac == flac) {
            return *choice.container;
        }
    }
    return WAVE_CONTAINER;
}

bool UseRf64(uint64_t finalFileBytes) {
    return finalFileBytes >= RF64_THRESHOLD;
}

bool IsRf64Output(const OutputContainer& container, uint64_t dataBytes, uint32_t headerBytes) {
    return !container.encoded && UseRf64(headerBytes + dataBytes + container.padBytes(dataBytes));
}

// Each reader is asked once, in the table's order; the first whose container's format tag the
// file states answers. The WAVE kinds share one reader, which reads every one of them.
OutputFileFacts InspectOutputFile(const std::string& path) {
    OutputFileFacts first;
    for (size_t i = 0; i < sizeof kContainers / sizeof kContainers[0]; ++i) {
        const OutputContainer& container = *kContainers[i].container;
        bool asked = false;
        for (size_t j = 0; j < i; ++j) {
            asked = asked || kContainers[j].container->readBack == container.readBack;
        }
        if (asked) {
            continue;
        }
        const OutputFileFacts facts = container.readBack(path);
        if (i == 0) {
            first = facts;
        }
        if (facts.formatTag == container.formatTag) {
            return facts;
        }
    }
    return first;
}
