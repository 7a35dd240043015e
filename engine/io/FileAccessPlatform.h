// The system's own file calls behind FileAccess.h. FileAccess.cpp forwards to them in the product;
// the tests' fault layer forwards to them too, failing chosen calls on the way.
#pragma once

#include "FileAccess.h"

FileHandle PlatformOpenRead(const char* path);
FileHandle PlatformCreateNew(const char* path);
uint32_t PlatformRead(FileHandle file, void* buffer, uint32_t count, bool* failed);
uint32_t PlatformWrite(FileHandle file, const void* buffer, uint32_t count);
uint32_t PlatformReadAt(FileHandle file, void* buffer, uint32_t count, uint64_t offset,
                        bool* failed);
uint32_t PlatformWriteAt(FileHandle file, const void* buffer, uint32_t count, uint64_t offset);
bool PlatformLength(FileHandle file, uint64_t* bytes);
bool PlatformSeek(FileHandle file, uint64_t position);
void PlatformClose(FileHandle file);
bool PlatformDelete(const char* path);
bool PlatformExists(const char* path);
bool PlatformRenameNew(const char* from, const char* to);
bool PlatformRenameReplace(const char* from, const char* to);
// POSIX: the no-replace rename where the system has none, by hard link (`links`) or by a rename
// after the check that `to` is free.
bool PlatformRenameFallback(const char* from, const char* to, bool links);
bool PlatformSetHidden(const char* path, bool hidden);
FileHandle PlatformHoldAgainstOthers(const char* path);
bool PlatformInUseByOther(const char* path);
bool PlatformSameFile(const char* a, const char* b);
bool PlatformFlushFolder(const char* folder);
FileHandle PlatformOpenDiscard();
bool PlatformFlushToDevice(FileHandle file);
void PlatformStartWriteBack(FileHandle file, uint64_t offset, uint64_t bytes);
void PlatformWaitWriteBack(FileHandle file, uint64_t offset, uint64_t bytes);
FileHandle PlatformOpenUpdate(const char* path);
bool PlatformSetLength(FileHandle file, uint64_t bytes);
bool PlatformModifiedTime(FileHandle file, int64_t* nanoseconds);
bool PlatformSetModifiedTime(FileHandle file, int64_t nanoseconds);
FileHandle PlatformOpenReadUncached(const char* path, bool* bypassed);
int32_t PlatformLastError();
