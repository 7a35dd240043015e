/*
 * Checks the texts and states shown for a task: the info lines, the status, whether a batch may
 * start, and the error messages. Each test writes a record straight into a table, without loading
 * a file, and compares the exact text or state that comes back. FormatTaskInfo and GetTaskStatus
 * are run on the same records, so that the state line and the status agree. Output buffers are
 * mostly filled with a dummy character first, which makes an unwritten or unterminated text
 * visible.
 */
#include "TaskTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TaskFixtures.h"
#include "TaskTable.h"

namespace {

constexpr uint64_t GIB = 1ull << 30;

// A task as loading leaves it, with an output chosen.
void SetUpTask(TaskRecord& task, uint16_t channels, uint16_t bits, uint32_t rate, uint64_t bytes,
               int32_t layout) {
    strcpy(task.inputPath, "in.wav");
    strcpy(task.outputBase, "out");
    task.channels = channels;
    task.bitsPerSample = bits;
    task.sampleRate = rate;
    task.totalDataBytes = bytes;
    task.layout = layout;
    task.chainLength = 1;
}

std::string Info(const TaskTable& table, int kind, int index = 0) {
    char text[TASK_TEXT_CAPACITY];
    // Without this a buffer that happens to start with zero could pass as an empty text, although
    // FormatTaskInfo wrote nothing.
    memset(text, 'x', sizeof text);
    FormatTaskInfo(kind, table, index, text);
    return text;
}

}  // namespace

//--- Audio Data, Audio Time, Req. Space

