#include "WalkedEntries.h"

namespace {

// Windows compares names without regard to case: "$Recycle.Bin" is the same folder.
bool SameIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] | 0x20) : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] | 0x20) : b[i];
        if (x != y) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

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
