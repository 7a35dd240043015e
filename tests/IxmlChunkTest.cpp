/*
 * Checks the iXML chunk built for one output file: an 8-byte header (tag, then a little-endian
 * length) followed by an XML document kept at an even length. Most tests fill task 0 of a fresh
 * table in memory, pass it to BuildIxmlChunk with the zero-based first track and the group width,
 * then check the returned length and the bytes. That length leaves out the header but counts the
 * pad space. The last test drives the decimal writer by itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ByteOrder.h"
#include "IxmlChunk.h"
#include "TaskFixtures.h"

namespace {

// A current task of `channels` channels, numbered 1.., with the given names (empty: none valid).
std::unique_ptr<TaskTable> TableWithTracks(int channels, int groupWidth,
                                           const std::vector<std::string>& names,
                                           const char* originator, const char* date,
                                           const char* time) {
    // When names is not empty it must hold at least `channels` entries, since the loop reads
    // names[i] for each channel. One empty string is not the same as an empty vector: {""} still
    // marks the names as valid, so the NAME element is written, while {} leaves it out.
    auto table = NewTable();
    TaskRecord& task = table->tasks[0];
    task.channels = uint16_t(channels);
    task.trackDataValid = 1;
    task.trackNamesValid = names.empty() ? 0 : 1;
    for (int i = 0; i < channels; ++i) {
        task.channelIndex[i] = int16_t(i + 1);
        if (!names.empty()) {
            // snprintf cuts a long name to the capacity less one and always terminates it; the
            // "%s" keeps a percent sign in a name from being read as a format.
            snprintf(task.trackName[i], TRACK_NAME_CAPACITY, "%s", names[i].c_str());
        }
    }
    snprintf(task.originator, META_TEXT_CAPACITY, "%s", originator);
    snprintf(task.originationDate, META_TEXT_CAPACITY, "%s", date);
    snprintf(task.originationTime, META_TEXT_CAPACITY, "%s", time);
    table->job.current = 0;
    table->job.groupWidth = groupWidth;
    return table;
}

// Takes the length from the builder's result and skips the 8 header bytes, so the string includes
// a trailing pad space if there is one.
std::string Document(const uint8_t* chunk, uint32_t length) {
    return std::string(reinterpret_cast<const char*>(chunk) + 8, length);
}

}  // namespace

// With first track 2 and width 2 the file holds tracks 3 and 4. CHANNEL_INDEX keeps the
// recording's own numbers, while INTERLEAVE_INDEX starts again at 1 within the file.
TEST(IxmlChunk, SecondStereoFileOfFourTracks) {
    auto table =
        TableWithTracks(4, 2, {"AN1", "AN2", "Mic 3", "Mic 4"}, "REC", "2022-09-12", "08:15:00");
    uint8_t chunk[IXML_CHUNK_MAX_BYTES];
    uint32_t length = BuildIxmlChunk(table->tasks[0], chunk, 2, table->job.groupWidth);
    EXPECT_EQ(472u, length);
    EXPECT_TRUE(IsTag(chunk, "iXML"));
    // The size field equals the returned length, pad space included: 471 bytes of XML and one
    // space give 472.
    EXPECT_EQ(472u, GetLe32(chunk + 4));
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><TRACK_LIST><TRACK_COUNT>2</"
        "TRACK_COUNT><TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX><INTERLEAVE_INDEX>1</"
        "INTERLEAVE_INDEX><NAME>Mic 3</NAME></TRACK><TRACK><CHANNEL_INDEX>4</"
        "CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Mic 4</NAME></TRACK></"
        "TRACK_LIST><BEXT><BWF_ORIGINATOR>REC</BWF_ORIGINATOR><BWF_ORIGINATION_DATE>2022-09-12</"
        "BWF_ORIGINATION_DATE><BWF_ORIGINATION_TIME>08:15:00</BWF_ORIGINATION_TIME></BEXT></"
        "BWFXML> ",
        Document(chunk, length));
}

TEST(IxmlChunk, SmallestChunkHasNoNamesAndPlaceholders) {
    auto table = TableWithTracks(2, 1, {}, "", "", "");
    uint8_t chunk[IXML_CHUNK_MAX_BYTES];
    uint32_t length = BuildIxmlChunk(table->tasks[0], chunk, 1, table->job.groupWidth);
    EXPECT_EQ(348u, length);
    std::string doc = Document(chunk, length);
    EXPECT_EQ(std::string::npos, doc.find("<NAME>"));
    EXPECT_NE(std::string::npos, doc.find("<CHANNEL_INDEX>2</CHANNEL_INDEX>"));
    // An empty originator stays an empty element, unlike the date and time, which get
    // placeholders.
    EXPECT_NE(std::string::npos, doc.find("<BWF_ORIGINATOR></BWF_ORIGINATOR>"));
    EXPECT_NE(std::string::npos, doc.find(">2000-01-01<"));
    EXPECT_NE(std::string::npos, doc.find(">00:00:00<"));
    // Ten characters are the nine of the closing tag and the pad space.
    EXPECT_EQ("</BWFXML> ", doc.substr(doc.size() - 10));
}

TEST(IxmlChunk, LargestChunkFitsTheBuffer) {
    std::vector<std::string> names(80, std::string(18, 'n'));
    const std::string longest(98, 'o');
    auto table = TableWithTracks(80, 80, names, longest.c_str(), longest.c_str(), longest.c_str());
    for (int i = 0; i < 80; ++i) {
        // The helper's numbers 1 to 80 would take 89 digits fewer: one less for each of 71 tracks
        // and two less for each of the other nine.
        table->tasks[0].channelIndex[i] = int16_t(100 + i);  // three digits each
    }
    std::vector<uint8_t> chunk(IXML_CHUNK_MAX_BYTES + 64, 0xEE);
    uint32_t length = BuildIxmlChunk(table->tasks[0], chunk.data(), 0, table->job.groupWidth);
    // Equality, not an upper bound: the constant must be exactly the size of this largest chunk,
    // header included.
    EXPECT_EQ(IXML_CHUNK_MAX_BYTES, length + 8);
    EXPECT_EQ(0xEE, chunk[IXML_CHUNK_MAX_BYTES]);  // nothing written past the chunk
}

TEST(IxmlChunk, FieldsAndNumbers) {
    struct Case {
        const char* name;
        const char* date;
        const char* time;
        int16_t channel;
        const char* trackName;
        // Searched for with its tags on both sides, so a value that was cut or padded would not
        // match.
        const char* expected;
    };
    const Case cases[] = {
        {"short date as the recorder wrote it", "2022-9-3", "", 1, "x",
         "<BWF_ORIGINATION_DATE>2022-9-3</BWF_ORIGINATION_DATE>"},
        {"full date as it stands", "2022-09-12", "", 1, "x",
         "<BWF_ORIGINATION_DATE>2022-09-12</BWF_ORIGINATION_DATE>"},
        {"no date: the placeholder whole", "", "", 1, "x",
         "<BWF_ORIGINATION_DATE>2000-01-01</BWF_ORIGINATION_DATE>"},
        {"short time as the recorder wrote it", "", "9:05", 1, "x",
         "<BWF_ORIGINATION_TIME>9:05</BWF_ORIGINATION_TIME>"},
        {"full time as it stands", "", "08:15:00", 1, "x",
         "<BWF_ORIGINATION_TIME>08:15:00</BWF_ORIGINATION_TIME>"},
        {"no time: the placeholder whole", "", "", 1, "x",
         "<BWF_ORIGINATION_TIME>00:00:00</BWF_ORIGINATION_TIME>"},
        {"a longer date is not cut", "2022-09-12T10", "", 1, "x",
         "<BWF_ORIGINATION_DATE>2022-09-12T10</BWF_ORIGINATION_DATE>"},
        {"channel number written as 8 bits", "", "", 300, "x", "<CHANNEL_INDEX>44</CHANNEL_INDEX>"},
        {"empty name is an empty element", "", "", 1, "", "<NAME></NAME>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = TableWithTracks(1, 1, {c.trackName}, "", c.date, c.time);
        // Set after the helper, which numbers the only channel 1. In the 300 case the low 8 bits
        // remain: 300 - 256 = 44.
        table->tasks[0].channelIndex[0] = c.channel;
        uint8_t chunk[IXML_CHUNK_MAX_BYTES];
        uint32_t length = BuildIxmlChunk(table->tasks[0], chunk, 0, table->job.groupWidth);
        EXPECT_EQ(0u, length % 2);
        EXPECT_NE(std::string::npos, Document(chunk, length).find(c.expected));
    }
}

TEST(IxmlChunk, EvenDocumentGetsNoPadSpace) {
    // The smallest document is 347 bytes; one more originator byte makes it even.
    auto table = TableWithTracks(1, 1, {}, "A", "", "");
    uint8_t chunk[IXML_CHUNK_MAX_BYTES];
    uint32_t length = BuildIxmlChunk(table->tasks[0], chunk, 0, table->job.groupWidth);
    EXPECT_EQ(348u, length);
    // Same length as the smallest padded chunk, so only the last byte tells the two apart.
    EXPECT_EQ('>', chunk[8 + length - 1]);
}

TEST(IxmlChunk, AppendDecimalDigits) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0, "0"}, {9, "9"}, {10, "10"}, {99, "99"}, {100, "100"}, {205, "205"}, {255, "255"}};
    for (const auto& [value, text] : cases) {
        uint8_t buffer[8] = {};
        // Starting at 2 shows that digits go in at pos and that pos moves on by their count; for
        // 205 it ends at 5. The values sit on both sides of each change in digit count, and 205
        // has an inner zero that must not be dropped.
        uint32_t pos = 2;
        AppendDecimal(value, pos, buffer);
        EXPECT_EQ(2 + strlen(text), pos);
        EXPECT_EQ(std::string(text), std::string(reinterpret_cast<char*>(buffer) + 2, pos - 2));
    }
}
