// Which entries of a folder the walk of a folder INPUT leaves alone: they are never tasks and never
// mirrored, whatever they hold.
#pragma once

#include <string>

// True for a name starting with "." (the "._QMR01_01.WAV" files another system leaves beside each
// recording, ".Trashes"), for what the system marks hidden or system (`hiddenOrSystem`: the
// Windows attributes; "desktop.ini", "Thumbs.db"), and, by name on every system, for the folders
// Windows keeps for itself on a disk: "$RECYCLE.BIN", "RECYCLER" and "System Volume Information".
// A card written by Windows and mounted elsewhere shows those without their attributes.
bool IsLeftAloneByWalk(const std::string& name, bool hiddenOrSystem);
