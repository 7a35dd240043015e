#include "RecordingChain.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "FailureText.h"
#include "FileAccess.h"
#include "FileFaults.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TaskTable.h"
#include "TaskTexts.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

const std::string SEP(1, PATH_SEPARATOR);

std::string ChainName(int number, int member, char separator = '_', const char* ext = "WAV") {
    char name[32];
    snprintf(name, sizeof name, "QMR%02d%c%02d.%s", number, separator, member, ext);
    return name;
}

// The display names of `count` members from `first` on.
std::vector<std::string> ChainNames(int number, int first, int count) {
    std::vector<std::string> names;
    for (int m = first; m < first + count; ++m) {
        names.push_back(ChainName(number, m));
    }
    return names;
}

// Member i of a test chain: stereo 16-bit with 10 + i frames, so every member's size differs.
std::vector<uint8_t> GoodMember(int i) { return WavBytes().Frames(10 + i).Seed(i + 1).Build(); }
uint32_t GoodDataBytes(int i) { return 4u * (10 + i); }

void WriteFile(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path(dir.File(name));
    std::filesystem::create_directories(path.parent_path());
    WriteBytes(path.string(), bytes);
}

bool CanOpen(const std::string& path) {
    FileHandle file = FileOpenRead(path.c_str());
    FileClose(file);
    return file != NO_FILE;
}

std::vector<std::string> MemberNames(const TaskTable& table, int index) {
    std::vector<std::string> names;
    char name[PATH_CAPACITY];
    while (names.size() <= MAX_MEMBERS && GetMemberName(table, index, int(names.size()), name)) {
        names.push_back(name);
    }
    return names;
}

}  // namespace

//--- Chain detection and probing on disk

struct ChainCase {
    const char* name;
    std::vector<std::string> good;   // the first file, then further files in member order
    std::string badName;             // a file that must end the chain ("" for none)
    std::vector<uint8_t> bad;
    int chainNumber;
    int chainFirst;
    int chainLength;
    std::vector<std::string> names;  // what the Last File list shows
};

