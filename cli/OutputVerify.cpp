#include "OutputVerify.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "ConversionJob.h"
#include "FileAccess.h"
#include "IxmlChunk.h"
#include "LongPaths.h"
#include "OutputList.h"
#include "StopRequest.h"
#include "TaskTable.h"
#include "WrittenAudio.h"

namespace {

constexpr uint32_t READ_BLOCK_BYTES = INPUT_BLOCK_BYTES;

// Forces what the system still holds of the file onto the device, then asks it to forget the
// file's cached pages, so that the read-back comes from the disk. Windows has no call that drops
// one file from its cache: there the read-back may be served from memory after the flush.
bool FlushToDevice(const char* path) {
#ifdef _WIN32
    HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return flushed;
#else
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool flushed = fsync(fd) == 0;
    if (flushed) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);  // only a hint: clean pages may stay
    }
    close(fd);
    return flushed;
#endif
}

struct ReadBack {
    std::vector<uint8_t> header;
    uint64_t hash = 0;    // of everything behind the header
    uint64_t bytes = 0;   // behind the header
    std::string problem;  // empty when the whole file could be read
    bool stopped = false;
};

// Reads the header (`headerBytes`: 80, more with a bext copy) and hashes the rest of the file up
// to its end.
ReadBack ReadOutput(const char* path, size_t headerBytes, uint8_t* block) {
    ReadBack result;
    result.header.assign(headerBytes, 0);
    FileHandle file = FileOpenRead(path);
    if (file == NO_FILE) {
        result.problem = "cannot be opened to read it back";
        return result;
    }
    XXH3_state_t* state = XXH3_createState();
    bool failed = false;
    if (state == nullptr || XXH3_64bits_reset(state) != XXH_OK) {
        result.problem = "no memory to read it back";
    } else if (FileRead(file, result.header.data(), static_cast<uint32_t>(headerBytes), &failed) !=
               headerBytes) {
        result.problem = failed ? "cannot be read back" : "shorter than its header";
    }
    while (result.problem.empty()) {
        if (StopRequested()) {
            result.stopped = true;
            break;
        }
        uint32_t got = FileRead(file, block, READ_BLOCK_BYTES, &failed);
        if (failed) {
            result.problem = "cannot be read back";
            break;
        }
        XXH3_64bits_update(state, block, got);
        result.bytes += got;
        if (got == 0) {
            result.hash = XXH3_64bits_digest(state);
            break;
        }
    }
    XXH3_freeState(state);
    FileClose(file);
    return result;
}

// Checks one output; empty when it holds what was written.
std::string VerifyOutput(const char* path, const std::vector<uint8_t>& writtenHeader,
                         uint64_t writtenHash, uint64_t writtenBytes, uint8_t* block,
                         bool& stopped) {
    if (!FlushToDevice(path)) {
        return "cannot be flushed to the disk";
    }
    ReadBack back = ReadOutput(path, writtenHeader.size(), block);
    if (back.stopped) {
        stopped = true;
        return "";
    }
    if (!back.problem.empty()) {
        return back.problem;
    }
    if (back.header != writtenHeader) {
        return "its header read back differs from the header written";
    }
    if (back.bytes != writtenBytes) {
        return "it reads back " + std::to_string(writtenHeader.size() + back.bytes) +
               " bytes long; " + std::to_string(writtenHeader.size() + writtenBytes) +
               " were written";
    }
    if (back.hash != writtenHash) {
        return "the bytes read back behind its header differ from the bytes written";
    }
    return "";
}

}  // namespace

std::string VerifyTaskOutputs(const TaskTable& table, int index, const WrittenAudio& written,
                              bool& stopped) {
    stopped = false;
    if (!IsTaskIndex(index)) {
        return "verification failed: no such task";
    }
    const TaskRecord& task = table.tasks[index];
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[READ_BLOCK_BYTES]);
    // The outputs the run wrote and kept: the command line's list, or the layout's groups.
    std::vector<std::pair<int32_t, std::string>> outputs;
    const OutputList* list = table.job.outputList;
    for (size_t k = 0; list != nullptr && k < list->outputs.size(); ++k) {
        std::string path;
        if (!BuildListedOutputPath(table, index, *list, k, path)) {
            return "verification failed: an output path is too long";
        }
        if (k >= list->leftOut.size() || !list->leftOut[k]) {
            outputs.emplace_back(list->outputs[k].front(), path);
        }
    }
    int32_t width = GroupWidthFor(task.layout, task.channels);
    for (int channel = 0; list == nullptr && channel < task.channels; channel += width) {
        char path[PATH_CAPACITY];
        if (!BuildOutputPath(table, index, channel, path)) {
            return "verification failed: an output path is too long";
        }
        outputs.emplace_back(channel, path);
    }
    for (const auto& output : outputs) {
        const int32_t channel = output.first;
        const char* path = output.second.c_str();
        if (StopRequested()) {
            stopped = true;
            return "";
        }
        std::vector<uint8_t> header;
        uint64_t hash = 0;
        uint64_t bytes = 0;
        std::string problem;
        if (!block) {
            problem = "no memory to read it back";
        } else if (!written.Digest(channel, header, hash, bytes)) {
            problem = "it was not written in one piece";
        } else {
            problem = VerifyOutput(path, header, hash, bytes, block.get(), stopped);
        }
        if (stopped) {
            return "";
        }
        if (!problem.empty()) {
            return std::string("verification failed: ") + path + " (" + problem + ")";
        }
    }
    return "";
}
