// The entries of one folder as the system lists them, for the walks of a folder INPUT: the
// recordings it holds (FolderInputs) and every file of a card that is copied whole (CardFiles).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum EntryKind {
    ENTRY_FILE,           // a regular file, or a link to something that is not a folder
    ENTRY_FOLDER,         // a sub-folder
    ENTRY_LINKED_FOLDER,  // a link to a folder (a junction on Windows), never followed: no loops
    ENTRY_UNNAMED,        // a name this system cannot pass on unchanged (shown as near as it can)
};

struct FolderEntry {
    std::string name;
    EntryKind kind = ENTRY_FILE;
    bool hiddenOrSystem = false;  // the Windows attributes; always false elsewhere
};

// Every entry of `folder` but "." and "..", in the system's order; entries that are neither files,
// folders nor links (a pipe, a device) and entries gone while it lists are left out. False when
// the folder cannot be read, with the system's error number (for FormatSystemError) in `error`.
bool ListFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries,
                       int32_t& error);

// `folder` and `name` with the system's separator between them (none added after one).
std::string JoinPath(const std::string& folder, const std::string& name);
