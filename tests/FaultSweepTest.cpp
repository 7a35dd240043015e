// Every file operation of a clean conversion made to fail in turn: whatever fails, the task either
// finishes with valid outputs or records the right error and leaves none of its outputs; inputs and
// files that were there before keep their bytes.
#include <gtest/gtest.h>

#include "ByteOrder.h"
#include "ConversionJob.h"
#include "FileFaults.h"
#include "OutputNames.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

const char* const OP_NAMES[] = {"open", "create", "read", "write", "seek", "delete"};

// An output that could not be deleted may stay, but must not pass for a finished file: its header
// bytes are written last, so until then they are zero.
bool LooksFinished(const std::string& path) {
    std::vector<uint8_t> file = ReadBytes(path);
    return file.size() >= 80 && (IsTag(file.data(), "RIFF") || IsTag(file.data(), "RF64"));
}

// The error a failure of each operation must leave on the task.
int32_t ErrorFor(FileOp op) {
    switch (op) {
    case FILE_OP_OPEN:
    case FILE_OP_READ:
        return ERR_INPUT_READ;
    case FILE_OP_CREATE:
        return ERR_OUTPUT_CREATE;
    default:
        return ERR_OUTPUT_WRITE;
    }
}

// A chain of two members with iXML track names: 4 channels, 24-bit, a frame split across members
// after its second sample.
struct ChainFixture {
    TempDir dir;
    std::vector<uint8_t> audio;
    std::vector<std::string> inputs = {"QMR05_01.WAV", "QMR05_02.WAV"};
    std::vector<std::vector<uint8_t>> inputBytes;

    ChainFixture() {
        audio = RandomBytes(4 * 3 * 3001 + 4 * 3 * 999, 11);
        std::vector<uint8_t> first(audio.begin(), audio.begin() + 4 * 3 * 3001 + 6);
        std::vector<uint8_t> second(audio.begin() + first.size(), audio.end());
        std::string doc =
            IxmlDocument({{1, 1, "Kick"}, {2, 2, "Snare"}, {3, 3, "OH L"}, {4, 4, "OH R"}}, "REC",
                         "2026-12-15", "10:00:00");
        inputBytes.push_back(WavBytes().Channels(4).Bits(24).Audio(first).Ixml(doc).Build());
        inputBytes.push_back(WavBytes().Channels(4).Bits(24).Audio(second).Build());
        for (size_t i = 0; i < inputs.size(); ++i) {
            WriteBytes(dir.File(inputs[i]), inputBytes[i]);
        }
    }

    // Loads the chain as task 0 with the output base "take" and runs one batch under `plan`.
    std::unique_ptr<TaskTable> Convert(int layout, FileFaultPlan& plan) {
        auto table = NewTable();
        EXPECT_EQ(0, LoadTask(*table, 0, dir.File(inputs[0]).c_str()));
        EXPECT_EQ(2, table->tasks[0].chainLength);
        table->tasks[0].layout = layout;
        SetTaskOutput(*table, 0, dir.File("take").c_str(), 1);
        ScopedFileFaults faults(plan);
        RunBatch(*table, 1);
        return table;
    }

    std::vector<std::string> OutputNames(const TaskTable& table) const {
        std::vector<std::string> names;
        int width = GroupWidthFor(table.tasks[0].layout, 4);
        for (int c = 0; c < 4; c += width) {
            char path[PATH_CAPACITY];
            BuildOutputPath(table, 0, c, path);
            names.push_back(path);
        }
        return names;
    }

    // A finished output: header sizes agree with its length, and the data is its channels.
    void ExpectValid(const std::string& path, int first, int width) const {
        std::vector<uint8_t> file = ReadBytes(path);
        ASSERT_GE(file.size(), 80u) << path;
        uint32_t data = GetLe32(file.data() + 76);
        EXPECT_TRUE(IsTag(file.data(), "RIFF"));
        EXPECT_EQ(file.size() - 8, GetLe32(file.data() + 4)) << path;
        std::vector<uint8_t> expected;
        for (size_t f = 0; f + 12 <= audio.size(); f += 12) {
            expected.insert(expected.end(), audio.begin() + f + first * 3,
                            audio.begin() + f + (first + width) * 3);
        }
        ASSERT_EQ(expected.size(), data) << path;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 80)) << path;
    }

    void ExpectInputsUnchanged() const {
        for (size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(inputBytes[i], ReadBytes(dir.File(inputs[i]))) << inputs[i];
        }
    }

    void RemoveOutputs(const TaskTable& table) const {
        for (const std::string& path : OutputNames(table)) {
            FileDelete(path.c_str());
        }
    }
};

}  // namespace

