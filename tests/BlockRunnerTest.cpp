#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <random>

#include "BlockRunner.h"
#include "ConversionJob.h"
#include "FileFaults.h"
#include "OutputNames.h"
#include "RecordingChain.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

// A recording as the test writes it: one or more chain members, each with its own data bytes.
struct RunnerCase {
    std::string name;
    int channels;
    int bits;
    int layout;
    std::vector<uint32_t> memberBytes;  // data bytes each member holds
    uint32_t blockBytes;                // the runner's block size before rounding to frames
    uint32_t lastMissing = 0;           // bytes the last member taken lacks of its stated size
    int lastMember = -1;                // -1: every member found
    bool ixml = false;                  // an iXML track list in the first member
    bool trailingChunk = false;         // a chunk behind each member's data, read but not copied
};

std::string MemberName(size_t m) {
    return std::string("QMR07_") + char('0' + (m + 1) / 10) + char('0' + (m + 1) % 10) + ".WAV";
}

// Writes the members into `dir`; the data of all members is one random stream.
void WriteRecording(const RunnerCase& c, const TempDir& dir, uint32_t seed) {
    std::vector<IxmlTrack> tracks;
    for (int k = 0; k < c.channels; ++k) {
        tracks.push_back({k + 1, k + 1, "T" + std::to_string(k)});
    }
    const int taken = c.lastMember < 0 ? int(c.memberBytes.size()) - 1 : c.lastMember;
    for (size_t m = 0; m < c.memberBytes.size(); ++m) {
        const bool cut = int(m) == taken && c.lastMissing > 0;
        WavBytes wav = WavBytes()
                           .Channels(uint16_t(c.channels))
                           .Bits(uint16_t(c.bits))
                           .Audio(RandomBytes(c.memberBytes[m], seed + uint32_t(m)));
        if (cut) {
            // The header states the full size; the file ends inside the data chunk.
            wav.TruncateTo(44 + c.memberBytes[m] - c.lastMissing);
        }
        if (c.trailingChunk && !cut) {
            wav.ChunkAfterData("LIST", std::vector<uint8_t>(301, 0x55));
        }
        if (m == 0 && c.ixml && !cut) {
            wav.Ixml(IxmlDocument(tracks, "REC", "2026-12-16", "07:30:00"));
        }
        WriteBytes(dir.File(MemberName(m)), wav.Build());
    }
}

// Drives a batch the way the command line does: the copy of a task through the runner.
void RunBatchInBlocks(TaskTable& table, int count, uint32_t blockBytes,
                      const std::function<bool()>& poll = [] { return true; }) {
    StartConversion(table, count);
    for (int steps = 0; steps < 100000; ++steps) {
        JobState state = table.job.state == JOB_COPY ? RunCopyInBlocks(table, poll, blockBytes)
                                                     : RunConversionStep(table);
        if (state == JOB_COMPLETE) {
            return;
        }
    }
    ADD_FAILURE() << "the batch did not end";
}

// Loads the recording as task 0 with its layout, last member and output base `base`.
void LoadRecording(TaskTable& table, const RunnerCase& c, const TempDir& dir,
                   const std::string& base) {
    ASSERT_EQ(0, LoadTask(table, 0, dir.File(MemberName(0)).c_str()));
    ASSERT_EQ(int(c.memberBytes.size()), table.tasks[0].chainLength);
    table.tasks[0].layout = c.layout;
    if (c.lastMember >= 0) {
        SelectLastMember(table, 0, c.lastMember);
    }
    ASSERT_TRUE(SetTaskOutput(table, 0, dir.File(base).c_str(), 1));
}

// The output files of a run (named after `base`), name without the base, and their bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Outputs(const TempDir& dir,
                                                                  const std::string& base) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const std::string& name : dir.List()) {
        if (name.compare(0, base.size(), base) == 0) {
            files.emplace_back(name.substr(base.size()), ReadBytes(dir.File(name)));
        }
    }
    return files;
}

