// FLAC outputs read back by Debian's flac and metaflac: the audio of 16- and 24-bit outputs of
// 1, 2 and 8 channels byte for byte, the kept bext and iXML chunks, the track names as comments.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CommandOutput.h"
#include "FileAccess.h"
#include "FlacContainer.h"
#include "TempDir.h"

namespace {

// The body of the first chunk `tag` of a RIFF/WAVE file; `found` false without one.
std::vector<uint8_t> ChunkBody(const std::vector<uint8_t>& wav, const char* tag, bool* found) {
    *found = false;
    size_t at = 12;
    while (wav.size() >= 12 && at + 8 <= wav.size()) {
        const uint32_t size = GetLe32(wav.data() + at + 4);
        if (IsTag(wav.data() + at, tag) && at + 8 + size <= wav.size()) {
            *found = true;
            return std::vector<uint8_t>(wav.begin() + static_cast<long>(at) + 8,
                                        wav.begin() + static_cast<long>(at + 8 + size));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

TEST(FlacOutput, FlacGivesBackTheAudioAndTheChunks) {
    struct Case {
        uint32_t channels, bits;
    };
    const Case cases[] = {{1, 16}, {2, 16}, {8, 16}, {1, 24}, {2, 24}, {8, 24}};
    // An odd-sized bext body (a pad byte) and an iXML document, as a WAV output carries them.
    std::vector<uint8_t> bext(603, 0);
    for (size_t i = 0; i < bext.size(); ++i) {
        bext[i] = static_cast<uint8_t>('a' + i % 26);
    }
    const std::string ixmlText = "<?xml version=\"1.0\"?><BWFXML><TRACK_LIST/></BWFXML>";
    const std::vector<uint8_t> ixml(ixmlText.begin(), ixmlText.end());
    const FlacKeptChunk before[] = {{"bext", bext.data(), static_cast<uint32_t>(bext.size())}};
    const FlacKeptChunk after[] = {{"iXML", ixml.data(), static_cast<uint32_t>(ixml.size())}};
    const char* comments[] = {"TITLE=Kick", "TRACKNUMBER=3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        TempDir dir;
        const uint32_t frames = 10000;  // more than one FLAC block
        const size_t bytes = frames * c.channels * (c.bits / 8);
        std::vector<uint8_t> audio(bytes);
        std::mt19937 random(c.channels * 100 + c.bits);
        for (size_t i = 0; i < bytes; ++i) {
            // Loud noise, and quiet stretches that FLAC predicts well.
            audio[i] = i % 4000 < 2000 ? static_cast<uint8_t>(random()) : 0;
        }
        FlacOutputSpec settings;
        settings.channels = c.channels;
        settings.bitsPerSample = c.bits;
        settings.sampleRate = 48000;
        settings.frames = frames;
        settings.chunksBeforeData = before;
        settings.chunksBeforeCount = 1;
        settings.chunksAfterData = after;
        settings.chunksAfterCount = 1;
        settings.comments = comments;
        settings.commentCount = 2;
        const std::string flac = dir.File("out.flac");
        FileHandle file = FileCreateNew(flac.c_str());
        ASSERT_NE(NO_FILE, file);
        FlacOutput out;
        ASSERT_TRUE(FlacStart(out, file, settings));
        const size_t frameBytes = c.channels * (c.bits / 8);
        ASSERT_TRUE(FlacWritePacked(out, audio.data(), 3333));  // two calls, cut inside a block
        ASSERT_TRUE(FlacWritePacked(out, audio.data() + 3333 * frameBytes, frames - 3333));
        ASSERT_TRUE(FlacFinish(out));
        FileClose(file);

        EXPECT_EQ("", CommandOutput("flac -t -s '" + flac + "' 2>&1"));
        CommandOutput("flac -d -s -f -o '" + dir.File("plain.wav") + "' '" + flac + "' 2>&1");
        bool found = false;
        EXPECT_EQ(audio, ChunkBody(ReadBytes(dir.File("plain.wav")), "data", &found));
        EXPECT_TRUE(found);

        CommandOutput("flac -d -s -f --keep-foreign-metadata -o '" + dir.File("kept.wav") + "' '" +
                   flac + "' 2>&1");
        const std::vector<uint8_t> kept = ReadBytes(dir.File("kept.wav"));
        EXPECT_EQ(audio, ChunkBody(kept, "data", &found));
        EXPECT_EQ(bext, ChunkBody(kept, "bext", &found));
        EXPECT_TRUE(found);
        EXPECT_EQ(ixml, ChunkBody(kept, "iXML", &found));
        EXPECT_TRUE(found);

        const std::string list = CommandOutput("metaflac --list '" + flac + "'");
        EXPECT_EQ(5u, Count(list, "application ID: 72696666"));  // RIFF, fmt, bext, data, iXML
        EXPECT_EQ("TITLE=Kick\nTRACKNUMBER=3\n",
                  CommandOutput("metaflac --export-tags-to=- '" + flac + "'"));
        EXPECT_EQ(std::to_string(frames) + "\n",
                  CommandOutput("metaflac --show-total-samples '" + flac + "'"));
    }
}
