/*
 * Lists a single folder without descending into it, through the Win32 find calls on Windows and
 * opendir with readdir elsewhere. Each branch skips "." and "..", sorts an entry into one of the
 * kinds and appends it in the order the system gives. JoinPath builds the search pattern on
 * Windows and the path of each entry elsewhere.
 */
#include "FolderListing.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#include "EngineIo.h"
#include "PathQueries.h"

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && IsPathSeparator(folder.back())) {
        return folder + name;
    }
    return folder + PATH_SEPARATOR + name;
}

bool ListFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries,
                       int32_t& error) {
    entries.clear();
    error = 0;
#ifdef _WIN32
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(SystemPath(JoinPath(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        error = static_cast<int32_t>(GetLastError());
        return error == ERROR_FILE_NOT_FOUND;  // an empty drive root has not even "." in it
    }
    do {
        FolderEntry entry;
        // `continue` in a do-while jumps to the condition, so FindNextFileW still moves on to the
        // next entry.
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) {
            continue;
        }
        entry.hiddenOrSystem =
            (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
        // Tested before the attributes, so a name that does not convert exactly is ENTRY_UNNAMED
        // even for a folder. Its text is for display and need not open the entry.
        if (!ToCodePageExactly(found.cFileName, entry.name)) {
            entry.name = ToCodePageForDisplay(found.cFileName);
            entry.kind = ENTRY_UNNAMED;
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            entry.kind = ENTRY_FILE;
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            entry.kind = ENTRY_FOLDER;
        } else {
            entry.kind = ENTRY_LINKED_FOLDER;
        }
        entries.push_back(entry);
    } while (FindNextFileW(search, &found));
    FindClose(search);
#else
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        // Taken at once, since a later library call may change errno.
        error = errno;
        return false;
    }
    while (const dirent* found = readdir(dir)) {
        FolderEntry entry;
        entry.name = found->d_name;
        struct stat status;
        // lstat describes a link itself, not its target; with stat a linked folder would pass
        // S_ISDIR below and look like a real one.
        if (entry.name == "." || entry.name == ".." ||
            lstat(JoinPath(folder, entry.name).c_str(), &status) != 0) {
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            entry.kind = ENTRY_FOLDER;
        } else if (S_ISLNK(status.st_mode) && IsDirectory(JoinPath(folder, entry.name))) {
            entry.kind = ENTRY_LINKED_FOLDER;
        } else if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) {
            entry.kind = ENTRY_FILE;  // a link to a file is taken like the file
        } else {
            continue;
        }
        entries.push_back(entry);
    }
    closedir(dir);
#endif
    return true;
}
