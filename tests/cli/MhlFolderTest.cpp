#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "C4Id.h"
#include "FileAccess.h"
#include "FileFaults.h"
#include "FolderInputs.h"
#include "MhlChain.h"
#include "MhlFolder.h"
#include "PathQueries.h"
#include "TempDir.h"

namespace {

constexpr int64_t MAY_1_2024_201530 = 1714594530;

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

MhlGeneration OneFile(int64_t created, const char* comment) {
    MhlGeneration generation;
    generation.creator.created = created;
    generation.creator.hostName = "studio";
    generation.creator.toolVersion = "1.4.0";
    generation.creator.comment = comment;
    MhlFile file;
    file.path = "Gig_01_Kick.wav";
    file.size = 3;
    file.modified = created - 60;
    file.xxh64 = "0ea03b369a463d9d";
    file.xxh3 = "2d06800538d394c2";
    file.hashed = created;
    generation.files.push_back(file);
    return generation;
}

// The destination "Gig" inside a temporary folder.
struct Destination {
    TempDir dir;
    std::string root = dir.File("Gig");
    std::string folder = root + PATH_SEPARATOR + "ascmhl";
    std::string chain = folder + PATH_SEPARATOR + "ascmhl_chain.xml";
    std::string aside = folder + PATH_SEPARATOR + ".ascmhl_chain.xml.previous";
    Destination() { MakeFolders(root); }
    std::string File(const std::string& name) const { return folder + PATH_SEPARATOR + name; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

// The first run makes the ascmhl folder with generation 1 and a chain that names it by the C4 id
// of its bytes; the second adds generation 2 and keeps generation 1 and the chain's first lines.
TEST(MhlFolder, FirstGenerationThenASecondThatKeepsIt) {
    Destination d;
    MhlWritten first;
    ASSERT_EQ("", WriteMhlGeneration(d.root, OneFile(MAY_1_2024_201530, "one"), &first));
    const std::string name1 = "0001_Gig_2024-05-01_201530Z.mhl";
    EXPECT_EQ(1, first.number);
    EXPECT_EQ(d.File(name1), first.manifestPath);
    EXPECT_EQ(ComposeMhlManifest(OneFile(MAY_1_2024_201530, "one")), Text(d.File(name1)));
    const std::string manifest1 = Text(d.File(name1));
    EXPECT_EQ(C4IdOfBytes(manifest1.data(), manifest1.size()), first.c4);
    const std::string chain1 = Text(d.chain);
    EXPECT_EQ(ComposeMhlChain({{1, name1, first.c4}}), chain1);

    MhlWritten second;
    ASSERT_EQ("", WriteMhlGeneration(d.root + PATH_SEPARATOR,
                                     OneFile(MAY_1_2024_201530 + 90, "two"), &second));
    const std::string name2 = "0002_Gig_2024-05-01_201700Z.mhl";
    EXPECT_EQ(2, second.number);
    EXPECT_EQ(manifest1, Text(d.File(name1)));
    EXPECT_EQ(AppendToMhlChain(chain1, {2, name2, second.c4}), Text(d.chain));
    EXPECT_EQ((std::vector<std::string>{name1, name2, "ascmhl_chain.xml"}), d.Names());
}

// The next number is past every generation the folder holds, listed in the chain or not (one a
// run left without its entry).
TEST(MhlFolder, NumbersPastEveryManifestOfTheFolder) {
    Destination d;
    ASSERT_EQ("", WriteMhlGeneration(d.root, OneFile(MAY_1_2024_201530, "one")));
    WriteText(d.File("0007_Gig_2024-05-01_000000Z.mhl"), "left");
    MhlWritten next;
    ASSERT_EQ("", WriteMhlGeneration(d.root, OneFile(MAY_1_2024_201530, "two"), &next));
    EXPECT_EQ(8, next.number);
    EXPECT_EQ(d.File("0008_Gig_2024-05-01_201530Z.mhl"), next.manifestPath);
}

// A chain this reader cannot follow stops the call before it writes anything, and stays.
TEST(MhlFolder, LeavesAChainItCannotReadAsItWas) {
    Destination d;
    MakeFolders(d.folder);
    WriteText(d.chain, "<ascmhldirectory>");
    EXPECT_EQ(d.chain +
                  ": not a chain of hash lists this program can add to (not an "
                  "ascmhldirectory of the namespace urn:ASC:MHL:DIRECTORY:v2.0); nothing "
                  "was written",
              WriteMhlGeneration(d.root, OneFile(MAY_1_2024_201530, "one")));
    EXPECT_EQ("<ascmhldirectory>", Text(d.chain));
    EXPECT_EQ((std::vector<std::string>{"ascmhl_chain.xml"}), d.Names());
}

// A run cut off while it replaced the chain left the earlier chain aside and none in its place:
// the next one adds to that one, and the aside copy goes.
TEST(MhlFolder, TakesUpAChainLeftAside) {
    Destination d;
    MhlWritten first;
    ASSERT_EQ("", WriteMhlGeneration(d.root, OneFile(MAY_1_2024_201530, "one"), &first));
    const std::string chain1 = Text(d.chain);
    ASSERT_TRUE(FileRenameNew(d.chain.c_str(), d.aside.c_str()));
    MhlWritten second;
    ASSERT_EQ("", WriteMhlGeneration(d.root, OneFile(MAY_1_2024_201530 + 1, "two"), &second));
    EXPECT_EQ(2, second.number);
    EXPECT_EQ(AppendToMhlChain(chain1, {2, "0002_Gig_2024-05-01_201531Z.mhl", second.c4}),
              Text(d.chain));
    EXPECT_FALSE(FileNameExists(d.aside.c_str()));
}

// A write that fails (a full disk) leaves nothing of the call: on the first run no ascmhl folder,
// later the earlier files as they were.
TEST(MhlFolder, AFailedWriteLeavesNothingOfTheCall) {
    struct Case {
        const char* name;
        int failingWrite;  // 1: the manifest, 2: the chain
    };
    for (const Case& c : {Case{"manifest", 1}, Case{"chain", 2}}) {
        SCOPED_TRACE(c.name);
        Destination d;
        {
            FileFaultPlan plan;
            plan.op = FILE_OP_WRITE;
            plan.failAtCall = c.failingWrite;
            ScopedFileFaults faults(plan);
            EXPECT_NE("", WriteMhlGeneration(d.root, OneFile(MAY_1_2024_201530, "one")));
            EXPECT_TRUE(plan.fired);
        }
        EXPECT_FALSE(IsDirectory(d.folder));
        ASSERT_EQ("", WriteMhlGeneration(d.root, OneFile(MAY_1_2024_201530, "one")));
        const std::string chain = Text(d.chain);
        const std::vector<std::string> names = d.Names();
        {
            FileFaultPlan plan;
            plan.op = FILE_OP_WRITE;
            plan.failAtCall = c.failingWrite;
            ScopedFileFaults faults(plan);
            EXPECT_NE("", WriteMhlGeneration(d.root, OneFile(MAY_1_2024_201530 + 5, "two")));
        }
        EXPECT_EQ(chain, Text(d.chain));
        EXPECT_EQ(names, d.Names());
    }
}
