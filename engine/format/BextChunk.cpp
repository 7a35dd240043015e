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

void PrepareOutputBext(uint8_t* body, uint32_t bytes, uint64_t framesSkipped) {
    if (bytes < BEXT_MIN_BYTES) {
        return;
    }
    const uint64_t timeReference = GetLe64(body + BEXT_TIME_REFERENCE_AT);
    PutLe64(body + BEXT_TIME_REFERENCE_AT, timeReference + framesSkipped);
    memset(body + BEXT_UMID_AT, 0, BEXT_UMID_BYTES);
}
