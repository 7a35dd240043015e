/*
 * Composes WAV headers through the container that ChooseContainer returns and checks them at fixed
 * byte offsets, for integer and float samples, in the RIFF and the RF64 form. IsRf64Output first
 * decides the form from the data size and the header length; the answer goes into OutputHeader,
 * and composeHeader then writes to a buffer the caller has sized. Buffers start as 0xEE, so a byte
 * left unwritten cannot pass for a zero field. The expected RIFF size is header plus data plus pad
 * byte, less the 8 bytes of the first tag and size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ByteOrder.h"
#include "ContainerTable.h"

namespace {

// The 80-byte buffer holds just the integer header without a bext copy; a longer header would run
// past its end. riffBytes is passed on as given, so the caller has to count the pad byte.
std::vector<uint8_t> Compose(uint64_t dataBytes, uint64_t riffBytes, uint16_t channels,
                             uint16_t bytesPerSample, uint32_t rate = 48000) {
    std::vector<uint8_t> out(80, 0xEE);
    const OutputContainer& pcm = ChooseContainer(false);
    const bool rf64 = IsRf64Output(pcm, dataBytes, pcm.headerBytes(0));
    pcm.composeHeader(OutputHeader{dataBytes, riffBytes, channels, rate, bytesPerSample, rf64},
                      out.data());
    return out;
}

}  // namespace

TEST(OutputHeader, PlainFormByteForByte) {
    // One-channel 24-bit output of 5 frames: D = 15, odd, so R counts the pad byte.
    const uint8_t expected[80] = {
        'R',  'I',  'F',  'F', 88, 0, 0, 0,                    // RIFF, R = 72 + 15 + 1
        'W',  'A',  'V',  'E',                                 // form type
        'J',  'U',  'N',  'K', 28, 0, 0, 0,                    // JUNK holds the ds64 place
        0,    0,    0,    0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // filler
        0,    0,    0,    0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // filler
        'f',  'm',  't',  ' ', 16, 0, 0, 0,                    // fmt, 16-byte body
        1,    0,                                               // PCM
        1,    0,                                               // channels
        0x80, 0xBB, 0,    0,                                   // 48000 Hz
        0x80, 0x32, 0x02, 0,                                   // byte rate 144000
        3,    0,                                               // block align
        24,   0,                                               // bits per sample
        'd',  'a',  't',  'a', 15, 0, 0, 0,                    // D
    };
    EXPECT_EQ(std::vector<uint8_t>(expected, expected + 80), Compose(15, 88, 1, 3));
}

TEST(OutputHeader, Rf64FormByteForByte) {
    // Stereo 16-bit, D = 2 GiB: RF64 with the sizes in ds64.
    const uint64_t data = 2147483648u;
    // D is even, so no pad byte enters the RIFF size: 80 + D - 8 = 72 + D.
    std::vector<uint8_t> h = Compose(data, 72 + data, 2, 2);
    EXPECT_TRUE(IsTag(h.data(), "RF64"));
    EXPECT_EQ(0xFFFFFFFFu, GetLe32(h.data() + 4));
    EXPECT_TRUE(IsTag(h.data() + 8, "WAVE"));
    EXPECT_TRUE(IsTag(h.data() + 12, "ds64"));
    EXPECT_EQ(28u, GetLe32(h.data() + 16));
    EXPECT_EQ(72 + data, GetLe64(h.data() + 20));   // RIFF size
    EXPECT_EQ(data, GetLe64(h.data() + 28));        // data size
    EXPECT_EQ(536870912u, GetLe64(h.data() + 36));  // sample count: D / block align
    EXPECT_EQ(0u, GetLe32(h.data() + 44));          // table length
    // The fmt body starts at 56, which puts the channels at 58, the block align 2 * 2 = 4 at 68
    // and the 16 bits at 70.
    EXPECT_EQ(2u, GetLe16(h.data() + 58));
    EXPECT_EQ(4u, GetLe16(h.data() + 68));
    EXPECT_EQ(16u, GetLe16(h.data() + 70));
    EXPECT_TRUE(IsTag(h.data() + 72, "data"));
    EXPECT_EQ(0xFFFFFFFFu, GetLe32(h.data() + 76));
}

TEST(OutputHeader, FormChangesAtTwoGibibytes) {
    struct Case {
        uint64_t dataBytes;
        uint16_t bytesPerSample;
        bool rf64;
    };
    const Case cases[] = {
        {0, 2, false},
        {2147483566u, 2, false},  // 80 + D = 2^31 - 2: the largest plain file
        {2147483567u, 1, true},   // odd: the pad byte makes 80 + D + 1 = 2^31
        {2147483568u, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataBytes);
        // For D = 2147483567 this is 72 + 2147483567 + 1 = 2147483640.
        uint64_t riff = 72 + c.dataBytes + c.dataBytes % 2;
        // With one channel the block align equals bytesPerSample, so the odd data size needs
        // 1-byte samples to be a whole number of frames.
        std::vector<uint8_t> h = Compose(c.dataBytes, riff, 1, c.bytesPerSample);
        EXPECT_EQ(c.rf64, IsTag(h.data(), "RF64"));
        const OutputContainer& pcm = ChooseContainer(false);
        EXPECT_EQ(80u, pcm.headerBytes(0));
        // The question the space text asks.
        EXPECT_EQ(c.rf64, IsRf64Output(pcm, c.dataBytes, pcm.headerBytes(0)));
        if (c.rf64) {
            EXPECT_EQ(riff, GetLe64(h.data() + 20));
            EXPECT_EQ(c.dataBytes, GetLe64(h.data() + 28));
        } else {
            EXPECT_EQ(riff, GetLe32(h.data() + 4));
            EXPECT_EQ(c.dataBytes, GetLe32(h.data() + 76));
        }
    }
    // The same RIFF size as a literal, so that this check does not depend on the loop's formula.
    std::vector<uint8_t> edge = Compose(2147483567u, 2147483640u, 1, 1);
    EXPECT_EQ(2147483640u, GetLe64(edge.data() + 20));
    // The limit itself counts as RF64; one byte below it is still plain.
    EXPECT_FALSE(UseRf64(2147483647u));
    EXPECT_TRUE(UseRf64(2147483648u));
}

// Float outputs: an 18-byte fmt chunk of tag 3 and a fact chunk with the frame count, 94 bytes;
// in the RF64 form the frame count is ds64's and fact says 0xFFFFFFFF. A bext copy goes behind
// the fact chunk.
TEST(OutputHeader, FloatFormByteForByte) {
    struct Case {
        const char* name;
        uint64_t dataBytes;
        uint16_t bytesPerSample;
        uint32_t bextBytes;
        bool rf64;
        uint32_t fact;
    };
    // The data sizes are frames times block align for two channels: 5 frames of 32-bit samples are
    // 5 * (2 * 4) = 40 bytes.
    const Case cases[] = {
        {"32-bit, 5 frames", 5 * 8, 4, 0, false, 5},
        {"64-bit, 3 frames", 3 * 16, 8, 0, false, 3},
        {"32-bit with a bext copy", 7 * 8, 4, 603, false, 7},
        {"32-bit past 2 GiB", 2147483648u, 4, 0, true, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputContainer& container = ChooseContainer(true);
        EXPECT_EQ(3u, container.formatTag);
        const uint32_t headerBytes = container.headerBytes(c.bextBytes);
        // The chunk's own 8-byte head and the pad byte of an odd body count too: 603 bext bytes
        // give 94 + 8 + 603 + 1 = 706.
        EXPECT_EQ(94u + (c.bextBytes ? 8 + c.bextBytes + c.bextBytes % 2 : 0), headerBytes);
        const std::vector<uint8_t> body(c.bextBytes, 0x5A);
        const bool rf64 = IsRf64Output(container, c.dataBytes, headerBytes);
        // No pad byte is added to the RIFF size because the data sizes in these cases are even.
        OutputHeader h{c.dataBytes, headerBytes - 8 + c.dataBytes, 2, 48000, c.bytesPerSample,
                       rf64};
        // The header gets the address of body's bytes, so body must live until composeHeader has
        // run.
        h.bext = body.data();
        h.bextBytes = c.bextBytes;
        std::vector<uint8_t> out(headerBytes, 0xEE);
        container.composeHeader(h, out.data());
        const uint8_t* p = out.data();
        EXPECT_TRUE(IsTag(p, c.rf64 ? "RF64" : "RIFF"));
        EXPECT_TRUE(IsTag(p + 48, "fmt "));
        EXPECT_EQ(18u, GetLe32(p + 52));
        EXPECT_EQ(3u, GetLe16(p + 56));
        EXPECT_EQ(2u, GetLe16(p + 58));
        EXPECT_EQ(48000u, GetLe32(p + 60));
        EXPECT_EQ(48000u * 2 * c.bytesPerSample, GetLe32(p + 64));
        EXPECT_EQ(2u * c.bytesPerSample, GetLe16(p + 68));
        EXPECT_EQ(8u * c.bytesPerSample, GetLe16(p + 70));
        EXPECT_EQ(0u, GetLe16(p + 72));  // cbSize
        EXPECT_TRUE(IsTag(p + 74, "fact"));
        EXPECT_EQ(4u, GetLe32(p + 78));
        EXPECT_EQ(c.fact, GetLe32(p + 82));
        if (c.rf64) {
            // 2147483648 / (2 * 4) = 268435456 frames.
            EXPECT_EQ(c.dataBytes / (2 * c.bytesPerSample), GetLe64(p + 36));
        }
        if (c.bextBytes != 0) {
            EXPECT_TRUE(IsTag(p + 86, "bext"));
            EXPECT_EQ(c.bextBytes, GetLe32(p + 90));
            // The bext body starts at 86 + 8 = 94, so for 603 bytes its last one is at 696, the
            // pad byte at 697 and the data tag at 698.
            EXPECT_EQ(0x5A, p[94 + c.bextBytes - 1]);
        }
        EXPECT_TRUE(IsTag(p + headerBytes - 8, "data"));
        EXPECT_EQ(c.rf64 ? 0xFFFFFFFFu : c.dataBytes, GetLe32(p + headerBytes - 4));
    }
}