std::vector<ChainCase> ChainCases() {
    const WavBytes good = WavBytes().Frames(12);
    std::vector<uint8_t> otherAlign = WavBytes(good).Build();
    otherAlign[32] = 8;  // block align 8 instead of 4
    std::vector<std::string> hundred;
    for (int m = 0; m < MAX_MEMBERS; ++m) {
        hundred.push_back(ChainName(1, m));
    }
    hundred.push_back(ChainName(1, 100));  // never probed: a chain holds 100 members
    const std::vector<std::string> sevenToNine = {ChainName(3, 7), ChainName(3, 8),
                                                  ChainName(3, 9)};
    const std::string nine = ChainName(3, 9);
    return {
        {"three members", sevenToNine, "", {}, 3, 7, 3, ChainNames(3, 7, 3)},
        {"member 1 missing", {ChainName(3, 7)}, nine, GoodMember(2), 3, 7, 1, {ChainName(3, 7)}},
        {"a later file of a series",
         {ChainName(3, 8), ChainName(3, 9)},
         ChainName(3, 7),
         GoodMember(0),
         3,
         8,
         2,
         ChainNames(3, 8, 2)},
        {"other sample rate",
         {ChainName(3, 7), ChainName(3, 8)},
         nine,
         WavBytes(good).Rate(44100).Build(),
         3,
         7,
         2,
         ChainNames(3, 7, 2)},
        {"other channel count",
         {ChainName(3, 7), ChainName(3, 8)},
         nine,
         WavBytes(good).Channels(4).Build(),
         3,
         7,
         2,
         ChainNames(3, 7, 2)},
        {"other bit depth",
         {ChainName(3, 7), ChainName(3, 8)},
         nine,
         WavBytes(good).Bits(24).Build(),
         3,
         7,
         2,
         ChainNames(3, 7, 2)},
        {"other byte rate",
         {ChainName(3, 7), ChainName(3, 8)},
         nine,
         WavBytes(good).ByteRate(1).Build(),
         3,
         7,
         2,
         ChainNames(3, 7, 2)},
        {"other block align",
         {ChainName(3, 7), ChainName(3, 8)},
         nine,
         otherAlign,
         3,
         7,
         2,
         ChainNames(3, 7, 2)},
        {"44-byte member",
         {ChainName(3, 7), ChainName(3, 8)},
         nine,
         WavBytes().Build(),
         3,
         7,
         2,
         ChainNames(3, 7, 2)},
        {"floating-point member",
         {ChainName(3, 7), ChainName(3, 8)},
         nine,
         WavBytes().FormatTag(3).Bits(32).Frames(4).Build(),
         3,
         7,
         2,
         ChainNames(3, 7, 2)},
        {"QMR03_95 to QMR03_100",
         {ChainName(3, 95), ChainName(3, 96), ChainName(3, 97), ChainName(3, 98), ChainName(3, 99),
          ChainName(3, 100)},
         "",
         {},
         3,
         95,
         6,
         ChainNames(3, 95, 6)},
        {"100 members", hundred, "", {}, 1, 0, MAX_MEMBERS, ChainNames(1, 0, MAX_MEMBERS)},
        {"lower-case prefix",
         {"qmr03_07.wav"},
         "qmr03_08.WAV",
         GoodMember(1),
         -1,
         0,
         1,
         {"qmr03_07.wav"}},
        {"lower-case extension",
         {ChainName(3, 7, '_', "wav"), ChainName(3, 8)},
         "",
         {},
         3,
         7,
         2,
         ChainNames(3, 7, 2)},
        // Windows names ignore letter case; elsewhere the one file of the member's name in other
        // letter cases is taken (a card copied in mixed case).
        {"lower-case member extension",
         {ChainName(3, 7), ChainName(3, 8, '_', "wav")},
         "",
         {},
         3,
         7,
         2,
         ChainNames(3, 7, 2)},
        // A card copied with lower-case names onto a case-sensitive disk: the members are found
        // with the first file's own spelling of the extension.
        {"lower-case copy of a chain",
         {ChainName(3, 7, '_', "wav"), ChainName(3, 8, '_', "wav"), ChainName(3, 9, '_', "wav")},
         "",
         {},
         3,
         7,
         3,
         ChainNames(3, 7, 3)},
        {"any characters between the numbers and before WAV",
         {"QMR03-07_WaV", "QMR03-08.WAV"},
         "",
         {},
         3,
         7,
         2,
         ChainNames(3, 7, 2)},
        {"prefix within a longer name",
         {"XQMR01_02.WAV", "XQMR01_03.WAV"},
         "",
         {},
         1,
         2,
         2,
         ChainNames(1, 2, 2)},
        {"folder separator between the numbers",
         {"QMR01" + SEP + "02.WAV", "QMR01" + SEP + "03.WAV"},
         "",
         {},
         1,
         2,
         2,
         ChainNames(1, 2, 2)},
        {"letter in the recording number",
         {"QMRa3_07.WAV", "QMRa3_08.WAV"},
         "",
         {},
         -1,
         0,
         1,
         {"QMRa3_07.WAV"}},
        {"no WAV ending", {"QMR03_07.WAX", "QMR03_08.WAV"}, "", {}, -1, 0, 1, {"QMR03_07.WAX"}},
    };
}

