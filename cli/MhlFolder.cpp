#include "MhlFolder.h"

#include <algorithm>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

#include "C4Id.h"
#include "EngineIo.h"
#include "FolderInputs.h"
#include "MhlChain.h"
#include "PathQueries.h"

#ifdef _WIN32
#endif

namespace {

constexpr uint64_t LONGEST_CHAIN_BYTES = 64 * 1048576;  // 1 MiB holds about 5000 generations
constexpr uint32_t WRITE_PIECE_BYTES = 1048576;

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && IsPathSeparator(folder.back())) {
        return folder + name;
    }
    return folder + PATH_SEPARATOR + name;
}

std::string WithReason(const std::string& text, int32_t error) {
    char reason[256];
    FormatSystemError(error, reason, sizeof reason);
    return reason[0] != '\0' ? text + " (" + reason + ")" : text;
}

// The names of the files in `folder`; empty when it cannot be read.
std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
#ifdef _WIN32
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(SystemPath(Join(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::string name;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            ToCodePageExactly(found.cFileName, name)) {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
#else
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        names.push_back(entry->d_name);
    }
    closedir(dir);
#endif
    return names;
}

// The number a manifest's name starts with ("0007_Gig_....mhl": 7); 0 for other names.
int GenerationOfName(const std::string& name) {
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
        ++digits;
    }
    const bool manifest = digits >= 4 && digits <= 6 && digits < name.size() &&
                          name[digits] == '_' && name.size() > 4 &&
                          name.compare(name.size() - 4, 4, ".mhl") == 0;
    return manifest ? std::stoi(name.substr(0, digits)) : 0;
}

// Reads the whole (small) file into `text`; false with the system's error number.
bool ReadWholeFile(const std::string& path, std::string& text, int32_t& error) {
    error = 0;
    FileHandle file = FileOpenRead(path.c_str());
    uint64_t length = 0;
    if (file == NO_FILE || !FileLength(file, &length)) {
        error = FileLastError();
        FileClose(file);
        return false;
    }
    if (length > LONGEST_CHAIN_BYTES) {
        FileClose(file);
        return false;
    }
    text.assign(static_cast<size_t>(length), '\0');
    bool failed = false;
    const uint32_t got =
        length > 0 ? FileRead(file, &text[0], static_cast<uint32_t>(length), &failed) : 0;
    if (failed) {
        error = FileLastError();
    }
    FileClose(file);
    return !failed && got == length;
}

// Writes `text` into the new file `path` (never one that exists), held against other runs while
// it is written, and forces it onto the device. False with the system's error number; a file it
// created goes again.
bool WriteNewFile(const std::string& path, const std::string& text, int32_t& error) {
    error = 0;
    FileHandle file = FileCreateNew(path.c_str());
    if (file == NO_FILE) {
        error = FileLastError();
        return false;
    }
    FileSetHidden(path.c_str(), true);  // only its looks: not a reason to fail
    FileHandle hold = FileHoldAgainstOthers(path.c_str());
    bool ok = true;
    for (size_t at = 0; ok && at < text.size();) {
        const uint32_t piece =
            static_cast<uint32_t>(std::min<size_t>(text.size() - at, WRITE_PIECE_BYTES));
        const uint32_t wrote = FileWrite(file, text.data() + at, piece);
        ok = wrote == piece;
        at += wrote;
    }
    ok = ok && FileFlushToDevice(file);
    if (!ok) {
        error = FileLastError();
    }
    FileClose(hold);
    FileClose(file);
    FileSetHidden(path.c_str(), false);
    if (!ok) {
        FileDelete(path.c_str());
    }
    return ok;
}

// The chain as it stands: the file of that name, or, after a run cut off while it replaced it,
// the earlier chain it had moved aside. Empty text where there is none yet. The earlier chain
// beside a newer one that lists everything it does is what such a run left: it goes.
std::string ReadChain(const std::string& chain, const std::string& aside, std::string& text,
                      std::vector<MhlChainEntry>& entries) {
    text.clear();
    entries.clear();
    std::string from = chain;
    if (!FileNameExists(chain.c_str())) {
        if (!FileNameExists(aside.c_str())) {
            return "";
        }
        from = aside;
    }
    int32_t error = 0;
    std::string reason;
    if (!ReadWholeFile(from, text, error)) {
        return WithReason("the chain of the hash lists cannot be read: " + from, error);
    }
    if (!ReadMhlChain(text, entries, reason)) {
        return from + ": not a chain of hash lists this program can add to (" + reason +
               "); nothing was written";
    }
    if (from == chain && FileNameExists(aside.c_str())) {
        std::string asideText;
        std::vector<MhlChainEntry> asideEntries;
        const bool contained =
            ReadWholeFile(aside, asideText, error) &&
            ReadMhlChain(asideText, asideEntries, reason) &&
            std::all_of(asideEntries.begin(), asideEntries.end(), [&](const MhlChainEntry& a) {
                return std::any_of(entries.begin(), entries.end(), [&](const MhlChainEntry& b) {
                    return a.number == b.number && a.path == b.path && a.c4 == b.c4;
                });
            });
        if (!contained || !FileDelete(aside.c_str())) {
            return aside + ": an earlier chain of hash lists beside " + chain +
                   " that lists what that does not; nothing was written";
        }
    }
    return "";
}

