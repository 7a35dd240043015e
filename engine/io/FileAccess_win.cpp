// Win32 file layer: share mode 0 keeps every other opener out while we hold a file. Paths go to
// the wide calls in the form SystemPath gives them, which is the narrow calls' own conversion
// unless long paths are allowed.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "FileAccessPlatform.h"
#include "LongPaths.h"

namespace {

// GetLastError of this thread's last operation; each operation sets it, 0 when it succeeded.
thread_local int32_t t_lastError = 0;

// Notes the system's error when `ok` is false, 0 otherwise; returns `ok`.
bool Noted(bool ok) {
    t_lastError = ok ? 0 : static_cast<int32_t>(GetLastError());
    return ok;
}

HANDLE AsHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}
FileHandle FromHandle(HANDLE h) {
    return Noted(h != INVALID_HANDLE_VALUE) ? reinterpret_cast<FileHandle>(h) : NO_FILE;
}

}  // namespace

namespace {

// Only disk files: a pipe, a console or a device such as NUL is refused at once.
FileHandle OpenDiskFile(const char* path, DWORD access) {
    HANDLE h = CreateFileW(SystemPath(path).c_str(), access, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        t_lastError = ERROR_NOT_SUPPORTED;  // the refusal's own reason, not an earlier call's
        return NO_FILE;
    }
    return FromHandle(h);
}

}  // namespace

FileHandle PlatformOpenRead(const char* path) {
    return OpenDiskFile(path, GENERIC_READ);
}

FileHandle PlatformCreateNew(const char* path) {
    return FromHandle(CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// ReadFile returns less than asked only at the end of the file; a failed call counts as 0 bytes.
uint32_t PlatformRead(FileHandle file, void* buffer, uint32_t count, bool* failed) {
    DWORD got = 0;
    bool ok = Noted(ReadFile(AsHandle(file), buffer, count, &got, nullptr) != 0);
    if (failed != nullptr) {
        *failed = !ok;
    }
    return ok ? got : 0;
}

namespace {

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// WriteFile may store less than asked without an error (a full disk does so under Wine): the
// rest is asked for again, so that a failure comes back with the system's reason. A call that
// stores nothing and gives no reason ends the write short. `offset` null: at the current
// position.
uint32_t WriteAll(FileHandle file, const void* buffer, uint32_t count, const uint64_t* offset) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t total = 0;
    Noted(true);
    while (total < count) {
        OVERLAPPED at = At(offset != nullptr ? *offset + total : 0);
        DWORD put = 0;
        if (!Noted(WriteFile(AsHandle(file), bytes + total, count - total, &put,
                             offset != nullptr ? &at : nullptr) != 0)) {
            return 0;
        }
        if (put == 0) {
            break;
        }
        total += put;
    }
    return total;
}

}  // namespace

uint32_t PlatformWrite(FileHandle file, const void* buffer, uint32_t count) {
    return WriteAll(file, buffer, count, nullptr);
}

// On a handle opened without FILE_FLAG_OVERLAPPED the offset in OVERLAPPED makes the call
// positional: the system orders the calls of several threads on one handle. A read that starts
// at or past the end reports ERROR_HANDLE_EOF, which is the end of the file, not a failure.
uint32_t PlatformReadAt(FileHandle file, void* buffer, uint32_t count, uint64_t offset,
                        bool* failed) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    Noted(true);
    if (failed != nullptr) {
        *failed = false;
    }
    while (total < count) {
        OVERLAPPED at = At(offset + total);
        DWORD got = 0;
        if (!ReadFile(AsHandle(file), bytes + total, count - total, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            Noted(false);
            if (failed != nullptr) {
                *failed = true;
            }
            return 0;
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

uint32_t PlatformWriteAt(FileHandle file, const void* buffer, uint32_t count, uint64_t offset) {
    return WriteAll(file, buffer, count, &offset);
}

bool PlatformLength(FileHandle file, uint64_t* bytes) {
    LARGE_INTEGER size;
    if (!Noted(GetFileSizeEx(AsHandle(file), &size) != 0) || size.QuadPart < 0) {
        return false;
    }
    *bytes = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool PlatformSeek(FileHandle file, uint64_t position) {
    LONG high = static_cast<LONG>(position >> 32);
    SetLastError(NO_ERROR);  // a low word of 0xFFFFFFFF is only a failure with an error set
    DWORD low = SetFilePointer(AsHandle(file), static_cast<LONG>(position & 0xFFFFFFFFu), &high,
                               FILE_BEGIN);
    return Noted(!(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR));
}

void PlatformClose(FileHandle file) {
    if (file != NO_FILE) {
        CloseHandle(AsHandle(file));
    }
}

bool PlatformDelete(const char* path) {
    return Noted(DeleteFileW(SystemPath(path).c_str()) != 0);
}

// As PlatformOpenRead, for writing too: never created or truncated.
FileHandle PlatformOpenUpdate(const char* path) {
    return OpenDiskFile(path, GENERIC_READ | GENERIC_WRITE);
}

bool PlatformSetLength(FileHandle file, uint64_t bytes) {
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(bytes);
    const BOOL cut =
        SetFileInformationByHandle(AsHandle(file), FileEndOfFileInfo, &end, sizeof end);
    return Noted(cut != 0);
}

namespace {

// FILETIME counts 100-nanosecond steps since 1601-01-01 UTC; 11644473600 s lie before 1970.
constexpr int64_t STEPS_BEFORE_1970 = 116444736000000000LL;

}  // namespace

bool PlatformModifiedTime(FileHandle file, int64_t* nanoseconds) {
    FILETIME written;
    if (!Noted(GetFileTime(AsHandle(file), nullptr, nullptr, &written) != 0)) {
        return false;
    }
    const uint64_t steps =
        static_cast<uint64_t>(written.dwHighDateTime) << 32 | written.dwLowDateTime;
    *nanoseconds = (static_cast<int64_t>(steps) - STEPS_BEFORE_1970) * 100;
    return true;
}

bool PlatformSetModifiedTime(FileHandle file, int64_t nanoseconds) {
    // Rounded down to the 100 ns step, before 1970 too.
    int64_t steps = nanoseconds / 100;
    if (nanoseconds % 100 < 0) {
        steps -= 1;
    }
    steps += STEPS_BEFORE_1970;
    if (steps < 0) {
        t_lastError = ERROR_INVALID_PARAMETER;  // before 1601: no FILETIME holds it
        return false;
    }
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(steps) & 0xFFFFFFFFu);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(steps) >> 32);
    return Noted(SetFileTime(AsHandle(file), nullptr, nullptr, &written) != 0);
}

namespace {

// The bytes per sector of the volume that holds `path`; 0 when the system does not say.
DWORD SectorBytes(const std::wstring& path) {
    std::wstring root(32768, L'\0');  // a folder a volume is mounted on may be long
    if (!GetVolumePathNameW(path.c_str(), &root[0], static_cast<DWORD>(root.size()))) {
        return 0;
    }
    root.resize(wcslen(root.c_str()));
    DWORD sectorsPerCluster = 0;
    DWORD sectorBytes = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    if (!GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &sectorBytes, &freeClusters,
                           &clusters)) {
        return 0;
    }
    return sectorBytes;
}

}  // namespace

// FILE_FLAG_NO_BUFFERING reads straight from the device into the caller's buffer; its offsets,
// counts and buffer addresses must be multiples of the volume's sector size, which must therefore
// divide UNCACHED_ALIGNMENT. A volume whose sector size is not told or does not divide it is read
// as by PlatformOpenRead.
FileHandle PlatformOpenReadUncached(const char* path, bool* bypassed) {
    *bypassed = false;
    const std::wstring systemPath = SystemPath(path);
    const DWORD sectorBytes = SectorBytes(systemPath);
    if (sectorBytes == 0 || UNCACHED_ALIGNMENT % sectorBytes != 0) {
        return OpenDiskFile(path, GENERIC_READ);
    }
    HANDLE h = CreateFileW(systemPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_NO_BUFFERING, nullptr);
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        t_lastError = ERROR_NOT_SUPPORTED;
        return NO_FILE;
    }
    FileHandle file = FromHandle(h);
    *bypassed = file != NO_FILE;
    return file;
}

int32_t PlatformLastError() {
    return t_lastError;
}

// The system's message ends in ".\r\n"; the callers put it in parentheses inside their own line.
void FormatSystemError(int32_t error, char* text, size_t capacity) {
    if (capacity == 0) {
        return;
    }
    text[0] = '\0';
    if (error == 0 || FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, static_cast<DWORD>(error), 0, text,
                                     static_cast<DWORD>(capacity), nullptr) == 0) {
        if (error != 0) {
            snprintf(text, capacity, "system error %ld", static_cast<long>(error));
        }
        return;
    }
    size_t length = strlen(text);
    while (length > 0 && strchr("\r\n .", text[length - 1]) != nullptr) {
        text[--length] = '\0';
    }
}

