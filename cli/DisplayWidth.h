// How wide a text shows on a terminal: East Asian wide and fullwidth characters take two
// columns, combining marks none, every other character one.
#pragma once

#include <cstddef>
#include <string>

// The character of the UTF-8 `text` that starts at `position`, and `position` moved past it; a
// byte that starts no well-formed character stands for itself as U+FFFD and moves one byte.
char32_t NextCharacter(const std::string& text, size_t& position);

// The columns that `character` takes on a terminal: 0, 1 or 2.
int CharacterColumns(char32_t character);

// The columns that the UTF-8 `text` takes.
size_t DisplayWidth(const std::string& text);

// `text` followed by spaces up to `width` columns (unchanged when it is as wide or wider).
std::string PadToWidth(const std::string& text, size_t width);

// The longest start / end of `text` that takes at most `width` columns; a cut never splits a
// character.
std::string WidthHead(const std::string& text, size_t width);
std::string WidthTail(const std::string& text, size_t width);
