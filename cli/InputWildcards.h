// Wildcards in INPUTs on Windows, where the shell passes them on to the program as typed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Replaces each INPUT whose last part holds '*' or '?' and that names nothing as written by the
// files and folders of its folder whose names match it (without regard to case, as the system
// compares names), in name order, leaving out what a folder walk leaves alone. An INPUT that exists
// as written is taken as written. False, with the pattern named on `err`, when a pattern matches
// nothing or its folder cannot be read. Elsewhere the shell has expanded them: nothing changes.
bool ExpandInputWildcards(std::vector<std::string>& inputs, std::FILE* err);