bool PlatformExists(const char* path) {
    return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists.
bool PlatformRenameNew(const char* from, const char* to) {
    return Noted(MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), 0) != 0);
}

// MOVEFILE_REPLACE_EXISTING replaces the new name's file in one step on NTFS and FAT alike.
bool PlatformRenameReplace(const char* from, const char* to) {
    return Noted(MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING) != 0);
}

bool PlatformSetHidden(const char* path, bool hidden) {
    const std::wstring systemPath = SystemPath(path);
    const DWORD attributes = GetFileAttributesW(systemPath.c_str());
    if (!Noted(attributes != INVALID_FILE_ATTRIBUTES)) {
        return false;
    }
    const DWORD changed = hidden ? attributes | FILE_ATTRIBUTE_HIDDEN
                                 : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
    return Noted(SetFileAttributesW(systemPath.c_str(), changed) != 0);
}

FileHandle PlatformOpenDiscard() {
    return FromHandle(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool PlatformFlushToDevice(FileHandle file) {
    return Noted(FlushFileBuffers(AsHandle(file)) != 0);
}

// Windows writes a range of a file back only through FlushFileBuffers, which waits for the whole
// file: the flush before the rename does all of it there.
void PlatformStartWriteBack(FileHandle, uint64_t, uint64_t) {}
void PlatformWaitWriteBack(FileHandle, uint64_t, uint64_t) {}

// The writing handle's share mode 0 already keeps every other opener out, delete included, from
// the create to its close; a second handle with read or delete access cannot be opened beside it.
// From the close to the rename a hold without FILE_SHARE_DELETE would stop the run's own rename,
// and one with it would let another run delete the file: the hold is the writing handle's.
FileHandle PlatformHoldAgainstOthers(const char*) {
    Noted(true);
    return NO_FILE;
}

// An open for reading and deleting that shares nothing fails with a sharing violation while any
// other handle with read, write or delete access is open: another run's writing handle.
bool PlatformInUseByOther(const char* path) {
    HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        Noted(true);
        return false;
    }
    const DWORD error = GetLastError();
    Noted(true);
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool PlatformSameFile(const char* a, const char* b) {
    auto identify = [](const char* path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h = CreateFileW(SystemPath(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        const bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return identify(a, first) && identify(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

// MoveFileEx writes the folder's entry through the file system's own log on NTFS; FAT has no
// folder handle to flush.
bool PlatformFlushFolder(const char*) {
    return Noted(true);
}
