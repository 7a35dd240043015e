// --names FILE: one track name per line, in channel order.
#pragma once

#include <string>
#include <vector>

// Reads the names of `path` (a file or a pipe; "-": standard input): line 1 names channel 1; an
// empty line keeps that channel's name. Line ends may be LF or CR LF, a UTF-8 byte order mark at
// the start is skipped, and empty lines at the end are no lines (they name nothing). False with
// the reason in `error` when the file cannot be read, or a line is not UTF-8 text or holds a
// control character (NUL, ESC, ...: a UTF-16 file); the reason names the line.
bool ReadNamesFile(const std::string& path, std::vector<std::string>& names, std::string& error);
