// Every file of a card, for --originals: what is copied whole, bit for bit, beside the outputs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FolderListing.h"

struct OriginalFile {
    std::string path;      // on the card: the folder INPUT joined with `relative`
    std::string relative;  // below the folder INPUT, with the system's separators
};

// What a walk of a card found. Everything it could not take is listed: a file left out of the
// copies is a file the card may not be formatted without.
struct CardTree {
    std::vector<OriginalFile> files;         // every file, folder by folder, each in name order
    std::vector<std::string> unreadable;     // sub-folders that could not be listed ...
    std::vector<int32_t> unreadableErrors;   //   ... and the system's reason for each
    std::vector<std::string> unnamed;        // entries this system cannot pass on unchanged
    std::vector<std::string> linkedFolders;  // links to folders, not followed
};

// True for the folders systems keep for themselves on a disk, never a recorder's own: Windows's
// "$RECYCLE.BIN", "RECYCLER" (Windows XP) and "System Volume Information"; the Mac's ".Trashes",
// ".Spotlight-V100", ".fseventsd", ".TemporaryItems" and ".DocumentRevisions-V100". By name, in
// any case of ASCII letters, whatever the attributes (a card written by one system and mounted
// on another shows them without). Everything else is the card's, hidden or not: files a
// recorder marks hidden, "._" files and folders a system recovered fragments into ("LOST.DIR",
// "lost+found") are copied, so that nothing the card holds is lost to a format.
bool IsSystemOwnFolder(const std::string& name);

// Lists a folder as ListFolderEntries does; a test gives a card of its own.
using FolderLister = std::function<bool(const std::string& folder,
                                        std::vector<FolderEntry>& entries, int32_t& error)>;

// Walks the folder INPUT `card` and every sub-folder in name order (links to folders are not
// followed) for every file, WAV or not, except what lies in the systems' own folders
// (IsSystemOwnFolder) and in the folders `isLeftOut` names (the destinations, when they lie on the
// card; may be empty). False, with the system's error number in `error`, when `card` itself
// cannot be listed.
bool WalkCard(const std::string& card, CardTree& tree, int32_t& error,
              const std::function<bool(const std::string& folder)>& isLeftOut = nullptr,
              const FolderLister& list = ListFolderEntries);
