#include "HtmlReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "FileAccess.h"
#include "TempDir.h"

TEST(HtmlReport, TextsAreEscapedForThePage) {
    struct Case {
        const char* text;
        const char* html;
    };
    const Case cases[] = {
        {"QMR03_01.WAV", "QMR03_01.WAV"},
        {"<b>&amp;</b>", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
        {"Vox \"Lead\" & 'Co'", "Vox &quot;Lead&quot; &amp; &#39;Co&#39;"},
        {"Grüße, 日本, 🎤", "Grüße, 日本, 🎤"},          // well-formed UTF-8 as it is
        {"a\x01z\x7f", "a\\x01z\\x7f"},                // control characters shown, not sent
        {"caf\xe9.wav", "caf\\xe9.wav"},               // a Latin-1 byte that starts no character
        {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xe6\x97", "\\xe6\\x97"},                    // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.html, HtmlText(c.text));
    }
}

TEST(HtmlReport, ClockTexts) {
    EXPECT_EQ("0:00", ClockText(0, 0));
    EXPECT_EQ("2:05", ClockText(125.4, 0));
    EXPECT_EQ("1:02:03.250", ClockText(3723.25, 3));
    EXPECT_EQ("1:00:00.000", ClockText(3599.9996, 3));  // rounded before it is cut up
    EXPECT_EQ("10:00:05.250", TimeOfDayText(36005.25, 3));
    EXPECT_EQ("0:05:00", TimeOfDayText(300, 0));
    EXPECT_EQ("0:00:01", TimeOfDayText(86401, 0));  // the next day
}

// The bound the page keeps: 30 recordings of 32 channels and 2 hours each, every lane's peak
// changing in every column, clips in one lane, two silent lanes, under 20 MB.
TEST(HtmlReport, ACardOfThirtyTwoHourRecordingsOfThirtyTwoChannelsIsUnderTwentyMegabytes) {
    const uint32_t rate = 48000;
    const uint64_t frames = 2ull * 3600 * rate;
    std::mt19937 random(1);
    std::vector<std::string> sections;
    HtmlSummary summary;
    for (int r = 0; r < 30; ++r) {
        HtmlRecording recording;
        recording.name = "QMR" + std::to_string(r);
        recording.sampleRate = rate;
        recording.frames = frames;
        recording.format = "48 kHz, 24-bit, 32 channels";
        for (int m = 0; m < 4; ++m) {
            recording.members.push_back({"QMR_0" + std::to_string(m) + ".WAV", frames / 4, true,
                                         uint64_t{36000} * rate + m * frames / 4});
        }
        ASSERT_TRUE(PrepareLevelColumns(recording.levels, frames, 32, 3, false, PICTURE_COLUMNS));
        for (uint32_t col = 0; col < recording.levels.columns; ++col) {
            for (int32_t c = 0; c < 32; ++c) {
                LevelColumn& cell = recording.levels.cells[col * 32u + c];
                // A new level in every column, the peak's height changing by up to 19 units.
                cell.peak = c >= 30 ? 0 : (1u << (4 + (col + random()) % 19)) + col % 7;
                if (c == 0 && col % 50 == 0) {
                    cell.peak = 8388607;
                    cell.clipped = 3;
                    cell.firstClip = 10;
                }
            }
        }
        for (int32_t c = 0; c < 32; ++c) {
            recording.channels.push_back({c + 1, "Track name " + std::to_string(c + 1)});
            recording.outputs.push_back({"/media/out/QMR" + std::to_string(r) + "_Track_name_" +
                                             std::to_string(c + 1) + ".wav",
                                         1, frames, frames * 3 + 44, "0123456789abcdef", true,
                                         "now", ""});
        }
        sections.push_back(RecordingSectionHtml(recording));
    }
    const std::string page = HtmlPageText(summary, sections);
    EXPECT_LT(page.size(), 20u * 1000 * 1000) << page.size() << " bytes";
    // Every lane's peaks are there, a point a column: not a bound met by leaving columns out.
    size_t peaks = 0;
    size_t points = 0;
    for (size_t at = page.find("class=\"peak\" d=\""); at != std::string::npos;
         at = page.find("class=\"peak\" d=\"", at + 1)) {
        ++peaks;
        const size_t end = page.find('"', at + 17);
        points += static_cast<size_t>(std::count(page.begin() + at + 17, page.begin() + end, ' '));
    }
    EXPECT_EQ(30u * 30, peaks);
    EXPECT_GE(points, 30u * 30 * (PICTURE_COLUMNS - 1));
}

TEST(HtmlReport, ThePageIsWrittenWholeAgainAndRefusesAFileNotOurs) {
    TempDir dir;
    const std::string path = dir.File("report.html");
    {
        FileHandle other = FileCreateNew(path.c_str());
        ASSERT_NE(NO_FILE, other);
        FileWrite(other, "theirs", 6);
        FileClose(other);
    }
    HtmlReportFile refused;
    HtmlSummary summary;
    summary.tasks = 2;
    std::string error;
    EXPECT_FALSE(refused.Open(path, summary, error));
    EXPECT_EQ(path + ": the report file exists; give another name", error);
    ASSERT_TRUE(FileDelete(path.c_str()));

    HtmlReportFile page;
    ASSERT_TRUE(page.Open(path, summary, error)) << error;
    auto read = [&] {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_NE(std::string::npos, read().find("The run is in progress: 0 of 2 tasks done."));
    HtmlRecording recording;
    recording.name = "First & only";
    summary.converted = 1;
    page.AddRecording(recording, summary);
    summary.complete = true;
    page.Update(summary);
    EXPECT_EQ("", page.Failure());
    const std::string text = read();
    EXPECT_NE(std::string::npos, text.find("The run has ended."));
    EXPECT_NE(std::string::npos, text.find("<h2>First &amp; only</h2>"));
    EXPECT_EQ(text.size() - 15, text.rfind("</body></html>\n"));  // whole, to its end
    EXPECT_FALSE(FileNameExists(dir.File(".report.html.partial").c_str()));

    // A file in the way of the next version is left alone, and the page stays as it was.
    FileHandle blocker = FileCreateNew(dir.File(".report.html.partial").c_str());
    ASSERT_NE(NO_FILE, blocker);
    FileClose(blocker);
    page.Update(summary);
    EXPECT_EQ(dir.File(".report.html.partial") +
                  ": a file of that name is in the way of the page's next version",
              page.Failure());
    EXPECT_EQ(text, read());
}
