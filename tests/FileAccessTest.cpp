#include "FileAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#ifdef __linux__
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include "TempDir.h"
#include "WavBytes.h"

namespace {

constexpr uint64_t FOUR_GIB = uint64_t{1} << 32;

// Closes the handle when the test leaves, also on a failed assertion.
struct HeldFile {
    FileHandle handle;
    explicit HeldFile(FileHandle h) : handle(h) {}
    ~HeldFile() { FileClose(handle); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
};

std::vector<uint8_t> ReadAt(FileHandle file, uint64_t position, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    EXPECT_TRUE(FileSeek(file, position)) << "position " << position;
    bytes.resize(FileRead(file, bytes.data(), count));
    return bytes;
}

}  // namespace

//--- Exclusive access: while one handle of this layer holds a file, no other open gets it.

enum HoldBy { HOLD_OPEN_READ, HOLD_CREATE_NEW };

struct ExclusiveCase {
    const char* name;
    HoldBy holder;
};

const ExclusiveCase kExclusiveCases[] = {
    {"held by a reader", HOLD_OPEN_READ},
    {"held by its creator", HOLD_CREATE_NEW},
};

TEST(FileAccess, SecondOpenFailsWhileTheFirstHandleIsHeld) {
    for (const ExclusiveCase& c : kExclusiveCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("held.wav");
        if (c.holder == HOLD_OPEN_READ) {
            WriteBytes(path, RandomBytes(100, 1));
        }
        FileHandle first = c.holder == HOLD_OPEN_READ ? FileOpenRead(path.c_str())
                                                      : FileCreateNew(path.c_str());
        ASSERT_NE(NO_FILE, first);
        {
            HeldFile holder(first);
            EXPECT_EQ(NO_FILE, FileOpenRead(path.c_str()));
            EXPECT_EQ(NO_FILE, FileOpenRead(path.c_str()));  // a failed open takes nothing
            EXPECT_EQ(NO_FILE, FileCreateNew(path.c_str()));
            bool bypassed = true;
            EXPECT_EQ(NO_FILE, FileOpenReadUncached(path.c_str(), &bypassed));
        }
        // Closing gives the file free again.
        HeldFile again(FileOpenRead(path.c_str()));
        EXPECT_NE(NO_FILE, again.handle);
    }
}

TEST(FileAccess, OpenReadFailsForMissingFileAndFolder) {
    TempDir dir;
    EXPECT_EQ(NO_FILE, FileOpenRead(dir.File("missing.wav").c_str()));
    EXPECT_EQ(NO_FILE, FileOpenRead(dir.Path().c_str()));
    FileClose(NO_FILE);  // ignored
}

//--- Create-new

TEST(FileAccess, CreateNewRefusesAnExistingFileAndKeepsItsBytes) {
    TempDir dir;
    const std::string path = dir.File("existing.wav");
    const std::vector<uint8_t> original = RandomBytes(300, 7);
    WriteBytes(path, original);

    EXPECT_EQ(NO_FILE, FileCreateNew(path.c_str()));
    EXPECT_EQ(original, ReadBytes(path));
    EXPECT_TRUE(FileExists(path));  // a refused create never deletes what it did not make
}

// Each operation leaves the system's error number of its own outcome: the reason of a failure,
// 0 after a success or at the end of a file, whatever failed before.
TEST(FileAccess, LastErrorIsThatOfTheLastOperation) {
    TempDir dir;
    const std::string path = dir.File("existing.wav");
    WriteBytes(path, RandomBytes(10, 7));
    char text[256];

    EXPECT_EQ(NO_FILE, FileCreateNew(path.c_str()));
    const int32_t exists = FileLastError();
    EXPECT_NE(0, exists);
    FormatSystemError(exists, text, sizeof text);
    EXPECT_NE("", std::string(text));
    EXPECT_NE('.', text[strlen(text) - 1]);  // it goes inside a sentence of ours

    EXPECT_EQ(NO_FILE, FileOpenRead(dir.File("missing.wav").c_str()));
    EXPECT_NE(0, FileLastError());
    EXPECT_NE(exists, FileLastError());  // a missing file is another reason than an existing one

    HeldFile in(FileOpenRead(path.c_str()));
    ASSERT_NE(NO_FILE, in.handle);
    EXPECT_EQ(0, FileLastError());
    uint8_t buffer[64];
    EXPECT_EQ(10u, FileRead(in.handle, buffer, sizeof buffer));
    EXPECT_EQ(0, FileLastError());  // a short read at the end is no failure

    FormatSystemError(0, text, sizeof text);
    EXPECT_STREQ("", text);
}

// The positional calls of the command line's two workers note their outcome too, and each thread
// keeps its own: a worker's failure is read on that worker, whatever the other one did since.
TEST(FileAccess, PositionalCallsNoteTheirErrorOnTheirOwnThread) {
    TempDir dir;
    const std::string path = dir.File("existing.wav");
    WriteBytes(path, RandomBytes(10, 7));
    HeldFile in(FileOpenRead(path.c_str()));
    ASSERT_NE(NO_FILE, in.handle);

    EXPECT_EQ(0u, FileWriteAt(in.handle, "x", 1, 4));  // a handle opened for reading
    const int32_t refused = FileLastError();
    EXPECT_NE(0, refused);
    int32_t otherThread = -1;
    std::thread([&] {
        uint8_t buffer[4];
        EXPECT_EQ(4u, FileReadAt(in.handle, buffer, sizeof buffer, 6));
        otherThread = FileLastError();
    }).join();
    EXPECT_EQ(0, otherThread);
    EXPECT_EQ(refused, FileLastError());

    uint8_t buffer[64];
    bool failed = true;
    EXPECT_EQ(4u, FileReadAt(in.handle, buffer, sizeof buffer, 6, &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(0, FileLastError());  // a short read at the end is no failure
    uint64_t length = 0;
    EXPECT_EQ(0u, FileWriteAt(in.handle, "x", 1, 4));
    EXPECT_TRUE(FileLength(in.handle, &length));
    EXPECT_EQ(10u, length);
    EXPECT_EQ(0, FileLastError());
}

TEST(FileAccess, CreateNewWritesAFileThatReadsBack) {
    TempDir dir;
    const std::string path = dir.File("new.wav");
    const std::vector<uint8_t> bytes = RandomBytes(5000, 3);
    {
        HeldFile out(FileCreateNew(path.c_str()));
        ASSERT_NE(NO_FILE, out.handle);
        EXPECT_EQ(5000u, FileWrite(out.handle, bytes.data(), 5000));
        ASSERT_TRUE(FileSeek(out.handle, 10));  // rewrite in place, as the header is
        EXPECT_EQ(4u, FileWrite(out.handle, "HEAD", 4));
    }
    std::vector<uint8_t> expected = bytes;
    std::copy_n("HEAD", 4, expected.begin() + 10);
    EXPECT_EQ(expected, ReadBytes(path));

    EXPECT_TRUE(FileDelete(path.c_str()));
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileDelete(path.c_str()));
}

//--- Reads

TEST(FileAccess, ReadOfAShortFileReturnsWhatIsThereThenZero) {
    TempDir dir;
    const std::string path = dir.File("short.wav");
    const std::vector<uint8_t> bytes = RandomBytes(44, 5);
    WriteBytes(path, bytes);
    HeldFile in(FileOpenRead(path.c_str()));
    ASSERT_NE(NO_FILE, in.handle);

    std::vector<uint8_t> block(10240, 0xAA);
    ASSERT_EQ(44u, FileRead(in.handle, block.data(), 10240));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), block.begin()));
    EXPECT_EQ(0xAA, block[44]);  // nothing written past what was read
    EXPECT_EQ(0u, FileRead(in.handle, block.data(), 10240));

    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.end()), ReadAt(in.handle, 40, 16384));
    EXPECT_TRUE(ReadAt(in.handle, 44, 16).empty());
    EXPECT_TRUE(ReadAt(in.handle, 1000, 16).empty());  // a seek past the end is no failure
}

