#include "TaskReports.h"

#include <string>
#include <vector>

#include "CliOutput.h"
#include "EngineConvert.h"
#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "OutputPlan.h"
#include "PathQueries.h"
#include "SizeText.h"
#include "SpaceCheck.h"
#include "TaskWarnings.h"

namespace {

const char* const kInfoLabels[] = {"Audio Data", "Audio Time", "Req. Space", "State", "iXML"};
constexpr int LABEL_WIDTH = 12;  // "Req. Space: " and the like, aligned

void PrintLabelled(std::FILE* out, const char* label, const std::string& text) {
    std::string line = label[0] != '\0' ? std::string(label) + ":" : "";
    line.resize(LABEL_WIDTH, ' ');
    PrintLine(out, "  " + line + text);
}

// The iXML text puts the originator texts on a line of their own; any line break inside them
// came from the file and is printed escaped like every other control character.
void PrintIxml(std::FILE* out, const char* text) {
    std::string ixml = text;
    size_t lineBreak = ixml.find('\n');
    PrintLabelled(out, kInfoLabels[INFO_IXML], ixml.substr(0, lineBreak));
    if (lineBreak != std::string::npos) {
        PrintLabelled(out, "", ixml.substr(lineBreak + 1));
    }
}

// One output the dry run checks, and the problems it found for it.
struct CheckedOutput {
    std::string path;
    std::vector<std::string> problems;
};

// The first folder on the way from `existing` down to `folder` (which the run creates) whose name
// a file (not a folder) already has: the run's creation of the folder fails there. Empty: none.
std::string FileInFolderPlace(const std::string& folder, const std::string& existing) {
    std::string blocked;
    std::string path = folder;
    while (!path.empty() && IsPathSeparator(path.back())) {
        path.pop_back();
    }
    while (!path.empty() && path != existing && path != ".") {
        if (PathExists(path) && !IsDirectory(path)) {
            blocked = path;  // the last one found is the nearest to `existing`
        }
        const std::string parent = FolderPart(path);
        if (parent == path) {
            break;
        }
        path = parent;
    }
    return blocked;
}

// Whatever can be known without writing: the folder, the name's length, a name the task uses
// twice, a file of that name. The creation of the outputs would fail on each of these. A folder
// the run creates (`folderMade`) is created in the nearest folder above it that exists: that one
// is asked in its place.
void CheckPlannedOutputs(std::vector<CheckedOutput>& outputs, bool folderMade) {
    const std::string folder = FolderOf(outputs.front().path);
    const std::string asked = folderMade ? NearestExistingFolder(folder) : folder;
    if (!folderMade && !folder.empty() && !IsDirectory(folder)) {
        outputs.front().problems.push_back("no such directory");
        return;  // nothing more can be asked of a folder that is not there
    }
    if (int32_t error = FolderWriteError(asked)) {
        outputs.front().problems.push_back("the directory cannot be written (" +
                                           SystemReason(error) + ")");
    }
    if (folderMade) {
        const std::string blocked = FileInFolderPlace(folder, asked);
        if (!blocked.empty()) {
            outputs.front().problems.push_back("the folder " + blocked +
                                               " cannot be created: a file of that name is there");
            return;
        }
    }
    const size_t maxName = MaxNameLength(asked);
    for (size_t k = 0; k < outputs.size(); ++k) {
        CheckedOutput& output = outputs[k];
        const std::string name = output.path.substr(folder.size());
        for (size_t j = 0; j < k; ++j) {
            if (SameFileName(name, outputs[j].path.substr(folder.size()))) {
                output.problems.push_back("a second output of the task has this name");
                break;
            }
        }
        if (NameLength(name) > maxName) {
            output.problems.push_back("the file name is longer than the file system allows (" +
                                      std::to_string(NameLength(name)) + ", at most " +
                                      std::to_string(maxName) + ")");
        }
        if (PathExists(output.path)) {
            output.problems.push_back("exists");
        }
        // What the run would meet before its first file: another run's, or an interrupted one's.
        const std::string temporary = TemporaryOutputPath(output.path);
        if (!temporary.empty() && FileNameExists(temporary.c_str())) {
            output.problems.push_back(
                FileInUseByOther(temporary.c_str())
                    ? "its temporary file " + temporary +
                          " is in use by another run, which is writing this output"
                    : "its temporary file " + temporary +
                          " is an unfinished output that an interrupted run left; --continue "
                          "removes it or finishes the task");
        }
    }
}

// The list the options chose for task `index`; null where the layout decides (an empty list: the
// layout's own mismatch).
const OutputList* ChosenOutputs(const std::vector<OutputList>* lists, int index) {
    if (lists == nullptr || static_cast<size_t>(index) >= lists->size() ||
        (*lists)[static_cast<size_t>(index)].outputs.empty()) {
        return nullptr;
    }
    return &(*lists)[static_cast<size_t>(index)];
}

// The outputs of task `index` the run would leave out, by `marks`; none where the layout decides
// (`list` null).
std::vector<bool> LeftOutOf(const std::vector<std::vector<bool>>* marks, const OutputList* list,
                            int index) {
    if (marks == nullptr || list == nullptr || static_cast<size_t>(index) >= marks->size()) {
        return {};
    }
    return (*marks)[static_cast<size_t>(index)];
}

// "3 files, 0.42 GB total", headers and iXML chunks included; "(RF64)" when one of them is.
std::string ListedSpaceText(const TaskTable& table, int index, const OutputList& list) {
    const TaskRecord& task = table.tasks[index];
    const uint64_t bytesPerSample = (task.bitsPerSample + 7u) / 8u;
    const uint64_t frameBytes = bytesPerSample * task.channels;
    const uint64_t frames = frameBytes == 0 ? 0 : task.totalDataBytes / frameBytes;
    // The same header as without --channels: the bext copy goes in front of every output.
    const OutputSet set =
        PlanOutputSet(table, index, &list, TaskOutputBasis(table, index, frames * bytesPerSample));
    bool rf64 = false;
    for (const PlannedOutput& output : set.outputs) {
        rf64 = rf64 || output.rf64;
    }
    char text[TASK_TEXT_CAPACITY];
    std::snprintf(text, sizeof text, "%zu file%s%s, %2.2f GB total", list.outputs.size(),
                  list.outputs.size() == 1 ? "" : "s", rf64 ? " (RF64)" : "",
                  static_cast<double>(TaskOutputBytes(table, index, 1, &list)) / 1073741824.0);
    return text;
}

}  // namespace

