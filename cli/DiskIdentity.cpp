#include "DiskIdentity.h"

#include <set>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <vector>

#include "EngineIo.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#endif

namespace {

// "sda" or "sda+sdb": each disk once, in name order.
std::string JoinDisks(const std::set<std::string>& disks) {
    std::string joined;
    for (const std::string& disk : disks) {
        joined += (joined.empty() ? "" : "+") + disk;
    }
    return joined;
}

}  // namespace

#ifdef _WIN32

namespace {

// The disk numbers of the volume's extents; false when the volume cannot be asked.
bool VolumeDisks(const std::wstring& volume, std::set<std::string>& disks) {
    // No access rights: the question needs none, and an ordinary user may ask it.
    HANDLE h = CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::vector<unsigned char> answer(sizeof(VOLUME_DISK_EXTENTS));
    DWORD got = 0;
    bool ok = false;
    for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
        ok = DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, answer.data(),
                             static_cast<DWORD>(answer.size()), &got, nullptr) != 0;
        if (!ok && GetLastError() == ERROR_MORE_DATA) {
            // A volume across several disks: room for the count it gave.
            const auto* first = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(answer.data());
            answer.resize(sizeof(VOLUME_DISK_EXTENTS) +
                          first->NumberOfDiskExtents * sizeof(DISK_EXTENT));
        } else if (!ok) {
            break;
        }
    }
    CloseHandle(h);
    if (!ok || got < sizeof(DWORD)) {
        return false;
    }
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(answer.data());
    for (DWORD i = 0; i < extents->NumberOfDiskExtents; ++i) {
        disks.insert("disk " + std::to_string(extents->Extents[i].DiskNumber));
    }
    return !disks.empty();
}

}  // namespace

// The volume that holds the path (the mount point of "E:\", or of a folder a volume is mounted
// on), its name ("\\?\Volume{...}\"), and without the last backslash a device that answers for
// the disks under the volume.
static std::string SystemDiskOfPath(const std::string& path) {
    const std::wstring systemPath = SystemPath(path);
    if (systemPath.empty()) {
        return "";
    }
    std::wstring mountPoint(32768, L'\0');
    if (!GetVolumePathNameW(systemPath.c_str(), &mountPoint[0],
                            static_cast<DWORD>(mountPoint.size()))) {
        return "";
    }
    mountPoint.resize(wcslen(mountPoint.c_str()));
    wchar_t volume[64] = {};
    if (!GetVolumeNameForVolumeMountPointW(mountPoint.c_str(), volume, 64)) {
        return "";  // a network share or a drive letter of SUBST: no volume of its own
    }
    std::wstring device = volume;
    if (!device.empty() && device.back() == L'\\') {
        device.pop_back();
    }
    std::set<std::string> disks;
    return VolumeDisks(device, disks) ? JoinDisks(disks) : "";
}

#else

namespace {

bool Exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : "";
}

std::string LastName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Above(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// Adds the whole disks under the block device whose sysfs folder `folder` is (or links to). A
// partition's folder lies in its disk's folder; a device-mapper or RAID device lists the devices
// it stands on in "slaves", themselves partitions, disks or stacked devices.
bool AddWholeDisks(const std::string& folder, std::set<std::string>& disks, int depth) {
    const std::string device = Canonical(folder);
    if (device.empty() || depth > 8) {
        return false;
    }
    if (Exists(device + "/partition")) {
        disks.insert(LastName(Above(device)));
        return true;
    }
    const std::set<std::string> under = Entries(device + "/slaves");
    if (under.empty()) {
        disks.insert(LastName(device));  // a whole disk, a loop device
        return true;
    }
    for (const std::string& name : under) {
        if (!AddWholeDisks(device + "/slaves/" + name, disks, depth + 1)) {
            return false;
        }
    }
    return true;
}

std::string DiskOfSysfsFolder(const std::string& folder) {
    std::set<std::string> disks;
    return AddWholeDisks(folder, disks, 0) ? JoinDisks(disks) : "";
}

// A mount table field with its spaces, tabs, newlines and backslashes written as "\040" and so on.
std::string Unescaped(const std::string& field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                           field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                           field[i + 3] >= '0' && field[i + 3] <= '7';
        if (octal) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// True when `folder` is `path` or a folder above it.
bool Holds(const std::string& folder, const std::string& path) {
    if (folder == "/") {
        return true;
    }
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// The device a file system of no block device number of its own was mounted from (its "source"
// in the mount table): the mount of device number `number` ("0:45"), else the last mount whose
// mount point is the longest to hold `path`. Empty when none.
std::string MountSource(const std::string& mountinfo, const std::string& number,
                        const std::string& path) {
    std::ifstream table(mountinfo);
    std::string line;
    std::string byNumber;
    std::string byPlace;
    size_t placeLength = 0;
    while (std::getline(table, line)) {
        // ID PARENT MAJ:MIN ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field;
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) {
            continue;
        }
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        if (!(fields >> type >> source)) {
            continue;
        }
        mountPoint = Unescaped(mountPoint);
        source = Unescaped(source);
        if (device == number) {
            byNumber = source;
        }
        if (Holds(mountPoint, path) && mountPoint.size() >= placeLength) {
            byPlace = source;
            placeLength = mountPoint.size();
        }
    }
    return byNumber.empty() ? byPlace : byNumber;
}

}  // namespace

std::string DiskOfPath(const std::string& path, const DiskTables& tables) {
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0) {
        return "";
    }
    const std::string number =
        std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
    const std::string byNumber = tables.sysfs + "/dev/block/" + number;
    if (Exists(byNumber)) {
        return DiskOfSysfsFolder(byNumber);
    }
    // A source "/dev/mapper/root" links to "../dm-0": the device's own name is sysfs's.
    std::string source = MountSource(tables.mountinfo, number, Canonical(path));
    if (!source.empty() && source[0] == '/') {
        const std::string resolved = Canonical(source);
        const std::string byName =
            tables.sysfs + "/class/block/" + LastName(resolved.empty() ? source : resolved);
        if (Exists(byName)) {
            return DiskOfSysfsFolder(byName);
        }
    }
    return "dev " + number;
}

static std::string SystemDiskOfPath(const std::string& path) {
    return DiskOfPath(path, DiskTables());
}

#endif

namespace {

DiskLookup g_lookup = nullptr;

}  // namespace

void SetDiskLookup(DiskLookup lookup) {
    g_lookup = lookup;
}

std::string DiskOfPath(const std::string& path) {
    return g_lookup != nullptr ? g_lookup(path) : SystemDiskOfPath(path);
}
