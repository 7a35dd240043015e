// The system's own file calls behind FileAccess.h. FileAccess.cpp forwards to them in the product;
// the tests' fault layer forwards to them too, failing chosen calls on the way.
#pragma once

#include "FileAccess.h"

FileHandle PlatformOpenRead(const char* path);
FileHandle PlatformCreateNew(const char* path);
uint32_t PlatformRead(FileHandle file, void* buffer, uint32_t count, bool* failed);
uint32_t PlatformWrite(FileHandle file, const void* buffer, uint32_t count);
bool PlatformSeek(FileHandle file, uint64_t position);
void PlatformClose(FileHandle file);
bool PlatformDelete(const char* path);
bool PlatformExists(const char* path);
int32_t PlatformLastError();
