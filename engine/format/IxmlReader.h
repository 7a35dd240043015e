// Reads track numbers, names and originator texts from the iXML chunk behind the data chunk.
// Not an XML parser: one cursor moves forward looking for fixed tag texts in a fixed order.
#pragma once

#include <cstdint>

struct TaskTable;

// `block` holds `bytesRead` bytes from the position behind the data chunk. Fills the iXML fields
// of the task as far as the chunk allows; reports nothing and reads nothing past `bytesRead`.
void ReadIxmlMetadata(TaskTable& table, int index, const uint8_t* block, uint32_t bytesRead);

// Moves `cursor` just past the first occurrence of `text` that ends at or before `bound`.
// False (cursor unchanged) when there is none.
bool FindToken(const uint8_t* block, uint32_t& cursor, uint32_t bound, const char* text);

// Reads a decimal number after optional spaces; wraps in unsigned 32-bit arithmetic.
// False (value 0, cursor unchanged) when no digit follows.
bool ParseDecimal(const uint8_t* block, uint32_t& cursor, uint32_t bound, int32_t& value);

// Copies the text between `open` and `close` into `dest` when it is shorter than capacity - 1.
// False (cursor and dest unchanged) otherwise.
bool ExtractElement(const uint8_t* block, uint32_t& cursor, uint32_t bound, const char* open,
                    const char* close, char* dest, uint32_t capacity);
