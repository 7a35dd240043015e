// Reads a small text input whole: a regular file, a pipe (`<(...)`, a named pipe) or, for "-",
// standard input.
#pragma once

#include <string>

// Reads `path` ("-": standard input) into `text`, at most `limit` bytes. False with the reason in
// words in `error` ("is a folder", "is not a regular file or a pipe", "is larger than 1 MiB", or
// the system's reason for a failed open or read).
bool ReadWholeText(const std::string& path, size_t limit, std::string& text, std::string& error);
