// Every file of a card for --originals: sub-folders, files that are not WAV, hidden files, and the
// folders systems keep for themselves left out.
#include "CardFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "FileAccess.h"
#include "TempDir.h"

namespace {

// "a/b" with the system's separators.
std::string Native(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = PATH_SEPARATOR;
        }
    }
    return path;
}

// Keeps the order of tree.files, so comparing the result with a list checks the order of the walk
// as well as its content.
std::vector<std::string> Relatives(const CardTree& tree) {
    std::vector<std::string> relatives;
    for (const OriginalFile& file : tree.files) {
        relatives.push_back(file.relative);
    }
    return relatives;
}

}  // namespace

// Runs the walk over real files on disk with its default lister. The five system folders and the
// destination each hold a file, so entering one of them would add an entry to the result.
TEST(CardFiles, EveryFileOfTheCardButWhatSystemsKeepForThemselves) {
    TempDir dir;
    const std::string card = dir.File("card");
    const char* const files[] = {
        "SYSTEM.LOG",
        "._ZOOM0001.WAV",
        "ZOOM0001/ZOOM0001_Tr1.WAV",
        "ZOOM0001/ZOOM0001.hprj",
        "ZOOM0001/Takes/take2.wav",
        "LOST.DIR/0001",
        "$RECYCLE.BIN/S-1-5-21-1/$RAB12CD.WAV",
        "System Volume Information/WPSettings.dat",
        ".Trashes/501/old.wav",
        ".Spotlight-V100/Store-V2/store.db",
        ".fseventsd/fseventsd-uuid",
        "Tolvane/Gig/ZOOM0001_Tr1.WAV",  // a destination on the card
    };
    for (const char* file : files) {
        // The parent folders must exist first, because an ofstream does not create them and would
        // fail without a word.
        const std::string path = JoinPath(card, Native(file));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << file;
    }
    // A recorder's hidden file is the card's; the system's folder is not, marked or not.
    ASSERT_TRUE(FileSetHidden(JoinPath(card, "._ZOOM0001.WAV").c_str(), true));
    ASSERT_TRUE(FileSetHidden(JoinPath(card, "System Volume Information").c_str(), true));

    CardTree tree;
    // Starts at -1 so that the 0 expected below can only come from WalkCard itself.
    int32_t error = -1;
    const std::string destination = JoinPath(card, "Tolvane");
    // The callback gets a folder's full path, not its name, and true leaves out that folder with
    // all below it.
    ASSERT_TRUE(WalkCard(card, tree, error,
                         [&](const std::string& folder) { return folder == destination; }));
    EXPECT_EQ(0, error);
    // A folder's own files come before those of its sub-folders: SYSTEM.LOG precedes LOST.DIR/0001
    // although L sorts before S, and ZOOM0001_Tr1.WAV precedes Takes/take2.wav.
    const std::vector<std::string> expected = {
        "._ZOOM0001.WAV",
        "SYSTEM.LOG",
        Native("LOST.DIR/0001"),
        Native("ZOOM0001/ZOOM0001.hprj"),
        Native("ZOOM0001/ZOOM0001_Tr1.WAV"),
        Native("ZOOM0001/Takes/take2.wav"),
    };
    EXPECT_EQ(expected, Relatives(tree));
    for (const OriginalFile& file : tree.files) {
        EXPECT_EQ(JoinPath(card, file.relative), file.path);
    }
    EXPECT_TRUE(tree.unreadable.empty());
    EXPECT_TRUE(tree.unnamed.empty());
}

TEST(CardFiles, WhatCannotBeTakenIsListedAndTheCardItselfMustBeReadable) {
    // A card as the lister shows it: folder -> entries; a folder missing here cannot be read.
    const std::map<std::string, std::vector<FolderEntry>> card = {
        {"E:",
         {{"ZOOM0001", ENTRY_FOLDER, false},
          {"LOCKED", ENTRY_FOLDER, false},
          {"Z\xC3\xA4hler?.WAV", ENTRY_UNNAMED, false},
          {"Shortcut", ENTRY_LINKED_FOLDER, false},
          {"recycler", ENTRY_FOLDER, true},
          {"HIDDEN.DAT", ENTRY_FILE, true}}},
        {JoinPath("E:", "ZOOM0001"), {{"ZOOM0001_Tr1.WAV", ENTRY_FILE, false}}},
    };
    // Any nonzero value would do: it only has to come back unchanged from the lister.
    const int32_t denied = 13;
    // Looks folders up by full path, so the map's keys are built with JoinPath just as the walk's
    // paths are expected to be.
    FolderLister list = [&](const std::string& folder, std::vector<FolderEntry>& entries,
                            int32_t& error) {
        auto found = card.find(folder);
        if (found == card.end()) {
            error = denied;
            return false;
        }
        entries = found->second;
        return true;
    };
    CardTree tree;
    int32_t error = 0;
    // With no skip callback, "recycler" can be left out only by its name. Neither it nor
    // "Shortcut" has a listing in the map, so entering either would add it to the unreadable
    // folders, where only LOCKED is expected.
    ASSERT_TRUE(WalkCard("E:", tree, error, nullptr, list));
    const std::vector<std::string> files = {"HIDDEN.DAT", Native("ZOOM0001/ZOOM0001_Tr1.WAV")};
    EXPECT_EQ(files, Relatives(tree));
    EXPECT_EQ(std::vector<std::string>{JoinPath("E:", "LOCKED")}, tree.unreadable);
    // Errors run parallel to tree.unreadable: the entry at an index belongs to the folder at the
    // same index.
    EXPECT_EQ(std::vector<int32_t>{denied}, tree.unreadableErrors);
    EXPECT_EQ(std::vector<std::string>{JoinPath("E:", "Z\xC3\xA4hler?.WAV")}, tree.unnamed);
    EXPECT_EQ(std::vector<std::string>{JoinPath("E:", "Shortcut")}, tree.linkedFolders);

    // An unreadable folder inside the card is recorded and the walk still succeeds, but an
    // unreadable root fails it. The tree still holds the files of E: here, so the call must also
    // empty it.
    EXPECT_FALSE(WalkCard("F:", tree, error, nullptr, list));
    EXPECT_EQ(denied, error);
    EXPECT_TRUE(tree.files.empty());
}

// The whole name has to match, apart from case: a suffix as in "System Volume Information 2" or a
// mere leading dot as in ".hidden" does not make a folder the system's.
TEST(CardFiles, SystemsOwnFoldersByNameInAnyCase) {
    const struct {
        const char* name;
        bool own;
    } cases[] = {
        {"$RECYCLE.BIN", true},
        {"$Recycle.Bin", true},
        {"RECYCLER", true},
        {"System Volume Information", true},
        {".Trashes", true},
        {".Spotlight-V100", true},
        {".fseventsd", true},
        {".TemporaryItems", true},
        {".DocumentRevisions-V100", true},
        {"LOST.DIR", false},
        {"lost+found", false},
        {".hidden", false},
        {"ZOOM0001", false},
        {"System Volume Information 2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.own, IsSystemOwnFolder(c.name)) << c.name;
    }
}