struct NumberCase {
    const char* name;
    uint16_t channels;
    uint16_t bits;
    uint32_t rate;
    uint64_t bytes;
    int32_t layout;
    int kind;
    const char* expected;
};
// Three channels in 3 GiB are 1 GiB each, so a stereo file takes 2 GiB and is marked RF64. At the
// limit, 80 + 2147483560 is 8 bytes below 2 GiB, and one more 8-byte frame reaches it. 2147483567
// bytes hold the same number of whole frames as 2147483560, so there the note stays away. In 8-bit
// mono the odd 2147483567 gets a pad byte, and with the 80 header bytes that is exactly 2 GiB.
const NumberCase kNumberCases[] = {
    {"data line", 2, 16, 48000, 1000, LAYOUT_MONO, INFO_AUDIO_DATA, "2 channels, 48000 Hz"},
    {"one hour", 2, 16, 48000, 691200000, LAYOUT_MONO, INFO_AUDIO_TIME, "01:00:00"},
    {"truncated, not rounded", 2, 16, 48000, 691199999, LAYOUT_MONO, INFO_AUDIO_TIME, "00:59:59"},
    {"hours not wrapped at 24", 1, 8, 1000, 360000000, LAYOUT_MONO, INFO_AUDIO_TIME, "100:00:00"},
    {"12-bit counts 2-byte samples", 2, 12, 48000, 691200000, LAYOUT_MONO, INFO_AUDIO_TIME,
     "01:00:00"},
    {"24-bit, 8 channels", 8, 24, 96000, 2304000ull * 3600, LAYOUT_MONO, INFO_AUDIO_TIME,
     "01:00:00"},
    {"rate 0", 2, 16, 0, 691200000, LAYOUT_MONO, INFO_AUDIO_TIME, "00:00:00"},
    {"no channels", 0, 16, 48000, 691200000, LAYOUT_MONO, INFO_AUDIO_TIME, "00:00:00"},
    {"a long chain beyond 32 bits of seconds' bytes", 1, 8, 1, 400ull * GIB, LAYOUT_MONO,
     INFO_AUDIO_TIME, "119304647:06:40"},
    {"mono split", 8, 24, 48000, 8 * GIB, LAYOUT_MONO, INFO_REQ_SPACE,
     "1.00 GB per file, 8.00 GB total"},
    {"stereo on odd count", 3, 24, 48000, 3 * GIB, LAYOUT_STEREO, INFO_REQ_SPACE,
     "2.00 GB per file (RF64), 3.00 GB total"},
    // The note follows the writer: RF64 once 80 header bytes, the data and its pad byte reach
    // 2 GiB, counted in the whole frames the conversion writes.
    {"multi at the WAV limit", 4, 16, 48000, 2147483560, LAYOUT_MULTI, INFO_REQ_SPACE,
     "2.00 GB per file, 2.00 GB total"},
    {"multi one frame over", 4, 16, 48000, 2147483568, LAYOUT_MULTI, INFO_REQ_SPACE,
     "2.00 GB per file (RF64), 2.00 GB total"},
    {"multi over by a cut frame only", 4, 16, 48000, 2147483567, LAYOUT_MULTI, INFO_REQ_SPACE,
     "2.00 GB per file, 2.00 GB total"},
    {"mono at the WAV limit", 2, 16, 48000, 2 * 2147483566ull, LAYOUT_MONO, INFO_REQ_SPACE,
     "2.00 GB per file, 4.00 GB total"},
    {"mono over the limit", 2, 16, 48000, 2 * 2147483568ull, LAYOUT_MONO, INFO_REQ_SPACE,
     "2.00 GB per file (RF64), 4.00 GB total"},
    {"8-bit, even size at the WAV limit", 1, 8, 48000, 2147483566, LAYOUT_MONO, INFO_REQ_SPACE,
     "2.00 GB per file, 2.00 GB total"},
    {"8-bit, odd size whose pad byte reaches 2 GiB", 1, 8, 48000, 2147483567, LAYOUT_MONO,
     INFO_REQ_SPACE, "2.00 GB per file (RF64), 2.00 GB total"},
    {"8-bit, 80 bytes short of 2 GiB", 1, 8, 48000, 2147483568, LAYOUT_MONO, INFO_REQ_SPACE,
     "2.00 GB per file (RF64), 2.00 GB total"},
    {"stereo pairs", 4, 16, 48000, 2 * GIB, LAYOUT_STEREO, INFO_REQ_SPACE,
     "1.00 GB per file, 2.00 GB total"},
    {"no channels", 0, 16, 48000, GIB, LAYOUT_MONO, INFO_REQ_SPACE,
     "0.00 GB per file, 1.00 GB total"},
    {"no channels, stereo", 0, 16, 48000, GIB, LAYOUT_STEREO, INFO_REQ_SPACE,
     "0.00 GB per file, 1.00 GB total"},
    {"nothing selected", 2, 16, 48000, 0, LAYOUT_MONO, INFO_REQ_SPACE,
     "0.00 GB per file, 0.00 GB total"},
};

TEST(TaskTexts, NumberLinesFollowTheTaskFields) {
    auto table = NewTable();
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(c.name);
        // The cases share one slot; this overwrites each field that the number cases vary, so no
        // case depends on the one before.
        SetUpTask(table->tasks[0], c.channels, c.bits, c.rate, c.bytes, c.layout);
        EXPECT_EQ(c.expected, Info(*table, c.kind));
    }
}

//--- Status and State line

