// Which disk a file lies on: Linux's answer from a sysfs tree and a mount table built here, and the
// system's own answer on this machine (under Wine too).
#include "DiskIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#endif

#include "TempDir.h"

#ifndef _WIN32

namespace {

// A sysfs tree as the kernel lays it out: devices in their folders, dev/block/MAJ:MIN and
// class/block/NAME linking to them.
class FakeSysfs {
public:
    explicit FakeSysfs(const std::string& root) : m_root(root) {}

    // A device folder below devices/; `partition` gives it the file a partition has.
    void Device(const std::string& folder, bool partition) {
        std::filesystem::create_directories(m_root + "/devices/" + folder);
        if (partition) {
            std::ofstream(m_root + "/devices/" + folder + "/partition") << "1\n";
        }
        const std::string name = std::filesystem::path(folder).filename().string();
        std::filesystem::create_directories(m_root + "/class/block");
        std::filesystem::create_directory_symlink("../../devices/" + folder,
                                                  m_root + "/class/block/" + name);
    }

    // `folder` stands on `under` (a device-mapper or RAID device's slaves/ entry).
    void Slave(const std::string& folder, const std::string& under) {
        const std::string slaves = m_root + "/devices/" + folder + "/slaves";
        std::filesystem::create_directories(slaves);
        std::filesystem::create_directory_symlink(
            m_root + "/devices/" + under,
            slaves + "/" + std::filesystem::path(under).filename().string());
    }

    void Number(const std::string& number, const std::string& folder) {
        std::filesystem::create_directories(m_root + "/dev/block");
        std::filesystem::create_directory_symlink("../../devices/" + folder,
                                                  m_root + "/dev/block/" + number);
    }

private:
    std::string m_root;
};

std::string Canonical(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

}  // namespace

TEST(DiskIdentity, TheWholeDiskBehindTheFileSystemFromSysfs) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("my card"));
    const std::string file = dir.File("my card/ZOOM0001.WAV");
    std::ofstream(file) << "x";
    struct stat status;
    ASSERT_EQ(0, stat(file.c_str(), &status));
    const std::string own =
        std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
    const std::string mountPoint = Canonical(dir.Path());

    // The file's device number leads to `target` (empty: sysfs knows no such number), and the
    // mount table holds `mount` (MAJ:MIN, mount point and source filled in).
    const struct {
        const char* name;
        const char* target;
        const char* mount;
        const char* disk;
    } cases[] = {
        {"a partition of a disk", "pci0000:00/block/sda/sda1", "", "sda"},
        {"a partition of an NVMe disk", "pci0000:00/block/nvme0n1/nvme0n1p2", "", "nvme0n1"},
        {"a card reader's disk without partitions", "usb1/block/sdc", "", "sdc"},
        {"a loop device, a disk of its own", "virtual/block/loop3", "", "loop3"},
        {"a device-mapper volume on a partition", "virtual/block/dm-0", "", "sda"},
        {"a RAID set across two disks", "virtual/block/md0", "", "sda+sdb"},
        {"btrfs: its own number, mounted from a partition", "", "0:99 / MOUNT rw - btrfs /dev/sdb2",
         "sdb"},
        {"the mount of the file's own number comes first", "",
         "OWN / MOUNT rw - btrfs /dev/nvme0n1p2\n0:98 / MOUNT rw - btrfs /dev/sdb2", "nvme0n1"},
        {"the innermost mount point, with a space in its name", "",
         "0:99 / MOUNT/my\\040card rw - ext4 /dev/sda1\n0:98 / MOUNT rw - ext4 /dev/sdb2", "sda"},
        {"tmpfs: no block device", "", "0:99 / MOUNT rw - tmpfs tmpfs", "dev OWN"},
        {"no mount table line at all", "", "", "dev OWN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tables;
        const std::string sysfs = tables.File("sys");
        FakeSysfs tree(sysfs);
        tree.Device("pci0000:00/block/sda", false);
        tree.Device("pci0000:00/block/sda/sda1", true);
        tree.Device("pci0000:00/block/sda/sda2", true);
        tree.Device("pci0000:00/block/sdb", false);
        tree.Device("pci0000:00/block/sdb/sdb2", true);
        tree.Device("pci0000:00/block/nvme0n1", false);
        tree.Device("pci0000:00/block/nvme0n1/nvme0n1p2", true);
        tree.Device("usb1/block/sdc", false);
        tree.Device("virtual/block/loop3", false);
        tree.Device("virtual/block/dm-0", false);
        tree.Slave("virtual/block/dm-0", "pci0000:00/block/sda/sda2");
        tree.Device("virtual/block/md0", false);
        tree.Slave("virtual/block/md0", "pci0000:00/block/sda/sda1");
        tree.Slave("virtual/block/md0", "pci0000:00/block/sdb/sdb2");
        if (c.target[0] != '\0') {
            tree.Number(own, c.target);
        }
        std::string mount = c.mount;
        for (size_t at; (at = mount.find("MOUNT")) != std::string::npos;) {
            mount.replace(at, 5, mountPoint);
        }
        for (size_t at; (at = mount.find("OWN")) != std::string::npos;) {
            mount.replace(at, 3, own);
        }
        std::ofstream table(tables.File("mountinfo"));
        table << "1 0 8:1 / /boot rw - ext4 /dev/sda1\n";
        for (size_t start = 0; start < mount.size();) {
            const size_t end = std::min(mount.find('\n', start), mount.size());
            table << "2 1 " << mount.substr(start, end - start) << " rw\n";
            start = end + 1;
        }
        table.close();
        DiskTables fake;
        fake.sysfs = sysfs;
        fake.mountinfo = tables.File("mountinfo");
        std::string expected = c.disk;
        if (expected == "dev OWN") {
            expected = "dev " + own;
        }
        EXPECT_EQ(expected, DiskOfPath(file, fake));
    }
}

#endif

// The system's own answer: one disk for a file and its folder, and none for a name that is not
// there. (Under Wine the volume's disk cannot be asked and the answer is empty.)
TEST(DiskIdentity, AFileAndItsFolderLieOnOneDisk) {
    TempDir dir;
    const std::string file = dir.File("ZOOM0001.WAV");
    std::ofstream(file) << "x";
    const std::string disk = DiskOfPath(file);
    std::printf("the test folder's disk: \"%s\"\n", disk.c_str());
    EXPECT_EQ(disk, DiskOfPath(dir.Path()));
    EXPECT_EQ("", DiskOfPath(dir.File("missing")));
#ifndef _WIN32
    EXPECT_NE("", disk);  // Linux always says: a disk's name or the file system's number
#endif
}
