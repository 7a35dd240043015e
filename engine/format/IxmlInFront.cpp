/*
 * Loads one chunk, its 8 header bytes included, into a temporary buffer and passes it to
 * ReadIxmlMetadata.
 */
#include "IxmlInFront.h"

#include <new>

#include "IxmlReader.h"
#include "TaskTable.h"

void ReadIxmlInFront(TaskTable& table, int index, FileHandle file, uint64_t offset, uint32_t size) {
    // Taking 8 from the limit, not adding it to `size`, keeps a huge size from wrapping.
    if (size > IXML_IN_FRONT_MAX_BYTES - 8 || !FileSeek(file, offset)) {
        return;
    }
    const uint32_t chunkBytes = 8 + size;
    ByteBuffer chunk(new (std::nothrow) uint8_t[chunkBytes]);
    if (!chunk) {
        return;
    }
    const uint32_t got = FileRead(file, chunk.get(), chunkBytes);
    ReadIxmlMetadata(table, index, chunk.get(), got);
}