struct StatusCase {
    const char* name;
    int32_t error;
    uint8_t done;
    const char* outputBase;
    uint16_t channels;
    int32_t layout;
    int32_t jobState;
    int32_t jobCurrent;
    TaskStatus expected;
    const char* stateText;
};
// An error wins over done and over a running job. During a batch, a task that is not the current
// one shows as ready, even without an output or with a mismatch. Outside a batch a missing output
// is reported before the mismatch, and a completed job counts as idle. The odd channel count
// matters in the stereo layout alone. Code 11 has no text but still gives the error status.
const StatusCase kStatusCases[] = {
    {"ready", 0, 0, "out", 2, LAYOUT_STEREO, JOB_IDLE, 0, STATUS_READY,
     "File(s) prepared for conversion."},
    {"error wins over done", ERR_OUTPUT_WRITE, 1, "out", 2, LAYOUT_MONO, JOB_IDLE, 0,
     STATUS_ERROR, "Output file can not be written."},
    {"done", 0, 1, "out", 2, LAYOUT_MONO, JOB_COMPLETE, 0, STATUS_DONE, "Conversion done."},
    {"no output wins over mismatch", 0, 0, "", 3, LAYOUT_STEREO, JOB_IDLE, 0, STATUS_NO_OUTPUT,
     "No output directory and file name selected."},
    {"mismatch", 0, 0, "out", 3, LAYOUT_STEREO, JOB_COMPLETE, 0, STATUS_MISMATCH,
     "Missmatch: 2 channel format / odd channel count."},
    {"odd count is fine in mono", 0, 0, "out", 3, LAYOUT_MONO, JOB_IDLE, 0, STATUS_READY,
     "File(s) prepared for conversion."},
    {"odd count is fine in multi", 0, 0, "out", 3, LAYOUT_MULTI, JOB_IDLE, 0, STATUS_READY,
     "File(s) prepared for conversion."},
    {"right after Start: waits even without output", 0, 0, "", 3, LAYOUT_STEREO, JOB_NEXT, -1,
     STATUS_READY, "File(s) prepared for conversion."},
    {"another task is running", 0, 0, "out", 2, LAYOUT_MONO, JOB_COPY, 1, STATUS_READY,
     "File(s) prepared for conversion."},
    {"running", 0, 0, "out", 2, LAYOUT_MONO, JOB_COPY, 0, STATUS_RUNNING,
     "Conversion running, 1.50 GB done."},
    {"error during a batch", ERR_INPUT_READ, 0, "out", 2, LAYOUT_MONO, JOB_OPEN, 0, STATUS_ERROR,
     "Input file can not be read."},
    {"output in use", ERR_OUTPUT_IN_USE, 0, "out", 2, LAYOUT_MONO, JOB_IDLE, 0, STATUS_ERROR,
     "Output file name is already in use."},
    {"unknown error code", 11, 0, "out", 2, LAYOUT_MONO, JOB_IDLE, 0, STATUS_ERROR, ""},
};

TEST(TaskTexts, StatusRulesApplyInOrder) {
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        TaskRecord& task = table->tasks[0];
        SetUpTask(task, c.channels, 16, 48000, 1000, c.layout);
        // Replaces the base set by SetUpTask, since some cases need an empty one.
        strcpy(task.outputBase, c.outputBase);
        task.error = c.error;
        task.done = c.done;
        table->job.state = c.jobState;
        table->job.current = c.jobCurrent;
        // 1.5 GiB, which the running case shows as "1.50 GB". It is set for all cases, so a text
        // that mentions progress at the wrong time would fail.
        table->job.bytesDone = 3 * GIB / 2;
        EXPECT_EQ(c.expected, GetTaskStatus(*table, 0));
        EXPECT_EQ(c.stateText, Info(*table, INFO_STATE));
    }
}

