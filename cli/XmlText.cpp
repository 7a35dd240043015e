/*
 * Two independent passes over a string: one rewrites markup characters as entities, the other
 * tells whether the text may stand in XML at all. Escaping lets control characters and malformed
 * UTF-8 through unchanged, so only the second pass catches those.
 */
#include "XmlText.h"

#include <cstdint>

#include "EngineFormat.h"

std::string XmlEscaped(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input, so the '&' of an added entity is not escaped again; text that
    // already holds "&lt;" becomes "&amp;lt;".
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool XmlCanHold(const std::string& text) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t at = 0;
    while (at < text.size()) {
        const uint8_t c = bytes[at];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                return false;
            }
            ++at;
            continue;
        }
        // A length of 0 ends the walk here, since adding it to the position would loop forever.
        const size_t length = Utf8CharacterBytes(bytes + at, text.size() - at);
        if (length == 0) {
            return false;
        }
        // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
        if (length == 3 && c == 0xEF && bytes[at + 1] == 0xBF && bytes[at + 2] >= 0xBE) {
            return false;
        }
        at += length;
    }
    return true;
}
