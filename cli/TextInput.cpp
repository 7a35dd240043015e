#include "TextInput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

#include "CliOutput.h"
#include "EngineIo.h"
#include "PathQueries.h"

namespace {

// Only what can be read as a stream of text: a regular file or a pipe. A device or a socket is
// refused by its kind rather than by what a read of it happens to say.
bool IsReadableKind(const std::string& path, std::string& error) {
    if (IsDirectory(path)) {
        error = "is a folder";
        return false;
    }
#ifndef _WIN32
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        error = "is not a regular file or a pipe";
        return false;
    }
#endif
    return true;
}

// Appends what `read` gives, `buffer` at a time, to `text` up to `limit` bytes. False with the
// reason in `error`; `read` sets `failed` for a read that failed.
template <typename Read>
bool ReadInto(Read read, size_t limit, std::string& text, std::string& error) {
    char buffer[65536];
    for (;;) {
        bool failed = false;
        const size_t got = read(buffer, sizeof buffer, failed);
        text.append(buffer, got);
        if (text.size() > limit) {
            error = "is larger than " + std::to_string(limit / 1048576) + " MiB";
            return false;
        }
        if (failed) {
            error = "cannot be read (" + error + ")";
            return false;
        }
        if (got == 0) {
            return true;
        }
    }
}

// A stream: standard input or (elsewhere than on Windows) a pipe.
bool ReadStream(std::FILE* file, size_t limit, std::string& text, std::string& error) {
    return ReadInto(
        [&](char* buffer, size_t capacity, bool& failed) {
            const size_t got = std::fread(buffer, 1, capacity, file);
            if (got < capacity && std::ferror(file)) {
                error = std::strerror(errno);
                failed = true;
            }
            return got;
        },
        limit, text, error);
}

}  // namespace

// A file goes through the engine's file layer (on Windows the wide calls and the long form of a
// path); a pipe, which that layer refuses, through the C library.
bool ReadWholeText(const std::string& path, size_t limit, std::string& text, std::string& error) {
    text.clear();
    if (path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);  // the bytes as they are: CR LF is split by lines
#endif
        return ReadStream(stdin, limit, text, error);
    }
    if (!IsReadableKind(path, error)) {
        return false;
    }
#ifndef _WIN32
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        std::FILE* pipe = std::fopen(path.c_str(), "rb");
        if (pipe == nullptr) {
            error = std::string("cannot be read (") + std::strerror(errno) + ")";
            return false;
        }
        const bool ok = ReadStream(pipe, limit, text, error);
        std::fclose(pipe);
        return ok;
    }
#endif
    const FileHandle file = FileOpenRead(path.c_str());
    if (file == NO_FILE) {
        error = "cannot be read (" + SystemReason(FileLastError()) + ")";
        return false;
    }
    const bool ok = ReadInto(
        [&](char* buffer, size_t capacity, bool& failed) {
            const uint32_t got = FileRead(file, buffer, static_cast<uint32_t>(capacity), &failed);
            if (failed) {
                error = SystemReason(FileLastError());
            }
            return static_cast<size_t>(got);
        },
        limit, text, error);
    FileClose(file);
    return ok;
}