TEST(TaskTexts, BadIndexOrKindGivesEmptyTextAndReadyStatus) {
    auto table = NewTable();
    // Slot 0 holds a complete task, so the two bad kinds at the end give an empty text because of
    // the kind, not for lack of data.
    SetUpTask(table->tasks[0], 2, 16, 48000, 1000, LAYOUT_MONO);
    for (int index : {-1, MAX_TASKS, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(STATUS_READY, GetTaskStatus(*table, index));
        // Relies on the kinds being consecutive, from INFO_AUDIO_DATA to INFO_IXML; a kind added
        // after INFO_IXML needs a new upper bound here and below.
        for (int kind = INFO_AUDIO_DATA; kind <= INFO_IXML; ++kind) {
            EXPECT_EQ("", Info(*table, kind, index));
        }
    }
    EXPECT_EQ("", Info(*table, -1));
    EXPECT_EQ("", Info(*table, INFO_IXML + 1));
}

//--- Start

struct StartTask {
    uint8_t done;
    int32_t error;
    const char* outputBase;
    uint16_t channels;
    int32_t layout;
};
struct StartCase {
    const char* name;
    int count;
    // Always three tasks, whatever the count says, so that the slots behind the count can show
    // whether they are wrongly looked at.
    StartTask tasks[3];
    bool ready;
};
// Has to be defined before kStartCases, which copies it: objects in one source file are
// initialized in the order they are defined.
const StartTask READY_TASK = {0, 0, "out", 2, LAYOUT_MONO};
const StartTask DONE_TASK = {1, 0, "out", 2, LAYOUT_MONO};
// Starting needs at least one task that is not done. A done task is skipped, so its missing output
// or mismatch does not matter. ERR_OUTPUT_IN_USE blocks the start, whereas ERR_OUTPUT_WRITE from
// an earlier batch does not, so that a failed task can be run again.
const StartCase kStartCases[] = {
    {"empty list", 0, {READY_TASK, READY_TASK, READY_TASK}, false},
    {"negative count", -1, {READY_TASK, READY_TASK, READY_TASK}, false},
    {"one ready task", 1, {READY_TASK, READY_TASK, READY_TASK}, true},
    {"all done", 2, {DONE_TASK, DONE_TASK, READY_TASK}, false},
    {"one left to do", 3, {DONE_TASK, READY_TASK, DONE_TASK}, true},
    {"no output", 2, {READY_TASK, {0, 0, "", 2, LAYOUT_MONO}, READY_TASK}, false},
    {"no output, but done", 2, {READY_TASK, {1, 0, "", 2, LAYOUT_MONO}, READY_TASK}, true},
    {"no output beyond the count", 2, {READY_TASK, READY_TASK, {0, 0, "", 2, LAYOUT_MONO}}, true},
    {"mismatch", 2, {READY_TASK, {0, 0, "out", 3, LAYOUT_STEREO}, READY_TASK}, false},
    {"mismatch, but done", 2, {READY_TASK, {1, 0, "out", 3, LAYOUT_STEREO}, READY_TASK}, true},
    {"output in use", 2, {READY_TASK, {0, ERR_OUTPUT_IN_USE, "out", 2, 0}, READY_TASK}, false},
    {"failed in an earlier batch", 1, {{0, ERR_OUTPUT_WRITE, "out", 2, 0}, READY_TASK, READY_TASK},
     true},
};

TEST(TaskTexts, StartNeedsEveryUnfinishedTaskPrepared) {
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        for (int i = 0; i < 3; ++i) {
            const StartTask& t = c.tasks[i];
            TaskRecord& task = table->tasks[i];
            SetUpTask(task, t.channels, 16, 48000, 1000, t.layout);
            strcpy(task.outputBase, t.outputBase);
            task.done = t.done;
            task.error = t.error;
        }
        EXPECT_EQ(c.ready, IsReadyToStart(*table, c.count));
    }
}

TEST(TaskTexts, StartLooksAtNoMoreThanTheTable) {
    auto table = NewTable();
    for (TaskRecord& task : table->tasks) {
        SetUpTask(task, 2, 16, 48000, 1000, LAYOUT_MONO);
    }
    // All slots are ready, so true is the right answer once the count is limited to the table;
    // without the limit, the memory behind the last slot would be read as tasks.
    EXPECT_TRUE(IsReadyToStart(*table, MAX_TASKS + 5));
}

//--- iXML line

TEST(TaskTexts, IxmlLineShowsTrackDataAndOriginator) {
    auto table = NewTable();
    TaskRecord& task = table->tasks[0];
    SetUpTask(task, 2, 16, 48000, 1000, LAYOUT_MONO);
    EXPECT_EQ("Not available.", Info(*table, INFO_IXML));

    task.trackDataValid = 1;
    // Originator, date and time are joined by single spaces even when they are empty, so three
    // empty texts leave two spaces.
    EXPECT_EQ("Valid Track Data;\n  ", Info(*table, INFO_IXML));

    task.trackNamesValid = 1;
    strcpy(task.originator, "Recorder");
    strcpy(task.originationTime, "12:00:00");
    // The date is still empty, which is why two spaces separate the originator and the time.
    EXPECT_EQ("Valid Track Data incl. Names;\nRecorder  12:00:00", Info(*table, INFO_IXML));
}

