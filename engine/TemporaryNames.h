// The hidden name an output is written under until it is whole, in the folder of its final name:
// "/out/.Gig_I_01_Kick.wav.partial" for "/out/Gig_I_01_Kick.wav". Only the command line uses it;
// the window writes final names directly.
#pragma once

#include <string>

// The temporary path of `finalPath`, or empty when it would not fit a path (999 characters).
// A name that fits a file system's 255 bytes but not once marked is shortened, at a whole character,
// and made its own again by a checksum of the whole name: ".Gig…~1a2b3c4d.partial".
std::string TemporaryOutputPath(const std::string& finalPath);