void PrintTaskInfo(const TaskTable& table, int count, std::FILE* out,
                   const std::vector<OutputList>* outputLists, const std::string& destinationBase,
                   const std::vector<std::string>& destinationRoots) {
    for (int i = 0; i < count; ++i) {
        const TaskRecord& task = table.tasks[i];
        if (i > 0) {
            PrintLine(out, "");
        }
        PrintLine(out, task.inputPath);
        char name[PATH_CAPACITY];
        for (int m = 0; GetMemberName(table, i, m, name); ++m) {
            std::string entry = name;
            if (m > task.lastMember) {
                entry += " (not included)";
            }
            PrintLabelled(out, m == 0 ? "Members" : "", entry);
        }
        char note[FAILURE_TEXT_CAPACITY];
        if (FormatChainStop(table, i, FAILURE_FULL, note)) {
            PrintLabelled(out, "", std::string("warning: ") + note);
        }
        for (const std::string& line : TaskWarningLines(table, i)) {
            PrintLabelled(out, "", line);
        }
        if (destinationRoots.empty()) {
            PrintLabelled(out, "Output", task.outputBase);
        }
        for (size_t d = 0; d < destinationRoots.size(); ++d) {
            PrintLabelled(out, d == 0 ? "Output" : "",
                          PathInDestination(task.outputBase, destinationBase, destinationRoots[d]));
        }
        char text[TASK_TEXT_CAPACITY];
        for (int kind = INFO_AUDIO_DATA; kind <= INFO_IXML; ++kind) {
            FormatTaskInfo(kind, table, i, text);
            const OutputList* list = ChosenOutputs(outputLists, i);
            if (kind == INFO_REQ_SPACE && list != nullptr) {
                PrintLabelled(out, kInfoLabels[kind], ListedSpaceText(table, i, *list));
            } else if (kind == INFO_IXML) {
                PrintIxml(out, text);
            } else {
                PrintLabelled(out, kInfoLabels[kind], text);
            }
        }
    }
}

// The engine's limit on a path, as the run names it too.
constexpr char TOO_LONG_OUTPUT[] = ": an output path would be longer than 999 characters";