//--- 64-bit positions

// A seek that dropped the high word would land on byte 6 of the small file.
TEST(FileAccess, SeekUsesAll64Bits) {
    TempDir dir;
    const std::string path = dir.File("small.wav");
    WriteBytes(path, RandomBytes(20, 9));
    HeldFile in(FileOpenRead(path.c_str()));
    ASSERT_NE(NO_FILE, in.handle);
    EXPECT_TRUE(ReadAt(in.handle, FOUR_GIB + 6, 4).empty());
    EXPECT_EQ(4u, ReadAt(in.handle, 6, 4).size());
}

// Writes 4 bytes behind 4 GiB; the file is sparse, so the disk holds next to nothing.
TEST(FileAccess, WritesAndReadsBeyondFourGiB) {
    TempDir dir;
    const std::string path = dir.File("sparse.wav");
    {
        HeldFile out(FileCreateNew(path.c_str()));
        ASSERT_NE(NO_FILE, out.handle);
        ASSERT_TRUE(FileSeek(out.handle, FOUR_GIB + 6));
        ASSERT_EQ(4u, FileWrite(out.handle, "TAIL", 4));
    }
    EXPECT_EQ(FOUR_GIB + 10, std::filesystem::file_size(path));
    HeldFile in(FileOpenRead(path.c_str()));
    ASSERT_NE(NO_FILE, in.handle);
    EXPECT_EQ(std::vector<uint8_t>({'T', 'A', 'I', 'L'}), ReadAt(in.handle, FOUR_GIB + 6, 16));
    EXPECT_EQ(std::vector<uint8_t>(4, 0), ReadAt(in.handle, 6, 4));
}

