// The sentences of a failed task and of a chain that stopped early, in each front end's form.
#include <gtest/gtest.h>

#include <string>

#include "FailureText.h"
#include "FileFaults.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TaskTexts.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

// The system's own words for `error`, as every form gives them.
std::string SystemWords(int32_t error) {
    char words[256];
    FormatSystemError(error, words, sizeof words);
    return words;
}

// A task loaded from a small file, with the output base /out/take.
std::unique_ptr<TaskTable> LoadedTask(const TempDir& dir) {
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(2).Frames(100).Build());
    auto table = NewTable();
    EXPECT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
    EXPECT_TRUE(SetTaskOutput(*table, 0, "/out/take", 1));
    return table;
}

// Fills the form `form` of the failure; the text, or "(none)" when the form says nothing.
std::string Failure(const TaskTable& table, const FailureRecord& failure, int form) {
    char text[FAILURE_TEXT_CAPACITY] = "stale";
    const bool said = FormatTaskFailure(table, 0, failure, form, text);
    EXPECT_EQ(said, text[0] != '\0') << text;
    return said ? text : "(none)";
}

}  // namespace

// Each failure record and its three sentences: the command line's line, the window's line below
// the State text and that line where room is short. `system`: the failure carries the system's
// error 13 (EACCES on POSIX; "The data is invalid" under Windows), "SYS" in the texts.
TEST(FailureText, EachRecordGivesItsSentenceInEachForm) {
    constexpr int32_t SYSTEM_ERROR = 13;
    const std::string sys = SystemWords(SYSTEM_ERROR);
    ASSERT_NE("", sys);
    struct Case {
        const char* name;
        int32_t taskError;
        const char* path;
        bool system;
        uint64_t missingBytes;
        bool sharedName;
        const char* full;
        const char* detail;
        const char* compact;
    };
    const Case cases[] = {
        {"a short write without a reason", ERR_OUTPUT_WRITE, "/out/take_02.wav", false, 0, false,
         "Output file can not be written: /out/take_02.wav (disk full?)",
         "/out/take_02.wav (disk full?)", "/out/take_02.wav (disk full?)"},
        {"a write the system refused", ERR_OUTPUT_WRITE, "/out/take_02.wav", true, 0, false,
         "Output file can not be written: /out/take_02.wav (SYS)", "/out/take_02.wav (SYS)",
         "/out/take_02.wav (SYS)"},
        {"a creation the system refused", ERR_OUTPUT_CREATE, "/out/take_01.wav", true, 0, false,
         "Output file can not be created: /out/take_01.wav (SYS)", "/out/take_01.wav (SYS)",
         "/out/take_01.wav (SYS)"},
        {"a member that ends short", ERR_INPUT_READ, "/in/QMR07_02.WAV", false, 4096, false,
         "Input file can not be read: /in/QMR07_02.WAV (it ends 4096 bytes before its stated data "
         "size; choose it as the last file to convert the part before it)",
         "/in/QMR07_02.WAV (it ends 4096 bytes before its stated data size; choose it as the last "
         "file to convert the part before it)",
         "/in/QMR07_02.WAV (4096 bytes missing)"},
        // The window does not look for a second output of the name: it gives the system's reason.
        {"a name two outputs have", ERR_OUTPUT_CREATE, "/out/take_I_01_Kick.wav", true, 0, true,
         "Output file can not be created: /out/take_I_01_Kick.wav (a second output of the task has "
         "this name)",
         "/out/take_I_01_Kick.wav (SYS)", "/out/take_I_01_Kick.wav (SYS)"},
        {"a short write to a name two outputs have", ERR_OUTPUT_WRITE, "/out/take_I_01_Kick.wav",
         false, 0, true, "Output file can not be written: /out/take_I_01_Kick.wav (disk full?)",
         "/out/take_I_01_Kick.wav (disk full?)", "/out/take_I_01_Kick.wav (disk full?)"},
        {"a path too long, no system reason", ERR_OUTPUT_CREATE,
         "/out/take... (an output path would be longer than 999 characters)", false, 0, false,
         "Output file can not be created: /out/take... (an output path would be longer than 999 "
         "characters)",
         "/out/take... (an output path would be longer than 999 characters)",
         "/out/take... (an output path would be longer than 999 characters)"},
        {"no file named", ERR_NO_MEMORY, "", true, 0, false, "No System Memory available.",
         "(none)", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto table = LoadedTask(dir);
        table->tasks[0].error = c.taskError;
        const FailureRecord failure{c.path, c.system ? SYSTEM_ERROR : 0, c.missingBytes,
                                    c.sharedName};
        auto withSys = [&](std::string text) {
            const size_t at = text.find("SYS");
            return at == std::string::npos ? text : text.replace(at, 3, sys);
        };
        EXPECT_EQ(withSys(c.full), Failure(*table, failure, FAILURE_FULL));
        EXPECT_EQ(withSys(c.detail), Failure(*table, failure, FAILURE_DETAIL));
        EXPECT_EQ(withSys(c.compact), Failure(*table, failure, FAILURE_COMPACT));
    }
}

// The check of a name taken before a task fails: the error's text leads, the system's reason
// follows.
TEST(FailureText, AFailureBeforeATaskLeadsWithTheErrorText) {
    char text[FAILURE_TEXT_CAPACITY];
    FormatFailure(ERR_OUTPUT_CREATE, FailureRecord{"/out/Gig_03.wav", 13, 0, false}, text);
    EXPECT_EQ("Output file can not be created: /out/Gig_03.wav (" + SystemWords(13) + ")",
              std::string(text));
    FormatFailure(ERR_OUTPUT_CREATE, FailureRecord{"", 13, 0, false}, text);
    EXPECT_EQ("Output file can not be created.", std::string(text));
}

// A bad index or form says nothing, and leaves no stale text behind.
TEST(FailureText, ABadIndexOrFormSaysNothing) {
    TempDir dir;
    auto table = LoadedTask(dir);
    table->tasks[0].error = ERR_OUTPUT_WRITE;
    const FailureRecord failure{"/out/take_01.wav", 0, 0, false};
    char text[FAILURE_TEXT_CAPACITY] = "stale";
    EXPECT_FALSE(FormatTaskFailure(*table, -1, failure, FAILURE_FULL, text));
    EXPECT_STREQ("", text);
    EXPECT_FALSE(FormatTaskFailure(*table, MAX_TASKS, failure, FAILURE_DETAIL, text));
    EXPECT_FALSE(FormatTaskFailure(*table, 0, failure, 3, text));
    EXPECT_STREQ("", text);
    EXPECT_FALSE(FormatChainStop(*table, -1, FAILURE_FULL, text));
    EXPECT_FALSE(FormatChainStop(*table, 0, 3, text));
    EXPECT_STREQ("", text);
}

// A chain that stops at a refused member: the command line gives the error text, the window
// says it of the member, as a sentence; both add the system's reason where one was kept.
TEST(FailureText, AChainStopIsSaidInEachForm) {
    struct Case {
        const char* name;
        int32_t error;
        int32_t systemError;
        const char* full;
        const char* window;
    };
    const Case cases[] = {
        {"an open refused", ERR_INPUT_OPEN, 13,
         "the chain QMR03_07.WAV stops before QMR03_09.WAV: Can not open selected input file. "
         "(SYS)",
         "The chain QMR03_07.WAV stops before QMR03_09.WAV: it can not be opened (SYS)."},
        {"a read refused", ERR_INPUT_READ, 13,
         "the chain QMR03_07.WAV stops before QMR03_09.WAV: Input file can not be read. (SYS)",
         "The chain QMR03_07.WAV stops before QMR03_09.WAV: it can not be read (SYS)."},
        {"too small", ERR_INPUT_TOO_SMALL, 0,
         "the chain QMR03_07.WAV stops before QMR03_09.WAV: Selected input file is too small.",
         "The chain QMR03_07.WAV stops before QMR03_09.WAV: it is too small."},
        {"not a WAV file", ERR_INPUT_FORMAT, 0,
         "the chain QMR03_07.WAV stops before QMR03_09.WAV: Selected input file has incompatible "
         "WAV format.",
         "The chain QMR03_07.WAV stops before QMR03_09.WAV: it has an incompatible WAV format."},
        {"another format", ERR_MEMBER_FORMAT, 0,
         "the chain QMR03_07.WAV stops before QMR03_09.WAV: Following input file does not match "
         "start file format.",
         "The chain QMR03_07.WAV stops before QMR03_09.WAV: it does not match the format of the "
         "first file."},
        {"no memory", ERR_NO_MEMORY, 0,
         "the chain QMR03_07.WAV stops before QMR03_09.WAV: No System Memory available.",
         "The chain QMR03_07.WAV stops before QMR03_09.WAV: no system memory was available."},
        {"no member's error", ERR_OUTPUT_IN_USE, 0,
         "the chain QMR03_07.WAV stops before QMR03_09.WAV: Output file name is already in use.",
         "The chain QMR03_07.WAV stops before QMR03_09.WAV: it was refused."},
    };
    TempDir dir;
    WriteBytes(dir.File("QMR03_07.WAV"), WavBytes().Frames(10).Build());
    WriteBytes(dir.File("QMR03_08.WAV"), WavBytes().Frames(11).Build());
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File("QMR03_07.WAV").c_str()));
    ASSERT_EQ(2, table->tasks[0].chainLength);
    char text[FAILURE_TEXT_CAPACITY] = "stale";
    EXPECT_FALSE(FormatChainStop(*table, 0, FAILURE_FULL, text));  // the chain ended, not stopped
    EXPECT_STREQ("", text);
    EXPECT_FALSE(FormatChainStop(*table, 0, FAILURE_COMPACT, text));
    const std::string sys = SystemWords(13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskRecord& task = table->tasks[0];
        task.chainStopMember = 2;
        task.chainStopError = c.error;
        task.chainStopSystemError = c.systemError;
        auto withSys = [&](std::string text) {
            const size_t at = text.find("SYS");
            return at == std::string::npos ? text : text.replace(at, 3, sys);
        };
        ASSERT_TRUE(FormatChainStop(*table, 0, FAILURE_FULL, text));
        EXPECT_EQ(withSys(c.full), std::string(text));
        ASSERT_TRUE(FormatChainStop(*table, 0, FAILURE_DETAIL, text));
        EXPECT_EQ(withSys(c.window), std::string(text));
        ASSERT_TRUE(FormatChainStop(*table, 0, FAILURE_COMPACT, text));
        EXPECT_EQ(withSys(c.window), std::string(text));
    }
}

