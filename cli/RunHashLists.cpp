/*
 * Turns finished files into hash list entries, grouped by destination, and writes each group as
 * one generation. Add takes hashes the caller already has, AddByReading has the file described
 * from disk, and AddCardCopies goes through Add. A path is filed under the first root it lies
 * below. Write comes after the adding, because it takes only what has been gathered by then.
 */
#include "RunHashLists.h"

#include <cstdio>
#include <ctime>

#include "CardCopies.h"
#include "CliOutput.h"
#include "EngineIo.h"
#include "FileTimes.h"
#include "MhlFileHashes.h"
#include "MhlFolder.h"
#include "PathQueries.h"
#include "TaskOutputFiles.h"

namespace {

// `path` below `root` with '/' between its folders (a hash list's form on every system); empty
// when it does not lie below it.
std::string RelativeTo(const std::string& root, const std::string& path) {
    // Trailing separators of the root do not count: with root "/a/" and path "/a/b/c.wav", length
    // becomes 2 and the result is "b/c.wav".
    size_t length = root.size();
    while (length > 0 && IsPathSeparator(root[length - 1])) {
        --length;
    }
    // The size test comes first, so that path[length] exists. The separator test keeps "/ab/c"
    // from passing as a file below "/a". The root must match byte for byte, case included.
    if (path.size() <= length + 1 || path.compare(0, length, root, 0, length) != 0 ||
        !IsPathSeparator(path[length])) {
        return "";
    }
    std::string relative = path.substr(length + 1);
    for (char& c : relative) {
        if (IsPathSeparator(c)) {
            c = '/';
        }
    }
    return relative;
}

}  // namespace

void RunHashLists::Add(const std::string& path, uint64_t bytes, uint64_t xxh3, uint64_t xxh64,
                       bool verified) {
    for (size_t d = 0; d < m_destinations.size(); ++d) {
        const std::string relative = RelativeTo(m_destinations[d], path);
        if (relative.empty()) {
            continue;
        }
        MhlFile file;
        file.path = relative;
        file.size = bytes;
        FileModifiedSeconds(path, file.modified);
        file.xxh3 = HashText(xxh3);
        file.xxh64 = HashText(xxh64);
        file.verified = verified;
        // Only m_files needs the lock; no method changes m_destinations.
        std::lock_guard<std::mutex> hold(m_lock);
        m_files[d].push_back(file);
        return;
    }
}

void RunHashLists::AddByReading(const std::string& path, bool verified) {
    for (size_t d = 0; d < m_destinations.size(); ++d) {
        std::string relative = RelativeTo(m_destinations[d], path);
        if (relative.empty()) {
            continue;
        }
        // RelativeTo put '/' between the folders; this puts the system's own separator back before
        // the path is used to describe the file.
        for (char& c : relative) {
            c = c == '/' ? PATH_SEPARATOR : c;
        }
        MhlFile file;
        // The file is described before the lock is taken, so other adders do not wait for it.
        if (DescribeFileForMhl(m_destinations[d], relative, time(nullptr), verified, file)) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_files[d].push_back(file);
        }
        return;
    }
}

void RunHashLists::AddCardCopies(const CardCopies& copies) {
    for (const CardOriginal& original : copies.Files()) {
        for (const CardCopy& copy : original.copies) {
            // The hashes are the original's, but `verified` follows each copy's own state, so one
            // original can be listed as verified in one destination and not in another.
            if ((copy.state == COPY_WRITTEN || copy.state == COPY_VERIFIED) && !copy.earlier) {
                Add(copy.path, original.size, original.xxh3, original.xxh64,
                    copy.state == COPY_VERIFIED);
            }
        }
    }
}

bool RunHashLists::Write(MhlCreator creator) const {
    std::lock_guard<std::mutex> hold(m_lock);
    bool written = true;
    for (size_t d = 0; d < m_destinations.size(); ++d) {
        if (m_files[d].empty()) {
            continue;
        }
        MhlGeneration generation;
        generation.creator = creator;
        generation.process = MHL_TRANSFER;
        // A copy, because Write is const: the times filled in below do not reach m_files.
        generation.files = m_files[d];
        for (MhlFile& file : generation.files) {
            file.hashed = file.hashed != 0 ? file.hashed : creator.created;
        }
        // An empty text means no failure, so a generation that does not pass the check is never
        // written.
        std::string failure = CheckMhlGeneration(generation);
        MhlWritten done;
        if (failure.empty()) {
            failure = WriteMhlGeneration(m_destinations[d], generation, &done);
        }
        if (!failure.empty()) {
            PrintError(stderr, "--mhl: " + failure);
            written = false;
            // One destination's failure makes the result false but does not keep the others from
            // getting their lists.
            continue;
        }
        const std::string line = "hash list " + done.manifestPath + ": " +
                                 std::to_string(generation.files.size()) + " file" +
                                 (generation.files.size() == 1 ? "" : "s") + ", generation " +
                                 std::to_string(done.number) + ".";
        fprintf(stderr, "%s\n", TerminalSafe(line).c_str());
    }
    return written;
}
