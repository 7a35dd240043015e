/*
 * Checks the functions that change the task list in memory: removing a task, choosing the last
 * member of a chain and setting an output. Slots are filled with records derived from a marker
 * number, the function is called, and the records are then compared as bytes with freshly built
 * ones, so that a lost, swapped or stray field shows up. Calls with a bad index have to leave the
 * table unchanged, which is checked just like the successful ones.
 */
#include "TaskTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TaskFixtures.h"

namespace {

// Gives every field of a slot a value derived from `marker`, so that moved slots can be told
// apart field by field. Marker 0 stands for a free slot.
TaskRecord MarkedRecord(int marker) {
    // The zeroed record doubles as the free slot, so ExpectSlots can compare used and free slots
    // in the same way.
    TaskRecord t{};
    if (marker == 0) {
        return t;
    }
    snprintf(t.inputPath, sizeof t.inputPath, "in%d", marker);
    t.lastMember = 1;
    snprintf(t.outputBase, sizeof t.outputBase, "out%d", marker);
    t.layout = marker % 3;
    t.chainNumber = marker;
    t.chainFirst = marker + 1;
    t.chainLength = 2;
    // Lies above 32 bits for each marker from 1 on (marker 1 gives 8589934592), so a move that
    // keeps just the low half is noticed.
    t.totalDataBytes = static_cast<uint64_t>(marker) << 33;
    memset(t.format, marker, sizeof t.format);
    t.memberDataBytes[0] = marker;
    // The last entry is set as well as the first, so that an array copied in part does not pass.
    // The channel arrays below are marked at their last entry for the same reason.
    t.memberDataBytes[MAX_MEMBERS - 1] = marker + 7;
    t.channels = static_cast<uint16_t>(marker);
    t.bitsPerSample = 24;
    t.sampleRate = 1000u * marker;
    t.done = 1;
    // Stays within 1 to 10 and is never 0, so each marked slot carries an error: marker 9 gives
    // 10, marker 10 gives 1.
    t.error = marker % 10 + 1;
    t.trackDataValid = 1;
    t.trackNamesValid = 1;
    t.channelIndex[MAX_CHANNELS - 1] = static_cast<int16_t>(-marker);
    snprintf(t.trackName[MAX_CHANNELS - 1], TRACK_NAME_CAPACITY, "name%d", marker);
    snprintf(t.originator, sizeof t.originator, "orig%d", marker);
    snprintf(t.originationDate, sizeof t.originationDate, "date%d", marker);
    snprintf(t.originationTime, sizeof t.originationTime, "time%d", marker);
    return t;
}

// Slot i holds marker i + 1 for the first `count` slots; the rest are free.
void FillSlots(TaskTable& table, int count) {
    for (int i = 0; i < count; ++i) {
        // Markers start at 1 because 0 means a free slot.
        table.tasks[i] = MarkedRecord(i + 1);
    }
}

// The marker each slot should hold: `expected` for the first slots, free slots after.
void ExpectSlots(const TaskTable& table, const std::vector<int>& expected) {
    // Goes through the whole table, not just the expected slots, so a record left behind after the
    // end of the list is found too.
    for (int i = 0; i < MAX_TASKS; ++i) {
        int marker = i < static_cast<int>(expected.size()) ? expected[i] : 0;
        EXPECT_EQ(RecordFieldBytes(MarkedRecord(marker)), RecordFieldBytes(table.tasks[i]))
            << "slot " << i << " should hold marker " << marker;
    }
}

// Both ends are included: Range(2, 30) gives 29 markers. If first is greater than last, the result
// is empty.
std::vector<int> Range(int first, int last) {
    std::vector<int> markers;
    for (int m = first; m <= last; ++m) {
        markers.push_back(m);
    }
    return markers;
}

}  // namespace

//--- RemoveTask

struct RemoveCase {
    const char* name;
    int filled;               // slots in use before
    int index;                // slot removed
    bool result;
    std::vector<int> after;   // markers of the first slots afterwards
};

