/*
 * Fills the task table from the command line in two steps. LoadInputs gives each accepted input
 * the next slot and reports the refused ones; ApplyTaskSettings then sets layout, last chain
 * member and output base. The second step pairs tasks and inputs by index, which holds only when
 * every input loaded, so it must not follow a LoadInputs that returned false. Both steps carry on
 * past a bad input, so one run reports the problems of several.
 */
#include "TaskSetup.h"

#include "CliOutput.h"
#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "PathQueries.h"

namespace {

// Index just past the last separator: 4 for "/in/take.wav", 0 without a separator, the full size
// when the path ends in one.
size_t FileNameStart(const std::string& path) {
    size_t start = path.size();
    while (start > 0 && !IsPathSeparator(path[start - 1])) {
        --start;
    }
    return start;
}

// An empty directory would yield a path starting with the separator, so callers pass a non-empty
// one.
std::string JoinPath(const std::string& directory, const std::string& name) {
    if (!directory.empty() && IsPathSeparator(directory.back())) {
        return directory + name;
    }
    return directory + PATH_SEPARATOR + name;
}

// "take.wav" -> "take"; a leading dot (".wav" alone) is a name, not an extension.
std::string StripExtension(const std::string& path) {
    size_t nameStart = FileNameStart(path);
    size_t dot = path.rfind('.');
    // A dot before the name belongs to a folder: in "a.b/take" the dot is at 1 and the name starts
    // at 4, so nothing is cut.
    if (dot == std::string::npos || dot <= nameStart) {
        return path;
    }
    return path.substr(0, dot);
}

std::string InputStem(const std::string& input) {
    // Stripping never cuts before the name's start, so the index taken from the full input still
    // fits the shortened text.
    return StripExtension(input).substr(FileNameStart(input));
}

}  // namespace

bool LoadInputs(TaskTable& table, const CliOptions& options, std::FILE* err) {
    bool allLoaded = true;
    int count = 0;
    for (const std::string& input : options.inputs) {
        // `count` moves on only after success, so a refused input's slot is taken by the next one.
        int32_t error = LoadTask(table, count, input.c_str());
        if (error == 0) {
            char note[FAILURE_TEXT_CAPACITY];
            if (FormatChainStop(table, count, FAILURE_FULL, note)) {
                PrintLine(err, std::string("warning: ") + note);  // loaded all the same, shorter
            }
            ++count;
            continue;
        }
        // Reported before the next input is opened, because the text asks the file layer for its
        // last error.
        ReportRefusedInput(input, error, err);
        allLoaded = false;
    }
    return allLoaded;
}

void ReportRefusedInput(const std::string& input, int32_t error, std::FILE* err) {
    PrintError(err, input + ": " + LoadRefusalText(input, error));
}

// The file layer keeps the reason of the open that failed; a path too long for the engine was
// never opened, and the engine's text says all there is.
std::string LoadRefusalText(const std::string& path, int32_t error) {
    char text[TASK_TEXT_CAPACITY];
    GetErrorText(error, text);
    std::string line = std::string("File could not be added to list. ") + text;
    // size() leaves out the terminating zero, so a path exactly as long as the capacity already
    // does not fit.
    if (error == ERR_INPUT_OPEN && path.size() >= PATH_CAPACITY) {
        line += " (the path is longer than 999 characters)";
    } else if (error == ERR_INPUT_OPEN) {
        const std::string reason = SystemReason(FileLastError());
        if (!reason.empty()) {
            line += " (" + reason + ")";
        }
    }
    return line;
}

// With one input, --output is a directory and basic name, unless it names an existing directory,
// which then takes the input's name like it does with several inputs.
bool ApplyTaskSettings(TaskTable& table, const CliOptions& options, std::FILE* err,
                       const std::vector<std::string>* outputFolders) {
    const int count = static_cast<int>(options.inputs.size());
    const bool outputIsDirectory = !options.output.empty() && IsDirectory(options.output);
    // These checks come before any task is changed, so a refusal here leaves the table as it was
    // loaded.
    for (const std::string& output : options.outputs) {
        const bool directory = IsDirectory(output);
        if (count > 1 && !directory) {
            PrintError(err,
                       "with several INPUTs, --output must be an existing directory: " + output);
            return false;
        }
        if (directory != outputIsDirectory) {
            // Every destination gets the same names: a directory takes the input's, a path not.
            const std::string is = " is an existing directory", isNot = " is not";
            PrintError(err, "--output " + output + (directory ? is : isNot) + ", and --output " +
                                options.output + (directory ? isNot : is) +
                                "; give directories only, or none");
            return false;
        }
    }
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        TaskRecord& task = table.tasks[i];
        const std::string& input = options.inputs[static_cast<size_t>(i)];
        task.layout = options.layout;
        // A negative value keeps the chain as loaded. Members count from 0: a chain of 3 takes 0
        // to 2, and 3 is refused.
        if (options.lastMember >= 0) {
            if (options.lastMember >= task.chainLength) {
                PrintError(err, input + ": --last " + std::to_string(options.lastMember) +
                                    ", but the recording has " + std::to_string(task.chainLength) +
                                    " chain member(s), 0 to " +
                                    std::to_string(task.chainLength - 1));
                ok = false;
                // The refused task gets no output base here; the remaining inputs are still
                // checked.
                continue;
            }
            SelectLastMember(table, i, options.lastMember);
        }
        const std::string ownFolder =
            outputFolders != nullptr ? (*outputFolders)[static_cast<size_t>(i)] : "";
        // The first case that applies wins. For "/in/take.wav", an own folder "/out/a" gives
        // "/out/a/take", no --output gives "/in/take", an existing directory "/out" gives
        // "/out/take", and otherwise --output itself is the base. Further destinations are only
        // checked above; they do not shape the base.
        std::string base = !ownFolder.empty()       ? JoinPath(ownFolder, InputStem(input))
                           : options.output.empty() ? StripExtension(input)
                           : outputIsDirectory      ? JoinPath(options.output, InputStem(input))
                                                    : options.output;
        if (!SetTaskOutput(table, i, base.c_str(), count)) {
            PrintError(err, input + ": the output path is longer than 999 characters: " + base);
            ok = false;
        }
    }
    return ok;
}
