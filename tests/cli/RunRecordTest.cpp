#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversionJob.h"
#include "FileFaults.h"
#include "RunReport.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TaskOutputFiles.h"
#include "TempDir.h"
#include "TemporaryNames.h"
#include "WavBytes.h"
#include "WrittenAudio.h"

namespace {

std::unique_ptr<TaskTable> LoadedTask(const TempDir& dir) {
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(3).Bits(24).Frames(20001).Build());
    auto table = NewTable();
    EXPECT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
    EXPECT_TRUE(SetTaskOutput(*table, 0, dir.File("Gig").c_str(), LAYOUT_MONO));
    return table;
}

}  // namespace

TEST(TemporaryNames, HiddenBesideTheFinalNameAndNeverPastTheLengthOfAName) {
    EXPECT_EQ("/out/.Gig_01.wav.partial", TemporaryOutputPath("/out/Gig_01.wav"));
    EXPECT_EQ(".Gig_01.wav.partial", TemporaryOutputPath("Gig_01.wav"));
    EXPECT_EQ("", TemporaryOutputPath("/out/"));
    // 250 bytes fit a file system's name, 259 would not: shortened, and two such names that
    // differ only at their end stay apart.
    const std::string a = "/out/" + std::string(243, 'n') + "_1.wav";
    const std::string b = "/out/" + std::string(243, 'n') + "_2.wav";
    const std::string ta = TemporaryOutputPath(a);
    EXPECT_EQ(5u + 255u, ta.size());
    EXPECT_EQ("/out/.nnn", ta.substr(0, 9));
    EXPECT_EQ(".partial", ta.substr(ta.size() - 8));
    EXPECT_NE(ta, TemporaryOutputPath(b));
    // Shortened at a whole UTF-8 character ("é" is two bytes).
    std::string accented = "/out/";
    for (int i = 0; i < 124; ++i) {
        accented += "\xC3\xA9";
    }
    const std::string te = TemporaryOutputPath(accented + ".wav");
    const size_t tilde = te.rfind('~');
    ASSERT_NE(std::string::npos, tilde);
    EXPECT_EQ(0x80, static_cast<unsigned char>(te[tilde - 1]) & 0xC0);  // the end of "é"
    // A final name too long already is not made to fit: its create fails as it would.
    const std::string tooLong = "/out/" + std::string(256, 'n');
    EXPECT_EQ("/out/." + std::string(256, 'n') + ".partial", TemporaryOutputPath(tooLong));
}

// A final path of 999 characters works: its temporary path is shortened to 999 too, at the bound
// and one short of it; a folder that leaves no room for a shortened name lets the path run on.
TEST(TemporaryNames, AFinalPathOf999CharactersGetsATemporaryPathOf999) {
    const std::string folder = "/out/" + std::string(900, 'f') + "/";
    const struct {
        size_t nameBytes;
        size_t temporaryBytes;
    } cases[] = {
        {999 - folder.size() - 9, 999},  // marked, exactly 999: as it is
        {999 - folder.size() - 8, 999},  // one more: shortened
        {999 - folder.size(), 999},      // the final path at 999
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.nameBytes - 4, 'n') + ".wav";
        const std::string temporary = TemporaryOutputPath(folder + name);
        EXPECT_EQ(c.temporaryBytes, temporary.size()) << c.nameBytes;
        EXPECT_EQ(folder + ".", temporary.substr(0, folder.size() + 1));
        EXPECT_EQ(".partial", temporary.substr(temporary.size() - 8));
    }
    EXPECT_NE(TemporaryOutputPath(folder + std::string(90, 'n') + "_1.wav"),
              TemporaryOutputPath(folder + std::string(90, 'n') + "_2.wav"));
    const std::string deep = "/" + std::string(990, 'f') + "/";
    EXPECT_EQ(deep + ".Gig_01.wav.partial", TemporaryOutputPath(deep + "Gig_01.wav"));
}

