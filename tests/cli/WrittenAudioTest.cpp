#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "ReadInputs.h"
#include "WrittenAudio.h"

namespace {

struct Slice {
    uint64_t offset;  // in the file: the audio starts at byte 80
    std::vector<uint8_t> bytes;
};

// A file's bytes as the conversion writes them: the header's place (80 zeros) and the audio, cut
// into slices of `sliceBytes` from offset 0.
std::vector<Slice> CutFile(const std::vector<uint8_t>& audio, size_t sliceBytes) {
    std::vector<uint8_t> file(OUTPUT_HEADER_BYTES, 0);
    file.insert(file.end(), audio.begin(), audio.end());
    std::vector<Slice> slices;
    for (size_t at = 0; at < file.size(); at += sliceBytes) {
        size_t end = std::min(file.size(), at + sliceBytes);
        slices.push_back({at, std::vector<uint8_t>(file.begin() + at, file.begin() + end)});
    }
    return slices;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

void Feed(WrittenAudio& written, int output, const std::vector<Slice>& slices) {
    for (const Slice& s : slices) {
        written.OutputWritten(output, s.offset, s.bytes.data(), uint32_t(s.bytes.size()));
    }
}

}  // namespace

// Two workers writing blocks at their final offsets hand them in any order: the hash must be the
// XXH3-64 of the audio in file order all the same, and leave the header's place out.
TEST(WrittenAudio, HashesTheAudioInFileOrderWhateverOrderTheSlicesCome) {
    const std::vector<uint8_t> audio = RandomBytes(10007, 1);
    const uint64_t expected = XXH3_64bits(audio.data(), audio.size());
    struct Case {
        const char* name;
        size_t sliceBytes;
        void (*reorder)(std::vector<Slice>&);
    };
    const Case cases[] = {
        {"in order", 1000, [](std::vector<Slice>&) {}},
        {"a header-sized first slice", 80, [](std::vector<Slice>&) {}},
        {"backwards", 333, [](std::vector<Slice>& s) { std::reverse(s.begin(), s.end()); }},
        {"pairs swapped, as two workers", 1024,
         [](std::vector<Slice>& s) {
             for (size_t i = 0; i + 1 < s.size(); i += 2) {
                 std::swap(s[i], s[i + 1]);
             }
         }},
        {"shuffled", 97,
         [](std::vector<Slice>& s) { std::shuffle(s.begin(), s.end(), std::mt19937(7)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Slice> slices = CutFile(audio, c.sliceBytes);
        c.reorder(slices);
        WrittenAudio written;
        Feed(written, 3, slices);
        std::vector<uint8_t> header;
        uint64_t hash = 0, bytes = 0;
        ASSERT_TRUE(written.Digest(3, header, hash, bytes));
        EXPECT_EQ(audio.size(), bytes);
        EXPECT_EQ(expected, hash);
    }
}

// The conversion writes the header's place first and the header last, behind the pad byte and the
// iXML chunk: the header is kept as last written, the rest hashed in file order.
TEST(WrittenAudio, KeepsTheHeaderAsLastWrittenAndHashesAllBehindIt) {
    const std::vector<uint8_t> audio = RandomBytes(3001, 3);
    const std::vector<uint8_t> tail = {0, 'i', 'X', 'M', 'L', 2, 0, 0, 0, '<', '>'};
    std::vector<uint8_t> behind = audio;
    behind.insert(behind.end(), tail.begin(), tail.end());
    std::vector<uint8_t> header(OUTPUT_HEADER_BYTES);
    for (size_t i = 0; i < header.size(); ++i) {
        header[i] = static_cast<uint8_t>(i + 1);
    }
    std::vector<Slice> slices = CutFile(audio, 1000);
    slices.push_back({OUTPUT_HEADER_BYTES + audio.size(), {tail[0]}});
    slices.push_back({OUTPUT_HEADER_BYTES + audio.size() + 1, {tail.begin() + 1, tail.end()}});
    slices.push_back({0, header});
    WrittenAudio written;
    Feed(written, 0, slices);
    std::vector<uint8_t> kept;
    uint64_t hash = 0, bytes = 0;
    ASSERT_TRUE(written.Digest(0, kept, hash, bytes));
    EXPECT_EQ(header, kept);
    EXPECT_EQ(behind.size(), bytes);
    EXPECT_EQ(XXH3_64bits(behind.data(), behind.size()), hash);
}

TEST(WrittenAudio, AHoleOrAnOverlapCannotBeVouchedFor) {
    const std::vector<uint8_t> audio = RandomBytes(4000, 2);
    std::vector<Slice> slices = CutFile(audio, 1000);
    std::vector<uint8_t> header;
    uint64_t hash = 0, bytes = 0;

    WrittenAudio holed;
    std::vector<Slice> missing = slices;
    missing.erase(missing.begin() + 2);
    Feed(holed, 0, missing);
    EXPECT_FALSE(holed.Digest(0, header, hash, bytes));

    WrittenAudio twice;
    std::vector<Slice> repeated = slices;
    repeated.push_back(slices[1]);
    Feed(twice, 0, repeated);
    EXPECT_FALSE(twice.Digest(0, header, hash, bytes));

    // Slices that cover the file with 100 bytes written twice where two of them meet: as many
    // slices as the file has, and no byte missing, but not one file's bytes.
    std::vector<uint8_t> file(OUTPUT_HEADER_BYTES, 0);
    file.insert(file.end(), audio.begin(), audio.end());
    WrittenAudio overlapped;
    std::vector<Slice> shifted = slices;
    shifted[2].offset -= 100;
    shifted[2].bytes.assign(file.begin() + long(shifted[2].offset),
                            file.begin() + long(shifted[2].offset) + 1100);
    Feed(overlapped, 0, shifted);
    EXPECT_FALSE(overlapped.Digest(0, header, hash, bytes));

    // A new task starts from nothing; an output that received no audio has the empty hash.
    twice.StartTask();
    ASSERT_TRUE(twice.Digest(0, header, hash, bytes));
    EXPECT_EQ(0u, bytes);
    EXPECT_EQ(XXH3_64bits(nullptr, 0), hash);
}

// For the record: the whole file's hash from the planned header and every slice behind it, in any
// order, while the header written last is the planned one; another header, or none planned,
// cannot be vouched for (the file is read instead). An input member's bytes likewise.
TEST(WrittenAudio, HashesTheWholeFileFromThePlannedHeaderAndWhatPassed) {
    const std::vector<uint8_t> audio = RandomBytes(9001, 4);
    std::vector<uint8_t> header(OUTPUT_HEADER_BYTES);
    for (size_t i = 0; i < header.size(); ++i) {
        header[i] = static_cast<uint8_t>(3 * i + 1);
    }
    std::vector<uint8_t> file = header;
    file.insert(file.end(), audio.begin(), audio.end());
    const uint64_t expected = XXH3_64bits(file.data(), file.size());
    std::vector<uint8_t> other = header;
    other[7] ^= 1;
    struct Case {
        const char* name;
        bool planned;
        const std::vector<uint8_t>* last;  // the header written last
        bool vouched;
    };
    const Case cases[] = {
        {"planned and written", true, &header, true},
        {"another header written", true, &other, false},
        {"none planned", false, &header, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Slice> slices = CutFile(audio, 700);
        std::shuffle(slices.begin(), slices.end(), std::mt19937(11));
        slices.push_back({0, *c.last});
        WrittenAudio written;
        WrittenHashes both;
        both.wholeFile = true;
        written.StartTask(nullptr, both);
        if (c.planned) {
            written.OutputPlanned(5, header.data(), uint32_t(header.size()));
        }
        Feed(written, 5, slices);
        uint64_t hash = 0, bytes = 0;
        EXPECT_EQ(c.vouched, written.WholeDigest(5, hash, bytes));
        if (c.vouched) {
            EXPECT_EQ(expected, hash);
            EXPECT_EQ(file.size(), bytes);
        }
        // --verify's hash of the bytes behind the header is kept beside it.
        std::vector<uint8_t> kept;
        ASSERT_TRUE(written.Digest(5, kept, hash, bytes));
        EXPECT_EQ(XXH3_64bits(audio.data(), audio.size()), hash);
    }

    ReadInputs read;
    std::vector<Slice> member = CutFile(audio, 512);  // 80 zeros, then the audio
    std::vector<uint8_t> memberBytes(OUTPUT_HEADER_BYTES, 0);
    memberBytes.insert(memberBytes.end(), audio.begin(), audio.end());
    std::reverse(member.begin(), member.end());
    for (const Slice& s : member) {
        read.InputRead(1, s.offset, s.bytes.data(), uint32_t(s.bytes.size()));
    }
    uint64_t hash = 0, bytes = 0;
    ASSERT_TRUE(read.Digest(1, hash, bytes));
    EXPECT_EQ(XXH3_64bits(memberBytes.data(), memberBytes.size()), hash);
    EXPECT_EQ(memberBytes.size(), bytes);
    EXPECT_FALSE(read.Digest(0, hash, bytes));  // a member nothing was read of
    read.StartTask();
    EXPECT_FALSE(read.Digest(1, hash, bytes));
}
