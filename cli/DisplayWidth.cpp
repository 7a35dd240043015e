/*
 * Measures, pads and cuts UTF-8 text by terminal columns instead of bytes. Each walk takes a byte
 * position through NextCharacter and gives the character to CharacterColumns, which looks it up in
 * the two range tables. Cuts fall only on positions NextCharacter has stopped at, so the results
 * are plain substrings of the input.
 */
#include "DisplayWidth.h"

#include <cstdint>
#include <vector>

#include "EngineFormat.h"

namespace {

// Both ends belong to the range.
struct Range {
    char32_t first;
    char32_t last;
};

// Characters of East Asian width W or F (Unicode's EastAsianWidth), in the blocks where they lie.
const Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks that sit on the character before them.
const Range kCombining[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

template <size_t N>
bool InRanges(const Range (&ranges)[N], char32_t character) {
    for (const Range& range : ranges) {
        if (character >= range.first && character <= range.last) {
            return true;
        }
    }
    return false;
}

}  // namespace

// `position` must be below text.size(), since the first byte is read unchecked.
char32_t NextCharacter(const std::string& text, size_t& position) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data()) + position;
    const size_t available = text.size() - position;
    if (bytes[0] < 0x80) {
        position += 1;
        return bytes[0];
    }
    const size_t length = Utf8CharacterBytes(bytes, available);
    // Moving one byte even here keeps the callers' loops advancing on malformed text.
    if (length == 0) {
        position += 1;
        return 0xFFFD;
    }
    // The shift masks off the length bits of the lead byte: 0x0F for three bytes. E4 B8 AD gives
    // 0x4, then 0x138, then 0x4E2D.
    char32_t character = bytes[0] & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        character = (character << 6) | (bytes[i] & 0x3Fu);
    }
    position += length;
    return character;
}

int CharacterColumns(char32_t character) {
    // Combining marks go first because 0x3099 and 0x309A also lie inside a wide range and would
    // otherwise count as two columns.
    if (InRanges(kCombining, character)) {
        return 0;
    }
    return InRanges(kWide, character) ? 2 : 1;
}

size_t DisplayWidth(const std::string& text) {
    size_t width = 0;
    for (size_t position = 0; position < text.size();) {
        width += static_cast<size_t>(CharacterColumns(NextCharacter(text, position)));
    }
    return width;
}

std::string PadToWidth(const std::string& text, size_t width) {
    const size_t used = DisplayWidth(text);
    // The comparison also keeps the unsigned subtraction from wrapping.
    return used < width ? text + std::string(width - used, ' ') : text;
}

std::string WidthHead(const std::string& text, size_t width) {
    size_t used = 0;
    size_t end = 0;
    for (size_t position = 0; position < text.size();) {
        const size_t columns = static_cast<size_t>(CharacterColumns(NextCharacter(text, position)));
        // A wide character that would straddle the limit is dropped whole: two of them cut to
        // width 3 leave one, 2 columns wide. Marks of zero columns still fit once the width is
        // used up.
        if (used + columns > width) {
            break;
        }
        used += columns;
        end = position;
    }
    return text.substr(0, end);
}

std::string WidthTail(const std::string& text, size_t width) {
    // Characters are found walking forward, so malformed bytes split just as in DisplayWidth; the
    // widths are then added up from the end.
    std::vector<size_t> starts;  // where each character starts
    for (size_t position = 0; position < text.size();) {
        starts.push_back(position);
        NextCharacter(text, position);
    }
    size_t used = 0;
    // Stays at the end when nothing fits, which makes substr return an empty string.
    size_t begin = text.size();
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        size_t position = *start;
        const size_t columns = static_cast<size_t>(CharacterColumns(NextCharacter(text, position)));
        if (used + columns > width) {
            break;
        }
        used += columns;
        begin = *start;
    }
    return text.substr(begin);
}
