/*
 * Works on one zero-terminated text in place, in two passes. Decoding comes first because a
 * reference can stand for a character that file names refuse: "&#47;" becomes "/", which only a
 * later replacement pass can catch. Neither pass lengthens the text, so both run in the caller's
 * buffer. The second pass asks the UTF-8 check at each byte of 0x80 or more whether a whole
 * character starts there, provided its caller wants such characters kept.
 */
#include "TrackNameText.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr uint32_t MAX_CODE_POINT = 0x10FFFF;

// The characters XML allows: tab, line feed, carriage return and the ranges without surrogates
// and the two non-characters U+FFFE and U+FFFF.
bool IsXmlCharacter(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= MAX_CODE_POINT);
}

// The caller provides room for up to four bytes; no terminator is written. For example 0xE9 gives
// 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
size_t EncodeUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 'a' (0x61) and yields
    // 10.
    if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

// The character of the reference "&#...;" or "&#x...;" at `text` and its length in bytes; false
// when it is no reference or names no character XML allows.
bool ReadNumericReference(const char* text, uint32_t& character, size_t& length) {
    size_t position = 2;  // behind "&#"
    int base = 10;
    if (text[position] == 'x') {
        base = 16;
        ++position;
    }
    uint32_t value = 0;
    const size_t firstDigit = position;
    for (int digit; (digit = DigitValue(text[position], base)) >= 0; ++position) {
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
        // Tested after each digit, so the product cannot overflow: at most 0x10FFFF * 16 + 15 fits
        // 32 bits, however many digits follow.
        if (value > MAX_CODE_POINT) {
            return false;
        }
    }
    // "&#;" has no digits and "&#0;" names a character XML forbids, so neither is decoded; a zero
    // byte would otherwise end the text early.
    if (position == firstDigit || text[position] != ';' || !IsXmlCharacter(value)) {
        return false;
    }
    character = value;
    length = position + 1;
    return true;
}

}  // namespace

void DecodeXmlText(char* text) {
    static const struct {
        const char* entity;
        char character;
    } kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    // Never overtakes the read position, so unread input is not overwritten. Decoded output is not
    // read again: "&amp;lt;" ends as "&lt;", not as "<".
    char* out = text;
    for (const char* in = text; *in != '\0';) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        size_t length = 0;
        uint32_t character = 0;
        if (in[1] == '#' && ReadNumericReference(in, character, length)) {
            out += EncodeUtf8(character, out);  // never longer than the reference: "&#x80;" is 6
            in += length;
            continue;
        }
        bool named = false;
        for (const auto& entry : kEntities) {
            length = strlen(entry.entity);
            if (strncmp(in, entry.entity, length) == 0) {
                *out++ = entry.character;
                in += length;
                named = true;
                break;
            }
        }
        // Only the '&' is copied here; the bytes behind it go through the loop as ordinary text.
        if (!named) {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

size_t Utf8CharacterBytes(const uint8_t* text, size_t available) {
    if (available == 0) {
        return 0;
    }
    const uint8_t lead = text[0];
    size_t length = 0;
    uint32_t character = 0;
    uint32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, character = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, character = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, character = lead & 0x07u, smallest = 0x10000;
    } else {
        return 0;  // ASCII, a continuation byte, an overlong lead (0xC0, 0xC1) or beyond U+10FFFF
    }
    if (length > available) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
        character = (character << 6) | (text[i] & 0x3Fu);
    }
    const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
    // The lead byte alone does not settle these cases: E0 80 80 decodes to 0, below 0x800; ED A0
    // 80 to the surrogate 0xD800; F4 90 80 80 to 0x110000.
    if (character < smallest || surrogate || character > MAX_CODE_POINT) {
        return 0;
    }
    return length;
}

bool FileNamesTakeUtf8() {
#ifdef _WIN32
    return GetACP() == CP_UTF8;
#else
    return true;
#endif
}

void MakeFileNameSafeText(char* text, bool keepUtf8) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(text);
    const size_t size = strlen(text);
    for (size_t i = 0; i < size;) {
        const uint8_t c = bytes[i];
        const size_t character =
            keepUtf8 && c >= 0x80 ? Utf8CharacterBytes(bytes + i, size - i) : 0;
        // A malformed sequence is replaced byte by byte, with a fresh check at each: a cut-off E2
        // 82 at the end becomes "..".
        if (character > 0) {
            i += character;
            continue;
        }
        if (c < 0x20 || c >= 0x80 || strchr("\"*/:<>?\\|", c) != nullptr) {
            bytes[i] = '.';
        }
        ++i;
    }
}
