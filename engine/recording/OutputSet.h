// A task's outputs worked out once: for each its channels, its final path and where the run writes
// it, its container and form, and the bytes of its header, audio, pad byte and iXML chunk. The
// open step, the runner, the finishing step and every listing of the command line read this set
// in place of listing the outputs themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FlacContainer.h"
#include "OutputContainer.h"
#include "OutputSamples.h"
#include "TaskRequest.h"

struct ConversionJob;
struct OutputList;
struct TaskTable;

// What the set is worked out from beyond the task and its list.
struct OutputSetBasis {
    uint64_t channelBytes = 0;  // audio bytes of one input channel (in the input's samples)
    uint32_t bextBytes = 0;     // the bext body each output carries; 0: none
    OutputWrite write = OutputWrite::FINAL;
    // Per output, true where the command line leaves it out (a silent one, --skip-silent): its
    // decision, not the engine's; none: every output is kept.
    std::vector<bool> leftOut;
    // The destinations (TaskRequest.h): each folder of `destinations` in place of
    // `destinationBase` at the start of every path; none: the task's base alone.
    std::string destinationBase;
    std::vector<std::string> destinations;
};

// Where one output goes in one destination.
struct OutputPlace {
    std::string path;       // its final path; empty when it would pass 999 characters
    std::string temporary;  // its hidden temporary name; empty when it cannot be made
    std::string writePath;  // where the run writes it: path, temporary, empty (discarded)
};

struct PlannedOutput {
    std::vector<int32_t> channels;  // its input channels in file order; the first names it
    std::string path;               // its final path; empty when it would pass 999 characters
    std::string temporary;          // its hidden temporary name; empty when it cannot be made
    std::string writePath;          // where the run writes it: path, temporary, empty (discarded)
    // The same in each destination, in the basis's order: the first is path, temporary and
    // writePath above.
    std::vector<OutputPlace> places;
    bool leftOut = false;           // a silent output the run left out (the basis's leftOut)
    bool rf64 = false;              // written in the RF64 form
    uint64_t dataBytes = 0;         // its audio
    uint32_t padBytes = 0;          // behind the audio, in front of the chunk
    std::vector<uint8_t> ixml;      // the whole chunk behind the audio; empty: none
    // Header, audio, pad byte and chunk; of a FLAC output the most it can take: its metadata and
    // the audio uncompressed with the few bytes each FLAC frame adds.
    uint64_t fileBytes = 0;
    std::vector<std::string> comments;  // FLAC: its Vorbis comments, "TITLE=Kick"
};

struct OutputSet {
    const OutputContainer* container = nullptr;  // every output's, by the task's samples
    // In front of every output's audio, the bext chunk included; of FLAC outputs their metadata,
    // padded to one length for every output of the task.
    uint32_t headerBytes = 0;
    int32_t flacLevel = -1;       // FLAC outputs: the encoder's compression level
    uint16_t bytesPerSample = 0;  // the outputs' (samples.output when they are converted)
    OutputSamples samples;        // the input's samples and the outputs'
    uint32_t bextBytes = 0;       // the bext body each output carries (a line added: converted)
    OutputWrite write = OutputWrite::FINAL;
    bool pathsFit = true;  // every final path fits (none is empty), in every destination
    bool namesFit = true;  // and so does every temporary name
    size_t destinations = 1;  // the places of each output
    std::vector<PlannedOutput> outputs;
};

// `path` (a task's output or base) in destination `folder`: `folder` in place of `base` at its
// start (TaskRequest.h). Empty when `path` does not start with `base` or would pass 999
// characters.
std::string PathInDestination(const std::string& path, const std::string& base,
                              const std::string& folder);

// The outputs of task `index` as `list` chooses them (null: the task's layout, every group of its
// width from each group's first channel on, as the window splits). A bad index gives an empty set.
// Builds strings and chunks: throws std::bad_alloc when memory runs out.
OutputSet PlanOutputSet(const TaskTable& table, int index, const OutputList* list,
                        const OutputSetBasis& basis);

// The basis of a plan made before a run: the task's own bext copy, the final names.
OutputSetBasis TaskOutputBasis(const TaskTable& table, int index, uint64_t channelBytes);

// The set of the job's current task as the job writes it: its request's outputs, its bext
// copy and where the request has it written, with `channelBytes` of audio per channel.
OutputSet PlanJobOutputSet(const TaskTable& table, uint64_t channelBytes);

// The pieces a FLAC output's stream points into, kept while its encoder starts.
struct FlacStreamParts {
    FlacKeptChunk before[1];
    FlacKeptChunk after[1];
    std::vector<const char*> comments;
};

// The stream of FLAC output `output` of `set`: `frames` frames at `sampleRate`, the set's level
// and metadata length, the bext body `bext` (set.bextBytes; null: none) in front of the audio and
// the output's iXML behind it, its comments; it points into `output`, `bext` and `parts`.
FlacOutputSpec FlacStreamOf(const OutputSet& set, const PlannedOutput& output, uint32_t sampleRate,
                            uint64_t frames, const uint8_t* bext, FlacStreamParts& parts);

// The first channel of each output: the index the job holds it at.
std::vector<int32_t> OutputFirsts(const OutputSet& set);
