// Writes one generation of an ASC MHL into a destination: its manifest into the ascmhl folder of
// the destination's root, and the chain file that lists every generation, the earlier ones kept.
#pragma once

#include <string>

#include "MhlManifest.h"

struct MhlWritten {
    int number = 0;            // the generation's number, from 1
    std::string manifestPath;  // the manifest's full path
    std::string c4;            // the C4 id of its bytes, as the chain names it
};

// Adds `generation` to the ASC MHL of the folder `root` (which must exist), creating its ascmhl
// folder for the first. Empty when both files are written and on the device; otherwise the reason,
// naming the file, and nothing of this call stays: the manifest goes again, the chain is as it was.
// The chain is written whole under a temporary name, then the earlier chain is moved aside under a
// second one, the new one takes its name and the earlier one goes; a run cut off between those
// steps leaves the earlier chain aside, and the next call takes it from there. The chain of another
// tool is kept as it was written; one this reader cannot follow stops the call before it writes.
std::string WriteMhlGeneration(const std::string& root, const MhlGeneration& generation,
                               MhlWritten* written = nullptr);