// Runs case `c` (written into `dir`) through the engine's own steps (outputs "eng...") and
// through the runner ("run..."); returns the two tables in that order.
std::pair<std::unique_ptr<TaskTable>, std::unique_ptr<TaskTable>> RunBoth(const RunnerCase& c,
                                                                          const TempDir& dir) {
    auto engine = NewTable();
    LoadRecording(*engine, c, dir, "eng");
    RunBatch(*engine, 1);
    auto runner = NewTable();
    LoadRecording(*runner, c, dir, "run");
    RunBatchInBlocks(*runner, 1, c.blockBytes);
    return {std::move(engine), std::move(runner)};
}

std::vector<RunnerCase> EquivalenceCases() {
    std::vector<RunnerCase> cases = {
        {"32 ch 24-bit mono, one real block and a seam inside the second",
         32, 24, LAYOUT_MONO, {5 * 1048576 + 7, 3 * 1048576}, INPUT_BLOCK_BYTES},
        {"smaller than one block", 8, 16, LAYOUT_MONO, {1000}, INPUT_BLOCK_BYTES},
        {"no data at all", 4, 16, LAYOUT_STEREO, {0}, 4096, 0, -1, false, true},
        {"blocks end at each member's end", 2, 16, LAYOUT_MONO, {4000, 8000, 4000}, 4000},
        {"a block reads from three members", 3, 24, LAYOUT_MULTI, {17, 5, 9000}, 9000},
        {"a last member shorter than its header states", 6, 24, LAYOUT_STEREO,
         {9000, 7001}, 1000, 2501},
        {"a single file shorter than its header states", 5, 8, LAYOUT_MONO, {7777}, 500, 1234},
        {"Last File before the end, itself cut", 4, 32, LAYOUT_MONO, {5000, 6000, 7000}, 999,
         100, 1},
        {"iXML names, chunks behind the data", 4, 16, LAYOUT_MONO, {6002, 3000}, 700, 0, -1,
         true, true},
        {"80 channels, one frame per block", 80, 32, LAYOUT_STEREO, {3211, 6400}, 1},
    };
    // Random recordings: any width and sample size, members cut anywhere, small blocks so that
    // every recording crosses many blocks and member seams.
    std::mt19937 rng(20261216);
    for (int n = 0; n < 36; ++n) {
        RunnerCase c;
        c.bits = 8 * std::uniform_int_distribution<int>(1, 4)(rng);
        c.layout = n % 3;
        c.channels = std::uniform_int_distribution<int>(1, 80)(rng);
        if (c.layout == LAYOUT_STEREO && c.channels % 2 != 0) {
            c.channels += c.channels == 80 ? -1 : 1;
        }
        const uint32_t frame = uint32_t(c.channels * c.bits / 8);
        c.blockBytes = std::uniform_int_distribution<uint32_t>(1, 12 * frame)(rng);
        int members = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int m = 0; m < members; ++m) {
            // At least one byte: a member of 44 bytes is too small to be one.
            c.memberBytes.push_back(std::uniform_int_distribution<uint32_t>(1, 40 * frame)(rng));
        }
        if (rng() % 3 == 0 && c.memberBytes.back() > 1) {
            c.lastMissing =
                std::uniform_int_distribution<uint32_t>(1, c.memberBytes.back() - 1)(rng);
        }
        c.ixml = rng() % 4 == 0;
        c.trailingChunk = rng() % 4 == 0;
        c.name = "random " + std::to_string(n);
        cases.push_back(c);
    }
    return cases;
}

}  // namespace

// The runner and the engine's own steps write the same files, byte for byte: headers, data, pad
// bytes and iXML chunks, for every width, sample size, layout and cut of the stream.
TEST(BlockRunner, WritesTheEngineFiles) {
    uint32_t seed = 1;
    for (const RunnerCase& c : EquivalenceCases()) {
        SCOPED_TRACE(testing::Message() << c.name << ": " << c.channels << " ch " << c.bits
                                        << "-bit layout " << c.layout << ", "
                                        << c.memberBytes.size() << " members, block "
                                        << c.blockBytes);
        TempDir dir;
        WriteRecording(c, dir, seed++);
        auto [engine, runner] = RunBoth(c, dir);

        ASSERT_TRUE(engine->tasks[0].done);
        EXPECT_TRUE(runner->tasks[0].done);
        EXPECT_EQ(ERR_NONE, runner->tasks[0].error);
        EXPECT_EQ(engine->job.bytesDone, runner->job.bytesDone);
        auto expected = Outputs(dir, "eng");
        ASSERT_EQ(size_t(GroupWidthFor(c.layout, c.channels) == c.channels
                             ? 1
                             : c.channels / GroupWidthFor(c.layout, c.channels)),
                  expected.size());
        EXPECT_TRUE(expected == Outputs(dir, "run"));
    }
}

