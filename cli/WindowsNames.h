// Paths as Windows reads them, before any name is built from them: a drive-relative path
// ("E:QMR02_01.WAV") is made full, and an output base is checked for the characters that no
// Windows file name holds. Nothing changes on other systems.
#pragma once

#include <string>

// `path` in full when it is drive-relative ("E:" alone or with no separator after it): against that
// drive's current folder, as the system resolves it. Any other path comes back as given.
std::string WithoutDriveRelative(const std::string& path);

// Empty when every name in `path` can be a Windows file name (always elsewhere); otherwise the
// reason, "':' cannot be in a file name". The drive's colon and a "\\?\" prefix are no names.
std::string ForbiddenNameReason(const std::string& path);
