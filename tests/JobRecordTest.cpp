// The job's record of a task's failure: the first failure is kept until the task is opened again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FileAccess.h"
#include "JobRecord.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TaskTable.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

// One note of a failure: through NoteFailedFile (the system's last error) or NoteFailure.
struct FailureCall {
    const char* path;
    bool systemsError;  // NoteFailedFile, right after a failed open
    int32_t error;      // NoteFailure's
    uint64_t missingBytes;
};

struct Recorded {
    std::string path;
    int32_t error;
    uint64_t missingBytes;
};

Recorded Note(ConversionJob& job, const FailureCall& call) {
    if (!call.systemsError) {
        NoteFailure(job, call.path, call.error, call.missingBytes);
        return {call.path, call.error, call.missingBytes};
    }
    EXPECT_EQ(NO_FILE, FileOpenRead("/no/such/folder/of/tolvane/in.wav"));
    const int32_t error = FileLastError();
    EXPECT_NE(0, error);
    NoteFailedFile(job, call.path);
    return {call.path, error, 0};
}

}  // namespace

// Whatever fails after the first failure of a task (a cleanup, a second output, a caller noting
// again) leaves the first one recorded: its file, its system error and its missing bytes.
TEST(JobRecord, TheFirstFailureOfATaskIsKept) {
    struct Case {
        const char* name;
        FailureCall first;
        FailureCall second;
    };
    const Case cases[] = {
        {"a failed open, then a short member",
         {"/in/a_01.wav", true, 0, 0},
         {"/in/a_02.wav", false, 0, 4096}},
        {"a short member, then a failed open",
         {"/in/a_02.wav", false, 0, 4096},
         {"/out/a_01.wav", true, 0, 0}},
        {"a taken name, then another",
         {"/out/a_01.wav", false, 17, 0},
         {"/out/a_02.wav", false, 5, 0}},
        {"no reason, then one", {"/out/a_01.wav", false, 0, 0}, {"/out/a_01.wav", false, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = std::make_unique<ConversionJob>();
        const Recorded first = Note(*job, c.first);
        Note(*job, c.second);
        EXPECT_EQ(first.path, job->failedPath);
        EXPECT_EQ(first.error, job->failedError);
        EXPECT_EQ(first.missingBytes, job->failedMissingBytes);

        // A failure that names no file records nothing: the next one is still the first.
        ClearFailure(*job);
        NoteFailure(*job, "", 5, 12);
        EXPECT_STREQ("", job->failedPath);
        EXPECT_EQ(0, job->failedError);
        EXPECT_EQ(0u, job->failedMissingBytes);
        const Recorded second = Note(*job, c.second);
        EXPECT_EQ(second.path, job->failedPath);
        EXPECT_EQ(second.error, job->failedError);
        EXPECT_EQ(second.missingBytes, job->failedMissingBytes);
    }
}

// Two outputs of a task that cannot be created: the task names the first, the one it failed on,
// and the next Start of the task begins with a clear record.
TEST(JobRecord, ATaskNamesTheFirstOutputItFailedOn) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(3).Frames(100).Build());
    WriteBytes(dir.File("take_02.wav"), {'m', 'i', 'n', 'e'});
    WriteBytes(dir.File("take_03.wav"), {'m', 'i', 'n', 'e'});
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
    table->tasks[0].layout = LAYOUT_MONO;
    ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("take").c_str(), 1));
    RunBatch(*table, 1);
    EXPECT_EQ(ERR_OUTPUT_CREATE, table->tasks[0].error);
    EXPECT_STREQ(dir.File("take_02.wav").c_str(), table->job.failedPath);

    ASSERT_TRUE(FileDelete(dir.File("take_02.wav").c_str()));
    RunBatch(*table, 1);
    EXPECT_EQ(ERR_OUTPUT_CREATE, table->tasks[0].error);
    EXPECT_STREQ(dir.File("take_03.wav").c_str(), table->job.failedPath);
    EXPECT_EQ((std::vector<std::string>{"in.wav", "take_03.wav"}), dir.List());
}