//--- Open for update: an existing file read and changed in place, never created, held alone.

TEST(FileAccess, OpenUpdateKeepsTheBytesHoldsTheFileAndCutsItToLength) {
    TempDir dir;
    const std::string path = dir.File("record.csv");
    EXPECT_EQ(NO_FILE, FileOpenUpdate(path.c_str()));
    EXPECT_FALSE(FileNameExists(path.c_str()));  // not created
    EXPECT_EQ(NO_FILE, FileOpenUpdate(dir.Path().c_str()));
    const std::vector<uint8_t> bytes = RandomBytes(100, 3);
    WriteBytes(path, bytes);
    {
        HeldFile file(FileOpenUpdate(path.c_str()));
        ASSERT_NE(NO_FILE, file.handle);
        EXPECT_EQ(NO_FILE, FileOpenRead(path.c_str()));
        EXPECT_EQ(NO_FILE, FileOpenUpdate(path.c_str()));
        uint64_t length = 0;
        ASSERT_TRUE(FileLength(file.handle, &length));
        EXPECT_EQ(100u, length);  // not truncated by the open
        ASSERT_TRUE(FileSetLength(file.handle, 40));
        const uint8_t tail[2] = {0xAB, 0xCD};
        EXPECT_EQ(2u, FileWriteAt(file.handle, tail, 2, 40));
        ASSERT_TRUE(FileLength(file.handle, &length));
        EXPECT_EQ(42u, length);
    }
    std::vector<uint8_t> want(bytes.begin(), bytes.begin() + 40);
    want.push_back(0xAB);
    want.push_back(0xCD);
    EXPECT_EQ(want, ReadBytes(path));
}

//--- A file in use by another run: its writer's handle, or (POSIX) the hold taken at its create,
//    which the run's own reads do not meet.

TEST(FileAccess, AFileBeingWrittenOrHeldIsInUseAndFreeOnceLetGo) {
    TempDir dir;
    const std::string path = dir.File(".take_01.wav.partial");
    FileHandle writer = FileCreateNew(path.c_str());
    ASSERT_NE(NO_FILE, writer);
    const FileHandle hold = FileHoldAgainstOthers(path.c_str());
    EXPECT_TRUE(FileInUseByOther(path.c_str()));
    FileClose(writer);
#ifdef _WIN32
    EXPECT_EQ(NO_FILE, hold);  // the writing handle is the hold there
    EXPECT_FALSE(FileInUseByOther(path.c_str()));
#else
    ASSERT_NE(NO_FILE, hold);
    EXPECT_TRUE(FileInUseByOther(path.c_str()));  // closed, still held: verify's gap
    {
        HeldFile reader(FileOpenRead(path.c_str()));
        EXPECT_NE(NO_FILE, reader.handle);  // the run reads its own held file back
    }
    EXPECT_TRUE(FileInUseByOther(path.c_str()));  // the reader's close kept the hold
    FileClose(hold);
    EXPECT_FALSE(FileInUseByOther(path.c_str()));
#endif
    EXPECT_FALSE(FileInUseByOther(dir.File("missing.wav").c_str()));
    EXPECT_TRUE(FileDelete(path.c_str()));
}

