// The form in which paths reach the wide file calls on Windows: as given while short, the "\\?\"
// form once long paths are allowed and the full path is long.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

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

// Names that the system's rules would cut ("Probe.", "Abend ") or take for a device ("Aux",
// "NUL.wav") reach the file through the "\\?\" form, whatever the length of the path; a
// device's name alone stays the device.
TEST(LongPaths, NamesTheSystemWouldChangeTakeTheVerbatimForm) {
    AllowLongPaths();
    const struct {
        std::string given;
        std::wstring expected;
    } cases[] = {
        {"C:\\card\\Probe.\\QMR01.WAV", L"\\\\?\\C:\\card\\Probe.\\QMR01.WAV"},
        {"C:\\card\\Abend \\QMR01.WAV", L"\\\\?\\C:\\card\\Abend \\QMR01.WAV"},
        {"C:/card/Aux/take.wav", L"\\\\?\\C:\\card\\Aux\\take.wav"},
        {"C:\\card\\NUL.wav", L"\\\\?\\C:\\card\\NUL.wav"},
        {"C:\\card\\com1", L"\\\\?\\C:\\card\\com1"},
        {"C:\\card\\x\\..\\Probe.\\.\\y\\..\\take.wav", L"\\\\?\\C:\\card\\Probe.\\take.wav"},
        {"C:\\card\\Probe.\\", L"\\\\?\\C:\\card\\Probe.\\"},
        {"\\\\server\\share\\Aux\\t.wav", L"\\\\?\\UNC\\server\\share\\Aux\\t.wav"},
        {"C:\\card\\COM0.wav", L"C:\\card\\COM0.wav"},
        {"C:\\card\\Auxiliary\\NULL.wav", L"C:\\card\\Auxiliary\\NULL.wav"},
        {"C:\\card\\.\\take.wav", L"C:\\card\\.\\take.wav"},
        {"NUL", L"NUL"},
        {"CON", L"CON"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, SystemPath(c.given)) << c.given;
    }
}

// The old limit is 260 with the NUL, less the 12 characters of an 8.3 name a folder must leave:
// a full path of 247 characters stays as given, 248 to 259 take the long form.
TEST(LongPaths, FoldersOf248To259CharactersTakeTheLongForm) {
    AllowLongPaths();
    for (size_t length : {247u, 248u, 259u}) {
        const std::string path = "C:\\" + std::string(length - 3, 'f');
        const std::wstring expected = length < 248 ? Wide(path) : L"\\\\?\\" + Wide(path);
        EXPECT_EQ(expected, SystemPath(path)) << length;
    }
}

// A short name is long inside a long current folder: the full path decides.
TEST(LongPaths, AShortNameInALongCurrentFolderTakesTheLongForm) {
    AllowLongPaths();
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    std::wstring folder = L"\\\\?\\" + std::wstring(temp);
    std::vector<std::wstring> made;
    for (int i = 0; i < 3; ++i) {
        folder += std::wstring(100, static_cast<wchar_t>(L'a' + i)) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        made.insert(made.begin(), folder);
    }
    wchar_t before[MAX_PATH];
    ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, before));
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const std::wstring got = SystemPath("take.wav");
    SetCurrentDirectoryW(before);
    for (const std::wstring& madeFolder : made) {
        RemoveDirectoryW(madeFolder.c_str());
    }
    EXPECT_EQ(folder + L"take.wav", got);
}

TEST(LongPaths, WideTextIsTheCodePagesConversion) {
    EXPECT_EQ(L"Gig", WideText("Gig"));
    EXPECT_EQ(L"", WideText(""));
}

#endif
