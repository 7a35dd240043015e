#include <gtest/gtest.h>

#include "BextChunk.h"
#include "ByteOrder.h"
#include "ConversionJob.h"
#include "OutputHeader.h"
#include "OutputVerify.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"
#include "WrittenAudio.h"

namespace {

// A finished output as the conversion composes it: header, audio, pad byte, a 12-byte chunk.
struct ComposedFile {
    uint8_t header[OUTPUT_HEADER_BYTES];
    std::vector<uint8_t> tail;
    uint64_t audioBytes;
    uint64_t fileBytes;
};

ComposedFile Compose(uint64_t audioBytes, bool withChunk) {
    ComposedFile f;
    f.audioBytes = audioBytes;
    f.tail.assign(audioBytes % 2, 0);
    if (withChunk) {
        const uint8_t chunk[12] = {'i', 'X', 'M', 'L', 4, 0, 0, 0, '<', 'x', '/', '>'};
        f.tail.insert(f.tail.end(), chunk, chunk + sizeof chunk);
    }
    f.fileBytes = OUTPUT_HEADER_BYTES + audioBytes + f.tail.size();
    OutputHeader h{audioBytes, f.fileBytes - 8, 2, 48000, 3};
    ComposeHeader(h, f.header);
    return f;
}

bool Matches(const ComposedFile& f) {
    return HeaderSizesMatch(f.header, f.audioBytes, f.tail.data(), f.tail.size(), f.fileBytes);
}

}  // namespace

TEST(OutputVerify, HeaderSizesMustAgreeWithTheLength) {
    struct Case {
        const char* name;
        uint64_t audioBytes;
        bool withChunk;
        void (*spoil)(ComposedFile&);
        bool matches;
    };
    const Case cases[] = {
        {"WAV with iXML", 6000, true, [](ComposedFile&) {}, true},
        {"odd audio and its pad byte", 6003, false, [](ComposedFile&) {}, true},
        {"RF64 of 3 GiB", 3221225472u, true, [](ComposedFile&) {}, true},
        {"RIFF size one too large", 6000, true,
         [](ComposedFile& f) { PutLe32(f.header + 4, GetLe32(f.header + 4) + 1); }, false},
        {"data size one too small", 6000, true,
         [](ComposedFile& f) { PutLe32(f.header + 76, 5999); }, false},
        {"pad byte missing", 6003, false,
         [](ComposedFile& f) {
             f.tail.clear();
             f.fileBytes -= 1;
             PutLe32(f.header + 4, uint32_t(f.fileBytes - 8));
         },
         false},
        {"a torn chunk behind the audio", 6000, true,
         [](ComposedFile& f) {
             f.tail.resize(6);
             f.fileBytes -= 6;
             PutLe32(f.header + 4, uint32_t(f.fileBytes - 8));
         },
         false},
        {"RF64 data size in ds64 wrong", 3221225472u, false,
         [](ComposedFile& f) { PutLe64(f.header + 28, 3221225470u); }, false},
        {"RF64 sample count wrong", 3221225472u, false,
         [](ComposedFile& f) { PutLe64(f.header + 36, 1); }, false},
        {"header zeroed, as after a failed finish", 6000, false,
         [](ComposedFile& f) { memset(f.header, 0, OUTPUT_HEADER_BYTES); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposedFile f = Compose(c.audioBytes, c.withChunk);
        c.spoil(f);
        EXPECT_EQ(c.matches, Matches(f));
    }
}

// The command line's header with a bext copy between fmt and data: its sizes are checked too.
TEST(OutputVerify, HeaderWithBextMustAgreeWithTheLength) {
    const uint32_t bextBytes = 603;
    const uint32_t headerBytes = OutputHeaderBytes(bextBytes);
    const uint64_t audioBytes = 6000;
    const uint64_t fileBytes = headerBytes + audioBytes;
    auto compose = [&]() {
        std::vector<uint8_t> header(headerBytes, 0);
        OutputHeader h{audioBytes, fileBytes - 8, 2, 48000, 3};
        h.headerBytes = headerBytes;
        ComposeHeader(h, header.data());
        const std::vector<uint8_t> body(bextBytes, 'b');
        InsertBextChunk(header.data(), body.data(), bextBytes);
        return header;
    };
    std::vector<uint8_t> header = compose();
    EXPECT_TRUE(HeaderSizesMatch(header.data(), audioBytes, nullptr, 0, fileBytes, headerBytes));
    EXPECT_FALSE(HeaderSizesMatch(header.data(), audioBytes, nullptr, 0, fileBytes, 80));
    PutLe32(header.data() + 76, bextBytes + 2);  // the bext chunk would run into the data chunk
    EXPECT_FALSE(HeaderSizesMatch(header.data(), audioBytes, nullptr, 0, fileBytes, headerBytes));
    header = compose();
    PutLe32(header.data() + headerBytes - 4, 5998);  // the data size
    EXPECT_FALSE(HeaderSizesMatch(header.data(), audioBytes, nullptr, 0, fileBytes, headerBytes));
}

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
    table->job.writeObserver = &written;
    RunBatch(*table, 1);
    ASSERT_TRUE(table->tasks[0].done);
    EXPECT_EQ("", VerifyTaskOutputs(*table, 0, written));

    const std::string changed = dir.File("Gig_I_02_Snare.wav");
    std::vector<uint8_t> bytes = ReadBytes(changed);
    bytes[1000000] ^= 1;
    WriteBytes(changed, bytes);
    EXPECT_EQ(
        "verification failed: " + changed + " (the audio read back differs from the audio written)",
        VerifyTaskOutputs(*table, 0, written));

    bytes[1000000] ^= 1;
    bytes.push_back(0);  // one byte behind the last chunk: the header no longer tells the length
    WriteBytes(changed, bytes);
    EXPECT_EQ(
        "verification failed: " + changed + " (its header sizes do not agree with its length)",
        VerifyTaskOutputs(*table, 0, written));
}
