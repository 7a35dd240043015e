// Measuring and cutting names and paths as UTF-8, the form every path takes in the programs:
// a cut never splits a character. Limits of paths stay in bytes; these count characters where
// a person reads the text (a terminal line, a shortened name).
#pragma once

#include <cstddef>
#include <string>

// The number of characters; a byte that starts no valid sequence counts as one.
size_t Utf8Length(const std::string& text);

// The first / last `characters` characters of `text` (all of it when it is not longer).
std::string Utf8Head(const std::string& text, size_t characters);
std::string Utf8Tail(const std::string& text, size_t characters);
