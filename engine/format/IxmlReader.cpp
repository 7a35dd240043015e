/*
 * Fills a task's channel numbers, names and originator texts by moving one cursor over the chunk.
 * FindToken jumps past a tag, ParseDecimal reads the number that follows, and ExtractElement uses
 * FindToken twice to copy the text between a pair of tags. A step that succeeds advances the
 * cursor and one that fails leaves it where it was, so each search starts behind the last success
 * and the order of the calls must match the order of the tags.
 */
#include "IxmlReader.h"

#include <cstring>

#include "ByteOrder.h"
#include "TaskTable.h"

bool FindToken(const uint8_t* block, uint32_t& cursor, uint32_t bound, const char* text) {
    const uint32_t length = static_cast<uint32_t>(strlen(text));
    // The first test keeps bound - cursor from wrapping below zero, the second does the same for
    // bound - length in the loop.
    if (cursor >= bound || length > bound - cursor) {
        return false;
    }
    // A match must end inside the region: the last start tried is bound - length.
    for (uint32_t p = cursor; p <= bound - length; ++p) {
        if (memcmp(block + p, text, length) == 0) {
            cursor = p + length;
            return true;
        }
    }
    return false;
}

bool ParseDecimal(const uint8_t* block, uint32_t& cursor, uint32_t bound, int32_t& value) {
    const uint32_t start = cursor;
    value = 0;
    if (cursor >= bound) {
        return false;
    }
    uint32_t p = cursor;
    while (p < bound && block[p] == ' ') {  // only spaces: a line feed ends the number
        ++p;
    }
    uint32_t number = 0;  // wraps like the recorder's own 32-bit arithmetic, never overflows
    uint32_t digits = 0;
    while (p < bound && block[p] >= '0' && block[p] <= '9') {
        number = number * 10u + static_cast<uint32_t>(block[p] - '0');
        ++p;
        ++digits;
    }
    if (digits == 0) {
        cursor = start;
        return false;
    }
    // The wrapped value is read as signed: 4294967295 comes out as -1 and 4294967297 as 1.
    value = static_cast<int32_t>(number);
    cursor = p;
    return true;
}

bool ExtractElement(const uint8_t* block, uint32_t& cursor, uint32_t bound, const char* open,
                    const char* close, char* dest, uint32_t capacity) {
    const uint32_t start = cursor;
    if (!FindToken(block, cursor, bound, open)) {
        cursor = start;
        return false;
    }
    const uint32_t contentStart = cursor;
    if (!FindToken(block, cursor, bound, close)) {
        cursor = start;
        return false;
    }
    // The cursor is already behind the closing tag, so the tag's length comes off too: content
    // from 100 and a 7-byte tag ending at 111 give 111 - 7 - 100 = 4.
    const uint32_t length = cursor - static_cast<uint32_t>(strlen(close)) - contentStart;
    // Text that is too long is refused, not cut. Testing for capacity 0 first keeps capacity - 1
    // from wrapping.
    if (capacity < 1 || length >= capacity - 1) {  // a name of capacity 20 holds 18 bytes
        cursor = start;
        return false;
    }
    memcpy(dest, block + contentStart, length);
    dest[length] = '\0';
    return true;
}

// Moves one cursor forward through the chunk, looking for fixed tags in a fixed order; whatever
// lies between them is skipped. Nothing found or missed is an error.
void ReadIxmlMetadata(TaskTable& table, int index, const uint8_t* block, uint32_t bytesRead) {
    if (!IsTaskIndex(index) || block == nullptr || bytesRead < 8 || !IsTag(block, "iXML")) {
        return;
    }
    TaskRecord& task = table.tasks[index];
    // Starts at 1; in the loop below, a single track without a usable name takes it back.
    task.trackNamesValid = 1;
    // Added in 64 bits, because a stated length near 4294967295 would wrap in 32 bits and pass the
    // check. A chunk that was not read whole is not parsed at all.
    const uint64_t regionEnd = 8 + uint64_t{GetLe32(block + 4)};
    if (regionEnd > bytesRead) {
        return;
    }
    const uint32_t bound = static_cast<uint32_t>(regionEnd);
    uint32_t cursor = 8;

    if (!FindToken(block, cursor, bound, "<BWFXML>") ||
        !FindToken(block, cursor, bound, "<TRACK_LIST>") ||
        !FindToken(block, cursor, bound, "<TRACK_COUNT>")) {
        return;
    }
    int32_t trackCount = 0;
    // Requiring the task's own channel count ties every position stored below to one of its
    // channels. On a mismatch the tracks are skipped, but the originator texts are still looked
    // for.
    if (ParseDecimal(block, cursor, bound, trackCount) && trackCount == task.channels) {
        for (int32_t track = 0; track < trackCount; ++track) {
            int32_t channel = 0;
            int32_t interleave = 0;
            if (!FindToken(block, cursor, bound, "<CHANNEL_INDEX>") ||
                !ParseDecimal(block, cursor, bound, channel) ||
                !FindToken(block, cursor, bound, "<INTERLEAVE_INDEX>")) {
                continue;
            }
            // The file counts from 1, so index 1 fills entry 0. With an index out of range the
            // name is still read, which moves the cursor past it, but nothing is stored.
            bool positionValid = ParseDecimal(block, cursor, bound, interleave) &&
                                 interleave >= 1 && interleave <= trackCount;
            const int position = positionValid ? interleave - 1 : -1;
            if (positionValid) {
                // 65535 becomes -1 here, which then fails the check for negative numbers after the
                // loop.
                task.channelIndex[position] = static_cast<int16_t>(channel);  // modulo 65536
            }
            if (task.trackNamesValid) {
                char name[TRACK_NAME_CAPACITY];
                if (ExtractElement(block, cursor, bound, "<NAME>", "</NAME>", name,
                                   TRACK_NAME_CAPACITY)) {
                    if (positionValid) {
                        memcpy(task.trackName[position], name, strlen(name) + 1);
                    }
                } else {
                    // Names hold for all tracks or none: from here on no further names are looked
                    // for.
                    task.trackNamesValid = 0;
                }
            }
        }
        // Goes through every position, not just those filled above: if two tracks state the same
        // index, another entry keeps its earlier value, and that value is judged too.
        bool allNumbered = true;
        for (int32_t i = 0; i < trackCount; ++i) {
            allNumbered = allNumbered && task.channelIndex[i] >= 0;
        }
        task.trackDataValid = allNumbered ? 1 : 0;
    }

    struct MetaField {
        const char* open;
        const char* close;
        char* dest;
    };
    const MetaField fields[] = {
        {"<BWF_ORIGINATOR>", "</BWF_ORIGINATOR>", task.originator},
        {"<BWF_ORIGINATION_DATE>", "</BWF_ORIGINATION_DATE>", task.originationDate},
        {"<BWF_ORIGINATION_TIME>", "</BWF_ORIGINATION_TIME>", task.originationTime},
    };
    // A field that is missing leaves the cursor in place, so the ones after it can still be found.
    for (const MetaField& field : fields) {
        if (!ExtractElement(block, cursor, bound, field.open, field.close, field.dest,
                            META_TEXT_CAPACITY)) {
            // ExtractElement leaves `dest` alone on failure, so earlier text is cleared here; an
            // empty date or time later makes BuildIxmlTracksChunk write its placeholder.
            field.dest[0] = '\0';
        }
    }
}
