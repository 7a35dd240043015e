/*
 * Takes a file's size, modification time and two hashes straight from the disk, feeding each block
 * to both hash states so that the file is read once. Failures are gathered in one flag, so that
 * the handle and both states are released on a single path at the end.
 */
#include "MhlFileHashes.h"

#include <cstdio>
#include <memory>
#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "EngineIo.h"
#include "FileTimes.h"
#include "PathQueries.h"

namespace {

constexpr uint32_t HASH_BLOCK_BYTES = 4194304;

// Zero-padded to 16 digits, plus the terminator: 255 becomes `00000000000000ff`.
std::string Hex(uint64_t value) {
    char text[17];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

bool DescribeFileForMhl(const std::string& root, const std::string& relativePath, int64_t now,
                        bool readBack, MhlFile& file) {
    const std::string path = !root.empty() && !IsPathSeparator(root.back())
                                 ? root + PATH_SEPARATOR + relativePath
                                 : root + relativePath;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[HASH_BLOCK_BYTES]);
    XXH64_state_t* wide = XXH64_createState();
    XXH3_state_t* quick = XXH3_createState();
    // The modification time goes into `file` before the read, so it may be changed even when the
    // call fails; the other fields are set only on success.
    bool ok = block && wide != nullptr && quick != nullptr && XXH64_reset(wide, 0) == XXH_OK &&
              XXH3_64bits_reset(quick) == XXH_OK && FileModifiedSeconds(path, file.modified);
    FileHandle handle = ok ? FileOpenRead(path.c_str()) : NO_FILE;
    ok = ok && handle != NO_FILE;
    uint64_t total = 0;
    while (ok) {
        bool failed = false;
        const uint32_t got = FileRead(handle, block.get(), HASH_BLOCK_BYTES, &failed);
        if (failed) {
            ok = false;
        }
        // Zero bytes without a failure is the end of the file. An empty file thus succeeds with
        // size 0 and the hashes of no input.
        if (failed || got == 0) {
            break;
        }
        XXH64_update(wide, block.get(), got);
        XXH3_64bits_update(quick, block.get(), got);
        total += got;
    }
    FileClose(handle);
    if (ok) {
        file.path = relativePath;
        file.size = total;
        file.xxh64 = Hex(XXH64_digest(wide));
        file.xxh3 = Hex(XXH3_64bits_digest(quick));
        file.hashed = now;
        file.verified = readBack;
    }
    XXH64_freeState(wide);
    XXH3_freeState(quick);
    return ok;
}