// The outputs of task `i` in the destination `root` (empty: the task's base), as ListOutputFiles
// lists and checks them; 1 when the run would fail there.
namespace {

int ListDestinationFiles(const TaskTable& table, int i, const OutputList* list,
                         const std::vector<bool>& marks, const std::string& root, std::FILE* out,
                         std::FILE* err, const DryRunPlan& plan) {
    const TaskRecord& task = table.tasks[i];
    int status = 0;
    OutputSetBasis basis = TaskOutputBasis(table, i, 0);
    basis.leftOut = marks;
    if (!root.empty()) {
        basis.destinationBase = plan.destinationBase;
        basis.destinations.push_back(root);
    }
    const OutputSet set = PlanOutputSet(table, i, list, basis);
    if (!set.pathsFit) {
        PrintError(err, std::string(task.inputPath) + TOO_LONG_OUTPUT);
        return 1;
    }
    std::vector<CheckedOutput> outputs;
    std::vector<std::string> leftOut;
    for (const PlannedOutput& output : set.outputs) {
        outputs.push_back({output.path, {}});
    }
    if (outputs.empty()) {
        return status;
    }
    const bool folderMade =
        plan.foldersMade != nullptr && !(*plan.foldersMade)[static_cast<size_t>(i)].empty();
    CheckPlannedOutputs(outputs, folderMade);
    bool wouldFail = false;
    for (size_t k = 0; k < outputs.size(); ++k) {
        const CheckedOutput& output = outputs[k];
        // A silent output is written and then deleted: its problems are the run's all the same.
        if (set.outputs[k].leftOut) {
            leftOut.push_back(output.path);
        } else {
            PrintLine(out, (plan.showTasks ? "  " : "") + output.path);
        }
        for (const std::string& problem : output.problems) {
            PrintError(err, output.path + ": " + problem + "; the conversion of " + task.inputPath +
                                " would fail");
            status = 1;
            wouldFail = true;
        }
    }
    if (!leftOut.empty()) {
        PrintLine(out, (plan.showTasks ? "  (" : "(") + LeftOutText(leftOut) + ")");
    }
    // --bits: what the outputs hold; what the conversion rounds or clips takes a read of
    // every sample, which the dry run does not make.
    if (set.samples.converts) {
        PrintLine(out, (plan.showTasks ? "  (" : "(") + ConversionPlanText(set.samples) + ")");
    }
    // FLAC: what the files take is known only once encoded; the space check counts the most.
    if (set.container != nullptr && set.container->encoded) {
        PrintLine(out, std::string(plan.showTasks ? "  (" : "(") + "FLAC, level " +
                           std::to_string(set.flacLevel) + ": at most " +
                           SizeText(TaskOutputBytes(table, i, 1, list)) +
                           ", the size uncompressed, which the space check counts)");
    }
    // The run checks the space before the task's first file, like the problems above. A task
    // that would fail leaves nothing behind: it takes no space from the tasks after it.
    if (plan.claimedSpace != nullptr) {
        std::map<std::string, uint64_t> unclaimed = *plan.claimedSpace;
        std::string refusal =
            CheckTaskSpace(table, i, wouldFail ? &unclaimed : plan.claimedSpace, list, marks,
                           root.empty() ? "" : FolderPart(outputs.front().path));
        if (!refusal.empty()) {
            PrintError(err, std::string(task.inputPath) + ": " + refusal);
            status = 1;
        }
    }
    return status;
}

}  // namespace

int ListOutputFiles(const TaskTable& table, int count, std::FILE* out, std::FILE* err,
                    const DryRunPlan& plan) {
    int status = 0;
    for (int i = 0; i < count; ++i) {
        const TaskRecord& task = table.tasks[i];
        if (plan.showTasks) {
            PrintLine(out, task.inputPath);
        }
        if (GetTaskStatus(table, i) == STATUS_MISMATCH) {
            char text[TASK_TEXT_CAPACITY];
            FormatTaskInfo(INFO_STATE, table, i, text);
            PrintError(err, std::string(task.inputPath) + ": " + text);
            status = 1;
            continue;
        }
        // Found from the files' lengths: the run would fail on such a member and keep nothing.
        for (const std::string& note : ShortMemberNotes(table, i)) {
            PrintError(err, std::string(task.inputPath) + ": " + note);
            status = 1;
        }
        const OutputList* list = ChosenOutputs(plan.outputLists, i);
        const std::vector<bool> marks = LeftOutOf(plan.leftOut, list, i);
        // Each destination in turn; one alone is the task's base.
        std::vector<std::string> roots = plan.destinationRoots;
        if (roots.empty()) {
            roots.push_back("");
        }
        for (const std::string& root : roots) {
            if (ListDestinationFiles(table, i, list, marks, root, out, err, plan) != 0) {
                status = 1;
            }
        }
    }
    return status;
}

// The task's own earlier output of the same name made the creation fail: that file is the task's,
// deleted with the failure. A file that is still there was not the task's.
std::string DescribeTaskFailure(const TaskTable& table, int index, FailureRecord failure) {
    if (failure.path != nullptr && failure.path[0] != '\0' && IsTaskIndex(index)) {
        const TaskRecord& task = table.tasks[index];
        const int32_t width = GroupWidthFor(TaskLayout(table, index), task.channels);
        int named = 0;
        for (int channel = 0; channel < task.channels && width > 0; channel += width) {
            char path[PATH_CAPACITY];
            if (BuildOutputPath(table, index, channel, path) && SameFileName(path, failure.path)) {
                ++named;
            }
        }
        failure.sharedName = named >= 2 && !PathExists(failure.path);
    }
    char text[FAILURE_TEXT_CAPACITY];
    FormatTaskFailure(table, index, failure, FAILURE_FULL, text);
    return text;
}
