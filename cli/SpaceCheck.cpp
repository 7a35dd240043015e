#include "SpaceCheck.h"

#include <cstdio>
#include <cwchar>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/statvfs.h>
#endif

#include "BextChunk.h"
#include "CodePageText.h"
#include "ConversionJob.h"
#include "IxmlChunk.h"
#include "LongPaths.h"
#include "OutputList.h"
#include "OutputNames.h"
#include "PathQueries.h"
#include "RecordingChain.h"
#include "SizeText.h"
#include "TaskTable.h"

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

// The bytes of the listed outputs on the disk; with `keptOnly`, of those the run keeps (a silent
// output that it deletes when the task is done takes no space from the tasks after it).
uint64_t ListedOutputBytes(const TaskTable& table, int index, uint64_t unitBytes,
                           const OutputList& list, bool keptOnly) {
    const TaskRecord& task = table.tasks[index];
    const uint64_t bytesPerSample = (task.bitsPerSample + 7u) / 8u;
    const uint64_t frames = ReadableDataBytes(table, index) / (bytesPerSample * task.channels);
    uint64_t total = 0;
    std::vector<uint8_t> listedChunk;
    for (size_t k = 0; k < list.outputs.size(); ++k) {
        if (keptOnly && k < list.leftOut.size() && list.leftOut[k]) {
            continue;
        }
        const uint64_t audio = frames * bytesPerSample * list.outputs[k].size();
        BuildListedIxmlChunk(task, list, k, listedChunk);
        const uint64_t fileBytes =
            OutputHeaderBytes(task.bextBytes, task.floatSamples != 0) + audio + audio % 2 +
            listedChunk.size();
        total += RoundUp(fileBytes, unitBytes);
    }
    return total;
}

}  // namespace

// The iXML chunk is built for the task alone in a table of its own: the builder reads the job's
// current task and group width, which belong to the run.
uint64_t TaskOutputBytes(const TaskTable& table, int index, uint64_t unitBytes,
                         const OutputList* list) {
    if (!IsTaskIndex(index) || table.tasks[index].channels == 0 || unitBytes == 0) {
        return 0;
    }
    const TaskRecord& task = table.tasks[index];
    const int32_t width = GroupWidthFor(task.layout, task.channels);
    const uint64_t bytesPerSample = (task.bitsPerSample + 7u) / 8u;
    const uint64_t frames = ReadableDataBytes(table, index) / (bytesPerSample * task.channels);
    const uint64_t headerBytes = OutputHeaderBytes(task.bextBytes, task.floatSamples != 0);
    if (list != nullptr) {
        return ListedOutputBytes(table, index, unitBytes, *list, false);
    }
    const uint64_t audioBytes = frames * bytesPerSample * static_cast<uint64_t>(width);
    std::unique_ptr<TaskTable> scratch;
    std::unique_ptr<uint8_t[]> chunk;
    if (task.trackDataValid) {
        scratch = std::make_unique<TaskTable>();
        scratch->tasks[0] = task;
        scratch->job.current = 0;
        scratch->job.groupWidth = width;
        chunk = std::make_unique<uint8_t[]>(IXML_CHUNK_MAX_BYTES);
    }
    uint64_t total = 0;
    for (int channel = 0; channel < task.channels; channel += width) {
        uint64_t chunkBytes = chunk ? 8 + BuildIxmlChunk(*scratch, chunk.get(), channel) : 0;
        total +=
            RoundUp(headerBytes + audioBytes + audioBytes % 2 + chunkBytes,
                    unitBytes);
    }
    return total;
}

std::string CheckTaskSpace(const TaskTable& table, int index,
                           std::map<std::string, uint64_t>* claimed, const OutputList* list) {
    if (!IsTaskIndex(index)) {
        return "";
    }
    const std::string folder = FolderPart(table.tasks[index].outputBase);
    FreeSpace space;
    if (!QueryFreeSpace(NearestExistingFolder(folder), space)) {
        return "";
    }
    const uint64_t needed = TaskOutputBytes(table, index, space.unitBytes, list);
    uint64_t before = claimed != nullptr ? (*claimed)[space.device] : 0;
    uint64_t left = space.freeBytes > before ? space.freeBytes - before : 0;
    if (needed <= left) {
        if (claimed != nullptr) {
            (*claimed)[space.device] +=
                list != nullptr ? ListedOutputBytes(table, index, space.unitBytes, *list, true)
                                : needed;
        }
        return "";
    }
    std::string neededText, leftText;
    DistinctSizeTexts(needed, left, neededText, leftText);
    return "not enough space on " + folder + ": needs " + neededText + ", " + leftText + " free";
}
