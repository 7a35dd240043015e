/*
 * Lists the files a task's outputs become and hashes finished files for the report. The list is a
 * flat copy of what PlanOutputSet plans, so paths, temporary names and left-out marks come from
 * that one plan. Hashing streams the file through one reused block, so memory use does not grow
 * with file size.
 */
#include "TaskOutputFiles.h"

#include <cstdio>
#include <memory>
#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"

namespace {

constexpr uint32_t HASH_BLOCK_BYTES = 4194304;

}  // namespace

bool ListTaskOutputs(const TaskTable& table, int index, const OutputList* list,
                     std::vector<TaskOutputFile>& outputs, const std::vector<bool>& leftOut,
                     const std::string& destinationBase, const std::string& destination) {
    outputs.clear();
    if (!IsTaskIndex(index)) {
        return false;
    }
    OutputSetBasis basis = TaskOutputBasis(table, index, 0);
    basis.leftOut = leftOut;
    // Without a destination the basis stays as TaskOutputBasis built it, and `destinationBase` is
    // ignored.
    if (!destination.empty()) {
        basis.destinationBase = destinationBase;
        basis.destinations.push_back(destination);
    }
    const OutputSet set = PlanOutputSet(table, index, list, basis);
    for (const PlannedOutput& output : set.outputs) {
        TaskOutputFile file;
        // An output holding channels 2 and 3 becomes channel 2, width 2; every planned output must
        // hold at least one channel.
        file.channel = output.channels.front();
        file.width = static_cast<int32_t>(output.channels.size());
        file.path = output.path;
        file.temporary = output.temporary;
        file.leftOut = output.leftOut;
        outputs.push_back(file);
    }
    // On false for names that do not fit, `outputs` is still filled; only a bad index leaves it
    // empty.
    return set.namesFit;
}

std::string HashWholeFile(const std::string& path, uint64_t* bytes) {
    FileHandle file = FileOpenRead(path.c_str());
    if (file == NO_FILE) {
        return "";
    }
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[HASH_BLOCK_BYTES]);
    XXH3_state_t* state = XXH3_createState();
    // A failed allocation or reset skips the loop but still reaches the close and the free below.
    bool ok = block && state != nullptr && XXH3_64bits_reset(state) == XXH_OK;
    uint64_t total = 0;
    while (ok) {
        bool failed = false;
        const uint32_t got = FileRead(file, block.get(), HASH_BLOCK_BYTES, &failed);
        if (failed) {
            ok = false;
            break;
        }
        // Zero bytes without a failure is the end, so an empty file still gets a hash.
        if (got == 0) {
            break;
        }
        XXH3_64bits_update(state, block.get(), got);
        total += got;
    }
    FileClose(file);
    std::string text;
    if (ok) {
        text = HashText(XXH3_64bits_digest(state));
    }
    XXH3_freeState(state);
    // After a failed read this is the count hashed before it; when the open failed, `bytes` was
    // left untouched.
    if (bytes != nullptr) {
        *bytes = total;
    }
    return text;
}

std::string HashText(uint64_t hash) {
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}
