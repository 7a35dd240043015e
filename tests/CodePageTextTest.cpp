// Narrow text from wide text never holds a look-alike: what has no exact form is refused.
#include "CodePageText.h"

#include <gtest/gtest.h>

#ifdef _WIN32

#include <windows.h>

namespace {

struct ConversionCase {
    const char* name;
    const wchar_t* wide;
    unsigned codePage;
    bool converts;
    std::string narrow;
};

}  // namespace

TEST(CodePageText, ConvertsExactlyOrRefuses) {
    const ConversionCase cases[] = {
        {"ascii in 1252", L"D:\\Recordings\\QMR03_07.WAV", 1252, true,
         "D:\\Recordings\\QMR03_07.WAV"},
        {"umlaut in 1252",
         L"Gr\x00F6\x00DF"
         L"e",
         1252, true,
         "Gr\xF6\xDF"
         "e"},
        // Fullwidth letters would best-fit to "take": another file.
        {"fullwidth letters in 1252", L"\xFF54\xFF41\xFF4B\xFF45.wav", 1252, false, ""},
        // A fullwidth backslash would best-fit to a real one and leave the folder.
        {"fullwidth backslash in 1252",
         L"sub\xFF3C..\xFF3C"
         L"escaped",
         1252, false, ""},
        {"Japanese in 1252", L"\x65E5\x672C", 1252, false, ""},
        {"Japanese in 932", L"\x65E5\x672C", 932, true, "\x93\xFA\x96\x7B"},
        {"fullwidth letters in UTF-8", L"\xFF54\xFF41", CP_UTF8, true, "\xEF\xBD\x94\xEF\xBD\x81"},
        {"Japanese in UTF-8", L"\x65E5\x672C", CP_UTF8, true, "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"unpaired surrogate in UTF-8",
         L"a\xD800"
         L"b",
         CP_UTF8, false, ""},
        {"empty", L"", CP_UTF8, true, ""},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string narrow = "left over";
        EXPECT_EQ(c.converts, ToCodePageExactly(c.wide, narrow, c.codePage));
        EXPECT_EQ(c.narrow, narrow);
    }
}

TEST(CodePageText, DisplayFormShowsWhatItCanAndNoLookAlike) {
    EXPECT_EQ(
        "\xEF\xBD\x94"
        "ake",
        ToCodePageForDisplay(L"\xFF54"
                             L"ake",
                             CP_UTF8));
    EXPECT_EQ("?ake", ToCodePageForDisplay(L"\xFF54"
                                           L"ake",
                                           1252));
}

#endif
