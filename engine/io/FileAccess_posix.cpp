// POSIX file layer. Windows opens our files with share mode 0; here an exclusive flock on the
// descriptor gives the same guarantee between users of this layer, in this or another process.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileAccessPlatform.h"

namespace {

// errno of this thread's last operation; each operation sets it, 0 when it succeeded.
thread_local int32_t t_lastError = 0;

void NoteError(int error) {
    t_lastError = error;
}

FileHandle LockOrClose(int fd) {
    if (fd < 0) {
        NoteError(errno);
        return NO_FILE;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        NoteError(errno);
        close(fd);
        return NO_FILE;
    }
    return fd;
}

// Opens a regular file, locked; anything else fails at once.
FileHandle OpenRegular(const char* path, int access) {
    NoteError(0);
    int fd = open(path, access | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info;
        int flags = fcntl(fd, F_GETFL);
        int error = 0;
        if (fstat(fd, &info) != 0 || flags < 0) {
            error = errno;
        } else if (!S_ISREG(info.st_mode)) {
            error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        } else if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            error = errno;
        }
        if (error != 0) {
            NoteError(error);
            close(fd);
            return NO_FILE;
        }
    }
    return LockOrClose(fd);
}

}  // namespace

// Only regular files are read. A plain open of a named pipe waits for a writer, forever if none
// comes: O_NONBLOCK makes it return at once, the type is checked, and then the descriptor is made
// blocking again for the reads. A folder or a device is refused the same way, so a dropped folder
// is an open error as through CreateFileA, not an empty file.
FileHandle PlatformOpenRead(const char* path) {
    return OpenRegular(path, O_RDONLY);
}

// The name exists as soon as O_EXCL succeeds; the lock follows at once. Nobody else can have it
// open in that instant except through a plain open, which the product never does.
FileHandle PlatformCreateNew(const char* path) {
    NoteError(0);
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
    NoteError(0);
    *failed = false;
    while (total < count) {
        ssize_t n = call(total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            NoteError(errno);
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
    NoteError(0);
    if (fstat(static_cast<int>(file), &info) != 0) {
        NoteError(errno);
        return false;
    }
    if (info.st_size < 0) {
        NoteError(EINVAL);
        return false;
    }
    *bytes = static_cast<uint64_t>(info.st_size);
    return true;
}

bool PlatformSeek(FileHandle file, uint64_t position) {
    NoteError(0);
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        NoteError(EINVAL);
        return false;
    }
    if (lseek(static_cast<int>(file), static_cast<off_t>(position), SEEK_SET) < 0) {
        NoteError(errno);
        return false;
    }
    return true;
}

void PlatformClose(FileHandle file) {
    if (file != NO_FILE) {
        close(static_cast<int>(file));  // also drops the lock
    }
}

bool PlatformDelete(const char* path) {
    NoteError(0);
    if (unlink(path) != 0) {
        NoteError(errno);
        return false;
    }
    return true;
}

// As PlatformOpenRead, for writing too: only a regular file, never created or truncated.
FileHandle PlatformOpenUpdate(const char* path) {
    return OpenRegular(path, O_RDWR);
}

bool PlatformSetLength(FileHandle file, uint64_t bytes) {
    NoteError(0);
    if (bytes > static_cast<uint64_t>(INT64_MAX)) {
        NoteError(EINVAL);
        return false;
    }
    if (ftruncate(static_cast<int>(file), static_cast<off_t>(bytes)) != 0) {
        NoteError(errno);
        return false;
    }
    return true;
}

bool PlatformModifiedTime(FileHandle file, int64_t* nanoseconds) {
    struct stat info;
    NoteError(0);
    if (fstat(static_cast<int>(file), &info) != 0) {
        NoteError(errno);
        return false;
    }
    *nanoseconds = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

bool PlatformSetModifiedTime(FileHandle file, int64_t nanoseconds) {
    NoteError(0);
    // The owner may set the times through any descriptor; Windows only through a writing handle,
    // and so does this layer on both.
    const int flags = fcntl(static_cast<int>(file), F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        NoteError(flags < 0 ? errno : EBADF);
        return false;
    }
    // tv_nsec must lie in [0, 1e9): a time before 1970 is the second before it and a positive part.
    int64_t seconds = nanoseconds / 1000000000;
    int64_t part = nanoseconds % 1000000000;
    if (part < 0) {
        seconds -= 1;
        part += 1000000000;
    }
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(part);
    if (futimens(static_cast<int>(file), times) != 0) {
        NoteError(errno);
        return false;
    }
    return true;
}

// O_DIRECT moves the bytes between the device and the caller's buffer, past the page cache; a
// file system that takes no such reads refuses the open with EINVAL (on some kernels tmpfs, FUSE).
// Then the file opens as usual and the system is asked to drop the file's cached pages, so that
// the reads go to the file system again: clean pages go, though the system need not drop them and
// a file system of its own (in user space) may answer from its own cache: no bypass to claim.
FileHandle PlatformOpenReadUncached(const char* path, bool* bypassed) {
    *bypassed = false;
#ifdef O_DIRECT
    FileHandle direct = OpenRegular(path, O_RDONLY | O_DIRECT);
    if (direct != NO_FILE) {
        *bypassed = true;
        return direct;
    }
    if (t_lastError != EINVAL) {
        return NO_FILE;  // the file's own refusal (missing, held, not a regular file)
    }
#endif
    FileHandle file = OpenRegular(path, O_RDONLY);
#ifdef POSIX_FADV_DONTNEED
    if (file != NO_FILE) {
        posix_fadvise(static_cast<int>(file), 0, 0, POSIX_FADV_DONTNEED);  // a request, no promise
    }
#endif
    return file;
}

int32_t PlatformLastError() {
    return t_lastError;
}

void FormatSystemError(int32_t error, char* text, size_t capacity) {
    if (capacity == 0) {
        return;
    }
    snprintf(text, capacity, "%s", error == 0 ? "" : strerror(error));
}

bool PlatformExists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

// Where the no-replace rename is missing. With hard links: link() gives the second name only if it
// is free and unlink() drops the first; a crash in between leaves one file under both names,
// which FileSameFile recognises (--continue then removes the temporary one). Without them (exFAT):
// a plain rename after the check that the name is free; the run holds the file, and nothing of
// ours creates a final name but this rename.
bool PlatformRenameFallback(const char* from, const char* to, bool links) {
    NoteError(0);
    if (links && link(from, to) == 0) {
        if (unlink(from) != 0) {
            const int error = errno;
            unlink(to);  // keep the one name it had
            NoteError(error);
            return false;
        }
        return true;
    }
    if (links && errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS) {
        NoteError(errno);
        return false;
    }
    struct stat info;
    if (lstat(to, &info) == 0) {
        NoteError(EEXIST);
        return false;
    }
    if (rename(from, to) != 0) {
        NoteError(errno);
        return false;
    }
    return true;
}

// renameat2 with RENAME_NOREPLACE checks and renames in one step; elsewhere the fallback above.
bool PlatformRenameNew(const char* from, const char* to) {
    NoteError(0);
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != ENOSYS && errno != EINVAL && errno != ENOTSUP) {
        NoteError(errno);
        return false;
    }
#endif
    return PlatformRenameFallback(from, to, true);
}

// rename() replaces the new name's entry atomically.
bool PlatformRenameReplace(const char* from, const char* to) {
    NoteError(0);
    if (rename(from, to) != 0) {
        NoteError(errno);
        return false;
    }
    return true;
}

namespace {

// A write lock on the whole file through its own open file description (Linux): it meets other
// descriptions' locks, in this process or another, but not the flock our reads take, so the run
// still reads its own held files back. Elsewhere a process lock: our own reads do not meet it,
// but the close of any descriptor of the file in this process ends it (after a read-back).
int LockWhole(int fd, bool wait) {
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
#else
    return fcntl(fd, wait ? F_SETLKW : F_SETLK, &range);
#endif
}

}  // namespace

FileHandle PlatformHoldAgainstOthers(const char* path) {
    NoteError(0);
    // A write lock needs a descriptor open for writing; the file is ours, nothing is written.
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0 || LockWhole(fd, false) != 0) {
        NoteError(errno);
        if (fd >= 0) {
            close(fd);
        }
        return NO_FILE;
    }
    return fd;
}