// Puts `newChain` (written whole) in the place of `chain`, the earlier one moved aside first.
std::string ReplaceChain(const std::string& newChain, const std::string& chain,
                         const std::string& aside) {
    const bool earlier = FileNameExists(chain.c_str());
    if (earlier && !FileRenameNew(chain.c_str(), aside.c_str())) {
        return WithReason("the chain of the hash lists cannot be replaced: " + chain,
                          FileLastError());
    }
    if (!FileRenameNew(newChain.c_str(), chain.c_str())) {
        const int32_t error = FileLastError();
        if (earlier) {
            FileRenameNew(aside.c_str(), chain.c_str());
        }
        return WithReason("the chain of the hash lists cannot be given its name: " + chain, error);
    }
    // The earlier chain moved aside, by this call or by one cut off before it could remove it.
    if (FileNameExists(aside.c_str())) {
        FileDelete(aside.c_str());
    }
    return "";
}

}  // namespace

std::string WriteMhlGeneration(const std::string& root, const MhlGeneration& generation,
                               MhlWritten* written) {
    const std::string problem = CheckMhlGeneration(generation);
    if (!problem.empty()) {
        return problem;
    }
    if (!IsDirectory(root)) {
        return "not an existing folder for the hash list: " + root;
    }
    const std::string folder = Join(root, MHL_FOLDER_NAME);
    const std::string chain = Join(folder, MHL_CHAIN_NAME);
    const std::string newChain = TemporaryOutputPath(chain);
    const std::string aside = Join(folder, std::string(".") + MHL_CHAIN_NAME + ".previous");
    if (FileNameExists(newChain.c_str()) && FileInUseByOther(newChain.c_str())) {
        return newChain + ": in use by another run, which is adding to this hash list";
    }
    std::vector<std::string> created;
    int32_t error = 0;
    if (!MakeFolders(folder, &error, &created)) {
        return WithReason("the folder of the hash lists cannot be created: " + folder, error);
    }
    // A chain an interrupted run was writing is no more than a copy of the chain plus one entry.
    if (FileNameExists(newChain.c_str()) && !FileDelete(newChain.c_str())) {
        return WithReason(
            "an unfinished chain an interrupted run left cannot be removed: " + newChain,
            FileLastError());
    }
    std::string chainText;
    std::vector<MhlChainEntry> entries;
    std::string failure = ReadChain(chain, aside, chainText, entries);
    if (!failure.empty()) {
        RemoveEmptyFolders(created);
        return failure;
    }

    MhlChainEntry entry;
    for (const MhlChainEntry& earlier : entries) {
        entry.number = std::max(entry.number, earlier.number);
    }
    for (const std::string& name : FileNamesIn(folder)) {
        entry.number = std::max(entry.number, GenerationOfName(name));
    }
    ++entry.number;
    entry.path = MhlManifestName(entry.number, FolderName(root), generation.creator.created);
    const std::string manifest = Join(folder, entry.path);
    const std::string manifestTemporary = TemporaryOutputPath(manifest);
    if (FileNameExists(manifest.c_str())) {
        RemoveEmptyFolders(created);
        return "the hash list's name is taken: " + manifest + "; nothing was replaced";
    }
    if (!WriteNewFile(manifestTemporary, ComposeMhlManifest(generation), error)) {
        RemoveEmptyFolders(created);
        return WithReason("the hash list cannot be written: " + manifestTemporary, error);
    }
    if (!FileRenameNew(manifestTemporary.c_str(), manifest.c_str())) {
        error = FileLastError();
        FileDelete(manifestTemporary.c_str());
        RemoveEmptyFolders(created);
        return WithReason("the hash list cannot be given its name: " + manifest, error);
    }
    entry.c4 = C4IdOfFile(manifest);
    if (entry.c4.empty()) {
        failure = WithReason("the hash list cannot be read back: " + manifest, FileLastError());
    } else {
        const std::string text =
            chainText.empty() ? ComposeMhlChain({entry}) : AppendToMhlChain(chainText, entry);
        if (!WriteNewFile(newChain, text, error)) {
            failure =
                WithReason("the chain of the hash lists cannot be written: " + newChain, error);
        } else {
            failure = ReplaceChain(newChain, chain, aside);
            if (!failure.empty()) {
                FileDelete(newChain.c_str());
            }
        }
    }
    if (!failure.empty()) {
        FileDelete(manifest.c_str());  // ours, named by this call
        RemoveEmptyFolders(created);
        return failure;
    }
    FileFlushFolder(folder.c_str());
    if (written != nullptr) {
        written->number = entry.number;
        written->manifestPath = manifest;
        written->c4 = entry.c4;
    }
    return "";
}
