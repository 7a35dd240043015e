/*
 * Words the notes about a task's recording from what loading stored in its TaskRecord. The
 * functions that fill a buffer empty it first and write to it only once every test has passed, so
 * a false return leaves it empty. Member notes depend on lastMember, so they must be asked for
 * again after SelectLastMember moves it. For time stamps, TaskChainGapWarnings collects the
 * members' timings, lets FindChainGaps judge them and has ChainGapWarning word each gap.
 */
#include "RecordingNotes.h"

#include <cstdio>
#include <cstring>

#include "ChainMemberPath.h"
#include "RecordingChain.h"
#include "TaskTable.h"
#include "TaskTexts.h"

bool FormatStartWarning(const TaskTable& table, int index, char* text) {
    text[0] = '\0';
    if (!IsTaskIndex(index)) {
        return false;
    }
    const TaskRecord& task = table.tasks[index];
    char path[PATH_CAPACITY];
    // The file is named by its number in the recording, not by a member index: it lies before the
    // first file, so it is no member of this chain.
    if (task.startGapNumber <= 0 ||
        !BuildChainNumberPath(table, index, task.startGapNumber, path)) {
        return false;
    }
    char reason[TASK_TEXT_CAPACITY] = "is missing";
    if (task.startGapError != 0) {
        char error[TASK_TEXT_CAPACITY];
        GetErrorText(task.startGapError, error);
        // The error text loses its full stop because it lands inside the parentheses of a longer
        // sentence, as in "is refused: Can not open selected input file".
        size_t length = strlen(error);
        if (length > 0 && error[length - 1] == '.') {
            error[length - 1] = '\0';
        }
        snprintf(reason, sizeof reason, "is refused: %.200s", error);
    }
    // A file name holds at most 255 bytes on the systems we run on: the warning always fits.
    snprintf(text, PATH_CAPACITY,
             "%.255s does not start its recording (%.255s %s): if the recorder cut the file in the "
             "middle of a frame, its channels are shifted.",
             FileNamePart(task.inputPath), FileNamePart(path), reason);
    return true;
}

bool FormatMemberNote(const TaskTable& table, int index, int member, int kind, char* text) {
    text[0] = '\0';
    if (!IsTaskIndex(index)) {
        return false;
    }
    const TaskRecord& task = table.tasks[index];
    char name[PATH_CAPACITY];
    // Members behind lastMember are not converted, so nothing is said of them.
    if (member < 0 || member > task.lastMember || !GetMemberName(table, index, member, name)) {
        return false;
    }
    // Two of the notes need a member that follows: bytes dropped at the very end have no audio
    // behind them, and a short last file can still be converted as far as it goes. With lastMember
    // at 2, only members 0 and 1 can get them.
    const bool beforeLast = member < task.lastMember;
    // A file name holds at most 255 bytes on the systems we run on: every note fits.
    switch (kind) {
    case NOTE_UNSTATED_SIZE:
        if (!task.memberSizeUnstated[member]) {
            return false;
        }
        snprintf(text, PATH_CAPACITY,
                 "%.255s: the header stated no data size (the recorder did not finish it); its "
                 "audio is read up to the end of the file",
                 name);
        return true;
    case NOTE_PARTIAL_SAMPLES: {
        const unsigned dropped = task.memberBytesDropped[member];
        if (!beforeLast || dropped == 0) {
            return false;
        }
        // memberDataBytes was already lowered to whole 3-byte samples, so the dropped bytes are
        // added back to tell what the header states: 3000 stored and 1 dropped give 3001.
        snprintf(text, PATH_CAPACITY,
                 "%.255s states %llu data bytes, not whole 24-bit samples: its last %s skipped "
                 "and the audio after it may be wrong.",
                 name,
                 static_cast<unsigned long long>(task.memberDataBytes[member] + dropped),
                 dropped == 1 ? "byte is" : "2 bytes are");
        return true;
    }
    case NOTE_SHORT_FILE:
        if (!beforeLast || task.memberBytesMissing[member] == 0) {
            return false;
        }
        snprintf(text, PATH_CAPACITY,
                 "%.255s ends %llu bytes before its stated data size: the conversion would fail "
                 "on it (choose it as the last file to convert the part before it)",
                 name, static_cast<unsigned long long>(task.memberBytesMissing[member]));
        return true;
    default:
        return false;
    }
}

std::string ChainGapWarning(const std::vector<ChainMemberTiming>& members, const ChainGap& gap,
                            uint32_t sampleRate) {
    // gap.member is the later of the two files, so 0 has no file before it to name, and the length
    // in seconds below divides by the rate.
    if (gap.member == 0 || gap.member >= members.size() || sampleRate == 0) {
        return "";
    }
    // The sign only tells a gap from an overlap and is read again below; the amount is worded from
    // the size alone.
    const uint64_t frames = static_cast<uint64_t>(gap.frames < 0 ? -gap.frames : gap.frames);
    char amount[64];
    // This is 0.01 s in whole numbers: at 48000 Hz, 480 frames read "0.01 s" and 479 read "479
    // samples". In seconds, a gap of 100 samples would show as "0.00 s".
    if (frames * 100 >= sampleRate) {
        std::snprintf(amount, sizeof amount, "%.2f s", static_cast<double>(frames) / sampleRate);
    } else {
        std::snprintf(amount, sizeof amount, "%llu sample%s",
                      static_cast<unsigned long long>(frames), frames == 1 ? "" : "s");
    }
    const std::string& member = members[gap.member].name;
    const std::string& before = members[gap.member - 1].name;
    if (gap.frames > 0) {
        return member + " starts " + amount + " after " + before +
               " ends: the recorder may have lost audio there";
    }
    return member + " starts " + amount + " before " + before +
           " ends: their time stamps overlap there";
}

std::vector<std::string> TaskChainGapWarnings(const TaskTable& table, int index) {
    std::vector<std::string> warnings;
    if (!IsTaskIndex(index)) {
        return warnings;
    }
    const uint32_t rate = table.tasks[index].sampleRate;
    const std::vector<ChainMemberTiming> members = TaskMemberTimings(table, index);
    // Each gap refers to its file by index, so ChainGapWarning must get the same members list that
    // FindChainGaps judged.
    for (const ChainGap& gap : FindChainGaps(members, rate)) {
        warnings.push_back(ChainGapWarning(members, gap, rate));
    }
    return warnings;
}