// Takes the lock for a moment: a file it cannot lock is held by another run. A file that cannot
// be opened at all is not known to be in use.
bool PlatformInUseByOther(const char* path) {
    NoteError(0);
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = LockWhole(fd, false) != 0 && (errno == EAGAIN || errno == EACCES);
    bool written = false;
    if (!held) {
        // The writer of a file in progress holds an exclusive flock on it.
        written = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    close(fd);
    return held || written;
}

bool PlatformSameFile(const char* a, const char* b) {
    struct stat first;
    struct stat second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool PlatformFlushFolder(const char* folder) {
    NoteError(0);
    int fd = open(folder[0] != '\0' ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        NoteError(errno);
        return false;
    }
    int rc = fsync(fd);
    // Some file systems take no fsync of a folder: their renames are as safe as they get.
    if (rc != 0 && errno != EINVAL && errno != ENOTSUP && errno != EBADF) {
        NoteError(errno);
        close(fd);
        return false;
    }
    close(fd);
    return true;
}

bool PlatformSetHidden(const char*, bool) {
    NoteError(0);
    return true;
}

FileHandle PlatformOpenDiscard() {
    NoteError(0);
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        NoteError(errno);
        return NO_FILE;
    }
    return fd;
}

bool PlatformFlushToDevice(FileHandle file) {
    NoteError(0);
    if (fsync(static_cast<int>(file)) != 0) {
        NoteError(errno);
        return false;
    }
    return true;
}

// The range's dirty pages queued for the device, not waited for. The thread's last error is left
// as it was: a hint that fails (a pipe, the null device) is no failure of the run.
void PlatformStartWriteBack(FileHandle file, uint64_t offset, uint64_t bytes) {
#ifdef __linux__
    const int keep = errno;
    sync_file_range(static_cast<int>(file), static_cast<off_t>(offset), static_cast<off_t>(bytes),
                    SYNC_FILE_RANGE_WRITE);
    errno = keep;
#else
    (void)file;
    (void)offset;
    (void)bytes;
#endif
}

// Waits for the range's write-back under way, queueing what is still dirty in it first.
void PlatformWaitWriteBack(FileHandle file, uint64_t offset, uint64_t bytes) {
#ifdef __linux__
    const int keep = errno;
    sync_file_range(
        static_cast<int>(file), static_cast<off_t>(offset), static_cast<off_t>(bytes),
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    errno = keep;
#else
    (void)file;
    (void)offset;
    (void)bytes;
#endif
}
