// The entries of a card that a folder walk leaves alone.
#include <gtest/gtest.h>

#include "WalkedEntries.h"

// Either reason is enough: the flag alone excludes an ordinary recording name, and a leading dot
// excludes a name without the flag. Windows' own folder names count in either letter case but only
// as a whole, so "RECYCLER.wav" and "System Volume Information 2" are still walked.
TEST(WalkedEntries, HiddenSystemAndWindowsOwnFoldersAreLeftAlone) {
    const struct {
        const char* name;
        bool hiddenOrSystem;
        bool leftAlone;
    } cases[] = {
        {"QMR01_01.WAV", false, false},
        {"QMR01_01.WAV", true, true},  // marked hidden or system by Windows
        {"._QMR01_01.WAV", false, true},
        {".Trashes", false, true},
        {"$RECYCLE.BIN", false, true},
        {"$Recycle.Bin", false, true},
        {"RECYCLER", false, true},
        {"System Volume Information", false, true},
        {"system volume information", false, true},
        {"System Volume Information 2", false, false},
        {"RECYCLER.wav", false, false},
        {"Recycled", false, false},
        {"desktop.ini", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.leftAlone, IsLeftAloneByWalk(c.name, c.hiddenOrSystem)) << c.name;
    }
}