#ifndef _WIN32
// The next member missing under its own name while two files have it in other letter cases: the
// command line says which name stops the chain; the window has no note of it.
TEST(FailureText, AChainStopAtAnAmbiguousNameIsTheCommandLinesNote) {
    TempDir dir;
    WriteBytes(dir.File("QMR03_07.WAV"), WavBytes().Frames(10).Build());
    WriteBytes(dir.File("QMR03_08.WAV"), WavBytes().Frames(11).Build());
    WriteBytes(dir.File("qmr03_09.wav"), WavBytes().Frames(12).Build());
    WriteBytes(dir.File("Qmr03_09.Wav"), WavBytes().Frames(12).Build());
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File("QMR03_07.WAV").c_str()));
    char text[FAILURE_TEXT_CAPACITY];
    ASSERT_TRUE(FormatChainStop(*table, 0, FAILURE_FULL, text));
    EXPECT_EQ(std::string("the chain QMR03_07.WAV stops before QMR03_09.WAV: 2 files have that "
                          "name in other letter cases"),
              text);
    EXPECT_FALSE(FormatChainStop(*table, 0, FAILURE_COMPACT, text));
}
#endif

// A write that stores less than asked and gives no reason (a full disk under Wine) is named as
// the window names it; a write that fails with the system's reason gives that reason.
TEST(FailureText, AShortWriteWithoutAReasonSaysDiskFull) {
    for (const bool silent : {true, false}) {
        TempDir dir;
        WriteBytes(dir.File("in.wav"), WavBytes().Channels(2).Frames(100).Build());
        auto table = NewTable();
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("take").c_str(), 1));
        FileFaultPlan plan;
        plan.op = FILE_OP_WRITE;
        plan.failAtCall = 1;
        plan.shortWrite = true;
        plan.silent = silent;
        {
            ScopedFileFaults faults(plan);
            RunBatch(*table, 1);
        }
        ASSERT_EQ(ERR_OUTPUT_WRITE, table->tasks[0].error) << silent;
        char text[FAILURE_TEXT_CAPACITY];
        FormatTaskFailure(*table, 0, JobFailure(table->job), FAILURE_FULL, text);
        const std::string line = text;
        const std::string expected =
            "Output file can not be written: " + std::string(table->job.failedPath) +
            (silent ? " (disk full?)" : " (");
        EXPECT_EQ(expected, line.substr(0, expected.size())) << line;
        EXPECT_EQ(silent, line == expected) << line;
    }
}
