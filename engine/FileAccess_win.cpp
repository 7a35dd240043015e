// Win32 file layer: share mode 0 keeps every other opener out while we hold a file.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "FileAccessPlatform.h"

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

// Only disk files are read: a pipe, a console or a device such as NUL is refused at once.
FileHandle PlatformOpenRead(const char* path) {
    HANDLE h =
        CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return NO_FILE;
    }
    return FromHandle(h);
}

FileHandle PlatformCreateNew(const char* path) {
    return FromHandle(
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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

uint32_t PlatformWrite(FileHandle file, const void* buffer, uint32_t count) {
    DWORD put = 0;
    if (!Noted(WriteFile(AsHandle(file), buffer, count, &put, nullptr) != 0)) {
        return 0;
    }
    return put;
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
    return Noted(DeleteFileA(path) != 0);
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
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
