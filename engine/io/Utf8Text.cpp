#include "Utf8Text.h"

namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The bytes of the character starting at `position`: its lead byte's length when the
// continuation bytes are there, otherwise 1 (a stray byte stands for itself).
size_t CharBytes(const std::string& text, size_t position) {
    unsigned char lead = static_cast<unsigned char>(text[position]);
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    if (length > text.size() - position) {
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[position + i]))) {
            return 1;
        }
    }
    return length;
}

// The byte offsets where characters start, and the end.
template <class Visit>
void ForEachChar(const std::string& text, Visit visit) {
    for (size_t position = 0; position < text.size(); position += CharBytes(text, position)) {
        visit(position);
    }
}

}  // namespace

size_t Utf8Length(const std::string& text) {
    size_t count = 0;
    ForEachChar(text, [&](size_t) { ++count; });
    return count;
}

std::string Utf8Head(const std::string& text, size_t characters) {
    size_t count = 0, end = text.size();
    ForEachChar(text, [&](size_t position) {
        if (count++ == characters && end == text.size()) {
            end = position;
        }
    });
    return text.substr(0, end);
}

std::string Utf8Tail(const std::string& text, size_t characters) {
    size_t length = Utf8Length(text);
    if (length <= characters) {
        return text;
    }
    size_t skip = length - characters, count = 0, start = text.size();
    ForEachChar(text, [&](size_t position) {
        if (count++ == skip) {
            start = position;
        }
    });
    return text.substr(start);
}