TEST(TaskTable, RemoveTaskClosesTheGapAndFreesTheLastSlot) {
    // Removing index 1 of {1, 2, 3} moves marker 3 down to slot 1 and frees slot 2. In a full
    // table there is no free slot behind the last one to move up, so slot 29 has to be cleared
    // explicitly. Index 30 is one past the end and, like -1, changes nothing.
    const RemoveCase cases[] = {
        {"middle of three", 3, 1, true, {1, 3}},
        {"last of three", 3, 2, true, {1, 2}},
        {"first of a full table", 30, 0, true, Range(2, 30)},
        {"slot 29 of a full table", 30, 29, true, Range(1, 29)},
        {"the only task", 1, 0, true, {}},
        {"index 30", 30, 30, false, Range(1, 30)},
        {"index -1", 3, -1, false, {1, 2, 3}},
    };
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        FillSlots(*table, c.filled);
        EXPECT_EQ(c.result, RemoveTask(*table, c.index));
        ExpectSlots(*table, c.after);
    }
}

//--- SelectLastMember

// 100 members of nearly 4 GiB each: the sum passes 2^32 many times over.
TEST(TaskTable, SelectLastMemberSumsDataSizesIn64Bits) {
    // Member m gets big + m, at most 0xFFFFFF63, so no entry wraps.
    const uint64_t big = 0xFFFFFF00u;  // + 99 still fits an entry
    struct Case {
        const char* name;
        int index;
        int member;
        int lastMember;           // expected afterwards
        uint64_t totalDataBytes;  // expected afterwards
    };
    // Members 0 to 49 add up to 50 * big plus 0 + 1 + ... + 49 = 1225. Slot 1 has a chain of 3, so
    // member 3 is already out of range and the slot must keep the values set before the call: last
    // member 2 and 3 * big + 0 + 1 + 2.
    const Case cases[] = {
        {"first member", 0, 0, 0, big},
        {"middle member", 0, 49, 49, 50 * big + 49 * 50 / 2},
        {"all 100 members", 0, 99, 99, 100 * big + 99 * 100 / 2},
        {"member = chainLength", 1, 3, 2, 3 * big + 3},
        {"member -1", 1, -1, 2, 3 * big + 3},
        {"index 30", 30, 0, 2, 3 * big + 3},   // checked on slot 1, which must not change
        {"index -1", -1, 0, 2, 3 * big + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        for (int slot = 0; slot < 2; ++slot) {
            TaskRecord& task = table->tasks[slot];
            task.chainLength = slot == 0 ? MAX_MEMBERS : 3;
            // All 100 entries are filled even in the chain of 3, so a sum that runs past the chain
            // comes out too large.
            for (int m = 0; m < MAX_MEMBERS; ++m) {
                task.memberDataBytes[m] = static_cast<uint32_t>(big + m);
            }
        }
        table->tasks[1].lastMember = 2;
        table->tasks[1].totalDataBytes = 3 * big + 3;
        SelectLastMember(*table, c.index, c.member);
        const TaskRecord& checked = table->tasks[c.index == 0 ? 0 : 1];
        EXPECT_EQ(c.lastMember, checked.lastMember);
        EXPECT_EQ(c.totalDataBytes, checked.totalDataBytes);
    }
}

//--- SetTaskOutput

TEST(TaskTable, SetTaskOutputRemovesOneWavEnding) {
    struct Case {
        const char* path;
        const char* base;
    };
    // The ending counts only with its dot, at the very end and in any letter case. One ending is
    // removed per call, so "take.wav.wav" keeps the inner one, and ".wav" leaves an empty base.
    const Case cases[] = {
        {"D:\\out\\take.WAV", "D:\\out\\take"},
        {"D:\\out\\take.wav.wav", "D:\\out\\take.wav"},
        {"D:\\out\\take.wAv", "D:\\out\\take"},
        {"D:\\out\\take", "D:\\out\\take"},
        {"D:\\out\\take.wave", "D:\\out\\take.wave"},
        {"D:\\out\\take_wav", "D:\\out\\take_wav"},
        {"wav", "wav"},
        {".wav", ""},
        {"/tmp/out/take.wav", "/tmp/out/take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto table = NewTable();
        EXPECT_TRUE(SetTaskOutput(*table, 0, c.path, 1));
        EXPECT_STREQ(c.base, table->tasks[0].outputBase);
    }
}

// The task given the output is flagged; the task that had the base first keeps its state.
TEST(TaskTable, SetTaskOutputFlagsABaseAnotherTaskUses) {
    struct Case {
        const char* name;
        const char* otherBase;
        int otherSlot;
        int count;  // tasks in the list
        const char* path;
        int32_t error;
    };
    // The new path is compared after its ending is removed, the other base as stored: "take.wav"
    // becomes "take" and does not clash with a stored "take.wav". Letter case counts, and slots
    // from `count` on are ignored.
    const Case cases[] = {
        {"same base with ending", "D:\\out\\take", 0, 3, "D:\\out\\take.wav", ERR_OUTPUT_IN_USE},
        {"same base as given", "D:\\out\\take", 0, 3, "D:\\out\\take", ERR_OUTPUT_IN_USE},
        {"later task", "D:\\out\\take", 2, 3, "D:\\out\\take.WAV", ERR_OUTPUT_IN_USE},
        {"letter case differs", "D:\\out\\Take", 0, 3, "D:\\out\\take.wav", ERR_NONE},
        {"other base has the ending", "D:\\out\\take.wav", 0, 3, "D:\\out\\take.wav", ERR_NONE},
        {"other task beyond the list", "D:\\out\\take", 2, 2, "D:\\out\\take", ERR_NONE},
        {"different folder", "D:\\in\\take", 0, 3, "D:\\out\\take", ERR_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        // The filled slots have the bases out1 to out3, so a clash can come just from the base
        // written next. Slot 1 starts with done set and error 3, so the checks below also show
        // that both were rewritten.
        FillSlots(*table, 3);
        snprintf(table->tasks[c.otherSlot].outputBase, PATH_CAPACITY, "%s", c.otherBase);
        const std::vector<uint8_t> other = RecordFieldBytes(table->tasks[c.otherSlot]);

        // A clash still returns true: the output is stored and the problem is reported in the
        // task's error field.
        EXPECT_TRUE(SetTaskOutput(*table, 1, c.path, c.count));
        EXPECT_EQ(c.error, table->tasks[1].error);
        EXPECT_EQ(0, table->tasks[1].done);
        EXPECT_EQ(other, RecordFieldBytes(table->tasks[c.otherSlot]));
    }
}

TEST(TaskTable, SetTaskOutputClearsDoneAndAnEarlierError) {
    auto table = NewTable();
    FillSlots(*table, 1);  // done and an error set
    TaskRecord before = table->tasks[0];
    ASSERT_TRUE(SetTaskOutput(*table, 0, "D:\\out\\new.wav", 1));
    const TaskRecord& after = table->tasks[0];
    EXPECT_EQ(0, after.done);
    EXPECT_EQ(ERR_NONE, after.error);
    // Nothing else of the task changes.
    before.done = 0;
    before.error = ERR_NONE;
    EXPECT_STREQ("D:\\out\\new", after.outputBase);
    // Copies the whole array, so bytes behind the new terminator do not matter in the comparison.
    memcpy(before.outputBase, after.outputBase, PATH_CAPACITY);
    EXPECT_EQ(RecordFieldBytes(before), RecordFieldBytes(after));
}

// A bad index or a path that does not fit changes nothing; a path is never cut to fit.
TEST(TaskTable, SetTaskOutputRefusesBadIndexAndOverlongPath) {
    const std::string fits(PATH_CAPACITY - 1, 'a');
    const std::string tooLong(PATH_CAPACITY, 'a');
    struct Case {
        const char* name;
        int index;
        // A reference, so both strings have to outlive the case table.
        const std::string& path;
        bool result;
    };
    const Case cases[] = {
        {"999 characters", 0, fits, true},
        {"1000 characters", 0, tooLong, false},
        {"index 30", 30, fits, false},
        {"index -1", -1, fits, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        FillSlots(*table, 1);
        EXPECT_EQ(c.result, SetTaskOutput(*table, c.index, c.path.c_str(), 1));
        if (c.result) {
            EXPECT_EQ(c.path, table->tasks[0].outputBase);
        } else {
            // Compares done and error too, so a refused call may not reset them.
            ExpectSlots(*table, {1});
        }
    }
}
