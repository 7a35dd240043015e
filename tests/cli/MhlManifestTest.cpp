/*
 * Checks how a generation of file hashes becomes the text of a manifest, what date and file name
 * it gets, and which values are refused. The tests start from one fixed generation of two files
 * and change a copy of it, so an expected text or message can be traced back to a single
 * difference. Composing and checking are separate calls: the check answers with a reason, or with
 * an empty string when the generation can be written. Times are whole seconds since 1970 in UTC,
 * and no file is written.
 */
#include <gtest/gtest.h>

#include "MhlManifest.h"

namespace {

constexpr int64_t MAY_1_2024_201530 = 1714594530;   // 2024-05-01T20:15:30Z
constexpr int64_t APRIL_30_2024_0900 = 1714467600;  // 2024-04-30T09:00:00Z

// Builds a file whose two dates differ, so that the modification date and the hash date cannot be
// swapped in the output unnoticed. The verified flag covers both hashes: it sets the action of the
// xxh64 and of the xxh3 element alike.
MhlFile File(const char* path, uint64_t size, const char* xxh64, const char* xxh3, bool verified) {
    MhlFile file;
    file.path = path;
    file.size = size;
    file.modified = APRIL_30_2024_0900;
    file.xxh64 = xxh64;
    file.xxh3 = xxh3;
    file.hashed = MAY_1_2024_201530;
    file.verified = verified;
    return file;
}

// The generation that the tests below copy and change. The author and the comment hold an
// ampersand and angle brackets, so the composer has to escape them. The process is not set here,
// and the expected text shows that this comes out as "transfer".
MhlGeneration TwoFiles() {
    MhlGeneration generation;
    generation.creator.created = MAY_1_2024_201530;
    generation.creator.hostName = "studio";
    generation.creator.toolVersion = "1.4.0";
    generation.creator.author = "Ana & Bo";
    generation.creator.comment = "Gig <night 2>";
    // Gig is added before Card, against the order of their paths, so the composed text shows Card
    // first only if the composer sorts. The check's cases below rely on this order too: files[0]
    // is Gig and files[1] is Card.
    generation.files.push_back(
        File("Gig/Gig_01_Kick.wav", 1234, "0ea03b369a463d9d", "2d06800538d394c2", true));
    // The second hash is nearly all zeros: its leading zeros must survive, as a hash is held to
    // exactly 16 digits.
    generation.files.push_back(File("Card/ZOOM0001/ZOOM0001.WAV", 987654321, "ef46db3751d8e999",
                                    "0000000000000001", false));
    return generation;
}

}  // namespace

// The whole text for a fixed generation: the schema's order of elements, the files in the order
// of their paths, markup characters as entities, "verified" and "original" as the files were
// read back or not.
TEST(MhlManifest, WholeTextOfAGeneration) {
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
        "  <creatorinfo>\n"
        "    <creationdate>2024-05-01T20:15:30+00:00</creationdate>\n"
        "    <hostname>studio</hostname>\n"
        "    <tool version=\"1.4.0\">Tolvane</tool>\n"
        "    <author>Ana &amp; Bo</author>\n"
        "    <comment>Gig &lt;night 2&gt;</comment>\n"
        "  </creatorinfo>\n"
        "  <processinfo>\n"
        "    <process>transfer</process>\n"
        "    <ignore>\n"
        "      <pattern>ascmhl</pattern>\n"
        "      <pattern>ascmhl/</pattern>\n"
        "    </ignore>\n"
        "  </processinfo>\n"
        "  <hashes>\n"
        "    <hash>\n"
        "      <path size=\"987654321\" lastmodificationdate=\"2024-04-30T09:00:00+00:00\">"
        "Card/ZOOM0001/ZOOM0001.WAV</path>\n"
        "      <xxh64 action=\"original\" hashdate=\"2024-05-01T20:15:30+00:00\">"
        "ef46db3751d8e999</xxh64>\n"
        "      <xxh3 action=\"original\" hashdate=\"2024-05-01T20:15:30+00:00\">"
        "0000000000000001</xxh3>\n"
        "    </hash>\n"
        "    <hash>\n"
        "      <path size=\"1234\" lastmodificationdate=\"2024-04-30T09:00:00+00:00\">"
        "Gig/Gig_01_Kick.wav</path>\n"
        "      <xxh64 action=\"verified\" hashdate=\"2024-05-01T20:15:30+00:00\">"
        "0ea03b369a463d9d</xxh64>\n"
        "      <xxh3 action=\"verified\" hashdate=\"2024-05-01T20:15:30+00:00\">"
        "2d06800538d394c2</xxh3>\n"
        "    </hash>\n"
        "  </hashes>\n"
        "</hashlist>\n",
        ComposeMhlManifest(TwoFiles()));
}

// Without author, comment or files those elements are left out (an empty <hashes> is not
// allowed); a generation made where the files lay says "in-place".
TEST(MhlManifest, LeavesOutWhatIsNotGiven) {
    // Starts from the full generation and takes parts away, so what is missing from the text is
    // just what was cleared. The host name and the tool stay, because the check refuses a
    // generation without them.
    MhlGeneration generation = TwoFiles();
    generation.creator.author.clear();
    generation.creator.comment.clear();
    generation.files.clear();
    generation.process = MHL_IN_PLACE;
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
        "  <creatorinfo>\n"
        "    <creationdate>2024-05-01T20:15:30+00:00</creationdate>\n"
        "    <hostname>studio</hostname>\n"
        "    <tool version=\"1.4.0\">Tolvane</tool>\n"
        "  </creatorinfo>\n"
        "  <processinfo>\n"
        "    <process>in-place</process>\n"
        "    <ignore>\n"
        "      <pattern>ascmhl</pattern>\n"
        "      <pattern>ascmhl/</pattern>\n"
        "    </ignore>\n"
        "  </processinfo>\n"
        "</hashlist>\n",
        ComposeMhlManifest(generation));
}

TEST(MhlManifest, DatesAndNamesInUtc) {
    struct Case {
        int64_t seconds;
        const char* dateTime;
    };
    // The values sit on the edges of the calendar. 951782400 and 951868799 are 86399 seconds
    // apart, the first and last second of the same leap day. 4107542400 would come out as February
    // 29 if every fourth year counted as a leap year. 253402300799 is the last second a four-digit
    // year can hold; one second more is refused by the check below.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00+00:00"},
        {951782400, "2000-02-29T00:00:00+00:00"},  // a leap day of a year divisible by 400
        {951868799, "2000-02-29T23:59:59+00:00"},
        {1709164800, "2024-02-29T00:00:00+00:00"},
        {4107542400, "2100-03-01T00:00:00+00:00"},  // 2100 has no leap day
        {253402300799, "9999-12-31T23:59:59+00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dateTime);
        EXPECT_EQ(c.dateTime, MhlDateTime(c.seconds));
    }
    // The name is made of the number, the folder's name and the UTC time, with no colons in the
    // time. A space in the folder's name is kept.
    EXPECT_EQ("0001_Gig_2024-05-01_201530Z.mhl", MhlManifestName(1, "Gig", MAY_1_2024_201530));
    EXPECT_EQ("0012_Night 2_1970-01-01_000000Z.mhl", MhlManifestName(12, "Night 2", 0));
    // Four digits are the least width of the number and not a limit: 12 is filled up to 0012,
    // while 10000 keeps its five digits.
    EXPECT_EQ("10000_Gig_2024-05-01_201530Z.mhl", MhlManifestName(10000, "Gig", MAY_1_2024_201530));
}

// What a hash list cannot hold is refused, naming it, before anything is written.
TEST(MhlManifest, RefusesWhatAHashListCannotHold) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing and reach the
        // generation through their argument alone.
        void (*change)(MhlGeneration&);
        // Empty when the changed generation must still be accepted.
        const char* reason;
    };
    // "as given" shows that the unchanged generation passes, so each refusal comes from its own
    // change. A lone 0xE9 begins a three-byte sequence that never follows, while 0xC3 0xA9 is a
    // whole character. Tab, CR and LF are the control characters XML allows, so they pass where
    // 0x01 does not. "Gig/../../x.wav" goes down one folder and up two, which ends above the root.
    const Case cases[] = {
        {"as given", [](MhlGeneration&) {}, ""},
        {"control character in the comment", [](MhlGeneration& g) { g.creator.comment = "a\x01"; },
         "the comment holds characters a hash list cannot hold (control characters or bytes that "
         "are no UTF-8)"},
        {"no UTF-8 in the author", [](MhlGeneration& g) { g.creator.author = "Jos\xE9"; },
         "the author holds characters a hash list cannot hold (control characters or bytes that "
         "are no UTF-8)"},
        {"UTF-8 author", [](MhlGeneration& g) { g.creator.author = "Jos\xC3\xA9"; }, ""},
        {"tab and line breaks", [](MhlGeneration& g) { g.creator.comment = "a\tb\r\nc"; }, ""},
        {"no host name", [](MhlGeneration& g) { g.creator.hostName.clear(); },
         "the computer's name cannot be written into the hash list"},
        {"no version", [](MhlGeneration& g) { g.creator.toolVersion.clear(); },
         "the tool's name and version cannot be written into the hash list"},
        {"absolute path", [](MhlGeneration& g) { g.files[0].path = "/mnt/Gig.wav"; },
         "not a relative path that a hash list can hold: /mnt/Gig.wav"},
        {"path out of the root", [](MhlGeneration& g) { g.files[0].path = "Gig/../../x.wav"; },
         "not a relative path that a hash list can hold: Gig/../../x.wav"},
        {"empty path", [](MhlGeneration& g) { g.files[0].path.clear(); },
         "not a relative path that a hash list can hold: "},
        {"short hash", [](MhlGeneration& g) { g.files[1].xxh3 = "2d068005"; },
         "no XXH64 and XXH3 of 16 lower-case hex digits: Card/ZOOM0001/ZOOM0001.WAV"},
        {"upper-case hash", [](MhlGeneration& g) { g.files[1].xxh64 = "EF46DB3751D8E999"; },
         "no XXH64 and XXH3 of 16 lower-case hex digits: Card/ZOOM0001/ZOOM0001.WAV"},
        {"modified before 1970", [](MhlGeneration& g) { g.files[0].modified = -1; },
         "a date outside the years 1970 to 9999: Gig/Gig_01_Kick.wav"},
        {"created after 9999", [](MhlGeneration& g) { g.creator.created = 253402300800; },
         "the creation date lies outside the years 1970 to 9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so no change carries over to the next.
        MhlGeneration generation = TwoFiles();
        c.change(generation);
        EXPECT_EQ(c.reason, CheckMhlGeneration(generation));
    }
}
