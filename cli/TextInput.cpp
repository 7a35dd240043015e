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

}  // namespace

bool ReadWholeText(const std::string& path, size_t limit, std::string& text, std::string& error) {
    text.clear();
    const bool standardInput = path == "-";
    if (!standardInput && !IsReadableKind(path, error)) {
        return false;
    }
    std::FILE* file = stdin;
    if (standardInput) {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);  // the bytes as they are: CR LF is split by lines
#endif
    } else {
        file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            error = std::string("cannot be read (") + std::strerror(errno) + ")";
            return false;
        }
    }
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        text.append(buffer, got);
        if (text.size() > limit) {
            error = "is larger than " + std::to_string(limit / 1048576) + " MiB";
            failed = true;
            break;
        }
        if (got < sizeof buffer) {
            if (std::ferror(file)) {
                error = std::string("cannot be read (") + std::strerror(errno) + ")";
                failed = true;
            }
            break;
        }
    }
    if (!standardInput) {
        std::fclose(file);
    }
    return !failed;
}
