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
#include "TaskTable.h"
#include "TemporaryNames.h"

namespace {

// Enough for the header of any output: 80 bytes, a bext copy, a fact chunk.
constexpr uint32_t HEADER_READ_BYTES = 65536;
constexpr uint32_t HASH_BLOCK_BYTES = 4194304;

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

bool ListTaskOutputs(const TaskTable& table, int index, std::vector<TaskOutputFile>& outputs) {
    outputs.clear();
    if (!IsTaskIndex(index)) {
        return false;
    }
    const TaskRecord& task = table.tasks[index];
    const OutputList* list = table.job.outputList;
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
// first one) holds both sizes. The chunks are walked up to "data", whose size must fit the file.
OutputFileFacts InspectOutputFile(const std::string& path) {
    OutputFileFacts facts;
    FileHandle file = FileOpenRead(path.c_str());
    if (file == NO_FILE) {
        return facts;
    }
    std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[HEADER_READ_BYTES]);
    uint32_t got = 0;
    if (header && FileLength(file, &facts.fileBytes)) {
        got = FileRead(file, header.get(), HEADER_READ_BYTES);
        facts.opened = true;
    }
    FileClose(file);
    if (got < 12 || !HasTag(header.get() + 8, "WAVE")) {
        return facts;
    }
    const uint8_t* h = header.get();
    const bool rf64 = HasTag(h, "RF64");
    if (!rf64 && !HasTag(h, "RIFF")) {
        return facts;
    }
    uint64_t riffBytes = GetLe32(h + 4);
    uint64_t dataBytes = 0;
    bool dataFound = false;
    uint64_t dataAt = 0;
    uint16_t blockAlign = 0;
    for (uint32_t at = 12; at + 8 <= got;) {
        const uint32_t size = GetLe32(h + at + 4);
        if (rf64 && at == 12 && HasTag(h + at, "ds64") && size >= 16 && at + 24 <= got) {
            riffBytes = GetLe64(h + at + 8);
            dataBytes = GetLe64(h + at + 16);
        } else if (HasTag(h + at, "fmt ") && size >= 16 && at + 24 <= got) {
            facts.formatTag = GetLe16(h + at + 8);
            facts.channels = GetLe16(h + at + 10);
            facts.sampleRate = GetLe32(h + at + 12);
            blockAlign = GetLe16(h + at + 20);
            facts.bits = GetLe16(h + at + 22);
        } else if (HasTag(h + at, "data")) {
            dataFound = true;
            dataAt = at + 8;
            if (!rf64) {
                dataBytes = size;
            }
            break;
        }
        at += 8 + size + (size % 2);
    }
    if (!dataFound || blockAlign == 0 || (rf64 && GetLe32(h + 4) != 0xFFFFFFFFu)) {
        return facts;
    }
    facts.rf64 = rf64;
    facts.frames = dataBytes / blockAlign;
    facts.whole = riffBytes + 8 == facts.fileBytes && dataAt + dataBytes <= facts.fileBytes;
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
