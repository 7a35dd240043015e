#include "FolderInputs.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#include "CliOutput.h"
#include "FileAccess.h"
#include "PathQueries.h"
#include "RecordingChain.h"
#include "TaskLoading.h"
#include "TaskSetup.h"
#include "TaskTable.h"

namespace {

struct FolderEntries {
    std::vector<std::string> files;    // names of regular files
    std::vector<std::string> folders;  // names of sub-folders (not links to them: no loops)
};

bool ListFolder(const std::string& folder, FolderEntries& entries) {
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") {
            continue;
        }
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            entries.files.push_back(name);
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            entries.folders.push_back(name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
#else
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        struct stat status;
        if (name == "." || name == ".." || lstat((folder + "/" + name).c_str(), &status) != 0) {
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            entries.folders.push_back(name);
        } else if (S_ISREG(status.st_mode) ||
                   (S_ISLNK(status.st_mode) && !IsDirectory(folder + "/" + name))) {
            entries.files.push_back(name);  // a link to a file is taken like the file
        }
    }
    closedir(dir);
#endif
    std::sort(entries.files.begin(), entries.files.end());
    std::sort(entries.folders.begin(), entries.folders.end());
    return true;
}

bool HasWavExtension(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        c = static_cast<char>(c | 0x20);
    }
    return tail == ".wav";
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && IsPathSeparator(folder.back())) {
        return folder + name;
    }
    return folder + PATH_SEPARATOR + name;
}

// Windows file names ignore the case of ASCII letters: the engine probes "QMR01_02.WAV" where the
// card may hold "QMR01_02.wav".
std::string NameKey(std::string path) {
#ifdef _WIN32
    for (char& c : path) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c | 0x20);
        }
    }
#endif
    return path;
}

class FolderPlanner {
public:
    FolderPlanner(const CliOptions& options, std::vector<PlannedTask>& tasks, std::FILE* err)
        : m_options(options), m_tasks(tasks), m_err(err), m_scratch(new TaskTable) {
        m_scratch->options = EngineOptionsFor(options);
    }

    // `relative`: the sub-folder path below the INPUT folder, mirrored under --output.
    bool AddFolder(const std::string& folder, const std::string& relative) {
        FolderEntries entries;
        if (!ListFolder(folder, entries)) {
            PrintError(m_err, folder + ": the folder cannot be read");
            return false;
        }
        bool ok = true;
        for (const std::string& name : entries.files) {
            if (HasWavExtension(name)) {
                ok = AddRecording(Join(folder, name), relative) && ok;
            }
        }
        if (m_options.recursive) {
            for (const std::string& name : entries.folders) {
                ok =
                    AddFolder(Join(folder, name), relative.empty() ? name : Join(relative, name)) &&
                    ok;
            }
        }
        return ok;
    }

private:
    // Chains are found the way a dropped file finds them: the engine loads the file and probes
    // its successors. The members it takes are no tasks of their own; a file it does not take (a
    // successor after a break in the chain) starts a task of its own, so no audio is left behind.
    bool AddRecording(const std::string& path, const std::string& relative) {
        if (m_members.count(NameKey(path)) != 0) {
            return true;
        }
        int32_t error = LoadTask(*m_scratch, 0, path.c_str());
        if (error != 0) {
            ReportRefusedInput(path, error, m_err);
            return false;
        }
        char member[PATH_CAPACITY];
        for (int m = 1; m < m_scratch->tasks[0].chainLength; ++m) {
            if (BuildMemberPath(*m_scratch, 0, m, member)) {
                m_members.insert(NameKey(member));
            }
        }
        RemoveTask(*m_scratch, 0);
        PlannedTask task;
        task.input = path;
        if (!m_options.output.empty()) {
            task.outputFolder =
                relative.empty() ? m_options.output : Join(m_options.output, relative);
            task.makeFolder = !relative.empty();
        }
        m_tasks.push_back(task);
        return true;
    }

    const CliOptions& m_options;
    std::vector<PlannedTask>& m_tasks;
    std::FILE* m_err;
    std::unique_ptr<TaskTable> m_scratch;  // one slot used to load each file once
    std::set<std::string> m_members;       // later chain members already taken, by NameKey
};

}  // namespace

bool PlanTasks(const CliOptions& options, std::vector<PlannedTask>& tasks, std::FILE* err) {
    tasks.clear();
    FolderPlanner planner(options, tasks, err);
    bool ok = true;
    for (const std::string& input : options.inputs) {
        if (!IsDirectory(input)) {
            tasks.push_back(PlannedTask{input, "", false});
            continue;
        }
        if (!options.output.empty() && !IsDirectory(options.output)) {
            PrintError(
                err, "with a folder INPUT, --output must be an existing folder: " + options.output);
            return false;
        }
        ok = planner.AddFolder(input, "") && ok;
    }
    if (ok && tasks.empty()) {
        std::string folders;
        for (const std::string& input : options.inputs) {
            folders += (folders.empty() ? "" : ", ") + input;
        }
        PrintError(err, "no WAV recordings found in " + folders);
        return false;  // a wrong folder must not pass for a card copied in full
    }
    return ok;
}

bool MakeFolders(const std::string& folder, int32_t* error) {
    if (error != nullptr) {
        *error = 0;
    }
    if (folder.empty() || IsDirectory(folder)) {
        return true;
    }
    size_t end = folder.size();
    while (end > 0 && IsPathSeparator(folder[end - 1])) {
        --end;
    }
    size_t parentEnd = end;
    while (parentEnd > 0 && !IsPathSeparator(folder[parentEnd - 1])) {
        --parentEnd;
    }
    if (parentEnd > 0 && !MakeFolders(folder.substr(0, parentEnd), error)) {
        return false;
    }
#ifdef _WIN32
    if (CreateDirectoryA(folder.c_str(), nullptr) != 0) {
        return true;
    }
    const int32_t reason = static_cast<int32_t>(GetLastError());
#else
    if (mkdir(folder.c_str(), 0777) == 0) {
        return true;
    }
    const int32_t reason = errno;
#endif
    if (IsDirectory(folder)) {
        return true;  // made by someone else in the meantime
    }
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}
