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

#include "EngineConvert.h"
#include "EngineFormat.h"
#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "StopRequest.h"
#include "TaskOutputFiles.h"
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

// An earlier run's file against what this run derived from the recording: nothing of it was
// written or read back by this run.
std::string CompareEarlier(const ReadBack& held, const std::vector<uint8_t>& derivedHeader,
                           uint64_t derivedHash, uint64_t derivedBytes) {
    if (held.header != derivedHeader) {
        return "its header differs from the header this run derived from the recording";
    }
    if (held.bytes != derivedBytes) {
        return "it is " + std::to_string(held.header.size() + held.bytes) +
               " bytes long; this run derived " +
               std::to_string(derivedHeader.size() + derivedBytes) + " from the recording";
    }
    if (held.hash != derivedHash) {
        return "the bytes behind its header differ from what this run derived from the recording";
    }
    return "";
}

// Checks one output; empty when it holds what was written. `flush`: the run's own file, just
// written; otherwise an earlier run's, which this run compares with what it derived.
std::string VerifyOutput(const char* path, const std::vector<uint8_t>& writtenHeader,
                         uint64_t writtenHash, uint64_t writtenBytes, uint8_t* block, bool flush,
                         bool& stopped) {
    if (flush && !FlushToDevice(path)) {
        return "cannot be flushed to the disk";
    }
    ReadBack back = ReadOutput(path, writtenHeader.size(), block);
    if (back.stopped) {
        stopped = true;
        return "";
    }
    if (!back.problem.empty() && !flush) {
        // An earlier run's file: this run reads it for the first time.
        return back.problem == "cannot be opened to read it back" ? "cannot be opened to compare it"
               : back.problem == "cannot be read back"            ? "cannot be read"
                                                                  : back.problem;
    }
    if (!back.problem.empty()) {
        return back.problem;
    }
    if (!flush) {
        return CompareEarlier(back, writtenHeader, writtenHash, writtenBytes);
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

std::string CompareOutputFiles(const std::vector<FileToCompare>& files,
                               const WrittenAudio& written, bool flush, bool& stopped) {
    stopped = false;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[READ_BLOCK_BYTES]);
    for (const FileToCompare& file : files) {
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
        } else if (!written.Digest(file.channel, header, hash, bytes)) {
            problem = "it was not written in one piece";
        } else {
            problem = VerifyOutput(file.path.c_str(), header, hash, bytes, block.get(), flush,
                                   stopped);
        }
        // A FLAC file that holds the bytes written is decoded too: its frames and the MD5 of
        // its samples, which its encoder took from the samples split.
        if (problem.empty() && !stopped &&
            InspectOutputFile(file.path).formatTag == FLAC_FORMAT_TAG) {
            problem = FlacDecodeCheck(file.path);
        }
        if (stopped) {
            return "";
        }
        if (!problem.empty()) {
            return std::string("verification failed: ") + file.shownPath + " (" + problem + ")";
        }
    }
    return "";
}

// The outputs the run wrote and kept, read where they are: under their temporary names until the
// run gives them their final ones.
std::string VerifyTaskOutputs(const TaskTable& table, int index, const WrittenAudio& written,
                              bool& stopped, const std::vector<bool>& leftOut) {
    stopped = false;
    std::vector<TaskOutputFile> outputs;
    if (!ListTaskOutputs(table, index, table.job.request.outputs, outputs, leftOut)) {
        return IsTaskIndex(index) ? "verification failed: an output path is too long"
                                  : "verification failed: no such task";
    }
    return VerifyTaskOutputs(outputs, table.job.request.write == OutputWrite::TEMPORARY, written,
                             stopped);
}

std::string VerifyTaskOutputs(const std::vector<TaskOutputFile>& outputs, bool temporary,
                              const WrittenAudio& written, bool& stopped) {
    stopped = false;
    std::vector<FileToCompare> files;
    for (const TaskOutputFile& output : outputs) {
        if (!output.leftOut) {
            files.push_back(
                {output.channel, temporary ? output.temporary : output.path, output.path});
        }
    }
    return CompareOutputFiles(files, written, true, stopped);
}
