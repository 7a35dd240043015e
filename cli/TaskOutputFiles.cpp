#include "TaskOutputFiles.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "ByteOrder.h"
#include "ConversionJob.h"
#include "FileAccess.h"
#include "OutputList.h"
#include "OutputNames.h"
#include "TaskTable.h"
#include "TemporaryNames.h"

namespace {

// The first read: the header of most outputs (80 bytes, a bext copy, a fact chunk); a longer
// one is read on from the file.
constexpr uint32_t HEADER_READ_BYTES = 65536;
constexpr uint32_t HASH_BLOCK_BYTES = 4194304;
constexpr int MOST_CHUNKS = 64;  // walked in front of the data: ours write at most five

bool AddOutput(int32_t channel, int32_t width, const std::string& path, bool leftOut,
               std::vector<TaskOutputFile>& outputs) {
    TaskOutputFile output;
    output.channel = channel;
    output.width = width;
    output.path = path;
    output.temporary = TemporaryOutputPath(path);
    output.leftOut = leftOut;
    outputs.push_back(output);
    return !path.empty() && !output.temporary.empty();
}

bool HasTag(const uint8_t* bytes, const char* tag) {
    return memcmp(bytes, tag, 4) == 0;
}

}  // namespace

bool ListTaskOutputs(const TaskTable& table, int index, const OutputList* list,
                     std::vector<TaskOutputFile>& outputs) {
    outputs.clear();
    if (!IsTaskIndex(index)) {
        return false;
    }
    const TaskRecord& task = table.tasks[index];
    bool ok = true;
    for (size_t k = 0; list != nullptr && k < list->outputs.size(); ++k) {
        std::string path;
        ok = BuildListedOutputPath(table, index, *list, k, path) && ok;
        const bool leftOut = k < list->leftOut.size() && list->leftOut[k];
        ok = AddOutput(list->outputs[k].front(), static_cast<int32_t>(list->outputs[k].size()),
                       path, leftOut, outputs) &&
             ok;
    }
    const int32_t width = GroupWidthFor(task.layout, task.channels);
    for (int channel = 0; list == nullptr && width > 0 && channel < task.channels;
         channel += width) {
        char path[PATH_CAPACITY];
        ok = BuildOutputPath(table, index, channel, path) && ok;
        ok = AddOutput(channel, width, path, false, outputs) && ok;
    }
    return ok;
}

// RIFF: the RIFF size at 4 covers the file behind its first 8 bytes. RF64: the ds64 chunk (the
// first one) holds both sizes. The chunks are walked up to "data", whose size must fit the file;
// chunks beyond the first block read (a long bext copy) are read from the file.
OutputFileFacts InspectOutputFile(const std::string& path) {
    OutputFileFacts facts;
    FileHandle file = FileOpenRead(path.c_str());
    if (file == NO_FILE) {
        return facts;
    }
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[HEADER_READ_BYTES]);
    uint32_t got = 0;
    if (block && FileLength(file, &facts.fileBytes)) {
        got = FileRead(file, block.get(), HEADER_READ_BYTES);
        facts.opened = true;
    }
    // The `count` bytes at `at`: from the block when they lie in it, else from the file.
    auto readAt = [&](uint64_t at, uint8_t* into, uint32_t count) {
        if (at <= got && got - at >= count) {
            memcpy(into, block.get() + at, count);
            return true;
        }
        return FileReadAt(file, into, count, at) == count;
    };
    const uint8_t* h = block.get();
    const bool rf64 = got >= 12 && HasTag(h, "RF64");
    if (got < 12 || !HasTag(h + 8, "WAVE") || (!rf64 && !HasTag(h, "RIFF"))) {
        FileClose(file);
        return facts;
    }
    uint64_t riffBytes = GetLe32(h + 4);
    uint64_t dataBytes = 0;
    bool dataFound = false;
    uint64_t dataAt = 0;
    uint16_t blockAlign = 0;
    uint8_t chunk[8 + 16];
    for (uint64_t at = 12, n = 0;
         n < MOST_CHUNKS && at < facts.fileBytes && facts.fileBytes - at >= 8; ++n) {
        if (!readAt(at, chunk, 8)) {
            break;
        }
        const uint32_t size = GetLe32(chunk + 4);
        const bool body16 = size >= 16 && readAt(at + 8, chunk + 8, 16);
        if (rf64 && at == 12 && HasTag(chunk, "ds64") && body16) {
            riffBytes = GetLe64(chunk + 8);
            dataBytes = GetLe64(chunk + 16);
        } else if (HasTag(chunk, "fmt ") && body16) {
            facts.formatTag = GetLe16(chunk + 8);
            facts.channels = GetLe16(chunk + 10);
            facts.sampleRate = GetLe32(chunk + 12);
            blockAlign = GetLe16(chunk + 20);
            facts.bits = GetLe16(chunk + 22);
        } else if (HasTag(chunk, "data")) {
            dataFound = true;
            dataAt = at + 8;
            if (!rf64) {
                dataBytes = size;
            }
            break;
        }
        at += 8 + uint64_t{size} + (size % 2);
    }
    FileClose(file);
    if (!dataFound || blockAlign == 0 || (rf64 && GetLe32(h + 4) != 0xFFFFFFFFu)) {
        return facts;
    }
    facts.rf64 = rf64;
    facts.frames = dataBytes / blockAlign;
    facts.whole = riffBytes + 8 == facts.fileBytes && dataAt <= facts.fileBytes &&
                  dataBytes <= facts.fileBytes - dataAt;
    return facts;
}

std::string HashWholeFile(const std::string& path, uint64_t* bytes) {
    FileHandle file = FileOpenRead(path.c_str());
    if (file == NO_FILE) {
        return "";
    }
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[HASH_BLOCK_BYTES]);
    XXH3_state_t* state = XXH3_createState();
    bool ok = block && state != nullptr && XXH3_64bits_reset(state) == XXH_OK;
    uint64_t total = 0;
    while (ok) {
        bool failed = false;
        const uint32_t got = FileRead(file, block.get(), HASH_BLOCK_BYTES, &failed);
        if (failed) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        XXH3_64bits_update(state, block.get(), got);
        total += got;
    }
    FileClose(file);
    std::string text;
    if (ok) {
        char hex[17];
        snprintf(hex, sizeof hex, "%016llx",
                 static_cast<unsigned long long>(XXH3_64bits_digest(state)));
        text = hex;
    }
    XXH3_freeState(state);
    if (bytes != nullptr) {
        *bytes = total;
    }
    return text;
}
