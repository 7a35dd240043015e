// The hidden name an output is written under until it is whole, in the folder of its final name:
// "/out/.Gig_I_01_Kick.wav.partial" for "/out/Gig_I_01_Kick.wav". Only the command line uses it;
// the window writes final names directly.
#pragma once

#include <string>

// The temporary path of `finalPath`; empty when it names no file (a folder's path). A name that
// fits a file system's 255 bytes but not once marked, or whose marked form would take the path
// past 999 characters, is shortened, at a whole character, and made its own again by a checksum
// of the whole name: ".Gig…~1a2b3c4d.partial".
std::string TemporaryOutputPath(const std::string& finalPath);
