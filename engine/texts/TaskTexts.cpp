#include "TaskTexts.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ContainerTable.h"
#include "ConversionJob.h"
#include "OutputNames.h"
#include "TaskTable.h"

namespace {

constexpr double BYTES_PER_GB = 1073741824.0;  // sizes are shown in units of 2^30 bytes

const char* const kErrorTexts[] = {
    "",                                                         // 0: no error
    "Input file can not be read.",                              // ERR_INPUT_READ
    "No System Memory available.",                              // ERR_NO_MEMORY
    "Following input file does not match start file format.",   // ERR_MEMBER_FORMAT
    "Output file can not be written.",                          // ERR_OUTPUT_WRITE
    "Output file can not be created.",                          // ERR_OUTPUT_CREATE
    "Maximum number of tasks reached.",                         // ERR_TOO_MANY_TASKS
    "Can not open selected input file.",                        // ERR_INPUT_OPEN
    "Selected input file is too small.",                        // ERR_INPUT_TOO_SMALL
    "Selected input file has incompatible WAV format.",         // ERR_INPUT_FORMAT
    "Output file name is already in use.",                      // ERR_OUTPUT_IN_USE
};
constexpr int32_t LAST_ERROR = ERR_OUTPUT_IN_USE;

const char* ErrorText(int32_t error) {
    return error >= 1 && error <= LAST_ERROR ? kErrorTexts[error] : "";
}

// `layout`: the one the task is split in (TaskLayout).
bool IsMismatched(const TaskRecord& task, int32_t layout) {
    return task.channels % 2 != 0 && layout == LAYOUT_STEREO;
}

// Bytes per second of the audio as the conversion reads it: samples sit in whole bytes, so a
// 12-bit file counts 2 bytes per sample. Computed in 64 bits: no wrap for any header.
uint64_t ByteRate(const TaskRecord& task) {
    uint64_t bytesPerSample = (static_cast<uint64_t>(task.bitsPerSample) + 7) / 8;
    return bytesPerSample * task.channels * task.sampleRate;
}

// A byte rate of 0 (a header with rate, channels or bits 0) reads as no time at all.
void FormatAudioTime(const TaskRecord& task, char* text) {
    uint64_t byteRate = ByteRate(task);
    uint64_t seconds = byteRate == 0 ? 0 : task.totalDataBytes / byteRate;
    snprintf(text, TASK_TEXT_CAPACITY, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, seconds / 3600,
             seconds / 60 % 60, seconds % 60);
}

// Whether the layout's outputs are written as RF64: each holds whole frames of the input, each
// frame giving one group of channels to the file, behind the header its container has. Asked of
// the container table itself: the text allocates nothing.
bool OutputsNeedRf64(const TaskRecord& task, int32_t layout) {
    const uint64_t bytesPerSample = (static_cast<uint64_t>(task.bitsPerSample) + 7) / 8;
    const uint64_t frameBytes = bytesPerSample * task.channels;
    if (frameBytes == 0) {
        return false;
    }
    const uint64_t groupWidth = static_cast<uint64_t>(GroupWidthFor(layout, task.channels));
    const uint64_t dataBytes = task.totalDataBytes / frameBytes * groupWidth * bytesPerSample;
    const OutputContainer& container = ChooseContainer(task.floatSamples != 0);
    return IsRf64Output(container, dataBytes, container.headerBytes(task.bextBytes));
}

// A channel count of 0 gives 0.00 per file instead of a division by zero. The "(RF64)" note is
// decided by the writer's own test on the bytes it will write.
void FormatRequiredSpace(const TaskRecord& task, int32_t layout, char* text) {
    double total = static_cast<double>(task.totalDataBytes) / BYTES_PER_GB;
    double perFile = 0.0;
    if (layout == LAYOUT_MULTI) {
        perFile = total;
    } else if (task.channels != 0) {
        perFile = layout == LAYOUT_STEREO ? total / (task.channels * 0.5) : total / task.channels;
    }
    const char* format = OutputsNeedRf64(task, layout) ? "%2.2f GB per file (RF64), %2.2f GB total"
                                                       : "%2.2f GB per file, %2.2f GB total";
    snprintf(text, TASK_TEXT_CAPACITY, format, perFile, total);
}

void FormatState(const TaskTable& table, int index, char* text) {
    switch (GetTaskStatus(table, index)) {
    case STATUS_READY:
        snprintf(text, TASK_TEXT_CAPACITY, "File(s) prepared for conversion.");
        break;
    case STATUS_NO_OUTPUT:
        snprintf(text, TASK_TEXT_CAPACITY, "No output directory and file name selected.");
        break;
    case STATUS_MISMATCH:
        snprintf(text, TASK_TEXT_CAPACITY, "Missmatch: 2 channel format / odd channel count.");
        break;
    case STATUS_RUNNING:
        snprintf(text, TASK_TEXT_CAPACITY, "Conversion running, %2.2f GB done.",
                 static_cast<double>(table.job.bytesDone) / BYTES_PER_GB);
        break;
    case STATUS_DONE:
        snprintf(text, TASK_TEXT_CAPACITY, "Conversion done.");
        break;
    case STATUS_ERROR:
        snprintf(text, TASK_TEXT_CAPACITY, "%s", ErrorText(table.tasks[index].error));
        break;
    }
}

// The iXML reader stores at most 98 bytes per text; the precision keeps even a record without a
// terminator inside its own array, and the longest result (326 characters) inside the buffer.
void FormatIxml(const TaskRecord& task, char* text) {
    if (!task.trackDataValid) {
        snprintf(text, TASK_TEXT_CAPACITY, "Not available.");
        return;
    }
    const char* format = task.trackNamesValid ? "Valid Track Data incl. Names;\n%.98s %.98s %.98s"
                                              : "Valid Track Data;\n%.98s %.98s %.98s";
    snprintf(text, TASK_TEXT_CAPACITY, format, task.originator, task.originationDate,
             task.originationTime);
}

}  // namespace

