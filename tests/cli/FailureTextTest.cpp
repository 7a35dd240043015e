// The failure line of a task: the file it failed on and why.
#include <gtest/gtest.h>

#include "FileFaults.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TaskReports.h"
#include "TaskTexts.h"
#include "TempDir.h"
#include "WavBytes.h"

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
        char state[TASK_TEXT_CAPACITY];
        FormatTaskInfo(INFO_STATE, *table, 0, state);
        const std::string line =
            DescribeTaskFailure(*table, 0, state, table->job.failedPath, table->job.failedError);
        const std::string expected =
            "Output file can not be written: " + std::string(table->job.failedPath) +
            (silent ? " (disk full?)" : " (");
        EXPECT_EQ(expected, line.substr(0, expected.size())) << line;
        EXPECT_EQ(silent, line == expected) << line;
    }
}
