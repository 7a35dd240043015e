#include "TemporaryNames.h"

#include <cstdint>
#include <cstdio>

#include "FileAccess.h"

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
    char checksum[16];
    const size_t checksumBytes = static_cast<size_t>(
        snprintf(checksum, sizeof checksum, "~%08x", static_cast<unsigned>(NameChecksum(name))));
    // The marked name fits a file system's name and, where the folder leaves room for it, the
    // 999 characters of a path that every final path fits in. In a folder that leaves less than
    // a shortened name needs, the temporary path runs past them: the file calls take it all the
    // same (it is held in no path array of the engine).
    const size_t pathLimit = static_cast<size_t>(PATH_CAPACITY - 1);
    const size_t pathRoom = nameAt < pathLimit ? pathLimit - nameAt : 0;
    size_t room = MAX_NAME_BYTES;
    if (pathRoom < room && pathRoom > marks + checksumBytes) {
        room = pathRoom;
    }
    // A final name that is itself too long stays too long: its create fails as it would.
    if (name.size() + marks > room && name.size() <= MAX_NAME_BYTES) {
        size_t keep = room - marks - checksumBytes;
        while (keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) {
            --keep;  // not inside a UTF-8 character
        }
        name = name.substr(0, keep) + checksum;
    }
    return finalPath.substr(0, nameAt) + kPrefix + name + kSuffix;
}