TEST(FileAccess, TwoNamesOfOneFileAreTheSameFileAndACopyIsNot) {
    TempDir dir;
    const std::string path = dir.File("take_01.wav");
    const std::string second = dir.File(".take_01.wav.partial");
    const std::string copy = dir.File("copy.wav");
    WriteBytes(path, RandomBytes(100, 2));
    WriteBytes(copy, RandomBytes(100, 2));
    std::error_code error;
    std::filesystem::create_hard_link(path, second, error);
    if (error) {
        GTEST_SKIP() << "no hard links here: " << error.message();
    }
    EXPECT_TRUE(FileSameFile(path.c_str(), second.c_str()));
    EXPECT_FALSE(FileSameFile(path.c_str(), copy.c_str()));
    EXPECT_FALSE(FileSameFile(path.c_str(), dir.File("missing.wav").c_str()));
}

//--- Modification times: a copy keeps the time of the file it copies.

TEST(FileAccess, ModificationTimeSetOnTheWriterStaysThroughCloseAndRename) {
    const struct {
        const char* name;
        int64_t nanoseconds;
    } cases[] = {
        {"a recording's time with a fraction of a second", 1718442727123456700LL},
        {"whole seconds, as FAT keeps them", 1262304000LL * 1000000000},
        {"before 1970", -86400LL * 1000000000 - 500000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string temporary = dir.File("copy.tmp");
        const std::string final = dir.File("ZOOM0001.WAV");
        {
            HeldFile out(FileCreateNew(temporary.c_str()));
            ASSERT_NE(NO_FILE, out.handle);
            const std::vector<uint8_t> bytes = RandomBytes(5000, 3);
            ASSERT_EQ(5000u, FileWrite(out.handle, bytes.data(), 5000));
            ASSERT_TRUE(FileSetModifiedTime(out.handle, c.nanoseconds));
            EXPECT_EQ(0, FileLastError());
        }
        ASSERT_TRUE(FileRenameNew(temporary.c_str(), final.c_str()));
        HeldFile in(FileOpenRead(final.c_str()));
        ASSERT_NE(NO_FILE, in.handle);
        int64_t kept = 0;
        ASSERT_TRUE(FileModifiedTime(in.handle, &kept));
        EXPECT_EQ(c.nanoseconds, kept);
    }
}

TEST(FileAccess, ModificationTimeOfAFileJustWrittenIsNow) {
    TempDir dir;
    const std::string path = dir.File("new.wav");
    const int64_t before =
        static_cast<int64_t>(std::time(nullptr)) * 1000000000 - 2000000000;  // coarse clocks
    WriteBytes(path, RandomBytes(10, 1));
    HeldFile in(FileOpenRead(path.c_str()));
    ASSERT_NE(NO_FILE, in.handle);
    int64_t written = 0;
    ASSERT_TRUE(FileModifiedTime(in.handle, &written));
    EXPECT_GE(written, before);
    EXPECT_LE(written, before + 60LL * 1000000000);
#ifndef _WIN32
    // Only a writing handle sets it, as on Windows (whose check Wine leaves out).
    EXPECT_FALSE(FileSetModifiedTime(in.handle, written));
    EXPECT_NE(0, FileLastError());
#endif
}

//--- Reading past the system's cache: the source's second read with --verify.

namespace {

// A buffer whose start is a multiple of UNCACHED_ALIGNMENT.
struct AlignedBuffer {
    std::vector<uint8_t> storage;
    uint8_t* bytes;
    explicit AlignedBuffer(size_t size) : storage(size + UNCACHED_ALIGNMENT) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(storage.data());
        bytes =
            storage.data() + (UNCACHED_ALIGNMENT - at % UNCACHED_ALIGNMENT) % UNCACHED_ALIGNMENT;
    }
};

// Reads the uncached handle as its callers do: aligned blocks from the start, up to a short one.
std::vector<uint8_t> ReadUncached(FileHandle file, uint32_t block) {
    AlignedBuffer buffer(block);
    std::vector<uint8_t> all;
    for (;;) {
        bool failed = false;
        const uint32_t got = FileRead(file, buffer.bytes, block, &failed);
        EXPECT_FALSE(failed) << "system error " << FileLastError();
        all.insert(all.end(), buffer.bytes, buffer.bytes + got);
        if (got < block) {
            return all;
        }
    }
}

}  // namespace

