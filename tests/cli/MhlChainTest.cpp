/*
 * Checks the text of a chain of hash lists: composing it from entries, adding an entry at its end,
 * and reading it back into entries. Written text is compared whole, because an addition has to
 * leave everything before it byte for byte as it was. The reader is also given broken or foreign
 * text and must answer false with one exact message. The tests work on strings alone and share
 * nothing but two constant ids, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "MhlChain.h"

namespace {

// Both ids have the full length the reader asks for; one as short as "c4abc" is refused further
// down. Two different values make a mix-up between entries show.
const std::string ID1 =
    "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT";
const std::string ID2 =
    "c45xZeXwMSpqXjpDumcHMA6mhoAmGHkUo7r9WmN2UgSEQzj9KjgseaQdkEJ11fGb5S1WEENcV3q8RFWwEeVpC7Fjk2";

MhlChainEntry Entry(int number, const std::string& path, const std::string& c4) {
    MhlChainEntry entry;
    entry.number = number;
    entry.path = path;
    entry.c4 = c4;
    return entry;
}

}  // namespace

// A new chain's whole text, read back as it was written; a second generation added to it keeps
// the first line for line.
TEST(MhlChain, ComposesReadsAndAddsToTheEnd) {
    const std::string first = ComposeMhlChain({Entry(1, "0001_Gig_2024-05-01_201530Z.mhl", ID1)});
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n"
        "  <hashlist sequencenr=\"1\">\n"
        "    <path>0001_Gig_2024-05-01_201530Z.mhl</path>\n"
        "    <c4>" +
            ID1 +
            "</c4>\n"
            "  </hashlist>\n"
            "</ascmhldirectory>\n",
        first);
    // The new entry goes in front of the closing root tag. The ampersand in its path has to be
    // written as an entity, and the reader below must turn it back into "R&B_x.mhl".
    const std::string both = AppendToMhlChain(first, Entry(2, "0002_R&B_x.mhl", ID2));
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n"
        "  <hashlist sequencenr=\"1\">\n"
        "    <path>0001_Gig_2024-05-01_201530Z.mhl</path>\n"
        "    <c4>" +
            ID1 +
            "</c4>\n"
            "  </hashlist>\n"
            "  <hashlist sequencenr=\"2\">\n"
            "    <path>0002_R&amp;B_x.mhl</path>\n"
            "    <c4>" +
            ID2 +
            "</c4>\n"
            "  </hashlist>\n"
            "</ascmhldirectory>\n",
        both);
    std::vector<MhlChainEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadMhlChain(both, entries, error)) << error;
    // An ASSERT, since the lines below index entries 0 and 1 and must not run on a shorter list.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(1, entries[0].number);
    EXPECT_EQ("0001_Gig_2024-05-01_201530Z.mhl", entries[0].path);
    EXPECT_EQ(ID1, entries[0].c4);
    EXPECT_EQ(2, entries[1].number);
    EXPECT_EQ("0002_R&B_x.mhl", entries[1].path);
    EXPECT_EQ(ID2, entries[1].c4);
}

// Another tool's chain: a prefix for the namespace, attributes on the id, comments, one line; it
// is read, and the entry added speaks its prefix, the bytes before it untouched.
TEST(MhlChain, KeepsAnotherToolsChainAsWritten) {
    const std::string other =
        "<?xml version='1.0'?><!-- theirs --><d:ascmhldirectory "
        "xmlns:d='urn:ASC:MHL:DIRECTORY:v2.0'><d:hashlist sequencenr='3'>"
        "<d:path>0003_A.mhl</d:path><d:c4 action='original'>" +
        ID1 + "</d:c4></d:hashlist></d:ascmhldirectory>";
    std::vector<MhlChainEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadMhlChain(other, entries, error)) << error;
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(3, entries[0].number);
    EXPECT_EQ(ID1, entries[0].c4);
    // The addition is inserted at the closing root tag. This chain has no line break before that
    // tag, so one is put in first; the chain in the test above already ends its last entry with
    // one and gets no blank line. After the root tag nothing is added, as there was nothing there.
    const size_t end = other.find("</d:ascmhldirectory>");
    EXPECT_EQ(other.substr(0, end) +
                  "\n  <d:hashlist sequencenr=\"4\">\n"
                  "    <d:path>0004_B.mhl</d:path>\n"
                  "    <d:c4>" +
                  ID2 +
                  "</d:c4>\n"
                  "  </d:hashlist>\n</d:ascmhldirectory>",
              AppendToMhlChain(other, Entry(4, "0004_B.mhl", ID2)));
}

// The messages name a generation by its sequence number once that is read: the "short id" entry
// comes first in its chain but is called generation 2. An entry without a usable number is still
// called generation 1 here.
TEST(MhlChain, RefusesWhatIsNoChain) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const std::string head = "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">";
    // Left open on purpose: "cut short" uses it as it stands, and the other cases append the
    // closing tags or whatever is wrong with them.
    const std::string good = "<hashlist sequencenr=\"1\"><path>a.mhl</path><c4>" + ID1 + "</c4>";
    const Case cases[] = {
        {"empty", "", "not an ascmhldirectory of the namespace urn:ASC:MHL:DIRECTORY:v2.0"},
        {"a manifest", "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\"></hashlist>",
         "not an ascmhldirectory of the namespace urn:ASC:MHL:DIRECTORY:v2.0"},
        {"another namespace", "<ascmhldirectory xmlns=\"urn:ASC:MHL:v2.0\"></ascmhldirectory>",
         "not an ascmhldirectory of the namespace urn:ASC:MHL:DIRECTORY:v2.0"},
        {"cut short", head + good, "not well-formed XML"},
        {"text after the end", head + good + "</hashlist></ascmhldirectory>x",
         "not well-formed XML"},
        {"a DOCTYPE", "<!DOCTYPE x>" + head + "</ascmhldirectory>",
         "not an ascmhldirectory of the namespace urn:ASC:MHL:DIRECTORY:v2.0"},
        {"no number",
         head + "<hashlist><path>a</path><c4>" + ID1 + "</c4></hashlist>" + "</ascmhldirectory>",
         "generation 1 has no sequence number"},
        {"number not a number",
         head + "<hashlist sequencenr=\"1a\"><path>a</path><c4>" + ID1 +
             "</c4></hashlist></ascmhldirectory>",
         "generation 1 has no sequence number"},
        {"short id",
         head + "<hashlist sequencenr=\"2\"><path>a</path><c4>c4abc</c4></hashlist>" +
             "</ascmhldirectory>",
         "generation 2 lacks its manifest's name or C4 id"},
        {"more inside", head + good + "<extra/></hashlist></ascmhldirectory>",
         "generation 1 holds more than its manifest's name and C4 id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MhlChainEntry> entries;
        std::string error;
        EXPECT_FALSE(ReadMhlChain(c.text, entries, error));
        // One side is a std::string, so this compares the characters and not the pointers.
        EXPECT_EQ(c.error, error);
    }
    // A root element with no entries is a valid chain of length zero, unlike the empty text
    // refused above.
    std::vector<MhlChainEntry> entries;
    std::string error;
    EXPECT_TRUE(ReadMhlChain(head + "</ascmhldirectory>", entries, error)) << error;
    EXPECT_TRUE(entries.empty());
}