TEST(RecordingChain, ProbesMembersOnDisk) {
    for (const ChainCase& c : ChainCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (size_t i = 0; i < c.good.size(); ++i) {
            WriteFile(dir, c.good[i], GoodMember(int(i)));
        }
        if (!c.badName.empty()) {
            WriteFile(dir, c.badName, c.bad);
        }
        auto table = NewTable();
        FileFaultPlan plan;  // counts the opens
        {
            ScopedFileFaults counting(plan);
            ASSERT_EQ(ERR_NONE, LoadTask(*table, 0, dir.File(c.good[0]).c_str()));
        }
        const TaskRecord& task = table->tasks[0];
        EXPECT_EQ(c.chainNumber, task.chainNumber);
        EXPECT_EQ(c.chainFirst, task.chainFirst);
        EXPECT_EQ(c.chainLength, task.chainLength);
        EXPECT_EQ(c.chainLength - 1, task.lastMember);
        uint64_t total = 0;
        for (int i = 0; i < c.chainLength; ++i) {
            EXPECT_EQ(GoodDataBytes(i), task.memberDataBytes[i]) << "member " << i;
            total += GoodDataBytes(i);
        }
        EXPECT_EQ(total, task.totalDataBytes);
        EXPECT_EQ(c.names, MemberNames(*table, 0));
        // The files before the first one back to the first missing (where the recording
        // starts), the first file, the members found and the one that ended the chain; nothing
        // after.
        int probedBefore = 0;
        for (int n = c.chainFirst - 1; c.chainNumber >= 0 && n >= 0; --n) {
            ++probedBefore;
            if (!FileExists(dir.File(ChainName(c.chainNumber, n)))) {
                break;
            }
        }
        const bool probedOneMore = c.chainNumber >= 0 && c.chainLength < MAX_MEMBERS;
        EXPECT_EQ(probedBefore + c.chainLength + (probedOneMore ? 1 : 0), plan.calls[FILE_OP_OPEN]);
        // Every file probed was closed again.
        for (const std::string& name : c.good) {
            EXPECT_TRUE(CanOpen(dir.File(name))) << name;
        }
    }
}

// The smallest member taken is a 44-byte header and one audio byte: 45 bytes join the chain, 44
// end it.
TEST(RecordingChain, AMemberOf45BytesIsTakenOf44IsNot) {
    for (const uint32_t audioBytes : {0u, 1u}) {
        SCOPED_TRACE(audioBytes);
        TempDir dir;
        WriteFile(dir, ChainName(3, 7), GoodMember(0));
        WriteFile(dir, ChainName(3, 8), GoodMember(1));
        // One audio byte without the pad byte a finished file would have after it.
        const std::vector<uint8_t> last = WavBytes()
                                              .Audio(std::vector<uint8_t>(audioBytes, 0x11))
                                              .TruncateTo(44 + audioBytes)
                                              .Build();
        ASSERT_EQ(44u + audioBytes, last.size());
        WriteFile(dir, ChainName(3, 9), last);
        auto table = NewTable();
        ASSERT_EQ(ERR_NONE, LoadTask(*table, 0, dir.File(ChainName(3, 7)).c_str()));
        const TaskRecord& task = table->tasks[0];
        EXPECT_EQ(audioBytes == 0 ? 2 : 3, task.chainLength);
        EXPECT_EQ(audioBytes == 0 ? ERR_INPUT_TOO_SMALL : ERR_NONE, task.chainStopError);
        if (audioBytes == 1) {
            EXPECT_EQ(1u, task.memberDataBytes[2]);
        }
    }
}

//--- The file that stopped the chain

// How the third file of a chain QMR03_07, 08, 09 is spoilt.
enum StopKind {
    STOP_MISSING,     // no such file: the chain ends silently
    STOP_LOCKED,      // held open by another opener
    STOP_OPEN_FAILS,  // the file layer cannot open it
    STOP_READ_FAILS,  // the file layer cannot read it
    STOP_FOLDER,      // a folder of that name
    STOP_OTHER_RATE,  // a WAV of another sample rate
    STOP_TOO_SMALL,   // fewer than 45 bytes
    STOP_NOT_WAV,     // long enough, but no usable header
};

struct StopCase {
    const char* name;
    StopKind kind;
    int32_t error;  // 0: nothing reported
};

const StopCase kStopCases[] = {
    {"missing", STOP_MISSING, ERR_NONE},
    {"locked", STOP_LOCKED, ERR_INPUT_OPEN},
    {"cannot be opened", STOP_OPEN_FAILS, ERR_INPUT_OPEN},
    {"cannot be read", STOP_READ_FAILS, ERR_INPUT_READ},
    {"a folder", STOP_FOLDER, ERR_INPUT_OPEN},
    {"other sample rate", STOP_OTHER_RATE, ERR_MEMBER_FORMAT},
    {"too small", STOP_TOO_SMALL, ERR_INPUT_TOO_SMALL},
    {"not a WAV", STOP_NOT_WAV, ERR_INPUT_FORMAT},
};

