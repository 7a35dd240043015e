#include "FileAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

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
