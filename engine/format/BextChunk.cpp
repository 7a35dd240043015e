#include "BextChunk.h"

#include <cstring>
#include <new>

#include "ByteOrder.h"
#include "TaskTable.h"

uint32_t BextBytesToCopy(uint32_t bodySize) {
    if (bodySize < BEXT_MIN_BYTES) {
        return 0;
    }
    return bodySize < BEXT_MAX_COPY_BYTES ? bodySize : BEXT_MAX_COPY_BYTES;
}

uint32_t OutputHeaderBytes(uint32_t bextBytes, bool floatSamples) {
    const uint32_t bare = floatSamples ? FLOAT_OUTPUT_HEADER_BYTES : OUTPUT_HEADER_BYTES;
    return bextBytes == 0 ? bare : bare + 8 + bextBytes + bextBytes % 2;
}

void PrepareOutputBext(uint8_t* body, uint32_t bytes, uint64_t framesSkipped) {
    if (bytes < BEXT_MIN_BYTES) {
        return;
    }
    const uint64_t timeReference = GetLe64(body + BEXT_TIME_REFERENCE_AT);
    PutLe64(body + BEXT_TIME_REFERENCE_AT, timeReference + framesSkipped);
    memset(body + BEXT_UMID_AT, 0, BEXT_UMID_BYTES);
}

void InsertBextChunk(uint8_t* header, const uint8_t* body, uint32_t bytes, bool floatSamples) {
    const uint32_t total = OutputHeaderBytes(bytes, floatSamples);
    // Where the data chunk header stood.
    const uint32_t chunkAt = OutputHeaderBytes(0, floatSamples) - 8;
    memmove(header + total - 8, header + chunkAt, 8);
    PutTag(header + chunkAt, "bext");
    PutLe32(header + chunkAt + 4, bytes);
    memcpy(header + chunkAt + 8, body, bytes);
    if (bytes % 2 != 0) {
        header[chunkAt + 8 + bytes] = 0;
    }
}
