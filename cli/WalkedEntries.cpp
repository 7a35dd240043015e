#include "WalkedEntries.h"

#include "PathQueries.h"

namespace {

// Windows compares names without regard to case: "$Recycle.Bin" is the same folder.
const char* const kSystemFolders[] = {"$RECYCLE.BIN", "RECYCLER", "System Volume Information"};

}  // namespace

bool IsLeftAloneByWalk(const std::string& name, bool hiddenOrSystem) {
    if (hiddenOrSystem || (!name.empty() && name[0] == '.')) {
        return true;
    }
    for (const char* folder : kSystemFolders) {
        if (SameIgnoringAsciiCase(name, folder)) {
            return true;
        }
    }
    return false;
}
