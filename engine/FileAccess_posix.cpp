// POSIX file layer. Windows opens our files with share mode 0; here an exclusive flock on the
// descriptor gives the same guarantee between users of this layer, in this or another process.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileAccessPlatform.h"

namespace {

FileHandle LockOrClose(int fd) {
    if (fd < 0) {
        return NO_FILE;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return NO_FILE;
    }
    return fd;
}

}  // namespace

// A folder opens on POSIX but not through CreateFileA; refuse it here too, so that a dropped
// folder is an open error on both systems and not an empty file.
FileHandle PlatformOpenRead(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
        close(fd);
        return NO_FILE;
    }
    return LockOrClose(fd);
}

// The name exists as soon as O_EXCL succeeds; the lock follows at once. Nobody else can have it
// open in that instant except through a plain open, which the product never does.
FileHandle PlatformCreateNew(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    FileHandle file = LockOrClose(fd);
    if (fd >= 0 && file == NO_FILE) {
        unlink(path);  // we created it and cannot hold it: leave nothing behind
    }
    return file;
}

namespace {

// Repeats `call(done)`, which moves the bytes after the first `done` ones, until all `count` are
// moved, the end of the file is reached (0) or the call fails (`*failed` set). Interrupted calls
// are made again. Returns the bytes moved.
template <typename Call>
uint32_t MoveAll(uint32_t count, bool* failed, Call call) {
    uint32_t total = 0;
    *failed = false;
    while (total < count) {
        ssize_t n = call(total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *failed = true;
            break;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<uint32_t>(n);
    }
    return total;
}

}  // namespace

// Loops until the request is filled, so a short count always means end of file or failure.
// What was read before a failure is not to be trusted: the result is 0 then.
uint32_t PlatformRead(FileHandle file, void* buffer, uint32_t count, bool* failed) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    bool readFailed = false;
    uint32_t total = MoveAll(count, &readFailed, [&](uint32_t done) {
        return read(static_cast<int>(file), bytes + done, count - done);
    });
    if (failed != nullptr) {
        *failed = readFailed;
    }
    return readFailed ? 0 : total;
}

uint32_t PlatformWrite(FileHandle file, const void* buffer, uint32_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    bool writeFailed = false;
    return MoveAll(count, &writeFailed, [&](uint32_t done) {
        return write(static_cast<int>(file), bytes + done, count - done);
    });
}

// pread and pwrite keep no shared position, so two threads may use one descriptor at once.
uint32_t PlatformReadAt(FileHandle file, void* buffer, uint32_t count, uint64_t offset,
                        bool* failed) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    bool readFailed = false;
    uint32_t total = MoveAll(count, &readFailed, [&](uint32_t done) {
        return pread(static_cast<int>(file), bytes + done, count - done,
                     static_cast<off_t>(offset + done));
    });
    if (failed != nullptr) {
        *failed = readFailed;
    }
    return readFailed ? 0 : total;
}

uint32_t PlatformWriteAt(FileHandle file, const void* buffer, uint32_t count, uint64_t offset) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    bool writeFailed = false;
    return MoveAll(count, &writeFailed, [&](uint32_t done) {
        return pwrite(static_cast<int>(file), bytes + done, count - done,
                      static_cast<off_t>(offset + done));
    });
}

bool PlatformLength(FileHandle file, uint64_t* bytes) {
    struct stat info;
    if (fstat(static_cast<int>(file), &info) != 0 || info.st_size < 0) {
        return false;
    }
    *bytes = static_cast<uint64_t>(info.st_size);
    return true;
}

bool PlatformSeek(FileHandle file, uint64_t position) {
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        return false;
    }
    return lseek(static_cast<int>(file), static_cast<off_t>(position), SEEK_SET) >= 0;
}

void PlatformClose(FileHandle file) {
    if (file != NO_FILE) {
        close(static_cast<int>(file));  // also drops the lock
    }
}

bool PlatformDelete(const char* path) {
    return unlink(path) == 0;
}
