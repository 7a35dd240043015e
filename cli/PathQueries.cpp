/*
 * Answers questions about paths by asking the operating system, with one body for Windows and one
 * for POSIX, and by plain text work on separators. The text helpers feed the system queries: a
 * path is cut back folder by folder until an existing one is found, and that folder is asked
 * whether its file system ignores case, which in turn decides whether two spellings name one file.
 * No state is kept between calls, so an answer holds only for the moment it was asked.
 */
#include "PathQueries.h"

#ifdef _WIN32
#include <windows.h>

#include "EngineIo.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif
#endif

namespace {

constexpr size_t DEFAULT_NAME_MAX = 255;  // what common file systems take

// An empty folder part means a bare name, but the system calls reject an empty path, so "." stands
// in for it.
std::string FolderOrCurrent(const std::string& folder) {
    return folder.empty() ? "." : folder;
}

}  // namespace

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). The range test keeps it off other
        // bytes, else '[' (0x5B) would equal '{' (0x7B).
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] | 0x20) : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] | 0x20) : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool IsPathSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// GetFileAttributes, unlike the C runtime's stat, also takes a directory with a trailing
// backslash.
bool IsDirectory(const std::string& path) {
#ifdef _WIN32
    DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would take a missing
    // path for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

bool PathExists(const std::string& path) {
#ifdef _WIN32
    return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat status;
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as
    // existing; IsDirectory and FileSize ask about the target.
    return lstat(path.c_str(), &status) == 0;
#endif
}

bool FileSize(const std::string& path, uint64_t& bytes) {
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
    // and low 5 give 4294967301.
    bytes = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
#else
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        return false;
    }
    bytes = static_cast<uint64_t>(status.st_size);
#endif
    return true;
}

std::string FolderOf(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && !IsPathSeparator(path[end - 1])) {
        --end;
    }
    return path.substr(0, end);
}

std::string FolderPart(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && !IsPathSeparator(path[end - 1])) {
        --end;
    }
    if (end == 0) {
        return ".";
    }
    // For "/a.wav" end is 1 and the separator itself is the folder, so it stays; "/mnt/a.wav" has
    // end 5 and gives "/mnt".
    return end == 1 ? path.substr(0, 1) : path.substr(0, end - 1);
}

std::string NearestExistingFolder(std::string folder) {
    while (!IsDirectory(folder)) {
        std::string parent = FolderPart(folder);
        // FolderPart returns "/" and "." unchanged, so an equal parent means there is nothing
        // further up. Without this test the loop would never end; the folder returned here does
        // not pass IsDirectory.
        if (parent == folder) {
            return folder;
        }
        folder = parent;
    }
    return folder;
}

#ifdef _WIN32

namespace {

// A handle that asks about a file or folder without reading it and without keeping others out.
HANDLE OpenForQuery(const std::string& path, DWORD access) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    return CreateFileW(SystemPath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::string FileIdentity(const std::string& path) {
    HANDLE file = OpenForQuery(path, 0);
    if (file == INVALID_HANDLE_VALUE) {
        return "";
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!ok) {
        return "";
    }
    // The colons keep the parts apart: 1 and 23 must not read like 12 and 3.
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
           ":" + std::to_string(info.nFileIndexLow);
}

// Opening the folder for the right to add a file runs the same access check as a creation would,
// without creating anything.
int32_t FolderWriteError(const std::string& folder) {
    HANDLE handle = OpenForQuery(FolderOrCurrent(folder), FILE_ADD_FILE);
    if (handle == INVALID_HANDLE_VALUE) {
        return static_cast<int32_t>(GetLastError());
    }
    CloseHandle(handle);
    return 0;
}

size_t MaxNameLength(const std::string&) {
    return DEFAULT_NAME_MAX;
}

size_t NameLength(const std::string& name) {
    // With no output buffer the call only counts the UTF-16 units needed. It gives 0 for an empty
    // name or a failure, and then the byte count is used.
    int units =
        MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    return units > 0 ? static_cast<size_t>(units) : name.size();
}

// As the file system compares them: without regard to case, in every script the system knows.
bool SameFileName(const std::string& a, const std::string& b) {
    const std::wstring x = WideText(a);
    const std::wstring y = WideText(b);
    if (x.empty() || y.empty()) {
        return a == b;
    }
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

#else

std::string FileIdentity(const std::string& path) {
    struct stat status;
    // stat follows symbolic links, so a link and its target get the same identity, as do hard
    // links to one file.
    if (stat(path.c_str(), &status) != 0) {
        return "";
    }
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

int32_t FolderWriteError(const std::string& folder) {
    // Adding an entry to a folder takes both write and search permission on it.
    return access(FolderOrCurrent(folder).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

size_t MaxNameLength(const std::string& folder) {
    long max = pathconf(FolderOrCurrent(folder).c_str(), _PC_NAME_MAX);
    // pathconf returns -1 both for an error and for no fixed limit; either way the default
    // applies.
    return max > 0 ? static_cast<size_t>(max) : DEFAULT_NAME_MAX;
}

size_t NameLength(const std::string& name) {
    return name.size();
}

bool SameFileName(const std::string& a, const std::string& b) {
    return a == b;
}

#endif

#ifdef _WIN32

bool FolderIgnoresCase(const std::string&) {
    return true;
}

bool SameFilePath(const std::string& a, const std::string& b) {
    return SameFileName(a, b);
}

#else

namespace {

#ifdef __linux__
constexpr long FAT_MAGIC = 0x4d44;              // MSDOS_SUPER_MAGIC: FAT12/16/32 cards
constexpr long EXFAT_MAGIC = 0x2011BAB0;        // exFAT cards
constexpr unsigned CASEFOLD_FLAG = 0x40000000;  // FS_CASEFOLD_FL of ext4 and f2fs folders
#endif

}  // namespace

bool FolderIgnoresCase(const std::string& folder) {
    const std::string asked = NearestExistingFolder(FolderOrCurrent(folder));
#if defined(__APPLE__)
    // Only 0 means that case is ignored; -1, a failed query, counts as case-sensitive.
    return pathconf(asked.c_str(), _PC_CASE_SENSITIVE) == 0;
#elif defined(__linux__)
    struct statfs system;
    if (statfs(asked.c_str(), &system) == 0 && (static_cast<long>(system.f_type) == FAT_MAGIC ||
                                                static_cast<long>(system.f_type) == EXFAT_MAGIC)) {
        return true;
    }
    // Case folding on ext4 and f2fs is set per folder, not per disk, so the flag is read from the
    // folder itself through a descriptor.
    int fd = open(asked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    unsigned flags = 0;
    const bool folds = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & CASEFOLD_FLAG) != 0;
    close(fd);
    return folds;
#else
    (void)asked;
    return false;
#endif
}

bool SameFilePath(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    // The text comparison comes first, so the disk is asked only when the paths differ in nothing
    // but ASCII case.
    return SameIgnoringAsciiCase(a, b) && FolderIgnoresCase(FolderPart(a));
}

#endif

std::string FolderName(const std::string& root) {
    // For "/mnt/a/Gig/" end drops from 11 to 10 and start stops at 7, leaving "Gig". For "/" end
    // reaches 0 and the name is empty, hence "root".
    size_t end = root.size();
    while (end > 0 && IsPathSeparator(root[end - 1])) {
        --end;
    }
    size_t start = end;
    while (start > 0 && !IsPathSeparator(root[start - 1])) {
        --start;
    }
    std::string name = root.substr(start, end - start);
    if (name.size() == 2 && name[1] == ':') {
        name = name.substr(0, 1);
    }
    return name.empty() ? "root" : name;
}
