// The form in which paths reach the wide file calls on Windows: as given while short, the "\\?\"
// form once long paths are allowed and the full path is long.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "LongPaths.h"

namespace {

std::string LongFolder() {
    std::string folder = "C:\\";
    for (int i = 0; i < 6; ++i) {
        folder += std::string(50, static_cast<char>('a' + i)) + "\\";
    }
    return folder;  // 309 characters
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());  // ASCII only
}

}  // namespace

TEST(LongPaths, LongPathsTakeTheVerbatimFormShortOnesStayAsGiven) {
    const std::string longPath = LongFolder() + "take.wav";
    EXPECT_EQ(Wide(longPath), SystemPath(longPath));  // not allowed yet: as the narrow calls do
    AllowLongPaths();
    const struct {
        std::string given;
        std::wstring expected;
    } cases[] = {
        {"C:\\rec\\take.wav", L"C:\\rec\\take.wav"},
        {"take.wav", L"take.wav"},
        {"NUL", L"NUL"},
        {longPath, L"\\\\?\\" + Wide(longPath)},
        {LongFolder() + "x/../take.wav", L"\\\\?\\" + Wide(longPath)},
        {"\\\\server\\share\\" + longPath.substr(3), L"\\\\?\\UNC\\server\\share\\" +
                                                          Wide(longPath.substr(3))},
        {"\\\\?\\" + longPath, L"\\\\?\\" + Wide(longPath)},
        {"\\\\?\\C:\\short.wav", L"\\\\?\\C:\\short.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, SystemPath(c.given)) << c.given;
    }
}

TEST(LongPaths, WideTextIsTheCodePagesConversion) {
    EXPECT_EQ(L"Gig", WideText("Gig"));
    EXPECT_EQ(L"", WideText(""));
}

#endif
