// What an outside program (sox, ffmpeg, flac) prints: the external tests compare our files with
// what those programs read.
#pragma once

#include <string>

// The standard output of the shell command `command`, whole; empty when it cannot be started.
std::string CommandOutput(const std::string& command);
