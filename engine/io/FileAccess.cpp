// The product's file layer: straight through to the system.
#include "FileAccess.h"

#include "FileAccessPlatform.h"

FileHandle FileOpenRead(const char* path) {
    return PlatformOpenRead(path);
}
// On POSIX the lock is taken after the name is created; if that fails, the new name is removed
// again.
FileHandle FileCreateNew(const char* path) {
    return PlatformCreateNew(path);
}
// A failure returns 0 even if earlier bytes were read and the position has moved, so seek before
// trying again.
uint32_t FileRead(FileHandle file, void* buffer, uint32_t count, bool* failed) {
    return PlatformRead(file, buffer, count, failed);
}
// Unlike FileRead, a failed write still returns the bytes written before the failure: compare the
// result with `count`.
uint32_t FileWrite(FileHandle file, const void* buffer, uint32_t count) {
    return PlatformWrite(file, buffer, count);
}
uint32_t FileReadAt(FileHandle file, void* buffer, uint32_t count, uint64_t offset, bool* failed) {
    return PlatformReadAt(file, buffer, count, offset, failed);
}
uint32_t FileWriteAt(FileHandle file, const void* buffer, uint32_t count, uint64_t offset) {
    return PlatformWriteAt(file, buffer, count, offset);
}
bool FileLength(FileHandle file, uint64_t* bytes) {
    return PlatformLength(file, bytes);
}
bool FileSeek(FileHandle file, uint64_t position) {
    return PlatformSeek(file, position);
}
void FileClose(FileHandle file) {
    PlatformClose(file);
}
bool FileDelete(const char* path) {
    return PlatformDelete(path);
}
bool FileNameExists(const char* path) {
    return PlatformExists(path);
}

// Linux tries renameat2 first, then link and unlink, and last a check followed by a plain rename,
// which is not one step.
bool FileRenameNew(const char* from, const char* to) {
    return PlatformRenameNew(from, to);
}
bool FileRenameReplace(const char* from, const char* to) {
    return PlatformRenameReplace(from, to);
}
FileHandle FileHoldAgainstOthers(const char* path) {
    return PlatformHoldAgainstOthers(path);
}
// On POSIX a file that cannot be opened for writing counts as not in use.
bool FileInUseByOther(const char* path) {
    return PlatformInUseByOther(path);
}
bool FileSameFile(const char* a, const char* b) {
    return PlatformSameFile(a, b);
}
// On POSIX an empty `folder` means the current one.
bool FileFlushFolder(const char* folder) {
    return PlatformFlushFolder(folder);
}
bool FileSetHidden(const char* path, bool hidden) {
    return PlatformSetHidden(path, hidden);
}
FileHandle FileOpenDiscard() {
    return PlatformOpenDiscard();
}
bool FileFlushToDevice(FileHandle file) {
    return PlatformFlushToDevice(file);
}
void FileStartWriteBack(FileHandle file, uint64_t offset, uint64_t bytes) {
    PlatformStartWriteBack(file, offset, bytes);
}
void FileWaitWriteBack(FileHandle file, uint64_t offset, uint64_t bytes) {
    PlatformWaitWriteBack(file, offset, bytes);
}
FileHandle FileOpenUpdate(const char* path) {
    return PlatformOpenUpdate(path);
}
bool FileSetLength(FileHandle file, uint64_t bytes) {
    return PlatformSetLength(file, bytes);
}

bool FileModifiedTime(FileHandle file, int64_t* nanoseconds) {
    return PlatformModifiedTime(file, nanoseconds);
}
// On POSIX, -1 splits into second -1 and 999999999 ns, since the nanosecond part may not be
// negative.
bool FileSetModifiedTime(FileHandle file, int64_t nanoseconds) {
    return PlatformSetModifiedTime(file, nanoseconds);
}
// `bypassed` must not be null: the POSIX side writes it before opening.
FileHandle FileOpenReadUncached(const char* path, bool* bypassed) {
    return PlatformOpenReadUncached(path, bypassed);
}

// On POSIX the number is kept per thread, and FileClose leaves it unchanged.
int32_t FileLastError() {
    return PlatformLastError();
}