//--- Status

// While a batch runs, only its current task is shown running; the others wait, whatever they
// lack, because the batch decides about them when it reaches them.
TaskStatus GetTaskStatus(const TaskTable& table, int index) {
    if (!IsTaskIndex(index)) {
        return STATUS_READY;
    }
    const TaskRecord& task = table.tasks[index];
    if (task.error != ERR_NONE) {
        return STATUS_ERROR;
    }
    if (task.done) {
        return STATUS_DONE;
    }
    if (table.job.state != JOB_IDLE && table.job.state != JOB_COMPLETE) {
        return table.job.current == index ? STATUS_RUNNING : STATUS_READY;
    }
    if (task.outputBase[0] == '\0') {
        return STATUS_NO_OUTPUT;
    }
    if (IsMismatched(task, TaskLayout(table, index))) {
        return STATUS_MISMATCH;
    }
    return STATUS_READY;
}

// Done tasks are skipped; an error from an earlier batch does not hold Start back (the task is
// tried again), except a shared output base, which only a new output clears.
bool IsReadyToStart(const TaskTable& table, int count) {
    if (count > MAX_TASKS) {
        count = MAX_TASKS;
    }
    bool anyToDo = false;
    for (int i = 0; i < count; ++i) {
        const TaskRecord& task = table.tasks[i];
        if (task.done) {
            continue;
        }
        if (task.outputBase[0] == '\0' || IsMismatched(task, TaskLayout(table, i)) ||
            task.error == ERR_OUTPUT_IN_USE) {
            return false;
        }
        anyToDo = true;
    }
    return anyToDo;
}

//--- Texts

void FormatTaskInfo(int kind, const TaskTable& table, int index, char* text) {
    text[0] = '\0';
    if (!IsTaskIndex(index)) {
        return;
    }
    const TaskRecord& task = table.tasks[index];
    switch (kind) {
    case INFO_AUDIO_DATA:
        snprintf(text, TASK_TEXT_CAPACITY, "%i channels, %u Hz", task.channels,
                 static_cast<unsigned>(task.sampleRate));
        break;
    case INFO_AUDIO_TIME:
        FormatAudioTime(task, text);
        break;
    case INFO_REQ_SPACE:
        FormatRequiredSpace(task, TaskLayout(table, index), text);
        break;
    case INFO_STATE:
        FormatState(table, index, text);
        break;
    case INFO_IXML:
        FormatIxml(task, text);
        break;
    default:  // not a TaskInfoKind: the text stays empty
        break;
    }
}

void GetErrorText(int32_t error, char* text) {
    const char* source = ErrorText(error);
    memcpy(text, source, strlen(source) + 1);
}

void FormatAddFailure(int32_t error, char* text) {
    snprintf(text, TASK_TEXT_CAPACITY, "File could not be added to list.\n\n%s", ErrorText(error));
}

void FormatShortMemberReason(uint64_t missingBytes, char* text) {
    snprintf(text, TASK_TEXT_CAPACITY,
             "it ends %" PRIu64
             " bytes before its stated data size; choose it as the last file to convert the part "
             "before it",
             missingBytes);
}
