// The tests' file layer: the system's calls, with the faults of the installed plan.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "FileAccess.h"
#include "FileAccessPlatform.h"
#include "FileFaults.h"

namespace {

FileFaultPlan* g_plan = nullptr;  // tests run one at a time in a process
std::mutex g_planLock;            // the command line's runner calls from two threads
// This thread's last call was a planned fault, not the system's: per thread, like the system's
// own last error, so each of the runner's workers reads the reason of its own failed call.
thread_local bool t_lastCallFailed = false;

// What the system would say for a failing disk: an input/output error (on Windows, code 5,
// "Access is denied.": any code the system can put into words serves).
constexpr int32_t PLANNED_FAULT_ERROR = EIO;

// Counts the call and tells whether it is the one planned to fail.
bool Fails(FileOp op) {
    t_lastCallFailed = false;
    std::lock_guard<std::mutex> hold(g_planLock);
    if (g_plan == nullptr) {
        return false;
    }
    int call = ++g_plan->calls[op];
    if ((g_plan->op == op && call == g_plan->failAtCall) ||
        (g_plan->alsoOp == op && call == g_plan->alsoAtCall)) {
        g_plan->fired = true;
        t_lastCallFailed = true;
        return true;
    }
    return false;
}

// A file changed behind the writer's back: one byte inverted, in place.
void AlterOnDisk(const char* path, uint64_t offset) {
    std::FILE* file = std::fopen(path, "r+b");
    if (file == nullptr) {
        return;
    }
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0) {
        int byte = std::fgetc(file);
        if (byte != EOF && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0) {
            std::fputc(byte ^ 0xFF, file);
        }
    }
    std::fclose(file);
}

bool EndsWith(const char* text, const char* tail) {
    size_t length = std::strlen(text);
    size_t tailLength = std::strlen(tail);
    return length >= tailLength && std::strcmp(text + length - tailLength, tail) == 0;
}

bool ShortWrites() {
    std::lock_guard<std::mutex> hold(g_planLock);
    return g_plan != nullptr && g_plan->shortWrite;
}

// A short write that the system does not call a failure: no error code of its own.
uint32_t ShortWrite(uint32_t written) {
    std::lock_guard<std::mutex> hold(g_planLock);
    if (g_plan != nullptr && g_plan->silent) {
        t_lastCallFailed = false;
    }
    return written;
}

}  // namespace

ScopedFileFaults::ScopedFileFaults(FileFaultPlan& plan) {
    std::lock_guard<std::mutex> hold(g_planLock);
    g_plan = &plan;
}
ScopedFileFaults::~ScopedFileFaults() {
    std::lock_guard<std::mutex> hold(g_planLock);
    g_plan = nullptr;
}

FileHandle FileOpenRead(const char* path) {
    if (g_plan != nullptr && g_plan->alterOnOpen != nullptr &&
        EndsWith(path, g_plan->alterOnOpen)) {
        AlterOnDisk(path, g_plan->alterOffset);
        g_plan->alterOnOpen = nullptr;  // once
        g_plan->fired = true;
    }
    if (g_plan != nullptr && g_plan->interruptOnOpen != nullptr &&
        EndsWith(path, g_plan->interruptOnOpen)) {
        g_plan->interruptOnOpen = nullptr;  // once
        g_plan->fired = true;
        std::raise(g_plan->interruptSignal);  // as Ctrl+C (or kill) would, at this very moment
    }
    return Fails(FILE_OP_OPEN) ? NO_FILE : PlatformOpenRead(path);
}

// The source's second read meets bytes that differ from its first: the card changed them between.
FileHandle FileOpenReadUncached(const char* path, bool* bypassed) {
    if (g_plan != nullptr && g_plan->alterOnUncachedOpen != nullptr &&
        EndsWith(path, g_plan->alterOnUncachedOpen)) {
        AlterOnDisk(path, g_plan->alterOffset);
        g_plan->alterOnUncachedOpen = nullptr;  // once
        g_plan->fired = true;
    }
    if (Fails(FILE_OP_OPEN)) {
        *bypassed = false;
        return NO_FILE;
    }
    return PlatformOpenReadUncached(path, bypassed);
}

namespace {

// The files created, by handle, while calls are recorded: a flush names its file.
std::map<FileHandle, std::string> g_created;

}  // namespace

FileHandle FileCreateNew(const char* path) {
    const FileHandle file = Fails(FILE_OP_CREATE) ? NO_FILE : PlatformCreateNew(path);
    std::lock_guard<std::mutex> hold(g_planLock);
    if (file != NO_FILE && g_plan != nullptr && g_plan->callOrder != nullptr) {
        g_created[file] = path;
    }
    return file;
}

uint32_t FileRead(FileHandle file, void* buffer, uint32_t count, bool* failed) {
    if (Fails(FILE_OP_READ)) {
        if (failed != nullptr) {
            *failed = true;
        }
        return 0;
    }
    return PlatformRead(file, buffer, count, failed);
}

uint32_t FileWrite(FileHandle file, const void* buffer, uint32_t count) {
    if (Fails(FILE_OP_WRITE)) {
        return ShortWrites() ? ShortWrite(PlatformWrite(file, buffer, count / 2)) : 0;
    }
    return PlatformWrite(file, buffer, count);
}

uint32_t FileReadAt(FileHandle file, void* buffer, uint32_t count, uint64_t offset, bool* failed) {
    if (Fails(FILE_OP_READ)) {
        if (failed != nullptr) {
            *failed = true;
        }
        return 0;
    }
    return PlatformReadAt(file, buffer, count, offset, failed);
}

