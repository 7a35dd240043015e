// The engine's only door to the disk: a few operations on an opaque handle.
// FileAccess_win.cpp and FileAccess_posix.cpp implement it with the same behaviour.
#pragma once

#include <cstddef>
#include <cstdint>

using FileHandle = intptr_t;        // a Win32 HANDLE or a POSIX descriptor
constexpr FileHandle NO_FILE = -1;  // INVALID_HANDLE_VALUE on Windows, -1 on POSIX

constexpr int PATH_CAPACITY = 1000;  // the engine's path arrays: at most 999 characters and the NUL

// Opens an existing regular file for reading, exclusively: while the handle is held, every other
// open of the file (this process or another) fails. NO_FILE when it cannot be opened, and at once,
// without blocking, for anything that is not a regular file (a folder, a named pipe, a device).
FileHandle FileOpenRead(const char* path);

// True when something of that name exists (a file, a folder, a pipe), openable or not.
bool FileNameExists(const char* path);

// Creates a new file for writing, exclusively. Fails (NO_FILE) when a file of that name exists;
// an existing file is never truncated or overwritten.
FileHandle FileCreateNew(const char* path);

// Reads up to `count` bytes at the current position. A result below `count` means end of file or
// failure; a failed read counts as 0 bytes. `failed` (when given) tells a failure from the end.
uint32_t FileRead(FileHandle file, void* buffer, uint32_t count, bool* failed = nullptr);

// Writes `count` bytes at the current position and returns how many were written.
uint32_t FileWrite(FileHandle file, const void* buffer, uint32_t count);

// Reads up to `count` bytes at `offset` from the start of the file, leaving alone what other
// threads read or write through the same handle at other offsets. A result below `count` means
// end of file or failure, as for FileRead.
uint32_t FileReadAt(FileHandle file, void* buffer, uint32_t count, uint64_t offset,
                    bool* failed = nullptr);

// Writes `count` bytes at `offset` from the start of the file (beyond its end the file grows);
// returns how many were written. Threads may write different ranges of one file at once.
uint32_t FileWriteAt(FileHandle file, const void* buffer, uint32_t count, uint64_t offset);

// The file's length in bytes. False on failure.
bool FileLength(FileHandle file, uint64_t* bytes);

// Moves the position to `position` bytes from the start of the file. False on failure.
bool FileSeek(FileHandle file, uint64_t position);

// Closes the handle. NO_FILE is ignored.
void FileClose(FileHandle file);

// Deletes the named file. False on failure.
bool FileDelete(const char* path);

// Gives the file `from` the name `to`, never replacing a file: fails (with the system's "exists"
// error) when something of the name `to` exists, leaving both untouched. Both in one folder.
bool FileRenameNew(const char* from, const char* to);

// Gives the file `from` the name `to` in one step, replacing what `to` names: a reader of `to`
// finds the old file or the new one, whole, never neither. Only for a file of ours that is
// written again whole under a temporary name (a page of the run's report). Both in one folder.
bool FileRenameReplace(const char* from, const char* to);

// Holds the file at `path` (ours, just created) so that another run can tell it is in use
// (FileInUseByOther) until the hold is closed with FileClose: on POSIX an advisory lock of the
// open file description, which our own reads of the file do not meet; on Windows the writing
// handle's share mode holds it while it is open. NO_FILE when no hold can be taken.
FileHandle FileHoldAgainstOthers(const char* path);

// True when another run holds the file at `path` (FileHoldAgainstOthers, or a handle open for
// writing): it is being written and nothing of it may be removed or renamed.
bool FileInUseByOther(const char* path);

// True when `a` and `b` are two names of one file (the same inode or file id).
bool FileSameFile(const char* a, const char* b);

// Forces the folder's entries (the renames in it) onto the device; does nothing where the system
// keeps no such handle (Windows). False on failure.
bool FileFlushFolder(const char* folder);

// Sets or clears the file's hidden mark where the system keeps one (Windows; a rename keeps it);
// elsewhere a name that begins with '.' hides it and this does nothing. False on failure.
bool FileSetHidden(const char* path, bool hidden);

// A handle that takes every write and seek and keeps nothing (the system's null device), for a
// conversion that is only compared, never stored. Never exclusive; closed with FileClose.
FileHandle FileOpenDiscard();

// Forces what the system holds of the file onto the device. False on failure.
bool FileFlushToDevice(FileHandle file);

// Write-back while a file is still being written, so that FileFlushToDevice at its end finds
// little left and the pages the file dirties stay few. FileStartWriteBack hands the `bytes` just
// written at `offset` to the device without waiting for them; FileWaitWriteBack waits until those
// of an earlier range have reached it. Hints only: what they cannot do, the flush at the end does,
// and it reports any failure. Linux: sync_file_range; elsewhere (Windows has no call for a range
// of a file: FlushFileBuffers writes and waits for all of it) they do nothing.
void FileStartWriteBack(FileHandle file, uint64_t offset, uint64_t bytes);
void FileWaitWriteBack(FileHandle file, uint64_t offset, uint64_t bytes);

// Opens an existing regular file for reading and writing, exclusively as FileOpenRead does; the
// file is neither truncated nor created. NO_FILE when it cannot be opened.
FileHandle FileOpenUpdate(const char* path);

// Cuts the file (or grows it with zero bytes) to `bytes`. False on failure.
bool FileSetLength(FileHandle file, uint64_t bytes);

// The file's last modification time in nanoseconds since 1970-01-01 00:00 UTC (before it:
// negative), in the steps the system keeps (1 ns on Linux, 100 ns on Windows). The handle must be
// open for reading (FileOpenRead, FileOpenUpdate). False on failure.
bool FileModifiedTime(FileHandle file, int64_t* nanoseconds);

// Gives the file the modification time `nanoseconds` (as FileModifiedTime counts it), leaving its
// access time alone; the file system keeps what it can of it (FAT even seconds, exFAT 10 ms). The
// handle must be open for writing (FileCreateNew, FileOpenUpdate), and a later write through it
// sets the time anew: call it after the last write. A rename keeps the time. False on failure.
bool FileSetModifiedTime(FileHandle file, int64_t nanoseconds);

// What FileOpenReadUncached reads take: buffer addresses, counts and offsets in multiples of it
// (the device's sector or logical block size divides it: 512 and 4096 bytes).
constexpr uint32_t UNCACHED_ALIGNMENT = 4096;

// Opens an existing regular file for reading, exclusively as FileOpenRead does, so that its reads
// come from the device rather than from what the system keeps of an earlier read, where the system
// allows: Linux O_DIRECT, Windows FILE_FLAG_NO_BUFFERING. `bypassed` tells whether it does; where
// it cannot (a file system that refuses it, a device with larger sectors) the file opens as by
// FileOpenRead, on Linux after asking the system to drop what it keeps of the file (which it may
// not do, and a file system of its own cache, such as one in user space, keeps its own).
// Reads of such a handle, cached or not, follow UNCACHED_ALIGNMENT; read it with FileRead from the
// start: a short count is the end of the file (then read no further).
FileHandle FileOpenReadUncached(const char* path, bool* bypassed);

// The system's error number (errno on POSIX, GetLastError on Windows) of this thread's last file
// operation above: 0 when it succeeded or failed without one (a short read at the end of a file).
// Read it right after the failing call: the next operation replaces it.
int32_t FileLastError();

// The system's own text for such a number ("File exists"), without a final full stop or line
// break, in `text` of `capacity` bytes; empty for 0.
void FormatSystemError(int32_t error, char* text, size_t capacity);

// The character that separates folders in a path on this system.
#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif
