/*
 * Composes the iXML document by appending pieces at a running position in the caller's buffer.
 * BuildIxmlChunk gathers the numbers and names of neighbouring input channels into parallel
 * arrays, and BuildIxmlTracksChunk turns such arrays into text. The 8 header bytes are skipped at
 * the start and filled in last, when the length is known. The append helpers take no capacity, so
 * the buffer's size is the caller's duty.
 */
#include "IxmlChunk.h"

#include <cstring>

#include "ByteOrder.h"
#include "TaskTable.h"

namespace {

void AppendText(const char* text, uint32_t& position, uint8_t* buffer) {
    size_t length = strlen(text);
    memcpy(buffer + position, text, length);
    position += static_cast<uint32_t>(length);
}

// The recorder's date or time as it stands, whatever its length ("2022-9-3", "9:05"); the
// placeholder only where the recorder stored none.
void AppendStoredOr(const char* placeholder, const char* stored, uint32_t& position,
                    uint8_t* buffer) {
    // The limit is the longest text ExtractElement accepts for these fields, capacity - 2 bytes.
    size_t used = strnlen(stored, META_TEXT_CAPACITY - 2);
    if (used == 0) {
        AppendText(placeholder, position, buffer);
        return;
    }
    memcpy(buffer + position, stored, used);
    position += static_cast<uint32_t>(used);
}

}  // namespace

void AppendDecimal(uint8_t value, uint32_t& position, uint8_t* buffer) {
    if (value >= 100) {
        buffer[position++] = static_cast<uint8_t>('0' + value / 100);
    }
    if (value >= 10) {
        // The remainder drops the hundreds: for 205, 205 / 10 is 20 and 20 % 10 gives the middle
        // 0. For 7 neither branch runs and one digit is written.
        buffer[position++] = static_cast<uint8_t>('0' + (value / 10) % 10);
    }
    buffer[position++] = static_cast<uint8_t>('0' + value % 10);
}

// `width` must not exceed MAX_CHANNELS, the size of the three local arrays. Names are passed as
// pointers into `task`, not copied.
uint32_t BuildIxmlChunk(const TaskRecord& task, uint8_t* buffer, int firstChannel, int width) {
    int32_t channelNumber[MAX_CHANNELS];
    const char* name[MAX_CHANNELS];
    size_t nameBytes[MAX_CHANNELS];
    for (int i = 0; i < width; ++i) {
        const int channel = firstChannel + i;
        channelNumber[i] = task.channelIndex[channel];
        name[i] = task.trackNamesValid ? task.trackName[channel] : nullptr;
        nameBytes[i] =
            task.trackNamesValid ? strnlen(task.trackName[channel], TRACK_NAME_CAPACITY - 2) : 0;
    }
    return BuildIxmlTracksChunk(task, buffer, width, channelNumber, name, nameBytes);
}

// No XML library: fixed texts, stored texts and small numbers, byte for byte, no line breaks.
uint32_t BuildIxmlTracksChunk(const TaskRecord& task, uint8_t* buffer, int32_t count,
                              const int32_t* channelNumber, const char* const* name,
                              const size_t* nameBytes) {
    uint32_t pos = 8;
    AppendText("<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><TRACK_LIST><TRACK_COUNT>", pos,
               buffer);
    AppendDecimal(static_cast<uint8_t>(count), pos, buffer);
    AppendText("</TRACK_COUNT>", pos, buffer);
    for (int i = 0; i < count; ++i) {
        AppendText("<TRACK><CHANNEL_INDEX>", pos, buffer);
        // A channel number of 300 is therefore written as 44.
        AppendDecimal(static_cast<uint8_t>(channelNumber[i]), pos, buffer);  // low 8 bits
        AppendText("</CHANNEL_INDEX><INTERLEAVE_INDEX>", pos, buffer);
        // Counts places in this output from 1, so an output made of input channels 5 and 6 still
        // has the indexes 1 and 2.
        AppendDecimal(static_cast<uint8_t>(i + 1), pos, buffer);
        AppendText("</INTERLEAVE_INDEX>", pos, buffer);
        // A null name leaves the element out, while a name of 0 bytes still writes an empty NAME
        // element.
        if (name[i] != nullptr) {
            AppendText("<NAME>", pos, buffer);
            memcpy(buffer + pos, name[i], nameBytes[i]);
            pos += static_cast<uint32_t>(nameBytes[i]);
            AppendText("</NAME>", pos, buffer);
        }
        AppendText("</TRACK>", pos, buffer);
    }
    AppendText("</TRACK_LIST><BEXT><BWF_ORIGINATOR>", pos, buffer);
    // Unlike the date and time, an empty originator gets no placeholder: its element is written
    // empty.
    size_t originatorBytes = strnlen(task.originator, META_TEXT_CAPACITY - 2);
    memcpy(buffer + pos, task.originator, originatorBytes);
    pos += static_cast<uint32_t>(originatorBytes);
    AppendText("</BWF_ORIGINATOR><BWF_ORIGINATION_DATE>", pos, buffer);
    AppendStoredOr("2000-01-01", task.originationDate, pos, buffer);
    AppendText("</BWF_ORIGINATION_DATE><BWF_ORIGINATION_TIME>", pos, buffer);
    AppendStoredOr("00:00:00", task.originationTime, pos, buffer);
    AppendText("</BWF_ORIGINATION_TIME></BEXT></BWFXML>", pos, buffer);
    // The stated length leaves out the 8 header bytes. With pos at 509 the document has 501 bytes,
    // so a space is added and 502 is stored and returned.
    uint32_t length = pos - 8;
    if (length % 2 != 0) {
        buffer[pos++] = ' ';  // the pad belongs to the document: the chunk needs no pad byte
        ++length;
    }
    PutTag(buffer, "iXML");
    PutLe32(buffer + 4, length);
    return length;
}
