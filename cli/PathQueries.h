// Small questions about paths that the engine's file layer does not answer.
#pragma once

#include <string>

// True for a separator between folders: '/' on POSIX; '\' and '/' on Windows.
bool IsPathSeparator(char c);

// True when `path` names an existing directory.
bool IsDirectory(const std::string& path);

// True when something (file or directory) of that name exists.
bool PathExists(const std::string& path);
