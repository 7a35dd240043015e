// The window's outputs: written under hidden temporary names and named only when whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversionJob.h"
#include "FileAccess.h"
#include "FinalOutputNames.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

const std::vector<uint8_t> MINE = {'m', 'i', 'n', 'e'};

// A table set up as the window sets it, with task 0: `input` into the base `base`, one file per
// channel.
std::unique_ptr<TaskTable> WindowTable(const std::string& input, const std::string& base) {
    auto table = NewTable();
    TaskRequest request;
    request.write = OutputWrite::TEMPORARY;
    request.finalNamesByEngine = true;
    SetTaskRequest(*table, request);
    EXPECT_EQ(0, LoadTask(*table, 0, input.c_str()));
    EXPECT_TRUE(SetTaskOutput(*table, 0, base.c_str(), 1));
    return table;
}

// Steps until the task is being copied and has written a block.
void RunIntoCopy(TaskTable& table) {
    StartConversion(table, 1);
    while (!(table.job.state == JOB_COPY && table.job.bytesDone > 0)) {
        ASSERT_NE(JOB_COMPLETE, RunConversionStep(table));
    }
}

void RunToEnd(TaskTable& table) {
    while (RunConversionStep(table) != JOB_COMPLETE) {
    }
}

}  // namespace

// Mid-copy only the temporaries exist; a stop deletes them; a new Start gives outputs byte for
// byte those written under their final names directly.
TEST(FinalOutputNames, OutputsGetTheirNamesOnlyWhenWhole) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(2).Frames(1500000).Build());  // two blocks
    auto direct = NewTable();
    ASSERT_EQ(0, LoadTask(*direct, 0, dir.File("in.wav").c_str()));
    ASSERT_TRUE(SetTaskOutput(*direct, 0, dir.File("direct").c_str(), 1));
    RunBatch(*direct, 1);
    ASSERT_TRUE(direct->tasks[0].done);

    auto table = WindowTable(dir.File("in.wav"), dir.File("out"));
    RunIntoCopy(*table);
    EXPECT_EQ((std::vector<std::string>{".out_01.wav.partial", ".out_02.wav.partial",
                                        "direct_01.wav", "direct_02.wav", "in.wav"}),
              dir.List());
    StopConversion(*table);
    EXPECT_EQ(JOB_COMPLETE, RunConversionStep(*table));
    EXPECT_EQ((std::vector<std::string>{"direct_01.wav", "direct_02.wav", "in.wav"}), dir.List());

    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    EXPECT_EQ((std::vector<std::string>{"direct_01.wav", "direct_02.wav", "in.wav", "out_01.wav",
                                        "out_02.wav"}),
              dir.List());
    EXPECT_EQ(ReadBytes(dir.File("direct_01.wav")), ReadBytes(dir.File("out_01.wav")));
    EXPECT_EQ(ReadBytes(dir.File("direct_02.wav")), ReadBytes(dir.File("out_02.wav")));
}

// A crash left temporaries: those of exactly the task's own names go before it starts; another
// name's stays as it is.
TEST(FinalOutputNames, AnEarlierRunsTemporaryOfTheTasksOwnNameIsRemoved) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"), WavBytes().Channels(2).Frames(100).Build());
    WriteBytes(dir.File(".out_02.wav.partial"), MINE);
    WriteBytes(dir.File(".out_03.wav.partial"), MINE);  // not an output of this task
    WriteBytes(dir.File(".other_01.wav.partial"), MINE);
    auto table = WindowTable(dir.File("in.wav"), dir.File("out"));
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    EXPECT_EQ((std::vector<std::string>{".other_01.wav.partial", ".out_03.wav.partial", "in.wav",
                                        "out_01.wav", "out_02.wav"}),
              dir.List());
    EXPECT_EQ(MINE, ReadBytes(dir.File(".out_03.wav.partial")));
    EXPECT_EQ(80u + 100 * 2, ReadBytes(dir.File("out_02.wav")).size());
}

// A final name taken before the task, or while it runs: the task fails naming that file, the
// file keeps its bytes and nothing of the task is left.
TEST(FinalOutputNames, ATakenNameFailsTheTaskAndIsNotReplaced) {
    for (bool duringRun : {false, true}) {
        SCOPED_TRACE(duringRun ? "taken during the run" : "taken before");
        TempDir dir;
        WriteBytes(dir.File("in.wav"), WavBytes().Channels(2).Frames(1500000).Build());
        if (!duringRun) {
            WriteBytes(dir.File("out_02.wav"), MINE);
        }
        auto table = WindowTable(dir.File("in.wav"), dir.File("out"));
        StartConversion(*table, 1);
        if (duringRun) {
            RunIntoCopy(*table);
            WriteBytes(dir.File("out_02.wav"), MINE);
        }
        RunToEnd(*table);
        EXPECT_FALSE(table->tasks[0].done);
        EXPECT_EQ(ERR_OUTPUT_CREATE, table->tasks[0].error);
        EXPECT_STREQ(dir.File("out_02.wav").c_str(), table->job.failedPath);
        EXPECT_EQ(NameTakenError(), table->job.failedError);
        EXPECT_EQ((std::vector<std::string>{"in.wav", "out_02.wav"}), dir.List());
        EXPECT_EQ(MINE, ReadBytes(dir.File("out_02.wav")));
    }
}
