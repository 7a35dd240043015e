// The facts a hash list holds of a file, taken from the file itself: for a file whose hashes were
// not taken while it was written.
#pragma once

#include <cstdint>
#include <string>

#include "MhlManifest.h"

// Fills `file` for the file `relativePath` below `root`: its size, modification time, and the
// XXH64 and XXH3-64 of its bytes in one read through the file layer; `hashed` is `now`, and the
// file counts as read back (`verified`) when `readBack`. False when it cannot be read to its end.
bool DescribeFileForMhl(const std::string& root, const std::string& relativePath, int64_t now,
                        bool readBack, MhlFile& file);
