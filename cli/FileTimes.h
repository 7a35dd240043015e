// The modification time of a file, as the hash lists of a destination record it.
#pragma once

#include <cstdint>
#include <string>

// The time the file `path` was last written, in whole seconds since 1970-01-01 UTC (earlier
// fractions of a second dropped). False when it cannot be asked.
bool FileModifiedSeconds(const std::string& path, int64_t& seconds);
