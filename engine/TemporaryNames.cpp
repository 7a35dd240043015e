#include "TemporaryNames.h"

#include <cstdint>
#include <cstdio>

#include "FileAccess.h"
#include "JobRecord.h"

namespace {

constexpr size_t MAX_NAME_BYTES = 255;  // ext4, NTFS (in characters), exFAT on a card
const char kPrefix[] = ".";
const char kSuffix[] = ".partial";

// FNV-1a over the name: enough to keep two long names with one beginning apart.
uint32_t NameChecksum(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (char c : name) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return hash;
}

}  // namespace

std::string TemporaryOutputPath(const std::string& finalPath) {
    // Windows takes '/' between folders too.
    const size_t slash = finalPath.find_last_of(PATH_SEPARATOR == '/' ? "/" : "/\\");
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    if (nameAt == finalPath.size()) {
        return "";
    }
    std::string name = finalPath.substr(nameAt);
    const size_t marks = sizeof kPrefix - 1 + sizeof kSuffix - 1;
    // A final name that is itself too long stays too long: its create fails as it would.
    if (name.size() + marks > MAX_NAME_BYTES && name.size() <= MAX_NAME_BYTES) {
        char checksum[16];
        const int checksumBytes = snprintf(checksum, sizeof checksum, "~%08x",
                                           static_cast<unsigned>(NameChecksum(name)));
        size_t keep = MAX_NAME_BYTES - marks - static_cast<size_t>(checksumBytes);
        while (keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) {
            --keep;  // not inside a UTF-8 character
        }
        name = name.substr(0, keep) + checksum;
    }
    std::string path = finalPath.substr(0, nameAt) + kPrefix + name + kSuffix;
    return path.size() < static_cast<size_t>(JOB_PATH_CAPACITY) ? path : "";
}
