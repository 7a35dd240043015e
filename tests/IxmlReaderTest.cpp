/*
 * Checks how iXML metadata is read from a block of bytes into a task record, first the search,
 * number and element helpers, then the whole block. The helpers share one contract: they work
 * between a cursor and an exclusive bound, move the cursor behind what they consumed, and leave it
 * alone on failure. The whole-block cases start from one valid four-track document, change a
 * single detail by text replacement, wrap the result in a chunk header and compare the complete
 * record. Because searching runs forward, the order of elements decides what is found, and several
 * cases pin exactly that.
 */
#include "IxmlReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TaskFixtures.h"
#include "TaskTable.h"
#include "WavBytes.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The block LoadTask reads behind the data chunk: "iXML", the data length, the document, and
// whatever follows the chunk. The vector holds exactly the bytes read.
std::vector<uint8_t> IxmlBlock(const std::string& doc, uint32_t length,
                               const std::string& after = "") {
    // The length is written low byte first and is independent of the document's size, so a case
    // can declare more or less than the block holds. A length of 300 becomes 2C 01 00 00.
    std::vector<uint8_t> block = Bytes("iXML");
    for (int i = 0; i < 4; ++i) {
        block.push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
    block.insert(block.end(), doc.begin(), doc.end());
    block.insert(block.end(), after.begin(), after.end());
    return block;
}

// The ordinary case: the declared length matches the document, and nothing follows it.
std::vector<uint8_t> IxmlBlock(const std::string& doc) {
    return IxmlBlock(doc, static_cast<uint32_t>(doc.size()));
}

// Replaces the one occurrence of `from`; a fixture that does not contain it is a broken test.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // Finds the first occurrence; later ones stay as they are. When there is none, the failure is
    // recorded and the text comes back unchanged, because replace() would throw on npos.
    size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << "fixture lacks " << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

//--- FindToken

TEST(IxmlReader, FindTokenSearchesForwardInsideTheRegion) {
    // `bound` is the offset just past the searched region, and a match must end at or before it.
    // In "xx<A>yy" the token covers offsets 2 to 4, so bound 5 finds it and bound 4 does not. A
    // cursor already past the bound must give a plain miss: the values are unsigned, and bound -
    // cursor would wrap to a huge length.
    struct Case {
        const char* name;
        const char* text;
        uint32_t cursor;
        uint32_t bound;
        const char* token;
        bool found;
        uint32_t cursorAfter;
    };
    const Case cases[] = {
        {"at the cursor", "<A>rest", 0, 7, "<A>", true, 3},
        {"further on", "xx<A>", 0, 5, "<A>", true, 5},
        {"first of two", "<A><A>", 0, 6, "<A>", true, 3},
        {"from the cursor on", "<A>x<A>", 1, 7, "<A>", true, 7},
        {"only behind the cursor", "<A>xx", 1, 5, "<A>", false, 1},
        {"case-sensitive", "<a>", 0, 3, "<A>", false, 0},
        {"ends at the bound", "xx<A>yy", 0, 5, "<A>", true, 5},
        {"crosses the bound", "xx<A>yy", 0, 4, "<A>", false, 0},
        {"cursor at the bound", "<A>", 3, 3, "<A>", false, 3},
        {"cursor past the bound", "<A><A>", 5, 3, "<A>", false, 5},
        {"empty region", "<A>", 0, 0, "<A>", false, 0},
        {"longer tag with the same start", "<BWF_ORIGINATOR_REFERENCE>x", 0, 27,
         "<BWF_ORIGINATOR>", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> block = Bytes(c.text);  // exactly the text: no read past it
        uint32_t cursor = c.cursor;
        EXPECT_EQ(c.found, FindToken(block.data(), cursor, c.bound, c.token));
        // After a hit the cursor stands behind the token, ready for the next search; after a miss
        // it has not moved, so another token can be tried from the same place.
        EXPECT_EQ(c.cursorAfter, cursor);
    }
}

//--- ParseDecimal

TEST(IxmlReader, ParseDecimalReadsDigitsAfterSpaces) {
    // Spaces are the one kind of white space skipped; a line feed, carriage return or tab makes
    // the parse fail. Failure stores 0 and restores the cursor, even when spaces had already been
    // passed. Long numbers are not refused but wrap modulo 2^32 and are then taken as signed:
    // 99999999999 - 23 * 4294967296 = 1215752191.
    struct Case {
        const char* name;
        const char* text;
        uint32_t cursor;
        uint32_t bound;
        bool ok;
        int32_t value;
        uint32_t cursorAfter;
    };
    const Case cases[] = {
        {"digits", "42<", 0, 3, true, 42, 2},
        {"spaces first", "  7<", 0, 4, true, 7, 3},
        {"from the cursor", "x12", 1, 3, true, 12, 3},
        {"leading zeros", "007", 0, 3, true, 7, 3},
        {"stops at the bound", "1234", 0, 2, true, 12, 2},
        {"line feed first", "\n5", 0, 2, false, 0, 0},
        {"carriage return first", "\r5", 0, 2, false, 0, 0},
        {"tab first", "\t5", 0, 2, false, 0, 0},
        {"minus sign", "-5", 0, 2, false, 0, 0},
        {"no digit", "<x", 0, 2, false, 0, 0},
        {"only spaces up to the bound", "   ", 0, 3, false, 0, 0},
        {"cursor at the bound", "5", 1, 1, false, 0, 1},
        {"40000", "40000", 0, 5, true, 40000, 5},
        {"2^32 - 1 wraps to -1", "4294967295", 0, 10, true, -1, 10},
        {"2^32 wraps to 0", "4294967296", 0, 10, true, 0, 10},
        {"eleven digits wrap modulo 2^32", "99999999999", 0, 11, true, 1215752191, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> block = Bytes(c.text);
        uint32_t cursor = c.cursor;
        int32_t value = 123;  // overwritten, also on failure
        EXPECT_EQ(c.ok, ParseDecimal(block.data(), cursor, c.bound, value));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.cursorAfter, cursor);
    }
}

//--- ExtractElement

TEST(IxmlReader, ExtractElementCopiesTextShorterThanCapacityMinusOne) {
    // Text is accepted up to capacity - 2 bytes, one less than would fit with its terminator: 18
    // of 20 and 98 of 100. These lengths sit on both sides of that limit.
    const std::string name18(18, 'n');
    const std::string name19(19, 'n');
    const std::string text98(98, 't');
    const std::string text99(99, 't');
    struct Case {
        const char* name;
        std::string text;
        uint32_t cursor;
        uint32_t bound;      // 0: the whole text
        uint32_t capacity;
        bool ok;
        std::string dest;    // afterwards; "keep" is the content before the call
        uint32_t cursorAfter;
    };
    // The cursor after a success counts both tags: 3 + 18 + 4 = 25 for the 18-byte name. A failure
    // of any kind listed here, including a text that is too long, leaves both the cursor and the
    // destination as they were. Entities such as &amp; are copied undecoded.
    const Case cases[] = {
        {"short text", "<N>abc</N>x", 0, 0, 20, true, "abc", 10},
        {"18 bytes in capacity 20", "<N>" + name18 + "</N>", 0, 0, 20, true, name18, 25},
        {"19 bytes in capacity 20", "<N>" + name19 + "</N>", 0, 0, 20, false, "keep", 0},
        {"98 bytes in capacity 100", "<N>" + text98 + "</N>", 0, 0, 100, true, text98, 105},
        {"99 bytes in capacity 100", "<N>" + text99 + "</N>", 0, 0, 100, false, "keep", 0},
        {"empty element", "<N></N>", 0, 0, 20, true, "", 7},
        {"raw bytes, spaces kept", "<N> a&amp;b </N>", 0, 0, 20, true, " a&amp;b ", 16},
        {"from the cursor on", "<N>a</N><N>b</N>", 1, 0, 20, true, "b", 16},
        {"no opening tag", "abc</N>", 0, 0, 20, false, "keep", 0},
        {"no closing tag", "<N>abc", 0, 0, 20, false, "keep", 0},
        {"closing tag past the bound", "<N>abc</N>", 0, 9, 20, false, "keep", 0},
        {"closing tag ends at the bound", "<N>abc</N>", 0, 10, 20, true, "abc", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> block = Bytes(c.text);
        const uint32_t bound = c.bound != 0 ? c.bound : static_cast<uint32_t>(block.size());
        // The buffer is exactly as large as the stated capacity. Its old content would expose a
        // missing terminator: "abc" copied over "keep" would read back as "abcp", and a longer
        // text would run on into the 'z' bytes.
        std::vector<char> dest(c.capacity, 'z');
        strcpy(dest.data(), "keep");
        uint32_t cursor = c.cursor;
        EXPECT_EQ(c.ok, ExtractElement(block.data(), cursor, bound, "<N>", "</N>", dest.data(),
                                       c.capacity));
        EXPECT_EQ(c.dest, std::string(dest.data()));
        EXPECT_EQ(c.cursorAfter, cursor);
    }
}

//--- ReadIxmlMetadata

namespace {

// Each entry is channel number, interleave index, name. The interleave index minus 1 gives the
// position in the record, so channel 7 with index 4 lands in position 3. The gaps in the channel
// numbers make a mix-up of number and position visible.
const std::vector<IxmlTrack> kTracks = {
    {1, 1, "Kick"}, {2, 2, "Snare"}, {5, 3, "Bass"}, {7, 4, "Vox"}};
const char* const kOriginator = "Recorder 8";
const char* const kDate = "2024-05-01";
const char* const kTime = "12:34:56";

std::string FourTracks() { return IxmlDocument(kTracks, kOriginator, kDate, kTime); }

// Builds a fresh document for every call, so changes do not add up between cases; nest Replace
// around it to change two places.
std::string FourTracksWith(const std::string& from, const std::string& to) {
    return Replace(FourTracks(), from, to);
}

// What the reader should leave in the record; positions past the listed ones stay -1 / empty.
struct IxmlCase {
    const char* name;
    std::vector<uint8_t> block;
    // Expected to be true when the count equals the file's channels and none of their positions is
    // left with a negative channel number.
    bool trackDataValid;
    // Separate from the track data: it is true once the tag is recognised, even if the count is
    // wrong or the chunk is refused for its length. A name of 19 bytes clears it.
    bool trackNamesValid;
    std::vector<int> channelIndex;
    std::vector<std::string> names;
    std::string originator, date, time;
};

const std::vector<int> kNone = {};

std::vector<IxmlCase> IxmlCases() {
    // Listed by position, not by order in the document. That is why the case with tracks out of
    // order expects the same lists.
    const std::vector<int> all = {1, 2, 5, 7};
    const std::vector<std::string> allNames = {"Kick", "Snare", "Bass", "Vox"};
    const std::string name18(18, 'S');
    const std::string name19(19, 'S');
    const std::string text98(98, 'O');
    const std::string text99(99, 'O');
    const std::string snare = "<NAME>Snare</NAME>";
    // Cuts the BEXT element out of the end of the document by dropping what precedes it and the
    // closing root tag behind it.
    const std::string bext = Replace(FourTracks().substr(FourTracks().find("<BEXT>")),
                                     "</BWFXML>\n", "");
    // Moves that element in front of the track list. The search for originator, date and time goes
    // on from behind the tracks, so all three are expected to stay empty although the document
    // contains them.
    std::string bextFirst = Replace(FourTracks(), bext, "");
    bextFirst = Replace(bextFirst, "<TRACK_LIST>", bext + "<TRACK_LIST>");
    // A block of exactly IXML_PROBE_BYTES: the chunk data fills the rest or is one byte longer.
    std::string filling = FourTracks();
    // The 8 subtracted bytes are the chunk header. Spaces fill the document to 16376 bytes, so
    // header and data together make exactly IXML_PROBE_BYTES. Declaring this length is accepted;
    // declaring one byte more, with the same block, is refused.
    filling += std::string(IXML_PROBE_BYTES - 8 - filling.size(), ' ');
    const uint32_t fullLength = static_cast<uint32_t>(filling.size());
    const std::string doc = FourTracks();
    const uint32_t docLength = static_cast<uint32_t>(doc.size());
    std::vector<uint8_t> otherChunk = IxmlBlock(doc);
    // Overwrites the tag and keeps a valid length and document, so the tag alone must cause the
    // refusal.
    memcpy(otherChunk.data(), "LIST", 4);

    // A bad count drops the tracks but not the originator, date and time. Channel numbers are
    // stored as signed 16 bits: 40000 becomes -25536 and invalidates the track data, while 65541
    // becomes 5 and passes. With interleave index 1 given twice, the later track replaces Kick in
    // position 0, and position 3 keeps -1. An originator of 99 bytes is skipped without losing the
    // date behind it. A date standing before the originator is passed over, so 1999 is not taken
    // in either case that has it.
    return {
        {"four tracks", IxmlBlock(doc), true, true, all, allNames, kOriginator, kDate, kTime},
        {"tracks listed out of order",
         IxmlBlock(IxmlDocument({{7, 4, "Vox"}, {1, 1, "Kick"}, {5, 3, "Bass"}, {2, 2, "Snare"}},
                                kOriginator, kDate, kTime)),
         true, true, all, allNames, kOriginator, kDate, kTime},
        {"spaces before the count", IxmlBlock(FourTracksWith("<TRACK_COUNT>", "<TRACK_COUNT>  ")),
         true, true, all, allNames, kOriginator, kDate, kTime},
        {"line feed before the count",
         IxmlBlock(FourTracksWith("<TRACK_COUNT>", "<TRACK_COUNT>\n")), false, true, kNone, {},
         kOriginator, kDate, kTime},
        {"count 2 in a 4-channel file",
         IxmlBlock(FourTracksWith("<TRACK_COUNT>4", "<TRACK_COUNT>2")), false, true, kNone, {},
         kOriginator, kDate, kTime},
        {"count 5 in a 4-channel file",
         IxmlBlock(FourTracksWith("<TRACK_COUNT>4", "<TRACK_COUNT>5")), false, true, kNone, {},
         kOriginator, kDate, kTime},
        // Track 3's search runs on into track 4 and takes its numbers and name.
        {"a track without CHANNEL_INDEX",
         IxmlBlock(FourTracksWith("<CHANNEL_INDEX>5</CHANNEL_INDEX>", "")), false, true,
         {1, 2, -1, 7}, {"Kick", "Snare", "", "Vox"}, kOriginator, kDate, kTime},
        // Track 2 takes track 3's name; track 3's CHANNEL_INDEX is passed over.
        {"a track without NAME", IxmlBlock(FourTracksWith(snare, "")), false, true,
         {1, 2, -1, 7}, {"Kick", "Bass", "", "Vox"}, kOriginator, kDate, kTime},
        {"empty NAME", IxmlBlock(FourTracksWith(snare, "<NAME></NAME>")), true, true, all,
         {"Kick", "", "Bass", "Vox"}, kOriginator, kDate, kTime},
        {"NAME of 18 bytes", IxmlBlock(FourTracksWith(snare, "<NAME>" + name18 + "</NAME>")),
         true, true, all, {"Kick", name18, "Bass", "Vox"}, kOriginator, kDate, kTime},
        // No further names are read, but every channel number is.
        {"NAME of 19 bytes", IxmlBlock(FourTracksWith(snare, "<NAME>" + name19 + "</NAME>")),
         true, false, all, {"Kick"}, kOriginator, kDate, kTime},
        {"channel index 40000",
         IxmlBlock(FourTracksWith("<CHANNEL_INDEX>5<", "<CHANNEL_INDEX>40000<")), false, true,
         {1, 2, 40000 - 65536, 7}, allNames, kOriginator, kDate, kTime},
        {"channel index 65535 reads as -1",
         IxmlBlock(FourTracksWith("<CHANNEL_INDEX>5<", "<CHANNEL_INDEX>65535<")), false, true,
         {1, 2, -1, 7}, allNames, kOriginator, kDate, kTime},
        {"channel index 65541 is 5 modulo 65536",
         IxmlBlock(FourTracksWith("<CHANNEL_INDEX>5<", "<CHANNEL_INDEX>65541<")), true, true,
         all, allNames, kOriginator, kDate, kTime},
        {"interleave index 0",
         IxmlBlock(FourTracksWith("<INTERLEAVE_INDEX>4<", "<INTERLEAVE_INDEX>0<")), false, true,
         {1, 2, 5, -1}, {"Kick", "Snare", "Bass", ""}, kOriginator, kDate, kTime},
        {"interleave index above the count",
         IxmlBlock(FourTracksWith("<INTERLEAVE_INDEX>4<", "<INTERLEAVE_INDEX>5<")), false, true,
         {1, 2, 5, -1}, {"Kick", "Snare", "Bass", ""}, kOriginator, kDate, kTime},
        // Wraps to the lowest 32-bit value: refused like 0, with no overflow on the way.
        {"interleave index 2147483648",
         IxmlBlock(FourTracksWith("<INTERLEAVE_INDEX>4<", "<INTERLEAVE_INDEX>2147483648<")),
         false, true, {1, 2, 5, -1}, {"Kick", "Snare", "Bass", ""}, kOriginator, kDate, kTime},
        {"the same interleave index twice",
         IxmlBlock(FourTracksWith("<INTERLEAVE_INDEX>4<", "<INTERLEAVE_INDEX>1<")), false, true,
         {7, 2, 5, -1}, {"Vox", "Snare", "Bass", ""}, kOriginator, kDate, kTime},
        {"BEXT before the track list", IxmlBlock(bextFirst), true, true, all, allNames, "", "",
         ""},
        {"originator of 98 bytes",
         IxmlBlock(FourTracksWith(kOriginator, text98)), true, true, all, allNames, text98, kDate,
         kTime},
        {"originator of 99 bytes",
         IxmlBlock(FourTracksWith(kOriginator, text99)), true, true, all, allNames, "", kDate,
         kTime},
        {"date before originator",
         IxmlBlock(FourTracksWith("<BWF_ORIGINATOR>",
                                  "<BWF_ORIGINATION_DATE>1999</BWF_ORIGINATION_DATE>"
                                  "<BWF_ORIGINATOR>")),
         true, true, all, allNames, kOriginator, kDate, kTime},
        {"date only before originator",
         IxmlBlock(Replace(FourTracksWith("<BWF_ORIGINATION_DATE>2024-05-01</BWF_ORIGINATION_DATE>",
                                          ""),
                           "<BWF_ORIGINATOR>",
                           "<BWF_ORIGINATION_DATE>1999</BWF_ORIGINATION_DATE><BWF_ORIGINATOR>")),
         true, true, all, allNames, kOriginator, "", kTime},
        {"originator reference first",
         IxmlBlock(FourTracksWith("<BWF_ORIGINATOR>",
                                  "<BWF_ORIGINATOR_REFERENCE>ref</BWF_ORIGINATOR_REFERENCE>"
                                  "<BWF_ORIGINATOR>")),
         true, true, all, allNames, kOriginator, kDate, kTime},
        {"no BWFXML", IxmlBlock(FourTracksWith("<BWFXML>", "<BWF>")), false, true, kNone, {}, "",
         "", ""},
        {"no TRACK_LIST", IxmlBlock(FourTracksWith("<TRACK_LIST>", "<TRACKS>")), false, true,
         kNone, {}, "", "", ""},
        // The region ends inside the closing time tag; a search up to the bytes read would find it.
        {"region ends inside the last element",
         IxmlBlock(doc, static_cast<uint32_t>(doc.find("</BWF_ORIGINATION_TIME>") + 5)), true,
         true, all, allNames, kOriginator, kDate, ""},
        {"chunk longer than the bytes read", IxmlBlock(doc, docLength + 1), false, true, kNone, {},
         "", "", ""},
        {"chunk data of 16376 bytes", IxmlBlock(filling, fullLength), true, true, all, allNames,
         kOriginator, kDate, kTime},
        {"chunk data of 16377 bytes", IxmlBlock(filling, fullLength + 1), false, true, kNone, {},
         "", "", ""},
        {"another chunk", otherChunk, false, false, kNone, {}, "", "", ""},
        {"seven bytes", Bytes("iXML\x01\x00\x00"), false, false, kNone, {}, "", "", ""},
    };
}

}  // namespace

TEST(IxmlReader, ReadsTrackListAndOriginatorWithTheRecordersQuirks) {
    for (const IxmlCase& c : IxmlCases()) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        TaskRecord& task = table->tasks[0];
        // Must equal the TRACK_COUNT of the base document; the cases with a count of 2 or 5 rely
        // on the mismatch.
        task.channels = 4;
        // The reader's verdict depends on this starting value: a position that no track fills is
        // recognised by its negative number. Left at another value, it could pass for a real
        // channel.
        for (int16_t& channel : task.channelIndex) {
            channel = -1;  // as LoadTask leaves them
        }
        // The size passed is the number of bytes present, which the reader has to compare with the
        // length declared in the chunk header.
        ReadIxmlMetadata(*table, 0, c.block.data(), static_cast<uint32_t>(c.block.size()));

        EXPECT_EQ(c.trackDataValid, task.trackDataValid != 0);
        EXPECT_EQ(c.trackNamesValid, task.trackNamesValid != 0);
        // Goes through the whole array, not just the four channels in use, so a write to a wrong
        // position shows up. An interleave index of 5 that was not refused would fill position 4,
        // where -1 and an empty name are expected.
        for (int i = 0; i < MAX_CHANNELS; ++i) {
            int expected = i < static_cast<int>(c.channelIndex.size()) ? c.channelIndex[i] : -1;
            EXPECT_EQ(expected, task.channelIndex[i]) << "position " << i;
            std::string name = i < static_cast<int>(c.names.size()) ? c.names[i] : "";
            EXPECT_EQ(name, task.trackName[i]) << "position " << i;
        }
        EXPECT_EQ(c.originator, task.originator);
        EXPECT_EQ(c.date, task.originationDate);
        EXPECT_EQ(c.time, task.originationTime);
    }
}

TEST(IxmlReader, IgnoresBadIndex) {
    // The block itself is valid, so nothing but the index can keep it from being stored.
    const std::vector<uint8_t> block = IxmlBlock(FourTracks());
    // The nearest values on either side of the valid range 0 to MAX_TASKS - 1.
    for (int index : {-1, MAX_TASKS}) {
        auto table = NewTable();
        ReadIxmlMetadata(*table, index, block.data(), static_cast<uint32_t>(block.size()));
        // Every slot is checked, since a bad index that was clamped or wrapped would change some
        // other task's record.
        for (const TaskRecord& task : table->tasks) {
            EXPECT_TRUE(IsFreeSlot(task));
        }
    }
}