uint32_t FileWriteAt(FileHandle file, const void* buffer, uint32_t count, uint64_t offset) {
    if (Fails(FILE_OP_WRITE)) {
        return ShortWrites() ? ShortWrite(PlatformWriteAt(file, buffer, count / 2, offset)) : 0;
    }
    return PlatformWriteAt(file, buffer, count, offset);
}

bool FileLength(FileHandle file, uint64_t* bytes) {
    return PlatformLength(file, bytes);
}

bool FileSeek(FileHandle file, uint64_t position) {
    return !Fails(FILE_OP_SEEK) && PlatformSeek(file, position);
}

void FileClose(FileHandle file) {
    {
        std::lock_guard<std::mutex> hold(g_planLock);
        g_created.erase(file);
    }
    PlatformClose(file);
}

bool FileDelete(const char* path) {
    return !Fails(FILE_OP_DELETE) && PlatformDelete(path);
}

bool FileNameExists(const char* path) {
    return PlatformExists(path);
}

bool FileRenameReplace(const char* from, const char* to) {
    return PlatformRenameReplace(from, to);
}

// Someone else's file appears under the new name in the instant before the rename.
bool FileRenameNew(const char* from, const char* to) {
    if (g_plan != nullptr && g_plan->occupyOnRename != nullptr &&
        EndsWith(to, g_plan->occupyOnRename)) {
        g_plan->occupyOnRename = nullptr;  // once
        g_plan->fired = true;
        if (std::FILE* other = std::fopen(to, "wb")) {
            std::fputs("another program's file\n", other);
            std::fclose(other);
        }
    }
    bool renamed = false;
    if (g_plan != nullptr && g_plan->vanishBeforeRename != nullptr &&
        EndsWith(from, g_plan->vanishBeforeRename)) {
        g_plan->vanishBeforeRename = nullptr;  // once
        g_plan->fired = true;
        std::remove(from);
    }
    if (g_plan != nullptr && g_plan->callOrder != nullptr) {
        std::lock_guard<std::mutex> hold(g_planLock);
        *g_plan->callOrder += std::string("rename ") + to + "\n";
    }
#ifndef _WIN32
    if (g_plan != nullptr && g_plan->crashAfterLink != nullptr &&
        EndsWith(to, g_plan->crashAfterLink)) {
        g_plan->fired = true;
        if (link(from, to) == 0) {
            std::raise(SIGKILL);  // as a crash would, the file under both names
        }
    }
    if (g_plan != nullptr && (g_plan->noReplaceMissing || g_plan->noLinks)) {
        renamed = PlatformRenameFallback(from, to, !g_plan->noLinks);
    } else {
        renamed = PlatformRenameNew(from, to);
    }
#else
    renamed = PlatformRenameNew(from, to);
#endif
    if (renamed && g_plan != nullptr && g_plan->interruptOnRename != nullptr &&
        EndsWith(to, g_plan->interruptOnRename)) {
        g_plan->interruptOnRename = nullptr;
        g_plan->fired = true;
        std::raise(g_plan->renameSignal);  // as a crash would, between two renames
    }
    return renamed;
}

bool FileSetHidden(const char* path, bool hidden) {
    return PlatformSetHidden(path, hidden);
}

FileHandle FileOpenDiscard() {
    return PlatformOpenDiscard();
}

bool FileFlushToDevice(FileHandle file) {
    if (g_plan != nullptr && g_plan->callOrder != nullptr) {
        std::lock_guard<std::mutex> hold(g_planLock);
        const auto created = g_created.find(file);
        *g_plan->callOrder +=
            "flush" + (created != g_created.end() ? " " + created->second : std::string()) + "\n";
    }
    return PlatformFlushToDevice(file);
}

void FileStartWriteBack(FileHandle file, uint64_t offset, uint64_t bytes) {
    PlatformStartWriteBack(file, offset, bytes);
}

void FileWaitWriteBack(FileHandle file, uint64_t offset, uint64_t bytes) {
    PlatformWaitWriteBack(file, offset, bytes);
}

FileHandle FileOpenUpdate(const char* path) {
    return Fails(FILE_OP_OPEN) ? NO_FILE : PlatformOpenUpdate(path);
}

bool FileSetLength(FileHandle file, uint64_t bytes) {
    return PlatformSetLength(file, bytes);
}

FileHandle FileHoldAgainstOthers(const char* path) {
    return PlatformHoldAgainstOthers(path);
}

bool FileInUseByOther(const char* path) {
    return PlatformInUseByOther(path);
}

bool FileSameFile(const char* a, const char* b) {
    return PlatformSameFile(a, b);
}

bool FileFlushFolder(const char* folder) {
    if (g_plan != nullptr && g_plan->callOrder != nullptr) {
        std::lock_guard<std::mutex> hold(g_planLock);
        *g_plan->callOrder += std::string("flush folder ") + folder + "\n";
    }
    return PlatformFlushFolder(folder);
}

bool FileModifiedTime(FileHandle file, int64_t* nanoseconds) {
    return PlatformModifiedTime(file, nanoseconds);
}

bool FileSetModifiedTime(FileHandle file, int64_t nanoseconds) {
    return PlatformSetModifiedTime(file, nanoseconds);
}

int32_t FileLastError() {
    return t_lastCallFailed ? PLANNED_FAULT_ERROR : PlatformLastError();
}