// Where a task fails, it fails the same way in both, and leaves no output.
TEST(BlockRunner, FailsWhereTheEngineFails) {
    TempDir dir;
    WriteBytes(dir.File("QMR07_01.WAV"), WavBytes().Channels(4).Bits(16).Frames(3000).Build());
    WriteBytes(dir.File("QMR07_02.WAV"), WavBytes().Channels(4).Bits(16).Frames(3000).Build());
    auto engine = NewTable();
    auto runner = NewTable();
    for (TaskTable* table : {engine.get(), runner.get()}) {
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("QMR07_01.WAV").c_str()));
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File(table == engine.get() ? "eng" : "run").c_str(), 1));
    }
    // The second member changes its format after loading: the change of member refuses it.
    WriteBytes(dir.File("QMR07_02.WAV"), WavBytes().Channels(4).Bits(24).Frames(3000).Build());
    RunBatch(*engine, 1);
    RunBatchInBlocks(*runner, 1, 1000);
    EXPECT_EQ(ERR_INPUT_READ, engine->tasks[0].error);
    EXPECT_EQ(ERR_INPUT_READ, runner->tasks[0].error);
    EXPECT_FALSE(runner->tasks[0].done);
    // Both name the member that was refused.
    EXPECT_STREQ(dir.File("QMR07_02.WAV").c_str(), engine->job.failedPath);
    EXPECT_STREQ(engine->job.failedPath, runner->job.failedPath);
    EXPECT_EQ(engine->job.failedError, runner->job.failedError);
    EXPECT_EQ((std::vector<std::string>{"QMR07_01.WAV", "QMR07_02.WAV"}), dir.List());
}

// A member that is not the last one taken and ends before its stated size was cut (an interrupted
// copy): its missing bytes must not be taken from the next member, shifting every channel after
// them. The task fails with the read error and leaves no output, in the runner as in the engine's
// own steps.
TEST(BlockRunner, ACutMemberBeforeTheLastFailsTheTask) {
    TempDir dir;
    RunnerCase c{"cut middle member", 4, 16, LAYOUT_MONO, {8000, 8000, 8000}, 3000, 2, 1};
    WriteRecording(c, dir, 5);  // the second member lacks 2 bytes
    c.lastMember = -1;
    auto [engine, runner] = RunBoth(c, dir);
    for (TaskTable* table : {engine.get(), runner.get()}) {
        SCOPED_TRACE(table == engine.get() ? "engine" : "runner");
        EXPECT_EQ(ERR_INPUT_READ, table->tasks[0].error);
        EXPECT_FALSE(table->tasks[0].done);
    }
    EXPECT_STREQ(engine->job.failedPath, runner->job.failedPath);
    EXPECT_EQ(engine->job.failedError, runner->job.failedError);
    EXPECT_EQ(3u, dir.List().size());
}

