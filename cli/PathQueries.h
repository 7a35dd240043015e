// Small questions about paths that the engine's file layer does not answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True when `a` and `b` differ at most in the case of ASCII letters.
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b);

// True for a separator between folders: '/' on POSIX; '\' and '/' on Windows.
bool IsPathSeparator(char c);

// True when `path` names an existing directory.
bool IsDirectory(const std::string& path);

// True when something (file or directory) of that name exists.
bool PathExists(const std::string& path);

// The length of the file `path` in bytes. False when it cannot be asked.
bool FileSize(const std::string& path, uint64_t& bytes);

// The folder part of `path` up to and with its last separator; empty for a bare name.
std::string FolderOf(const std::string& path);

// The folder part of `path` without its last separator; "." for a bare name.
std::string FolderPart(const std::string& path);

// `folder` when it exists, else the nearest folder above it that does: a folder still to be
// created (a mirrored sub-folder) is made in that one and lies on its file system.
std::string NearestExistingFolder(std::string folder);

// What the file `path` names, the same for every spelling of it: device and inode (on Windows,
// volume serial number and file index). Empty when the file cannot be asked.
std::string FileIdentity(const std::string& path);

// 0 when files can be created in `folder` (empty: the current folder); otherwise the system's
// error number that says why not (errno; GetLastError on Windows), for FormatSystemError.
int32_t FolderWriteError(const std::string& folder);

// The longest file name that `folder` takes (pathconf natively; 255 UTF-16 units on Windows), and
// the length of `name` counted in those units.
size_t MaxNameLength(const std::string& folder);
size_t NameLength(const std::string& name);

// True when two names of files in one folder name the same file: byte for byte natively, and
// without regard to case (in every script, as the file system compares them) on Windows.
bool SameFileName(const std::string& a, const std::string& b);

// True when the file system of `folder` (or of the nearest folder above it that exists) ignores
// the case of names: always on Windows; on macOS as the system says; on Linux for FAT and exFAT
// disks and folders marked case-folding. False where it cannot be asked.
bool FolderIgnoresCase(const std::string& folder);

// True when the paths `a` and `b` of files name one file: SameFileName, and where the folder's
// file system ignores case (FolderIgnoresCase), also without regard to the case of ASCII letters.
bool SameFilePath(const std::string& a, const std::string& b);

// The name of the folder `root` names: its last part ("Gig" of "/mnt/a/Gig/"); for the root of a
// disk, which has none, the drive letter ("E" of "E:\") or "root".
std::string FolderName(const std::string& root);
