/*
 * Checks the sentence that tells whether a card may be formatted after an offload. Each case
 * really copies a small card into two temporary destinations, in the order plan, copy, read back,
 * final names, and then asks for the verdict. Only the disks are made up: a lookup installed for
 * the case answers from a map of paths, so one machine can play a card and two copies on one, two
 * or three disks.
 */
#include <gtest/gtest.h>

#include <map>

#include "CardCopies.h"
#include "DiskIdentity.h"
#include "FolderInputs.h"
#include "OffloadRun.h"
#include "TempDir.h"

namespace {

// The disks the test says its folders lie on, by path.
std::map<std::string, std::string> g_disks;

// Looks for the exact path only: a folder inside a listed one, or the same path spelled
// differently, gets the empty string.
std::string TestDisk(const std::string& path) {
    auto found = g_disks.find(path);
    return found != g_disks.end() ? found->second : "";
}

// Installs the made-up lookup for one scope. The destructor also runs when an ASSERT leaves the
// test early, so neither the lookup nor the map reaches the next case.
struct DiskSeam {
    DiskSeam() { SetDiskLookup(TestDisk); }
    ~DiskSeam() {
        SetDiskLookup(nullptr);
        g_disks.clear();
    }
};

}  // namespace

// A card copied into two destinations, each read back, and the verdict on the disks they lie on:
// the run's words, whole.
TEST(OffloadVerdict, TwoVerifiedDestinationsOnTheirOwnDisksOnly) {
    struct Case {
        const char* name;
        const char* firstDisk;
        const char* secondDisk;
        bool verify;
        const char* line;  // %C the card, %A and %B the destinations
    };
    const Case cases[] = {
        {"two disks of their own", "sda", "sdb", true,
         "safe to format: every file of %C verified on 2 copies on 2 disks"},
        {"one disk for both", "sda", "sda", true, "not safe to format: %A and %B lie on one disk"},
        {"one on the card's", "mmcblk0", "sdb", true,
         "not safe to format: %A lies on the card's disk"},
        {"not read back", "sda", "sdb", false,
         "not safe to format: the copies were not read back (--verify)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string card = dir.File("card");
        ASSERT_TRUE(MakeFolders(card + PATH_SEPARATOR + "ZOOM0001"));
        WriteBytes(card + PATH_SEPARATOR + "ZOOM0001" + PATH_SEPARATOR + "ZOOM0001.LOG", {'l'});
        WriteBytes(card + PATH_SEPARATOR + "notes.txt", std::vector<uint8_t>(9000, 7));
        const std::vector<std::string> destinations = {dir.File("a"), dir.File("b")};
        for (const std::string& destination : destinations) {
            ASSERT_TRUE(MakeFolders(destination));
        }
        DiskSeam seam;
        g_disks = {
            {card, "mmcblk0"}, {destinations[0], c.firstDisk}, {destinations[1], c.secondDisk}};

        CardCopies copies;
        std::string error;
        CardSource source;
        source.folder = card;
        ASSERT_TRUE(copies.Plan({source}, destinations, false, error)) << error;
        ASSERT_TRUE(copies.CopyTheRest({"", ""}));
        bool uncached = false;
        // Reads the copies back only in the cases that ask for it; otherwise the condition is true
        // without the call.
        ASSERT_TRUE(!c.verify || copies.Verify(uncached));
        // The files are looked for under their final names below, so this has to come first.
        copies.GiveFinalNames();
        for (const std::string& destination : destinations) {
            const std::string copied = destination + PATH_SEPARATOR + ORIGINALS_FOLDER +
                                       PATH_SEPARATOR + "card" + PATH_SEPARATOR + "notes.txt";
            EXPECT_EQ(std::vector<uint8_t>(9000, 7), ReadBytes(copied));
        }

        CliOptions options;
        options.inputs = {card};
        // Must agree with whether Verify ran above, as the verdict gets both the options and the
        // copies.
        options.verify = c.verify;
        std::string line = c.line;
        // The temporary paths differ from run to run, so the expected line gets them here. In "one
        // disk for both", %A and %B are replaced and %C is not found; without the test for npos,
        // replace would throw.
        for (const auto& [mark, text] : {std::pair<std::string, std::string>{"%C", card},
                                         {"%A", destinations[0]},
                                         {"%B", destinations[1]}}) {
            const size_t at = line.find(mark);
            if (at != std::string::npos) {
                line.replace(at, 2, text);
            }
        }
        EXPECT_EQ(line, OffloadVerdict(options, destinations, copies));
    }
}
