#include "TaskReports.h"

#include <string>

#include "ConversionJob.h"
#include "PathQueries.h"
#include "RecordingChain.h"
#include "TaskTable.h"
#include "TaskTexts.h"

namespace {

const char* const kInfoLabels[] = {"Audio Data", "Audio Time", "Req. Space", "State", "iXML"};
constexpr int LABEL_WIDTH = 12;  // "Req. Space: " and the like, aligned

// Continuation lines of a text (the iXML text holds a line break) are indented under the first.
void PrintLabelled(std::FILE* out, const char* label, const char* text) {
    std::string line = label[0] != '\0' ? std::string(label) + ":" : "";
    line.resize(LABEL_WIDTH, ' ');
    std::fprintf(out, "  %s", line.c_str());
    for (const char* p = text; *p != '\0'; ++p) {
        std::fputc(*p, out);
        if (*p == '\n') {
            std::fprintf(out, "  %*s", LABEL_WIDTH, "");
        }
    }
    std::fputc('\n', out);
}

// The folder part of an output path; a bare name lies in the current folder.
bool DirectoryExistsFor(const char* path) {
    std::string folder = path;
    size_t end = folder.size();
    while (end > 0 && !IsPathSeparator(folder[end - 1])) {
        --end;
    }
    return end == 0 || IsDirectory(folder.substr(0, end));
}

}  // namespace

void PrintTaskInfo(const TaskTable& table, int count, std::FILE* out) {
    for (int i = 0; i < count; ++i) {
        const TaskRecord& task = table.tasks[i];
        if (i > 0) {
            std::fputc('\n', out);
        }
        std::fprintf(out, "%s\n", task.inputPath);
        char name[PATH_CAPACITY];
        for (int m = 0; GetMemberName(table, i, m, name); ++m) {
            std::string entry = name;
            if (m > task.lastMember) {
                entry += " (not included)";
            }
            PrintLabelled(out, m == 0 ? "Members" : "", entry.c_str());
        }
        PrintLabelled(out, "Output", task.outputBase);
        char text[TASK_TEXT_CAPACITY];
        for (int kind = INFO_AUDIO_DATA; kind <= INFO_IXML; ++kind) {
            FormatTaskInfo(kind, table, i, text);
            PrintLabelled(out, kInfoLabels[kind], text);
        }
    }
}

int ListOutputFiles(const TaskTable& table, int count, std::FILE* out, std::FILE* err,
                    const std::vector<std::string>* foldersMade, bool showTasks) {
    int status = 0;
    for (int i = 0; i < count; ++i) {
        const TaskRecord& task = table.tasks[i];
        if (showTasks) {
            std::fprintf(out, "%s\n", task.inputPath);
        }
        if (GetTaskStatus(table, i) == STATUS_MISMATCH) {
            char text[TASK_TEXT_CAPACITY];
            FormatTaskInfo(INFO_STATE, table, i, text);
            std::fprintf(err, "tolvane-cli: %s: %s\n", task.inputPath, text);
            status = 1;
            continue;
        }
        int32_t width = GroupWidthFor(task.layout, task.channels);
        for (int channel = 0; channel < task.channels; channel += width) {
            char path[PATH_CAPACITY];
            if (!BuildOutputPath(table, i, channel, path)) {
                std::fprintf(err, "tolvane-cli: %s: an output path would be too long\n",
                             task.inputPath);
                status = 1;
                break;
            }
            std::fprintf(out, showTasks ? "  %s\n" : "%s\n", path);
            const bool folderMade =
                foldersMade != nullptr && !(*foldersMade)[static_cast<size_t>(i)].empty();
            if (channel == 0 && !folderMade && !DirectoryExistsFor(path)) {
                std::fprintf(err, "tolvane-cli: %s: no such directory; the conversion of %s would "
                                  "fail\n", path, task.inputPath);
                status = 1;
            } else if (PathExists(path)) {
                std::fprintf(err, "tolvane-cli: %s: exists; the conversion of %s would fail\n",
                             path, task.inputPath);
                status = 1;
            }
        }
    }
    return status;
}