TEST(FaultSweep, EveryFailedCallLeavesAValidResultOrNothing) {
    ChainFixture fx;
    int runs = 0;
    for (int layout : {LAYOUT_MONO, LAYOUT_STEREO, LAYOUT_MULTI}) {
        FileFaultPlan clean;
        auto reference = fx.Convert(layout, clean);
        ASSERT_TRUE(reference->tasks[0].done);
        std::vector<std::string> outputs = fx.OutputNames(*reference);
        int width = GroupWidthFor(layout, 4);
        for (size_t k = 0; k < outputs.size(); ++k) {
            fx.ExpectValid(outputs[k], int(k) * width, width);
        }
        fx.RemoveOutputs(*reference);
        for (int op = 0; op < FILE_OP_COUNT; ++op) {
            for (int n = 1; n <= clean.calls[op]; ++n) {
                for (bool shortWrite : {false, true}) {
                    if (shortWrite && op != FILE_OP_WRITE) {
                        continue;
                    }
                    SCOPED_TRACE(testing::Message()
                                 << "layout " << layout << ", " << OP_NAMES[op] << " call " << n
                                 << (shortWrite ? " short" : ""));
                    FileFaultPlan plan;
                    plan.op = FileOp(op);
                    plan.failAtCall = n;
                    plan.shortWrite = shortWrite;
                    auto table = fx.Convert(layout, plan);
                    ++runs;
                    const TaskRecord& task = table->tasks[0];
                    std::vector<std::string> outputs = fx.OutputNames(*table);
                    if (task.done) {
                        EXPECT_EQ(0, task.error);
                        int width = GroupWidthFor(layout, 4);
                        for (size_t k = 0; k < outputs.size(); ++k) {
                            fx.ExpectValid(outputs[k], int(k) * width, width);
                        }
                    } else {
                        EXPECT_EQ(ErrorFor(FileOp(op)), task.error);
                        for (const std::string& path : outputs) {
                            EXPECT_FALSE(FileExists(path)) << path;
                        }
                    }
                    fx.ExpectInputsUnchanged();
                    fx.RemoveOutputs(*table);
                }
            }
        }
    }
    EXPECT_GT(runs, 60);
    RecordProperty("faultPoints", runs);
}

// An output name that already exists: whatever else fails, that file keeps its bytes.
TEST(FaultSweep, AFileThatWasThereKeepsItsBytes) {
    ChainFixture fx;
    const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    const std::string taken = fx.dir.File("take_I_03_OH L.wav");
    WriteBytes(taken, theirs);
    FileFaultPlan clean;
    auto reference = fx.Convert(LAYOUT_MONO, clean);
    EXPECT_EQ(ERR_OUTPUT_CREATE, reference->tasks[0].error);
    int runs = 0;
    for (int op = 0; op < FILE_OP_COUNT; ++op) {
        for (int n = 1; n <= clean.calls[op]; ++n) {
            SCOPED_TRACE(testing::Message() << OP_NAMES[op] << " call " << n);
            FileFaultPlan plan;
            plan.op = FileOp(op);
            plan.failAtCall = n;
            auto table = fx.Convert(LAYOUT_MONO, plan);
            ++runs;
            EXPECT_NE(0, table->tasks[0].error);
            EXPECT_EQ(theirs, ReadBytes(taken));
            for (const std::string& path : fx.OutputNames(*table)) {
                if (path != taken) {
                    EXPECT_TRUE(op == FILE_OP_DELETE ? !LooksFinished(path) : !FileExists(path));
                    FileDelete(path.c_str());
                }
            }
        }
    }
    RecordProperty("faultPoints", runs);
}

// When a partial output cannot even be deleted, what stays behind must not pass for a finished
// file: its header bytes are still zero.
TEST(FaultSweep, AnOutputThatCannotBeDeletedDoesNotLookFinished) {
    ChainFixture fx;
    FileFaultPlan plan;
    plan.op = FILE_OP_WRITE;
    plan.failAtCall = 2;  // the first output has its data, the second write fails
    plan.alsoOp = FILE_OP_DELETE;
    plan.alsoAtCall = 1;
    auto table = fx.Convert(LAYOUT_MONO, plan);
    EXPECT_EQ(ERR_OUTPUT_WRITE, table->tasks[0].error);
    std::vector<std::string> left;
    for (const std::string& path : fx.OutputNames(*table)) {
        if (FileExists(path)) {
            left.push_back(path);
        }
    }
    ASSERT_EQ(1u, left.size());
    std::vector<uint8_t> file = ReadBytes(left[0]);
    ASSERT_GT(file.size(), 80u);
    EXPECT_EQ(std::vector<uint8_t>(80, 0), std::vector<uint8_t>(file.begin(), file.begin() + 80));
    EXPECT_FALSE(LooksFinished(left[0]));
    fx.RemoveOutputs(*table);
}
