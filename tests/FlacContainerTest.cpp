// FLAC outputs: what libFLAC cannot write is refused before a byte is written, and a stream of
// another length than announced fails at its end. (Debian's flac reads the outputs back in
// tests/external/FlacOutputTest.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileAccess.h"
#include "FlacContainer.h"
#include "TempDir.h"

TEST(FlacContainer, RefusesWhatFlacCannotHold) {
    struct Case {
        const char* name;
        uint32_t channels, bits, level, sampleRate;
        bool valid;
    };
    const Case cases[] = {
        {"stereo 24-bit", 2, 24, 5, 48000, true}, {"eight channels", 8, 16, 0, 96000, true},
        {"32-bit", 1, 32, 8, 48000, true},        {"nine channels", 9, 24, 5, 48000, false},
        {"no channels", 0, 24, 5, 48000, false},  {"20 bits", 2, 20, 5, 48000, false},
        {"level 9", 2, 24, 9, 48000, false},      {"rate 0", 2, 24, 5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FlacOutputSpec settings;
        settings.channels = c.channels;
        settings.bitsPerSample = c.bits;
        settings.level = c.level;
        settings.sampleRate = c.sampleRate;
        settings.frames = 10;
        EXPECT_EQ(c.valid, FlacSpecIsValid(settings));
        const std::string path = dir.File("out.flac");
        FileHandle file = FileCreateNew(path.c_str());
        ASSERT_NE(NO_FILE, file);
        FlacOutput out;
        EXPECT_EQ(c.valid, FlacStart(out, file, settings));
        if (c.valid) {
            const std::vector<int32_t> silence(10 * c.channels, 0);
            EXPECT_TRUE(FlacWriteFrames(out, silence.data(), 10));
            EXPECT_TRUE(FlacFinish(out));
        }
        FlacRelease(out);
        FileClose(file);
        EXPECT_EQ(c.valid, !ReadBytes(path).empty());
    }
}

TEST(FlacContainer, AnotherLengthThanAnnouncedFails) {
    for (uint32_t written : {9u, 11u}) {
        SCOPED_TRACE(std::to_string(written) + " frames of 10");
        TempDir dir;
        FlacOutputSpec settings;
        settings.channels = 2;
        settings.bitsPerSample = 16;
        settings.frames = 10;
        const std::string path = dir.File("out.flac");
        FileHandle file = FileCreateNew(path.c_str());
        FlacOutput out;
        ASSERT_TRUE(FlacStart(out, file, settings));
        const std::vector<uint8_t> silence(written * 4, 0);
        EXPECT_TRUE(FlacWritePacked(out, silence.data(), written));
        EXPECT_FALSE(FlacFinish(out));
        FileClose(file);
    }
}

// The metadata of an output set's FLAC outputs has one length: a PADDING block fills it, so the
// first frame (its sync code 0xFFF8) starts exactly there; a length the metadata cannot fit in is
// refused. The decode check finds the stream whole, and a changed sample byte in it.
TEST(FlacContainer, MetadataIsPaddedToTheLengthAsked) {
    FlacOutputSpec settings;
    settings.channels = 2;
    settings.bitsPerSample = 16;
    settings.frames = 5000;
    const char* comments[] = {"TITLE=Kick"};
    settings.comments = comments;
    settings.commentCount = 1;
    const uint32_t natural = FlacMetadataBytes(settings);
    ASSERT_GT(natural, 42u);
    for (uint32_t asked : {natural + 3, natural + 4, 4096u}) {
        SCOPED_TRACE(asked);
        TempDir dir;
        settings.metadataBytes = asked;
        const std::string path = dir.File("out.flac");
        FileHandle file = FileCreateNew(path.c_str());
        FlacOutput out;
        const bool fits = asked >= natural + 4;
        ASSERT_EQ(fits, FlacStart(out, file, settings));
        if (!fits) {
            FileClose(file);
            continue;
        }
        std::vector<int32_t> samples(2 * 5000);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int32_t>((i * 7919) % 65536) - 32768;
        }
        ASSERT_TRUE(FlacWriteFrames(out, samples.data(), 5000));
        ASSERT_TRUE(FlacFinish(out));
        FileClose(file);
        std::vector<uint8_t> bytes = ReadBytes(path);
        ASSERT_GT(bytes.size(), asked + 2);
        EXPECT_EQ(0xFF, bytes[asked]);
        EXPECT_EQ(0xF8, bytes[asked + 1]);
        const OutputFileFacts facts = ReadFlacOutput(path);
        EXPECT_TRUE(facts.whole);
        EXPECT_EQ(FLAC_FORMAT_TAG, facts.formatTag);
        EXPECT_EQ(2, facts.channels);
        EXPECT_EQ(16, facts.bits);
        EXPECT_EQ(48000u, facts.sampleRate);
        EXPECT_EQ(5000u, facts.frames);
        EXPECT_EQ("", FlacDecodeCheck(path));
        bytes[bytes.size() - 100] ^= 0x10;  // a byte of the last frame
        WriteBytes(path, bytes);
        EXPECT_NE("", FlacDecodeCheck(path));
    }
}