TEST(FileAccess, UncachedReadGivesTheWholeFileUpToItsUnalignedEnd) {
    const uint32_t sizes[] = {0, 1, UNCACHED_ALIGNMENT, 3 * UNCACHED_ALIGNMENT + 1234,
                              8 * UNCACHED_ALIGNMENT};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        TempDir dir;
        const std::string path = dir.File("ZOOM0001.WAV");
        const std::vector<uint8_t> bytes = RandomBytes(size, 11);
        WriteBytes(path, bytes);
        bool bypassed = false;
        HeldFile in(FileOpenReadUncached(path.c_str(), &bypassed));
        ASSERT_NE(NO_FILE, in.handle);
        EXPECT_EQ(0, FileLastError());
        EXPECT_EQ(bytes, ReadUncached(in.handle, 2 * UNCACHED_ALIGNMENT));
        if (size == 1) {
            std::printf("reads past the cache in the test folder: %s\n", bypassed ? "yes" : "no");
        }
        EXPECT_EQ(NO_FILE, FileOpenRead(path.c_str()));  // held as FileOpenRead holds a file
    }
}

TEST(FileAccess, UncachedOpenFailsForMissingFileAndFolder) {
    TempDir dir;
    bool bypassed = true;
    EXPECT_EQ(NO_FILE, FileOpenReadUncached(dir.File("missing.wav").c_str(), &bypassed));
    EXPECT_NE(0, FileLastError());
    EXPECT_FALSE(bypassed);
    EXPECT_EQ(NO_FILE, FileOpenReadUncached(dir.Path().c_str(), &bypassed));
}

#ifdef __linux__
namespace {

// How many of the file's pages the system holds in its cache (mincore of a mapping of it).
size_t CachedPages(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size == 0) {
        ADD_FAILURE() << "cannot ask " << path;
        return 0;
    }
    const size_t length = static_cast<size_t>(info.st_size);
    void* mapped = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((length + page - 1) / page);
    size_t cached = 0;
    if (mapped != MAP_FAILED && mincore(mapped, length, resident.data()) == 0) {
        cached = static_cast<size_t>(
            std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
    } else {
        ADD_FAILURE() << "mincore failed";
    }
    if (mapped != MAP_FAILED) {
        munmap(mapped, length);
    }
    close(fd);
    return cached;
}

}  // namespace

// Reads through O_DIRECT go from the device to the buffer and leave no page of the file in the
// system's cache, where an ordinary read leaves all of them: what is compared is what the device
// holds, not what the first read left behind.
TEST(FileAccess, UncachedReadLeavesTheFileOutOfTheSystemCache) {
    TempDir dir;
    const std::string path = dir.File("ZOOM0001.WAV");
    const std::vector<uint8_t> bytes = RandomBytes(64 * UNCACHED_ALIGNMENT + 100, 5);
    WriteBytes(path, bytes);
    struct statfs system;
    ASSERT_EQ(0, statfs(path.c_str(), &system));
    if (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC) {
        GTEST_SKIP() << "the test folder lies in memory: its cache is its only copy";
    }
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_LE(0, fd);
        ASSERT_EQ(0, fsync(fd));
        ASSERT_EQ(0, posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED));
        close(fd);
    }
    if (CachedPages(path) != 0) {
        GTEST_SKIP() << "this system keeps the file's pages after being asked to drop them";
    }
    bool bypassed = false;
    {
        HeldFile in(FileOpenReadUncached(path.c_str(), &bypassed));
        ASSERT_NE(NO_FILE, in.handle);
        EXPECT_EQ(bytes, ReadUncached(in.handle, 16 * UNCACHED_ALIGNMENT));
    }
    if (!bypassed) {
        GTEST_SKIP() << "the test folder's file system refuses reads past the cache";
    }
    EXPECT_EQ(0u, CachedPages(path));
    {
        HeldFile in(FileOpenRead(path.c_str()));
        ASSERT_NE(NO_FILE, in.handle);
        std::vector<uint8_t> all(bytes.size());
        EXPECT_EQ(bytes.size(), FileRead(in.handle, all.data(), static_cast<uint32_t>(all.size())));
    }
    EXPECT_LT(0u, CachedPages(path));  // the count sees a cached file
}
#endif