TEST(RecordingChain, ReportsTheFileThatStoppedTheChain) {
    for (const StopCase& c : kStopCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir, ChainName(3, 7), GoodMember(0));
        WriteFile(dir, ChainName(3, 8), GoodMember(1));
        const std::string third = dir.File(ChainName(3, 9));
        FileFaultPlan plan;
        switch (c.kind) {
        case STOP_MISSING:
            break;
        case STOP_FOLDER:
            std::filesystem::create_directory(third);
            break;
        case STOP_OTHER_RATE:
            WriteBytes(third, WavBytes().Rate(44100).Frames(12).Build());
            break;
        case STOP_TOO_SMALL:
            WriteBytes(third, WavBytes().Build());
            break;
        case STOP_NOT_WAV:
            WriteBytes(third, RandomBytes(500, 3));
            break;
        case STOP_OPEN_FAILS:  // opens: the first file, member 1, member 2
            WriteBytes(third, GoodMember(2));
            plan.op = FILE_OP_OPEN;
            plan.failAtCall = 3;
            break;
        case STOP_READ_FAILS:  // reads: header and iXML probe of the first file, member 1, 2
            WriteBytes(third, GoodMember(2));
            plan.op = FILE_OP_READ;
            plan.failAtCall = 4;
            break;
        case STOP_LOCKED:
            WriteBytes(third, GoodMember(2));
            break;
        }
        auto table = NewTable();
        {
            FileHandle holder = c.kind == STOP_LOCKED ? FileOpenRead(third.c_str()) : NO_FILE;
            ScopedFileFaults faults(plan);
            ASSERT_EQ(ERR_NONE, LoadTask(*table, 0, dir.File(ChainName(3, 7)).c_str()));
            FileClose(holder);
        }
        const TaskRecord& task = table->tasks[0];
        EXPECT_EQ(2, task.chainLength);  // the members before it are kept, as always
        EXPECT_EQ(1, task.lastMember);
        EXPECT_EQ(c.error == ERR_NONE ? 0 : 2, task.chainStopMember);
        EXPECT_EQ(c.error, task.chainStopError);
        // The system's reason is kept for a file that could not be opened or read, and only then.
        const bool systemRefused = c.error == ERR_INPUT_OPEN || c.error == ERR_INPUT_READ;
        EXPECT_EQ(systemRefused, task.chainStopSystemError != 0) << task.chainStopSystemError;
        if (c.kind == STOP_OPEN_FAILS || c.kind == STOP_READ_FAILS) {
            EXPECT_EQ(EIO, task.chainStopSystemError);  // the tests' file layer's fault
        }
        char text[FAILURE_TEXT_CAPACITY] = "stale";
        EXPECT_EQ(c.error != ERR_NONE, FormatChainStop(*table, 0, FAILURE_FULL, text));
        if (c.error == ERR_NONE) {
            EXPECT_STREQ("", text);
            continue;
        }
        char reason[100];
        GetErrorText(c.error, reason);
        char system[256];
        FormatSystemError(task.chainStopSystemError, system, sizeof system);
        EXPECT_EQ(std::string("the chain QMR03_07.WAV stops before QMR03_09.WAV: ") + reason +
                      (systemRefused ? std::string(" (") + system + ")" : ""),
                  text);
    }
}

#ifndef _WIN32
// A named pipe in the place of a member is refused at once: a plain open would wait for a writer
// forever.
TEST(RecordingChain, NamedPipeAsMemberStopsTheChainWithoutBlocking) {
    TempDir dir;
    WriteFile(dir, ChainName(3, 7), GoodMember(0));
    const std::string pipe = dir.File(ChainName(3, 8));
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0644));
    auto table = NewTable();
    bool blocked = false;
    ASSERT_EQ(ERR_NONE, LoadTaskWithin(*table, 0, dir.File(ChainName(3, 7)), pipe, blocked));
    EXPECT_FALSE(blocked) << "the load waited on the named pipe";
    EXPECT_EQ(1, table->tasks[0].chainLength);
    EXPECT_EQ(1, table->tasks[0].chainStopMember);
    EXPECT_EQ(ERR_INPUT_OPEN, table->tasks[0].chainStopError);
}
#endif

//--- OpenMember

