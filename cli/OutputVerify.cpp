#include "OutputVerify.h"

#include <new>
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

#include "ByteOrder.h"
#include "ConversionJob.h"
#include "FileAccess.h"
#include "IxmlChunk.h"
#include "OutputList.h"
#include "StopRequest.h"
#include "TaskTable.h"
#include "WrittenAudio.h"

namespace {

constexpr uint32_t READ_BLOCK_BYTES = INPUT_BLOCK_BYTES;
constexpr size_t MAX_TAIL_BYTES = 1 + IXML_CHUNK_MAX_BYTES + 8;  // pad byte and our iXML chunk
constexpr uint32_t DS64_BODY_BYTES = 28;
constexpr uint32_t FMT_BODY_BYTES = 16;

// Forces what the system still holds of the file onto the device, then asks it to forget the
// file's cached pages, so that the read-back comes from the disk. Windows has no call that drops
// one file from its cache: there the read-back may be served from memory after the flush.
bool FlushToDevice(const char* path) {
#ifdef _WIN32
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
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

// Walks the chunks of `bytes` from `position` on; true when they end exactly at its end.
bool ChunksEndAtEnd(const uint8_t* bytes, size_t size, size_t position) {
    if (position > size) {
        return false;  // the pad byte behind odd audio is missing
    }
    while (position < size) {
        if (size - position < 8) {
            return false;
        }
        uint64_t body = GetLe32(bytes + position + 4);
        uint64_t next = position + 8 + body + body % 2;
        if (next > size) {
            return false;
        }
        position = static_cast<size_t>(next);
    }
    return true;
}

struct ReadBack {
    uint64_t hash = 0;
    std::vector<uint8_t> tail;
    std::string problem;  // empty when the file could be read as far as its header says
};

// Reads the header, hashes `audioBytes` of audio behind it and keeps what follows.
ReadBack ReadOutput(const char* path, uint8_t* header, uint64_t audioBytes, uint8_t* block) {
    ReadBack result;
    FileHandle file = FileOpenRead(path);
    if (file == NO_FILE) {
        result.problem = "cannot be opened to read it back";
        return result;
    }
    XXH3_state_t* state = XXH3_createState();
    bool failed = false;
    if (state == nullptr || XXH3_64bits_reset(state) != XXH_OK) {
        result.problem = "no memory to read it back";
    } else if (FileRead(file, header, OUTPUT_HEADER_BYTES, &failed) != OUTPUT_HEADER_BYTES) {
        result.problem = failed ? "cannot be read back" : "shorter than its header";
    }
    for (uint64_t left = audioBytes; result.problem.empty() && left > 0;) {
        if (StopRequested()) {
            result.problem = "stopped before it was read back";
            break;
        }
        uint32_t want = left < READ_BLOCK_BYTES ? static_cast<uint32_t>(left) : READ_BLOCK_BYTES;
        uint32_t got = FileRead(file, block, want, &failed);
        XXH3_64bits_update(state, block, got);
        left -= got;
        if (got < want) {
            result.problem = failed ? "cannot be read back" : "shorter than its header says";
        }
    }
    if (result.problem.empty()) {
        result.hash = XXH3_64bits_digest(state);
        // One byte more than the longest tail we write tells a longer file from a complete one.
        result.tail.resize(MAX_TAIL_BYTES + 1);
        uint32_t got =
            FileRead(file, result.tail.data(), static_cast<uint32_t>(result.tail.size()), &failed);
        result.tail.resize(got);
        if (failed) {
            result.problem = "cannot be read back";
        }
    }
    XXH3_freeState(state);
    FileClose(file);
    return result;
}

// Checks one output; empty when it holds what was written.
std::string VerifyOutput(const char* path, uint64_t writtenHash, uint64_t writtenBytes,
                         uint8_t* block) {
    if (!FlushToDevice(path)) {
        return "cannot be flushed to the disk";
    }
    uint8_t header[OUTPUT_HEADER_BYTES] = {};
    ReadBack back = ReadOutput(path, header, writtenBytes, block);
    if (!back.problem.empty()) {
        return back.problem;
    }
    uint64_t fileBytes = OUTPUT_HEADER_BYTES + writtenBytes + back.tail.size();
    if (back.tail.size() > MAX_TAIL_BYTES ||
        !HeaderSizesMatch(header, writtenBytes, back.tail.data(), back.tail.size(), fileBytes)) {
        return "its header sizes do not agree with its length";
    }
    if (back.hash != writtenHash) {
        return "the audio read back differs from the audio written";
    }
    return "";
}

}  // namespace

// The header is the one the conversion composes: RIFF or RF64, WAVE, a JUNK or ds64 chunk of 28
// bytes, fmt of 16, and the data chunk whose body starts at byte 80.
bool HeaderSizesMatch(const uint8_t* header, uint64_t audioBytes, const uint8_t* tail,
                      size_t tailBytes, uint64_t fileBytes) {
    const bool rf64 = IsTag(header, "RF64");
    if ((!rf64 && !IsTag(header, "RIFF")) || !IsTag(header + 8, "WAVE") ||
        fileBytes != OUTPUT_HEADER_BYTES + audioBytes + tailBytes) {
        return false;
    }
    if (!IsTag(header + 12, rf64 ? "ds64" : "JUNK") || GetLe32(header + 16) != DS64_BODY_BYTES ||
        !IsTag(header + 48, "fmt ") || GetLe32(header + 52) != FMT_BODY_BYTES ||
        !IsTag(header + 72, "data")) {
        return false;
    }
    uint64_t riffBytes = GetLe32(header + 4);
    uint64_t dataBytes = GetLe32(header + 76);
    if (rf64) {
        uint16_t blockAlign = GetLe16(header + 68);
        if (riffBytes != 0xFFFFFFFFu || dataBytes != 0xFFFFFFFFu || blockAlign == 0 ||
            GetLe64(header + 36) != audioBytes / blockAlign) {
            return false;
        }
        riffBytes = GetLe64(header + 20);
        dataBytes = GetLe64(header + 28);
    }
    return riffBytes == fileBytes - 8 && dataBytes == audioBytes &&
           ChunksEndAtEnd(tail, tailBytes, audioBytes % 2);
}

std::string VerifyTaskOutputs(const TaskTable& table, int index, const WrittenAudio& written) {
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
        uint64_t hash = 0;
        uint64_t bytes = 0;
        std::string problem;
        if (!block) {
            problem = "no memory to read it back";
        } else if (!written.Digest(channel, hash, bytes)) {
            problem = "its audio was not written in one piece";
        } else {
            problem = VerifyOutput(path, hash, bytes, block.get());
        }
        if (!problem.empty()) {
            return std::string("verification failed: ") + path + " (" + problem + ")";
        }
    }
    return "";
}
