// Text for a console goes through the wide call, text for a file or pipe stays UTF-8: decided and
// written through a port the test puts in place of the system's.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CliOutput.h"
#include "ConsoleText.h"

namespace {

bool g_isConsole = false;
std::u16string g_written;
int g_wideCalls = 0;

bool FakeIsConsole(std::FILE*) {
    return g_isConsole;
}
bool FakeWriteWide(std::FILE*, const std::u16string& text) {
    g_written += text;
    g_wideCalls += 1;
    return true;
}

class ConsoleText : public ::testing::Test {
protected:
    void SetUp() override {
        g_written.clear();
        g_wideCalls = 0;
        m_previous = UseConsolePort(ConsolePort{FakeIsConsole, Utf8ToUtf16, FakeWriteWide});
        m_file = std::tmpfile();
    }
    void TearDown() override {
        UseConsolePort(m_previous);
        std::fclose(m_file);
    }
    std::string FileBytes() {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string bytes;
        int c;
        while ((c = std::fgetc(m_file)) != EOF) {
            bytes += static_cast<char>(c);
        }
        return bytes;
    }

    ConsolePort m_previous{};
    std::FILE* m_file = nullptr;
};

}  // namespace

TEST_F(ConsoleText, AConsoleGetsTheWideTextOfEveryName) {
    g_isConsole = true;
    std::fputs("before ", m_file);  // what is still buffered goes first
    PrintLine(m_file, "Größe 録音 \xf0\x9f\x8e\xb5");
    EXPECT_EQ(u"Größe 録音 \U0001F3B5\n", g_written);
    EXPECT_EQ(1, g_wideCalls);
    EXPECT_EQ("before ", FileBytes());
}

TEST_F(ConsoleText, AFileOrPipeGetsUtf8) {
    g_isConsole = false;
    PrintLine(m_file, "Größe 録音");
    EXPECT_EQ(0, g_wideCalls);
    EXPECT_EQ("Größe 録音\n", FileBytes());
}

TEST(Utf8ToUtf16, MalformedBytesBecomeReplacementCharacters) {
    EXPECT_EQ(u"a\uFFFDb", Utf8ToUtf16("a\xc3"
                                       "b"));
    EXPECT_EQ(u"\u00e9\uFFFD", Utf8ToUtf16("\xc3\xa9\xff"));
}
