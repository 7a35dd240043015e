#include <gtest/gtest.h>

#include "BextChunk.h"
#include "ConversionJob.h"
#include "OutputVerify.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"
#include "WrittenAudio.h"

namespace {

// Converts `input` as the command line does (its reading, its bext copy) with the hashes taken on
// the way; the outputs are named from "Gig".
void ConvertForVerify(TempDir& dir, const std::vector<uint8_t>& input, TaskTable& table,
                      WrittenAudio& written, bool inBlocks) {
    WriteBytes(dir.File("in.wav"), input);
    SetReadRules(table, EngineOptions{true, true});
    ASSERT_EQ(0, LoadTask(table, 0, dir.File("in.wav").c_str()));
    ASSERT_TRUE(SetTaskOutput(table, 0, dir.File("Gig").c_str(), 1));
    written.StartTask(&table.job.headerBytes);
    TaskRequest request;
    request.writeObserver = &written;
    SetTaskRequest(table, request);
    if (inBlocks) {
        RunBatchInBlocks(table, INPUT_BLOCK_BYTES);
    } else {
        RunBatch(table, 1);
    }
    ASSERT_TRUE(table.tasks[0].done);
}

struct ByteChange {
    const char* name;
    size_t offset;
    const char* reason;
};

// Each byte of `cases` changed on its own in `changed` (which holds `good`) fails the task's
// verification with that reason.
void ExpectEachChangeFails(TaskTable& table, WrittenAudio& written, const std::string& changed,
                           const std::vector<uint8_t>& good, const std::vector<ByteChange>& cases) {
    bool stopped = true;
    for (const ByteChange& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        bytes[c.offset] ^= 1;
        WriteBytes(changed, bytes);
        EXPECT_EQ("verification failed: " + changed + " (" + c.reason + ")",
                  VerifyTaskOutputs(table, 0, written, stopped));
    }
}

}  // namespace

// A real conversion with the hashes taken on the way, then read back from the disk: it passes;
// one byte changed on the disk afterwards fails it, naming that file.
TEST(OutputVerify, ReadsBackWhatWasWrittenAndNamesAChangedFile) {
    TempDir dir;
    WriteBytes(dir.File("in.wav"),
               WavBytes()
                   .Channels(3)
                   .Bits(24)
                   .Frames(700001)  // more than one 4 MiB block, odd audio per output
                   .Ixml(IxmlDocument({{1, 1, "Kick"}, {2, 2, "Snare"}, {3, 3, "OH"}}))
                   .Build());
    auto table = NewTable();
    ASSERT_EQ(0, LoadTask(*table, 0, dir.File("in.wav").c_str()));
    ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("Gig").c_str(), 1));
    WrittenAudio written;
    TaskRequest request;
    request.writeObserver = &written;
    SetTaskRequest(*table, request);
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    bool stopped = true;
    EXPECT_EQ("", VerifyTaskOutputs(*table, 0, written, stopped));
    EXPECT_FALSE(stopped);

    // Every byte counts: the format fields of the header, the audio, the pad byte, the iXML chunk.
    const std::string changed = dir.File("Gig_I_02_Snare.wav");
    const std::vector<uint8_t> good = ReadBytes(changed);
    const size_t padAt = OUTPUT_HEADER_BYTES + 700001 * 3;
    ASSERT_EQ(0, good[padAt]);
    const char* headerDiffers = "its header read back differs from the header written";
    const char* restDiffers = "the bytes read back behind its header differ from the bytes written";
    ExpectEachChangeFails(*table, written, changed, good,
                          {{"channel count", 58, headerDiffers},
                           {"sample rate", 60, headerDiffers},
                           {"bit depth", 70, headerDiffers},
                           {"data identifier", 72, headerDiffers},
                           {"data size", 76, headerDiffers},
                           {"audio", 1000000, restDiffers},
                           {"pad byte", padAt, restDiffers},
                           {"iXML chunk", good.size() - 20, restDiffers}});

    std::vector<uint8_t> longer = good;
    longer.push_back(0);  // one byte behind the last chunk
    WriteBytes(changed, longer);
    EXPECT_EQ("verification failed: " + changed + " (it reads back " +
                  std::to_string(good.size() + 1) + " bytes long; " + std::to_string(good.size()) +
                  " were written)",
              VerifyTaskOutputs(*table, 0, written, stopped));
    WriteBytes(changed, std::vector<uint8_t>(good.begin(), good.end() - 1));
    EXPECT_NE(std::string::npos, VerifyTaskOutputs(*table, 0, written, stopped).find("bytes long"));
    WriteBytes(changed, good);
    EXPECT_EQ("", VerifyTaskOutputs(*table, 0, written, stopped));
}

