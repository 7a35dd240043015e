/*
 * Gathers what the engine has to say about a loaded task and words it for display, as prefixed
 * lines, as printed warnings with the input path, or as bare notes. Member notes come through one
 * helper that asks for a single kind over the whole chain, so output is grouped by kind first and
 * by member second. Nothing is kept between calls: each one reads the table anew, and a changed
 * last member changes the answer.
 */
#include "TaskWarnings.h"

#include "CliOutput.h"
#include "EngineFormat.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "EngineTexts.h"

namespace {

std::vector<std::string> MemberNotes(const TaskTable& table, int index, int kind) {
    std::vector<std::string> notes;
    char text[PATH_CAPACITY];
    // `lastMember` is an index and is itself included: with 2, members 0, 1 and 2 are asked.
    for (int m = 0; m <= table.tasks[index].lastMember; ++m) {
        if (FormatMemberNote(table, index, m, kind, text)) {
            notes.push_back(text);
        }
    }
    return notes;
}

}  // namespace

std::vector<std::string> TaskWarningLines(const TaskTable& table, int index) {
    std::vector<std::string> lines;
    char text[PATH_CAPACITY];
    if (FormatStartWarning(table, index, text)) {
        lines.push_back(std::string("warning: ") + text);
    }
    for (const std::string& note : MemberNotes(table, index, NOTE_PARTIAL_SAMPLES)) {
        lines.push_back("warning: " + note);
    }
    for (const std::string& note : MemberNotes(table, index, NOTE_SHORT_FILE)) {
        lines.push_back("warning: " + note);
    }
    for (const std::string& gap : TaskChainGapWarnings(table, index)) {
        lines.push_back("warning: " + gap);
    }
    // The only kind worded as a note; PrintTaskWarnings prints neither this kind nor the short
    // files.
    for (const std::string& note : MemberNotes(table, index, NOTE_UNSTATED_SIZE)) {
        lines.push_back("note: " + note);
    }
    return lines;
}

void PrintTaskWarnings(const TaskTable& table, int count, std::FILE* err) {
    for (int i = 0; i < count; ++i) {
        const std::string input = table.tasks[i].inputPath;
        char text[PATH_CAPACITY];
        if (FormatStartWarning(table, i, text)) {
            PrintLine(err, "warning: " + input + ": " + text);
        }
        for (const std::string& note : MemberNotes(table, i, NOTE_PARTIAL_SAMPLES)) {
            PrintLine(err, "warning: " + input + ": " + note);
        }
        for (const std::string& gap : TaskChainGapWarnings(table, i)) {
            PrintLine(err, "warning: " + input + ": " + gap);
        }
    }
}

std::vector<std::string> ShortMemberNotes(const TaskTable& table, int index) {
    return MemberNotes(table, index, NOTE_SHORT_FILE);
}

std::string UnstatedSizeNote(const TaskTable& table, int index) {
    std::string line;
    for (const std::string& note : MemberNotes(table, index, NOTE_UNSTATED_SIZE)) {
        // The leading space lets the result follow other text directly: notes A and B give " A.
        // B.".
        line += " " + note + ".";
    }
    return line;
}