// The longest text fills the 327-byte buffer exactly; texts without a terminator stay bounded.
TEST(TaskTexts, LongestIxmlTextFitsTheBuffer) {
    auto table = NewTable();
    TaskRecord& task = table->tasks[0];
    SetUpTask(task, 2, 16, 48000, 1000, LAYOUT_MONO);
    task.trackDataValid = 1;
    task.trackNamesValid = 1;
    // 98 characters of each array are set in a cleared record, so a terminator still follows them
    // in this first half.
    memset(task.originator, 'a', 98);
    memset(task.originationDate, 'b', 98);
    memset(task.originationTime, 'c', 98);

    // The 8 extra bytes act as a guard: they must still hold '#' after the call, or the text ran
    // past its capacity.
    char text[TASK_TEXT_CAPACITY + 8];
    memset(text, '#', sizeof text);
    FormatTaskInfo(INFO_IXML, *table, 0, text);
    std::string expected = "Valid Track Data incl. Names;\n" + std::string(98, 'a') + " " +
                           std::string(98, 'b') + " " + std::string(98, 'c');
    // 30 characters for the first line with its line break, 3 * 98 for the texts and 2 spaces make
    // 326; the terminator is byte 327.
    EXPECT_EQ(326u, expected.size());
    EXPECT_EQ(expected, text);
    EXPECT_EQ(std::string(8, '#'), std::string(text + TASK_TEXT_CAPACITY, 8));

    // A record whose texts fill their arrays without a terminator.
    memset(task.originator, 'a', sizeof task.originator);
    memset(task.originationDate, 'b', sizeof task.originationDate);
    memset(task.originationTime, 'c', sizeof task.originationTime);
    memset(text, '#', sizeof text);
    FormatTaskInfo(INFO_IXML, *table, 0, text);
    // The expected text is the same as before, so each array contributes at most 98 characters
    // even when it is filled to its end.
    EXPECT_EQ(expected, text);
    EXPECT_EQ(std::string(8, '#'), std::string(text + TASK_TEXT_CAPACITY, 8));
}

//--- Error texts

TEST(TaskTexts, ErrorTextsByCode) {
    // Indexed by error code, so the order of the lines is part of the test. Code 0 and the unknown
    // code 11 give an empty text.
    const char* const expected[] = {
        "",
        "Input file can not be read.",
        "No System Memory available.",
        "Following input file does not match start file format.",
        "Output file can not be written.",
        "Output file can not be created.",
        "Maximum number of tasks reached.",
        "Can not open selected input file.",
        "Selected input file is too small.",
        "Selected input file has incompatible WAV format.",
        "Output file name is already in use.",
        "",
    };
    for (int32_t code = 0; code <= 11; ++code) {
        SCOPED_TRACE(code);
        char text[100];
        memset(text, 'x', sizeof text);
        GetErrorText(code, text);
        EXPECT_STREQ(expected[code], text);
    }
    char text[100];
    // A negative code must not be used as an index into a table of texts; it gives an empty text
    // like any other unknown code.
    GetErrorText(-1, text);
    EXPECT_STREQ("", text);
}

TEST(TaskTexts, AddFailureMessage) {
    char text[TASK_TEXT_CAPACITY];
    FormatAddFailure(ERR_INPUT_FORMAT, text);
    EXPECT_STREQ("File could not be added to list.\n\nSelected input file has incompatible WAV "
                 "format.",
                 text);
    // Code 0 has an empty error text, but the first sentence and the blank line after it remain.
    FormatAddFailure(0, text);
    EXPECT_STREQ("File could not be added to list.\n\n", text);
}