// With a copy of the input's bext chunk the header runs up to the data chunk behind it: a byte
// changed in the bext copy is a header that differs, the audio behind it is hashed from there on.
TEST(OutputVerify, AHeaderWithABextCopyIsComparedWhole) {
    TempDir dir;
    std::vector<uint8_t> bext(602, 0);  // the fixed part of a bext body, no coding history
    bext[BEXT_TIME_REFERENCE_AT] = 0x42;
    auto table = NewTable();
    WrittenAudio written;
    ConvertForVerify(
        dir, WavBytes().Channels(2).Bits(16).Frames(5001).ChunkBeforeFmt("bext", bext).Build(),
        *table, written, false);
    bool stopped = true;
    EXPECT_EQ("", VerifyTaskOutputs(*table, 0, written, stopped));

    const std::string changed = dir.File("Gig_02.wav");
    const std::vector<uint8_t> good = ReadBytes(changed);
    ASSERT_EQ(0, memcmp(good.data() + 72, "bext", 4));
    const size_t dataAt = 72 + 8 + 602;  // behind the bext chunk (at 72); 5001 samples follow
    ASSERT_EQ(0, memcmp(good.data() + dataAt, "data", 4));
    ExpectEachChangeFails(
        *table, written, changed, good,
        {{"time reference", 80 + BEXT_TIME_REFERENCE_AT,
          "its header read back differs from the header written"},
         {"data size", dataAt + 4, "its header read back differs from the header written"},
         {"first audio byte", dataAt + 8,
          "the bytes read back behind its header differ from the bytes written"}});
}

// A float output's header is 94 bytes (fmt of 18 bytes, fact) before the bext copy: the fact
// chunk's frame count and the bext copy behind it are header, the audio and the iXML chunk behind
// it the rest.
TEST(OutputVerify, AFloatHeaderIsComparedWhole) {
    TempDir dir;
    std::vector<uint8_t> bext(602, 0);
    bext[BEXT_TIME_REFERENCE_AT] = 0x42;
    auto table = NewTable();
    WrittenAudio written;
    ConvertForVerify(dir,
                     WavBytes()
                         .FormatTag(3)
                         .Channels(2)
                         .Bits(64)
                         .Frames(5001)
                         .ChunkBeforeFmt("bext", bext)
                         .Ixml(IxmlDocument({{1, 1, "Kick"}, {2, 2, "Snare"}}))
                         .Build(),
                     *table, written, true);
    bool stopped = true;
    EXPECT_EQ("", VerifyTaskOutputs(*table, 0, written, stopped));

    const std::string changed = dir.File("Gig_I_02_Snare.wav");
    const std::vector<uint8_t> good = ReadBytes(changed);
    ASSERT_EQ(0, memcmp(good.data() + 74, "fact", 4));
    ASSERT_EQ(0, memcmp(good.data() + 86, "bext", 4));
    const size_t dataAt = 86 + 8 + 602;
    ASSERT_EQ(0, memcmp(good.data() + dataAt, "data", 4));
    const size_t audioEnd = dataAt + 8 + 5001 * 8;
    ASSERT_LT(audioEnd + 8, good.size());
    ASSERT_EQ(0, memcmp(good.data() + audioEnd, "iXML", 4));  // its own chunk behind the audio
    const char* header = "its header read back differs from the header written";
    const char* rest = "the bytes read back behind its header differ from the bytes written";
    ExpectEachChangeFails(*table, written, changed, good,
                          {{"format tag", 56, header},
                           {"fact frame count", 82, header},
                           {"time reference", 94 + BEXT_TIME_REFERENCE_AT, header},
                           {"data size", dataAt + 4, header},
                           {"first audio byte", dataAt + 8, rest},
                           {"last audio byte", audioEnd - 1, rest},
                           {"iXML chunk", good.size() - 20, rest}});
}
