// Win32 file layer: share mode 0 keeps every other opener out while we hold a file.
#include <windows.h>

#include "FileAccessPlatform.h"

namespace {

HANDLE AsHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}
FileHandle FromHandle(HANDLE h) {
    return h == INVALID_HANDLE_VALUE ? NO_FILE : reinterpret_cast<FileHandle>(h);
}

}  // namespace

FileHandle PlatformOpenRead(const char* path) {
    return FromHandle(
        CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle PlatformCreateNew(const char* path) {
    return FromHandle(
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// ReadFile returns less than asked only at the end of the file; a failed call counts as 0 bytes.
uint32_t PlatformRead(FileHandle file, void* buffer, uint32_t count, bool* failed) {
    DWORD got = 0;
    bool ok = ReadFile(AsHandle(file), buffer, count, &got, nullptr) != 0;
    if (failed != nullptr) {
        *failed = !ok;
    }
    return ok ? got : 0;
}

uint32_t PlatformWrite(FileHandle file, const void* buffer, uint32_t count) {
    DWORD put = 0;
    if (!WriteFile(AsHandle(file), buffer, count, &put, nullptr)) {
        return 0;
    }
    return put;
}

namespace {

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

// On a handle opened without FILE_FLAG_OVERLAPPED the offset in OVERLAPPED makes the call
// positional: the system orders the calls of several threads on one handle. A read that starts
// at or past the end reports ERROR_HANDLE_EOF, which is the end of the file, not a failure.
uint32_t PlatformReadAt(FileHandle file, void* buffer, uint32_t count, uint64_t offset,
                        bool* failed) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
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
    OVERLAPPED at = At(offset);
    DWORD put = 0;
    if (!WriteFile(AsHandle(file), buffer, count, &put, &at)) {
        return 0;
    }
    return put;
}

bool PlatformLength(FileHandle file, uint64_t* bytes) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(AsHandle(file), &size) || size.QuadPart < 0) {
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
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

void PlatformClose(FileHandle file) {
    if (file != NO_FILE) {
        CloseHandle(AsHandle(file));
    }
}

bool PlatformDelete(const char* path) {
    return DeleteFileA(path) != 0;
}
