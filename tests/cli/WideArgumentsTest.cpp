// The command line's arguments from the wide command line: split as the system splits them,
// converted exactly, refused (by position) where a look-alike would name another file.
#include "WideArguments.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

TEST(WideArguments, SplitsAndConvertsEveryArgumentExactly) {
    std::vector<std::string> arguments;
    std::string refused;
    // The quoted path stays one argument despite its space, and its quotes are dropped. The
    // literals break before the "e" because it is a hex digit and would be read into the escape.
    ASSERT_TRUE(
        SplitWideCommandLine(L"tolvane-cli.exe -i \"D:\\Aufnahmen Gr\x00F6\x00DF"
                             L"e\\\x65E5\x672C\\QMR03_07.WAV\"",
                             CP_UTF8, arguments, refused));
    const std::vector<std::string> expected = {"tolvane-cli.exe", "-i",
                                               "D:\\Aufnahmen Gr\xC3\xB6\xC3\x9F"
                                               "e\\\xE6\x97\xA5\xE6\x9C\xAC\\QMR03_07.WAV"};
    EXPECT_EQ(expected, arguments);
}

TEST(WideArguments, RefusesAnArgumentWithoutExactFormAndNamesIt) {
    struct Case {
        const wchar_t* commandLine;
        const char* named;
    };
    // Code page 1252 has none of these full-width characters, and a best-fit conversion would turn
    // U+FF3C into a real backslash, making the second name climb out of "sub". Each such character
    // is shown as "?". Positions count the program as 0, so the name after "-i" is argument 2.
    const Case cases[] = {
        {L"tolvane-cli.exe -i \xFF54\xFF41\xFF4B\xFF45.wav", "argument 2 \"????.wav\""},
        {L"tolvane-cli.exe in.wav -o sub\xFF3C..\xFF3C"
         L"escaped",
         "argument 3 \"sub?..?escaped\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        std::string refused;
        EXPECT_FALSE(SplitWideCommandLine(c.commandLine, 1252, arguments, refused));
        EXPECT_EQ(c.named, refused);
    }
}

TEST(WideArguments, TheProgramsOwnPathNeverStopsIt) {
    std::vector<std::string> arguments;
    std::string refused;
    // The folder's two characters don't exist in 1252 either, yet the call succeeds; the program
    // still takes slot 0, so "--version" stays at 1.
    ASSERT_TRUE(SplitWideCommandLine(L"C:\\\x65E5\x672C\\tolvane-cli.exe --version", 1252,
                                     arguments, refused));
    EXPECT_EQ(2u, arguments.size());
    EXPECT_EQ("--version", arguments[1]);
}