TEST(RunReport, CsvQuotesOnlyWhatNeedsItAndJsonEscapes) {
    const std::vector<std::pair<std::string, std::string>> csv = {
        {"plain.wav", "plain.wav"},
        {"a,b.wav", "\"a,b.wav\""},
        {"say \"hi\".wav", "\"say \"\"hi\"\".wav\""},
        {"line\nbreak", "\"line\nbreak\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"caf\xC3\xA9.wav", "caf\xC3\xA9.wav"},
        {"", ""},
    };
    for (const auto& c : csv) {
        EXPECT_EQ(c.second, CsvField(c.first)) << c.first;
    }
    EXPECT_EQ("\"a\\\"b\\\\c\\u0001\xC3\xA9\"", JsonString("a\"b\\c\x01\xC3\xA9"));
    // Bytes that start no UTF-8 character, alone, cut short or overlong: \xNN as text.
    EXPECT_EQ("\"t\\\\xff\\\\xc3.wav\\\\xc0\\\\xaf\xEF\xBF\xBD\"",
              JsonString("t\xFF\xC3.wav\xC0\xAF\xEF\xBF\xBD"));
}

TEST(RunReport, MemberPathsStayApartWhateverTheyHold) {
    EXPECT_EQ("a.wav|b.wav", CsvMembers({"a.wav", "b.wav"}));
    EXPECT_EQ("\"x|y.wav\"|\"say \"\"hi\"\".wav\"|c.wav",
              CsvMembers({"x|y.wav", "say \"hi\".wav", "c.wav"}));
    EXPECT_EQ("", CsvMembers({}));
}

// With temporary names the finished outputs stand only under their hidden names, whole by their
// headers; a failing write removes them all.
TEST(TemporaryNames, TheJobWritesUnderThemAndAFailureLeavesNothing) {
    TempDir dir;
    auto table = LoadedTask(dir);
    TaskRequest temporary;
    temporary.write = OutputWrite::TEMPORARY;
    SetTaskRequest(*table, temporary);
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    EXPECT_EQ((std::vector<std::string>{".Gig_01.wav.partial", ".Gig_02.wav.partial",
                                        ".Gig_03.wav.partial", "in.wav"}),
              dir.List());
    const OutputFileFacts facts = InspectOutputFile(dir.File(".Gig_02.wav.partial"));
    EXPECT_TRUE(facts.whole);
    EXPECT_EQ(20001u, facts.frames);
    EXPECT_EQ(24, facts.bits);
    EXPECT_EQ(1, facts.channels);

    TempDir failing;
    auto again = LoadedTask(failing);
    SetTaskRequest(*again, temporary);
    FileFaultPlan plan;
    plan.op = FILE_OP_WRITE;
    plan.failAtCall = 2;
    {
        ScopedFileFaults faults(plan);
        RunBatch(*again, 1);
    }
    EXPECT_TRUE(plan.fired);
    EXPECT_EQ(ERR_OUTPUT_WRITE, again->tasks[0].error);
    EXPECT_EQ(std::vector<std::string>{"in.wav"}, failing.List());
}

// A conversion into nothing: no file appears, and the writer is told of the same bytes as a real
// conversion's.
TEST(TemporaryNames, AConversionIntoNothingSeesTheSameBytes) {
    TempDir dir;
    auto real = LoadedTask(dir);
    WrittenAudio wrote;
    wrote.StartTask(&real->job.headerBytes);
    TaskRequest watched;
    watched.writeObserver = &wrote;
    SetTaskRequest(*real, watched);
    RunBatch(*real, 1);
    ASSERT_TRUE(real->tasks[0].done);

    TempDir empty;
    auto nothing = LoadedTask(empty);
    WrittenAudio compared;
    compared.StartTask(&nothing->job.headerBytes);
    TaskRequest intoNothing;
    intoNothing.writeObserver = &compared;
    intoNothing.write = OutputWrite::DISCARDED;
    SetTaskRequest(*nothing, intoNothing);
    RunBatch(*nothing, 1);
    ASSERT_TRUE(nothing->tasks[0].done);
    EXPECT_EQ(std::vector<std::string>{"in.wav"}, empty.List());
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<uint8_t> h1, h2;
        uint64_t hash1 = 0, hash2 = 0, bytes1 = 0, bytes2 = 0;
        ASSERT_TRUE(wrote.Digest(channel, h1, hash1, bytes1));
        ASSERT_TRUE(compared.Digest(channel, h2, hash2, bytes2));
        EXPECT_EQ(h1, h2);
        EXPECT_EQ(hash1, hash2);
        EXPECT_EQ(bytes1, bytes2);
    }
}

TEST(TaskOutputFiles, AHeaderThatDisagreesWithTheLengthIsNotWhole) {
    TempDir dir;
    const std::vector<uint8_t> whole = WavBytes().Channels(2).Frames(100).Build();
    WriteBytes(dir.File("whole.wav"), whole);
    EXPECT_TRUE(InspectOutputFile(dir.File("whole.wav")).whole);
    WriteBytes(dir.File("short.wav"), std::vector<uint8_t>(whole.begin(), whole.end() - 1));
    EXPECT_FALSE(InspectOutputFile(dir.File("short.wav")).whole);
    std::vector<uint8_t> zeroed = whole;
    std::fill(zeroed.begin(), zeroed.begin() + 80, 0);  // the place of a header not yet written
    WriteBytes(dir.File("zeroed.wav"), zeroed);
    EXPECT_FALSE(InspectOutputFile(dir.File("zeroed.wav")).whole);
    EXPECT_FALSE(InspectOutputFile(dir.File("missing.wav")).opened);
}
