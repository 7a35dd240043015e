// --names FILE: one track name per line, in channel order.
#pragma once

#include <string>
#include <vector>

// Reads the names of `path`: line 1 names channel 1; an empty line keeps that channel's name. Line
// ends may be LF or CR LF, a UTF-8 byte order mark at the start is skipped, and a last line break
// ends the last line (it starts no empty one). False with the reason in `error` when the file
// cannot be read or is not UTF-8 text.
bool ReadNamesFile(const std::string& path, std::vector<std::string>& names, std::string& error);
