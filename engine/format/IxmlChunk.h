// The iXML chunk written at the end of each output file: its own tracks and the input's originator.
#pragma once

#include <cstddef>
#include <cstdint>

struct TaskRecord;

// 80 tracks, 3-digit numbers, 18-byte names, 98-byte originator, date and time.
constexpr uint32_t IXML_CHUNK_MAX_BYTES = 10058;

// Builds the whole chunk ("iXML", length, document) for the output of `task` that holds `width`
// input channels from `firstChannel` on, into `buffer` (at least IXML_CHUNK_MAX_BYTES). Returns
// the document length; the chunk is that plus 8 bytes.
uint32_t BuildIxmlChunk(const TaskRecord& task, uint8_t* buffer, int firstChannel, int width);

// The same for an output of `count` tracks of `task` given one by one: the recorder's channel
// number of each, and its name (`nameBytes[i]` bytes at `name[i]`, written as they are; a null
// `name[i]`: no name). `buffer` holds IXML_CHUNK_MAX_BYTES beyond the names' own bytes.
uint32_t BuildIxmlTracksChunk(const TaskRecord& task, uint8_t* buffer, int32_t count,
                              const int32_t* channelNumber, const char* const* name,
                              const size_t* nameBytes);

// Writes `value` in decimal (1 to 3 digits) at buffer[position] and advances position.
void AppendDecimal(uint8_t value, uint32_t& position, uint8_t* buffer);
