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
        FlacOutputSpec spec;
        spec.channels = c.channels;
        spec.bitsPerSample = c.bits;
        spec.level = c.level;
        spec.sampleRate = c.sampleRate;
        spec.frames = 10;
        EXPECT_EQ(c.valid, FlacSpecIsValid(spec));
        const std::string path = dir.File("out.flac");
        FileHandle file = FileCreateNew(path.c_str());
        ASSERT_NE(NO_FILE, file);
        FlacOutput out;
        EXPECT_EQ(c.valid, FlacStart(out, file, spec));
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
        FlacOutputSpec spec;
        spec.channels = 2;
        spec.bitsPerSample = 16;
        spec.frames = 10;
        const std::string path = dir.File("out.flac");
        FileHandle file = FileCreateNew(path.c_str());
        FlacOutput out;
        ASSERT_TRUE(FlacStart(out, file, spec));
        const std::vector<uint8_t> silence(written * 4, 0);
        EXPECT_TRUE(FlacWritePacked(out, silence.data(), written));
        EXPECT_FALSE(FlacFinish(out));
        FileClose(file);
    }
}
