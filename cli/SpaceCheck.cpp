#include "SpaceCheck.h"

#include <cstdio>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/statvfs.h>
#endif

#include "EngineConvert.h"
#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "PathQueries.h"
#include "SizeText.h"

namespace {

struct FreeSpace {
    uint64_t freeBytes = 0;  // what this user may still write
    uint64_t unitBytes = 1;  // allocation unit: a file takes whole units
    std::string device;      // tells one file system from another
};

bool QueryFreeSpace(const std::string& folder, FreeSpace& space) {
#ifdef _WIN32
    // The folder's volume is asked by its root, which is short whatever the folder's path.
    ULARGE_INTEGER available;
    const std::wstring path = SystemPath(folder);
    std::wstring root(path.size() + 2, L'\0');
    if (!GetVolumePathNameW(path.c_str(), &root[0], static_cast<DWORD>(root.size()))) {
        return false;
    }
    root.resize(wcslen(root.c_str()));
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr)) {
        return false;
    }
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                          &clusters)) {
        space.unitBytes = uint64_t{sectorsPerCluster} * bytesPerSector;
    }
    space.freeBytes = available.QuadPart;
    space.device = ToCodePageForDisplay(root.c_str());
#else
    struct statvfs info;
    struct stat status;
    if (statvfs(folder.c_str(), &info) != 0 || stat(folder.c_str(), &status) != 0) {
        return false;
    }
    space.freeBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    space.unitBytes = info.f_frsize;
    space.device = std::to_string(status.st_dev);
#endif
    if (space.unitBytes == 0) {
        space.unitBytes = 1;
    }
    return true;
}

// The data bytes the conversion can read: the stated sizes, but from the last member no more than
// its file holds. A recorder that lost power leaves a header stating far more than it wrote, and
// the conversion takes that member's bytes up to the end of its file.
uint64_t ReadableDataBytes(const TaskTable& table, int index) {
    const TaskRecord& task = table.tasks[index];
    if (task.lastMember < 0 || task.lastMember >= MAX_MEMBERS) {
        return task.totalDataBytes;
    }
    uint64_t total = 0;
    for (int m = 0; m < task.lastMember; ++m) {
        total += task.memberDataBytes[m];
    }
    uint64_t last = task.memberDataBytes[task.lastMember];
    char member[PATH_CAPACITY];
    const char* path = task.inputPath;
    if (task.lastMember > 0) {
        path = BuildMemberPath(table, index, task.lastMember, member) ? member : nullptr;
    }
    uint64_t fileBytes = 0;
    if (path != nullptr && FileSize(path, fileBytes) && fileBytes < last) {
        last = fileBytes;
    }
    return total + last;
}

uint64_t RoundUp(uint64_t bytes, uint64_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// The output set of task `index` with the audio the conversion can read, in whole frames, and
// the outputs marked in `leftOut` left out.
OutputSet PlanSpaceOutputs(const TaskTable& table, int index, const OutputList* list,
                           const std::vector<bool>& leftOut) {
    const TaskRecord& task = table.tasks[index];
    const uint64_t bytesPerSample = (task.bitsPerSample + 7u) / 8u;
    const uint64_t frames = ReadableDataBytes(table, index) / (bytesPerSample * task.channels);
    OutputSetBasis basis = TaskOutputBasis(table, index, frames * bytesPerSample);
    basis.leftOut = leftOut;
    return PlanOutputSet(table, index, list, basis);
}

// The bytes of the set's outputs on the disk; with `keptOnly`, of those the run keeps (a silent
// output that it deletes when the task is done takes no space from the tasks after it).
uint64_t SetOutputBytes(const OutputSet& set, uint64_t unitBytes, bool keptOnly) {
    uint64_t total = 0;
    for (const PlannedOutput& output : set.outputs) {
        if (!keptOnly || !output.leftOut) {
            total += RoundUp(output.fileBytes, unitBytes);
        }
    }
    return total;
}

uint64_t FilesBytes(const std::vector<uint64_t>& sizes, uint64_t unitBytes) {
    uint64_t total = 0;
    for (uint64_t size : sizes) {
        total += RoundUp(size, unitBytes);
    }
    return total;
}

// `most`: what the needed size counts at its most, said after it; empty: nothing.
std::string NoSpaceText(const std::string& folder, uint64_t needed, uint64_t left,
                        const std::string& most) {
    std::string neededText, leftText;
    DistinctSizeTexts(needed, left, neededText, leftText);
    return "not enough space on " + folder + ": needs " + neededText + most + ", " + leftText +
           " free";
}

}  // namespace

uint64_t TaskOutputBytes(const TaskTable& table, int index, uint64_t unitBytes,
                         const OutputList* list) {
    if (!IsTaskIndex(index) || table.tasks[index].channels == 0 || unitBytes == 0) {
        return 0;
    }
    return SetOutputBytes(PlanSpaceOutputs(table, index, list, {}), unitBytes, false);
}

std::string CheckTaskSpace(const TaskTable& table, int index,
                           std::map<std::string, uint64_t>* claimed, const OutputList* list,
                           const std::vector<bool>& leftOut, const std::string& outputFolder,
                           const std::vector<uint64_t>& alsoWritten) {
    if (!IsTaskIndex(index)) {
        return "";
    }
    const std::string folder =
        outputFolder.empty() ? FolderPart(table.tasks[index].outputBase) : outputFolder;
    FreeSpace space;
    if (!QueryFreeSpace(NearestExistingFolder(folder), space)) {
        return "";
    }
    OutputSet set;  // a task of no channels has no outputs
    if (table.tasks[index].channels != 0) {
        set = PlanSpaceOutputs(table, index, list, leftOut);
    }
    const uint64_t needed =
        SetOutputBytes(set, space.unitBytes, false) + FilesBytes(alsoWritten, space.unitBytes);
    uint64_t before = claimed != nullptr ? (*claimed)[space.device] : 0;
    uint64_t left = space.freeBytes > before ? space.freeBytes - before : 0;
    if (needed <= left) {
        if (claimed != nullptr) {
            // The card's copies into this destination stay on the disk as well.
            (*claimed)[space.device] += SetOutputBytes(set, space.unitBytes, true) +
                                        FilesBytes(alsoWritten, space.unitBytes);
        }
        return "";
    }
    // FLAC outputs are counted at their most: uncompressed.
    const std::string most =
        set.container != nullptr && set.container->encoded ? " (FLAC counted uncompressed)" : "";
    return NoSpaceText(folder, needed, left, most);
}

std::string CheckFilesSpace(const std::string& folder, const std::vector<uint64_t>& sizes) {
    FreeSpace space;
    if (!QueryFreeSpace(NearestExistingFolder(folder), space)) {
        return "";
    }
    const uint64_t needed = FilesBytes(sizes, space.unitBytes);
    return needed <= space.freeBytes ? "" : NoSpaceText(folder, needed, space.freeBytes, "");
}
