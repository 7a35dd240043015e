#include "FolderInputs.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "CliOutput.h"
#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "FolderListing.h"
#include "PathQueries.h"
#include "TaskSetup.h"
#include "WalkedEntries.h"

#ifdef _WIN32
#endif

namespace {

struct FolderEntries {
    std::vector<std::string> files;          // names of regular files
    std::vector<std::string> folders;        // names of sub-folders (not links to them: no loops)
    std::vector<std::string> linkedFolders;  // names of links to folders, never followed
    std::vector<std::string> unnamed;        // names this system cannot pass on unchanged
};

// Lists `folder` without the entries a walk leaves alone. False when it cannot be read, with the
// system's error number in `error`.
bool ListFolder(const std::string& folder, FolderEntries& entries, int32_t& error) {
    std::vector<FolderEntry> listed;
    if (!ListFolderEntries(folder, listed, error)) {
        return false;
    }
    for (const FolderEntry& entry : listed) {
        if (entry.kind == ENTRY_UNNAMED) {
            entries.unnamed.push_back(entry.name);
        } else if (IsLeftAloneByWalk(entry.name, entry.hiddenOrSystem)) {
            continue;
        } else if (entry.kind == ENTRY_FILE) {
            entries.files.push_back(entry.name);
        } else if (entry.kind == ENTRY_FOLDER) {
            entries.folders.push_back(entry.name);
        } else {
            entries.linkedFolders.push_back(entry.name);
        }
    }
    std::sort(entries.files.begin(), entries.files.end());
    std::sort(entries.folders.begin(), entries.folders.end());
    std::sort(entries.linkedFolders.begin(), entries.linkedFolders.end());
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

// One key for every spelling of a file: what it is on the disk, or its name when that cannot be
// asked.
std::string FileKey(const std::string& path) {
    std::string identity = FileIdentity(path);
    return identity.empty() ? "name:" + NameKey(path) : identity;
}

class FolderPlanner {
public:
    FolderPlanner(const CliOptions& options, std::vector<PlannedTask>& tasks, std::FILE* err)
        : m_options(options), m_tasks(tasks), m_err(err), m_scratch(new TaskTable) {
        SetReadRules(*m_scratch, EngineOptionsFor(options));
        for (const std::string& output : options.outputs) {
            m_outputIdentities.push_back(FileIdentity(output));
        }
    }

    int Refused() const { return m_refused; }
    int SkippedFolders() const { return m_skippedFolders; }

    // A task whose file is a later member of another task's chain, whatever the order of the
    // INPUTs (`QMR01_03.WAV QMR01_01.WAV`, `card/QMR01_02.WAV card`), is left out with the note:
    // that chain converts its audio already.
    void LeaveOutLaterMembers() {
        m_taskMembers.resize(m_tasks.size());
        std::vector<std::string> keys;
        for (const PlannedTask& task : m_tasks) {
            keys.push_back(FileKey(task.input));
        }
        std::vector<PlannedTask> kept;
        for (size_t i = 0; i < m_tasks.size(); ++i) {
            const size_t chain = ChainHolding(keys, i);
            if (chain == i) {
                kept.push_back(m_tasks[i]);
            } else {
                PrintLine(m_err, "note: " + m_tasks[i].input + ": part of the chain of " +
                                     m_tasks[chain].input);
            }
        }
        m_tasks = kept;
    }

    // A file INPUT is one task, unless it is a later member of an earlier INPUT's chain: that
    // chain converts it already, and a task of its own would write its audio a second time. (A
    // later INPUT's chain is found by LeaveOutLaterMembers, once every INPUT is planned.)
    void AddFile(const std::string& path) {
        auto member = m_members.find(FileKey(path));
        if (member != m_members.end()) {
            PrintLine(m_err, "note: " + path + ": part of the chain of " + member->second);
            return;
        }
        if (LoadTask(*m_scratch, 0, path.c_str()) == 0) {
            NoteMembers(path);  // a refused file is reported when the round loads it
        }
        m_tasks.push_back(PlannedTask{path, "", false});
        m_taskMembers.resize(m_tasks.size());
    }

    // A folder INPUT: false when it cannot be read, is the output folder or holds no WAV file.
    bool AddInputFolder(const std::string& folder) {
        if (IsOutputFolder(folder)) {
            PrintError(m_err, folder +
                                  ": this is the --output folder, which is never read as "
                                  "input; choose another --output");
            return false;
        }
        m_wavFiles = 0;
        m_folderFiles.clear();
        if (!AddFolder(folder, "")) {
            return false;
        }
        if (m_wavFiles == 0) {
            PrintError(m_err, "no WAV recordings found in " + folder);
            return false;  // a wrong folder must not pass for a card copied in full
        }
        return true;
    }

private:
    // `relative`: the sub-folder path below the INPUT folder, mirrored under --output. The output
    // folder and everything below it is skipped: a second run must not convert its own outputs.
    // A sub-folder that cannot be read is one line with the system's reason: the rest of the card
    // converts, and the run's status and totals count it. The INPUT folder itself is refused.
    bool AddFolder(const std::string& folder, const std::string& relative) {
        FolderEntries entries;
        int32_t error = 0;
        if (!ListFolder(folder, entries, error)) {
            if (relative.empty()) {
                PrintError(m_err,
                           folder + ": the folder cannot be read (" + SystemReason(error) + ")");
                return false;
            }
            PrintError(m_err, folder + ": skipped: " + SystemReason(error));
            m_skippedFolders += 1;
            return true;
        }
        for (const std::string& name : entries.unnamed) {
            if (HasWavExtension(name)) {
                PrintError(m_err,
                           JoinPath(folder, name) +
                               ": skipped: a name that this system cannot pass on unchanged");
                m_refused += 1;
            }
        }
        for (const std::string& name : entries.files) {
            if (HasWavExtension(name)) {
                m_wavFiles += 1;
                AddRecording(JoinPath(folder, name), relative);
            }
        }
        if (!m_options.recursive) {
            return true;
        }
        for (const std::string& name : entries.linkedFolders) {
            PrintLine(m_err,
                      "note: " + JoinPath(folder, name) + ": a link to a folder, not followed");
        }
        bool ok = true;
        for (const std::string& name : entries.folders) {
            const std::string path = JoinPath(folder, name);
            if (!IsOutputFolder(path)) {
                ok = AddFolder(path, relative.empty() ? name : JoinPath(relative, name)) && ok;
            }
        }
        return ok;
    }

    // The task whose chain holds task i's file as a later member; i itself when none does. Two
    // spellings of one file are no chain of each other (they are refused as one file given
    // twice), nor are two tasks that hold each other through links.
    size_t ChainHolding(const std::vector<std::string>& keys, size_t i) const {
        for (size_t j = 0; j < keys.size(); ++j) {
            if (j != i && keys[j] != keys[i] && m_taskMembers[j].count(keys[i]) != 0 &&
                m_taskMembers[i].count(keys[j]) == 0) {
                return j;
            }
        }
        return i;
    }

    // A card may hold one file under two names (a link beside the file it points to): the folder
    // INPUT takes it once, under its first name, and notes the second. The same file given by two
    // INPUTs stays a refusal of the run.
    bool NotedAsSecondName(const std::string& key, const std::string& path) {
        auto taken = m_folderFiles.emplace(key, path);
        if (taken.second) {
            return false;
        }
        PrintLine(m_err, "note: " + path + ": the same file as " + taken.first->second +
                             ", taken once");
        return true;
    }

    bool IsOutputFolder(const std::string& folder) const {
        const std::string identity = FileIdentity(folder);
        return !identity.empty() && std::find(m_outputIdentities.begin(), m_outputIdentities.end(),
                                              identity) != m_outputIdentities.end();
    }

    // Chains are found the way a dropped file finds them: the engine loads the file and probes
    // its successors. The members it takes are no tasks of their own; a file it does not take (a
    // successor after a break in the chain) starts a task of its own, so no audio is left behind.
    // A file that cannot be added is reported and skipped: the rest of the card converts.
    void AddRecording(const std::string& path, const std::string& relative) {
        const std::string key = FileKey(path);
        if (m_members.count(key) != 0) {
            return;
        }
        if (NotedAsSecondName(key, path)) {
            return;
        }
        int32_t error = LoadTask(*m_scratch, 0, path.c_str());
        if (error != 0) {
            PrintError(m_err, path + ": skipped: " + LoadRefusalText(path, error));
            m_refused += 1;
            return;
        }
        NoteMembers(path);
        PlannedTask task;
        task.input = path;
        if (!m_options.output.empty()) {  // --info may go without it
            task.outputFolder =
                relative.empty() ? m_options.output : JoinPath(m_options.output, relative);
            task.makeFolder = !relative.empty();
        }
        m_tasks.push_back(task);
        m_taskMembers.resize(m_tasks.size());
    }

    // The later members the task loaded in slot 0 of the scratch table converts: all found, or
    // up to --last.
    void NoteMembers(const std::string& first) {
        const TaskRecord& task = m_scratch->tasks[0];
        int last = task.chainLength - 1;
        if (m_options.lastMember >= 0 && m_options.lastMember < last) {
            last = m_options.lastMember;
        }
        char member[PATH_CAPACITY];
        for (int m = 1; m <= last; ++m) {
            if (BuildMemberPath(*m_scratch, 0, m, member)) {
                m_members.emplace(FileKey(member), first);
                m_taskMembers.resize(m_tasks.size() + 1);  // of the task about to be planned
                m_taskMembers.back().insert(FileKey(member));
            }
        }
        RemoveTask(*m_scratch, 0);
    }

    const CliOptions& m_options;
    std::vector<PlannedTask>& m_tasks;
    std::FILE* m_err;
    std::unique_ptr<TaskTable> m_scratch;          // one slot used to load each file once
    std::map<std::string, std::string> m_members;  // later chain members taken: key -> first file
    std::map<std::string, std::string> m_folderFiles;  // of the current folder INPUT: key -> name
    std::vector<std::set<std::string>> m_taskMembers;  // per planned task: its later members' keys
    std::vector<std::string> m_outputIdentities;       // of each --output folder
    int m_wavFiles = 0;                            // WAV files seen in the current folder INPUT
    int m_refused = 0;                             // WAV files of folders that were refused
    int m_skippedFolders = 0;                      // sub-folders that could not be read
};

}  // namespace

bool PlanTasks(const CliOptions& options, std::vector<PlannedTask>& tasks, std::FILE* err,
               int& refusedFiles, int* skippedFolders) {
    tasks.clear();
    refusedFiles = 0;
    for (const std::string& input : options.inputs) {
        if (!IsDirectory(input)) {
            continue;
        }
        // Outputs never land on the card, and a card holds many recordings, not one chain.
        // --info writes nothing and needs no --output.
        if (options.output.empty() && !options.info) {
            PrintError(err,
                       "a folder INPUT needs --output, an existing folder off the card: " + input);
            return false;
        }
        for (const std::string& output : options.outputs) {
            if (!IsDirectory(output)) {
                PrintError(err,
                           "with a folder INPUT, --output must be an existing folder: " + output);
                return false;
            }
        }
        if (options.lastMember >= 0) {
            PrintError(err,
                       "--last names the members of one recording; it cannot be used with "
                       "a folder INPUT: " +
                           input);
            return false;
        }
    }
    FolderPlanner planner(options, tasks, err);
    bool ok = true;
    for (const std::string& input : options.inputs) {
        if (IsDirectory(input)) {
            ok = planner.AddInputFolder(input) && ok;
        } else {
            planner.AddFile(input);
        }
    }
    planner.LeaveOutLaterMembers();
    refusedFiles = planner.Refused();
    if (skippedFolders != nullptr) {
        *skippedFolders = planner.SkippedFolders();
    }
    return ok;
}

bool MakeFolders(const std::string& folder, int32_t* error, std::vector<std::string>* created) {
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
    if (parentEnd > 0 && !MakeFolders(folder.substr(0, parentEnd), error, created)) {
        return false;
    }
#ifdef _WIN32
    const bool made = CreateDirectoryW(SystemPath(folder).c_str(), nullptr) != 0;
    const int32_t reason = made ? 0 : static_cast<int32_t>(GetLastError());
#else
    const bool made = mkdir(folder.c_str(), 0777) == 0;
    const int32_t reason = made ? 0 : errno;
#endif
    if (made) {
        if (created != nullptr) {
            created->push_back(folder);
        }
        return true;
    }
    if (IsDirectory(folder)) {
        return true;  // made by someone else in the meantime
    }
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

// Removing a folder fails while it holds anything: only empty ones go.
void RemoveEmptyFolders(const std::vector<std::string>& created) {
    for (auto folder = created.rbegin(); folder != created.rend(); ++folder) {
#ifdef _WIN32
        RemoveDirectoryW(SystemPath(*folder).c_str());
#else
        rmdir(folder->c_str());
#endif
    }
}