TEST(RecordingChain, OpenMemberOpensTheMembersFile) {
    TempDir dir;
    for (int i = 0; i < 3; ++i) {
        WriteFile(dir, ChainName(5, 40 + i), GoodMember(i));
    }
    WriteFile(dir, "single.wav", GoodMember(7));
    auto table = NewTable();
    ASSERT_EQ(ERR_NONE, LoadTask(*table, 0, dir.File(ChainName(5, 40)).c_str()));
    ASSERT_EQ(ERR_NONE, LoadTask(*table, 1, dir.File("single.wav").c_str()));
    ASSERT_EQ(3, table->tasks[0].chainLength);

    struct Case {
        int index;
        int member;
        int content;  // GoodMember number expected; -1: no handle
    };
    const Case cases[] = {
        {0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, -1}, {0, MAX_MEMBERS, -1}, {0, -1, -1},
        {1, 0, 7}, {1, 1, -1}, {MAX_TASKS, 0, -1}, {-1, 0, -1}, {2, 0, -1},  // slot 2 is free
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("task " + std::to_string(c.index) + ", member " + std::to_string(c.member));
        FileHandle file = OpenMember(*table, c.index, c.member);
        if (c.content < 0) {
            EXPECT_EQ(NO_FILE, file);
            FileClose(file);
            continue;
        }
        ASSERT_NE(NO_FILE, file);
        const std::vector<uint8_t> expected = GoodMember(c.content);
        std::vector<uint8_t> bytes(expected.size() + 10);
        bytes.resize(FileRead(file, bytes.data(), uint32_t(bytes.size())));
        FileClose(file);
        EXPECT_EQ(expected, bytes);
    }
}

// A chained task whose path is too short to hold the member part gives no handle.
TEST(RecordingChain, OpenMemberRefusesAChainedPathShorterThanSixCharacters) {
    auto table = NewTable();
    TaskRecord& task = table->tasks[0];
    strcpy(task.inputPath, "7.WAV");
    task.chainNumber = 1;
    task.chainFirst = 2;
    task.chainLength = 2;
    EXPECT_EQ(NO_FILE, OpenMember(*table, 0, 1));
}

//--- GetMemberName

TEST(RecordingChain, GetMemberNameShowsTheFileNameOrTheChainName) {
#ifdef _WIN32
    const bool backslashSeparates = true;
#else
    const bool backslashSeparates = false;
#endif
    struct Case {
        const char* name;
        std::string inputPath;
        int chainNumber;
        int chainFirst;
        int chainLength;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"single file", "rec" + SEP + "take.wav", -1, 0, 1, {"take.wav"}},
        {"several folders", SEP + "a" + SEP + "b" + SEP + "Take 1.WAV", -1, 0, 1, {"Take 1.WAV"}},
        {"no separator", "take.wav", -1, 0, 1, {"take.wav"}},
        {"separator only at the start", SEP + "take.wav", -1, 0, 1, {SEP + "take.wav"}},
        {"path with backslashes", "D:\\rec\\take.wav", -1, 0, 1,
         {backslashSeparates ? "take.wav" : "D:\\rec\\take.wav"}},
        {"path with slashes", "/tmp/rec/take.wav", -1, 0, 1,
         {backslashSeparates ? "/tmp/rec/take.wav" : "take.wav"}},
        {"chain of one shows the file as spelled", "rec" + SEP + "QMR03-07.wav", 3, 7, 1,
         {"QMR03-07.wav"}},
        {"chain shows rebuilt names", "rec" + SEP + "QMR03-07.wav", 3, 7, 3,
         {"QMR03_07.WAV", "QMR03_08.WAV", "QMR03_09.WAV"}},
        {"free slot", "", 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = NewTable();
        TaskRecord& task = table->tasks[3];
        snprintf(task.inputPath, PATH_CAPACITY, "%s", c.inputPath.c_str());
        task.chainNumber = c.chainNumber;
        task.chainFirst = c.chainFirst;
        task.chainLength = c.chainLength;
        EXPECT_EQ(c.names, MemberNames(*table, 3));
        char name[PATH_CAPACITY] = "unchanged";
        EXPECT_FALSE(GetMemberName(*table, 3, -1, name));
        EXPECT_FALSE(GetMemberName(*table, MAX_TASKS, 0, name));
        EXPECT_FALSE(GetMemberName(*table, -1, 0, name));
    }
}