// A read or write that fails in either worker stops both: the task records the error and none of
// its outputs stays; the input keeps its bytes. Every call of a run is made to fail in turn, and
// the task names the file of the failed call (a member for a read, an output otherwise) with the
// reason of that call, whichever thread made it.
TEST(BlockRunner, AFailureInEitherWorkerLeavesNoOutputs) {
    TempDir dir;
    RunnerCase c{"faults", 8, 16, LAYOUT_MONO, {40000, 24001}, 4096};
    WriteRecording(c, dir, 11);
    const std::vector<std::string> inputs = dir.List();
    const std::vector<uint8_t> first = ReadBytes(dir.File(MemberName(0)));

    FileFaultPlan counting;
    {
        auto table = NewTable();
        LoadRecording(*table, c, dir, "out");
        ScopedFileFaults faults(counting);
        RunBatchInBlocks(*table, 1, c.blockBytes);
        ASSERT_TRUE(table->tasks[0].done);
    }
    for (const std::string& name : dir.List()) {
        if (name.compare(0, 3, "out") == 0) {
            std::remove(dir.File(name).c_str());
        }
    }
    struct Fault {
        FileOp op;
        bool shortWrite;
        int32_t error;
    };
    const Fault faults[] = {{FILE_OP_READ, false, ERR_INPUT_READ},
                            {FILE_OP_WRITE, false, ERR_OUTPUT_WRITE},
                            {FILE_OP_WRITE, true, ERR_OUTPUT_WRITE},
                            {FILE_OP_SEEK, false, ERR_OUTPUT_WRITE}};
    for (const Fault& f : faults) {
        for (int call = 1; call <= counting.calls[f.op]; ++call) {
            SCOPED_TRACE(testing::Message() << "operation " << f.op << (f.shortWrite ? " short" : "")
                                            << ", call " << call);
            auto table = NewTable();
            LoadRecording(*table, c, dir, "out");
            FileFaultPlan plan;
            plan.op = f.op;
            plan.failAtCall = call;
            plan.shortWrite = f.shortWrite;
            {
                ScopedFileFaults scoped(plan);
                RunBatchInBlocks(*table, 1, c.blockBytes);
            }
            ASSERT_TRUE(plan.fired);
            EXPECT_EQ(f.error, table->tasks[0].error);
            EXPECT_FALSE(table->tasks[0].done);
            const std::string named = dir.File(f.error == ERR_INPUT_READ ? "QMR07_" : "out");
            EXPECT_EQ(named, std::string(table->job.failedPath).substr(0, named.size()));
            EXPECT_EQ(EIO, table->job.failedError);
            ASSERT_EQ(inputs, dir.List());
            ASSERT_EQ(first, ReadBytes(dir.File(MemberName(0))));
        }
    }
}

// One worker's failed read ends the other's work too: both stop within a few blocks of it instead
// of reading the rest of the input.
TEST(BlockRunner, AFailedReadStopsBothWorkersWithinAFewBlocks) {
    TempDir dir;
    RunnerCase c{"failed read", 8, 16, LAYOUT_MONO, {250 * 1024}, 1024};  // 250 blocks
    WriteRecording(c, dir, 5);
    auto table = NewTable();
    LoadRecording(*table, c, dir, "out");
    StartConversion(*table, 1);
    while (table->job.state != JOB_COPY) {
        ASSERT_NE(JOB_COMPLETE, RunConversionStep(*table));
    }
    FileFaultPlan plan;
    plan.op = FILE_OP_READ;
    plan.failAtCall = 10;
    const auto goOn = [] { return true; };
    {
        ScopedFileFaults faults(plan);
        EXPECT_EQ(JOB_NEXT, RunCopyInBlocks(*table, goOn, c.blockBytes));
    }
    ASSERT_TRUE(plan.fired);
    EXPECT_EQ(ERR_INPUT_READ, table->tasks[0].error);
    EXPECT_LE(plan.calls[FILE_OP_READ], 10 + 4);  // each worker finishes at most the block it has
    EXPECT_LT(table->job.bytesDone, 20u * 1024);
}

// A stop while the workers run ends both: the job keeps its outputs, and the abort that follows
// deletes them, as the window's Stop does.
TEST(BlockRunner, AStopEndsBothWorkersAndTheAbortDeletesTheOutputs) {
    TempDir dir;
    RunnerCase c{"stop", 8, 24, LAYOUT_MONO, {2000000}, 1024};  // about 2000 blocks
    WriteRecording(c, dir, 3);
    auto table = NewTable();
    LoadRecording(*table, c, dir, "out");
    StartConversion(*table, 1);
    while (table->job.state != JOB_COPY) {
        ASSERT_NE(JOB_COMPLETE, RunConversionStep(*table));
    }
    // The calling thread asks before its first block: the other worker has barely begun.
    EXPECT_EQ(JOB_COPY, RunCopyInBlocks(*table, [] { return false; }, c.blockBytes));
    EXPECT_LT(table->job.bytesDone, 2000000u);
    EXPECT_EQ(9u, dir.List().size());  // the input and eight partial outputs
    table->job.state = JOB_ABORT;
    EXPECT_EQ(JOB_COMPLETE, RunConversionStep(*table));
    EXPECT_EQ(std::vector<std::string>{MemberName(0)}, dir.List());
    EXPECT_FALSE(table->tasks[0].done);
    EXPECT_EQ(ERR_NONE, table->tasks[0].error);
}
