// Where an output's container is chosen: by its sample kind, one table entry per container, and
// the RIFF or RF64 form by the file's size. The header's length is asked here and nowhere else.
#pragma once

#include <cstdint>
#include <string>

#include "OutputContainer.h"

// The container of outputs of integer (false) or floating-point (true) samples, as WAV files or
// (`flac`) FLAC files; float samples have no FLAC container: the WAV one is given, and the
// command line refuses that choice before it runs.
const OutputContainer& ChooseContainer(bool floatSamples, bool flac = false);

// True when a file of `finalFileBytes` (header, data and pad byte) needs the RF64 form.
bool UseRf64(uint64_t finalFileBytes);

// True when an output with `dataBytes` bytes of audio behind `headerBytes` is written as RF64:
// UseRf64 of the header, the data and its pad byte (never for an encoded container). The space
// text asks the same question.
bool IsRf64Output(const OutputContainer& container, uint64_t dataBytes, uint32_t headerBytes);

// Reads back a finished output of any container this program writes.
OutputFileFacts InspectOutputFile(const std::string& path);
