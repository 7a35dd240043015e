// Which disk a file lies on: what tells two copies on one drive from copies on two, and a copy on
// the card's own disk from one off it.
#pragma once

#include <string>

// The whole disk that holds the existing file or folder `path`, as far as the system tells it.
// Linux: the name of the whole-disk block device behind its file system ("sda" for a file on
// /dev/sda1, "nvme0n1", "mmcblk0"; a loop device is a disk of its own, "loop3"; a device-mapper or
// RAID device the disks under it, "sda+sdb"), or "dev MAJ:MIN" for a file system on no block
// device (tmpfs). Windows: the disk of the volume, "disk 1" ("disk 0+disk 1" for a volume across
// both). Empty when it cannot be told (a network share; a system that does not say, as Wine).
std::string DiskOfPath(const std::string& path);

// Answers DiskOfPath gives in place of the system's, for the tests of what follows from them (a
// run's verdict on two destinations of one disk or of two); null: the system's again.
using DiskLookup = std::string (*)(const std::string& path);
void SetDiskLookup(DiskLookup lookup);

#ifndef _WIN32
// Where the Linux answer is looked up; a test builds a tree and a table of its own.
struct DiskTables {
    std::string sysfs = "/sys";                      // holds dev/block/MAJ:MIN and class/block
    std::string mountinfo = "/proc/self/mountinfo";  // for file systems of no device of their own
};

// DiskOfPath with the given tables. The file's device number (st_dev) names its folder in
// sysfs/dev/block; one with a "partition" file is a partition, and its disk is the folder above;
// one with entries in "slaves" stands on those. A device number sysfs does not know (btrfs and
// overlay file systems number their own) is looked up in the mount table: the mount of that
// number, else the one whose mount point holds the file, and the device it was mounted from.
std::string DiskOfPath(const std::string& path, const DiskTables& tables);
#endif
