#include "ChainMemberPath.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <dirent.h>
#include <strings.h>
#endif

#include "FileAccess.h"
#include "TaskTable.h"

namespace {

constexpr size_t MEMBER_TAIL = 6;  // "mm.WAV", rebuilt for every member

#ifndef _WIN32
// Replaces the name of `path` by the spelling of the one file in its folder whose name equals it
// in any letter case; nothing changes when there are none or several.
void TakeOnlySpelling(char* path) {
    char found[PATH_CAPACITY];
    if (CountNameSpellings(path, found) == 1) {
        memcpy(path, found, strlen(found) + 1);
    }
}
#endif

}  // namespace

int CountNameSpellings(const char* path, char* found) {
    found[0] = '\0';
#ifdef _WIN32
    if (!FileNameExists(path)) {  // Windows names ignore letter case already
        return 0;
    }
    snprintf(found, PATH_CAPACITY, "%s", path);
    return 1;
#else
    const char* name = FileNamePart(path);
    const size_t folderLength = static_cast<size_t>(name - path);
    const std::string folder = folderLength == 0 ? "." : std::string(path, folderLength);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name) != 0) {
            continue;
        }
        count += 1;
        if (count == 1 && folderLength + strlen(entry->d_name) < PATH_CAPACITY) {
            memcpy(found, path, folderLength);
            memcpy(found + folderLength, entry->d_name, strlen(entry->d_name) + 1);
        }
    }
    closedir(dir);
    if (count != 1) {
        found[0] = '\0';
    }
    return count;
#endif
}

const char* FileNamePart(const char* path) {
    const char* separator = strrchr(path, PATH_SEPARATOR);
    return separator != nullptr ? separator + 1 : path;
}

bool BuildMemberPath(const TaskTable& table, int index, int member, char* path) {
    path[0] = '\0';
    if (!IsTaskIndex(index) || member < 0 || member >= MAX_MEMBERS) {
        return false;
    }
    return BuildChainNumberPath(table, index, table.tasks[index].chainFirst + member, path);
}

// The member name keeps everything of the first file's path before "mm.WAV". On a case-sensitive
// disk a card copied with lower-case names ("QMR01_02.wav") holds no "QMR01_02.WAV": there the
// first file's own spelling of the extension is taken when the upper-case name does not exist,
// and when that does not exist either, the one file of the folder whose name is the member's in
// other letter cases (a card copied in mixed case). With several such files none is taken.
bool BuildChainNumberPath(const TaskTable& table, int index, int number, char* path) {
    path[0] = '\0';
    if (!IsTaskIndex(index) || number < 0) {
        return false;
    }
    const TaskRecord& task = table.tasks[index];
    if (task.chainNumber < 0) {
        return false;
    }
    size_t length = strnlen(task.inputPath, PATH_CAPACITY);
    if (length < MEMBER_TAIL || length >= PATH_CAPACITY) {
        return false;
    }
    size_t keep = length - MEMBER_TAIL;
    int written = snprintf(path + keep, PATH_CAPACITY - keep, "%02i.WAV", number);
    if (written < 0 || static_cast<size_t>(written) >= PATH_CAPACITY - keep) {
        path[0] = '\0';
        return false;  // member 100 and above grow the path by one character
    }
    memcpy(path, task.inputPath, keep);
#ifndef _WIN32
    const char* ownExtension = task.inputPath + length - 3;
    char* extension = path + keep + written - 3;
    if (!FileNameExists(path)) {
        char upper[4];
        memcpy(upper, extension, sizeof upper);
        memcpy(extension, ownExtension, 3);
        if (!FileNameExists(path)) {
            memcpy(extension, upper, sizeof upper);  // neither is there: the usual name...
            TakeOnlySpelling(path);  // ...or the one file spelled so in other letter cases
        }
    }
#endif
    return true;
}

