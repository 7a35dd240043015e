// The done line of a recording that ends before its headers say (a cut copy, a recorder that lost
// power): what was converted against what the headers of the members taken state.
#pragma once

#include <cstdint>
#include <string>

struct TaskRecord;

// " 12.3 MB converted; the header stated 20.0 MB" when whole frames that the headers of the
// members taken (0..lastMember) state, less the `skippedBytes` before the first whole frame, are
// missing from the `bytesConverted` data bytes; empty otherwise. A partial frame at either end is
// no shortfall: no output can hold part of a frame.
std::string ShortfallText(const TaskRecord& task, uint64_t bytesConverted,
                          uint64_t skippedBytes = 0);
