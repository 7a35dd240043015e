/*
 * Reads a file's last write time through the system's own call and converts it to Unix seconds; on
 * failure the caller's value stays untouched.
 */
#include "FileTimes.h"

#ifdef _WIN32
#include <windows.h>

#include "EngineIo.h"
#else
#include <sys/stat.h>
#endif

bool FileModifiedSeconds(const std::string& path, int64_t& seconds) {
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    // 100-nanosecond units since 1601-01-01; 11644473600 seconds lie between the two epochs.
    const int64_t units =
        static_cast<int64_t>(static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                             data.ftLastWriteTime.dwLowDateTime);
    // Dividing before subtracting rounds times before 1970 down as well: half a second before the
    // epoch gives 11644473599 - 11644473600 = -1, not 0.
    seconds = units / 10000000 - 11644473600LL;
    return true;
#else
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        return false;
    }
    seconds = static_cast<int64_t>(status.st_mtime);
    return true;
#endif
}
