/*
 * Gathers a card's files by depth-first recursion. WalkCard empties the CardTree and starts a
 * CardWalker at the card; each folder visited is listed, sorted, and its entries are shared out
 * among the tree's lists by kind. Sub-folders wait until their parent's own files are taken, and
 * those left out as system folders or by isLeftOut leave no trace in the tree.
 */
#include "CardFiles.h"

#include <algorithm>

#include "PathQueries.h"

namespace {

const char* const kSystemOwnFolders[] = {
    "$RECYCLE.BIN",    "RECYCLER",   "System Volume Information", ".Trashes",
    ".Spotlight-V100", ".fseventsd", ".TemporaryItems",           ".DocumentRevisions-V100",
};

bool ByName(const FolderEntry& a, const FolderEntry& b) {
    return a.name < b.name;
}

// Holds only references, so it must not outlive the arguments of WalkCard, which uses it as a
// temporary.
class CardWalker {
public:
    CardWalker(CardTree& tree, const std::function<bool(const std::string&)>& isLeftOut,
               const FolderLister& list)
        : m_tree(tree), m_isLeftOut(isLeftOut), m_list(list) {}

    // `relative`: the folder's path below the card ("" for the card itself).
    bool Walk(const std::string& folder, const std::string& relative, int32_t& error) {
        std::vector<FolderEntry> entries;
        // Listing is the only step that fails a walk, before anything of this folder is added.
        // Failures deeper down are recorded by the second loop, so only the card's own reaches
        // WalkCard's caller.
        if (!m_list(folder, entries, error)) {
            return false;
        }
        // Compared byte by byte, so "B.WAV" comes before "a.WAV".
        std::sort(entries.begin(), entries.end(), ByName);
        std::vector<FolderEntry> folders;
        for (const FolderEntry& entry : entries) {
            const std::string path = JoinPath(folder, entry.name);
            const std::string below =
                relative.empty() ? entry.name : JoinPath(relative, entry.name);
            if (entry.kind == ENTRY_FILE) {
                m_tree.files.push_back(OriginalFile{path, below});
            } else if (entry.kind == ENTRY_UNNAMED) {
                m_tree.unnamed.push_back(path);
            } else if (entry.kind == ENTRY_LINKED_FOLDER) {
                m_tree.linkedFolders.push_back(path);
            } else if (!IsSystemOwnFolder(entry.name) && !(m_isLeftOut && m_isLeftOut(path))) {
                folders.push_back(entry);
            }
        }
        for (const FolderEntry& entry : folders) {
            const std::string path = JoinPath(folder, entry.name);
            // A variable of its own keeps `error` untouched when just a sub-folder fails.
            int32_t reason = 0;
            if (!Walk(path, relative.empty() ? entry.name : JoinPath(relative, entry.name),
                      reason)) {
                // Both lists grow together: one index gives a folder and its error number.
                m_tree.unreadable.push_back(path);
                m_tree.unreadableErrors.push_back(reason);
            }
        }
        return true;
    }

private:
    CardTree& m_tree;
    const std::function<bool(const std::string&)>& m_isLeftOut;
    const FolderLister& m_list;
};

}  // namespace

bool IsSystemOwnFolder(const std::string& name) {
    for (const char* folder : kSystemOwnFolders) {
        if (SameIgnoringAsciiCase(name, folder)) {
            return true;
        }
    }
    return false;
}

bool WalkCard(const std::string& card, CardTree& tree, int32_t& error,
              const std::function<bool(const std::string& folder)>& isLeftOut,
              const FolderLister& list) {
    tree = CardTree();
    error = 0;
    return CardWalker(tree, isLeftOut, list).Walk(card, "", error);
}
