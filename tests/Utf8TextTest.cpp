#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "Größe 日本" : ö and ß take two bytes, each Japanese character three.
const std::string MIXED =
    "Gr\xC3\xB6\xC3\x9F"
    "e \xE6\x97\xA5\xE6\x9C\xAC";

struct CutCase {
    const char* name;
    std::string text;
    size_t characters;
    std::string head;
    std::string tail;
};

}  // namespace

TEST(Utf8Text, CountsCharactersNotBytes) {
    EXPECT_EQ(0u, Utf8Length(""));
    EXPECT_EQ(5u, Utf8Length("QMR03"));
    EXPECT_EQ(8u, Utf8Length(MIXED));
    EXPECT_EQ(1u, Utf8Length("\xF0\x9F\x8E\xA4"));  // a character beyond 16 bits
    EXPECT_EQ(3u, Utf8Length("a\xE6\x97"));         // a sequence cut short: two stray bytes
    EXPECT_EQ(2u, Utf8Length("\x80"
                             "a"));  // a stray continuation byte
}

TEST(Utf8Text, HeadAndTailKeepWholeCharacters) {
    const CutCase cases[] = {
        {"ascii", "abcdef", 4, "abcd", "cdef"},
        {"longer than the text", MIXED, 20, MIXED, MIXED},
        {"cut after the two-byte letters", MIXED, 4, "Gr\xC3\xB6\xC3\x9F",
         "e \xE6\x97\xA5\xE6\x9C\xAC"},
        {"one Japanese character", MIXED, 7,
         "Gr\xC3\xB6\xC3\x9F"
         "e \xE6\x97\xA5",
         "r\xC3\xB6\xC3\x9F"
         "e \xE6\x97\xA5\xE6\x9C\xAC"},
        {"nothing", MIXED, 0, "", ""},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.head, Utf8Head(c.text, c.characters));
        EXPECT_EQ(c.tail, Utf8Tail(c.text, c.characters));
    }
}
