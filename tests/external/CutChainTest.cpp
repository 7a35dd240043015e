// A recording that sox writes, cut by the test the way a recorder cuts its files (in the middle of
// frames): a task started at a later file gives exactly what sox reads of the whole recording's
// channels from that file's first whole frame, in the window's steps and in the command line's
// block runner; with the file before it missing, the bytes as they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BlockRunner.h"
#include "ByteOrder.h"
#include "CommandOutput.h"
#include "ConversionJob.h"
#include "RecordingNotes.h"
#include "RecordingStart.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"
#include "WaveHeader.h"

namespace {

std::vector<uint8_t> SoxChannel(const std::string& input, int channel) {
    std::string raw =
        CommandOutput("sox -V1 '" + input + "' -t raw - remix " + std::to_string(channel));
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

std::string Member(int number) {
    char name[32];
    snprintf(name, sizeof name, "QMR04_%02i.WAV", number);
    return name;
}

// The data chunk of the file sox wrote (wherever its header puts it).
std::vector<uint8_t> DataOf(const std::vector<uint8_t>& file) {
    WaveDataPlace place;
    if (!FindWaveData(file.data(), uint32_t(file.size()), true, place) ||
        place.dataOffset + uint64_t{place.statedBytes} > file.size()) {
        return {};
    }
    return std::vector<uint8_t>(file.begin() + place.dataOffset,
                                file.begin() + place.dataOffset + place.statedBytes);
}

void RunInBlocks(TaskTable& table) {
    RunBatchInBlocks(table, 65536);
}


// The data bytes of the recorder's files from the first one on; the last size repeats until the
// recording ends.
uint32_t FileBytes(const std::vector<uint32_t>& sizes, size_t file) {
    return file < sizes.size() ? sizes[file] : sizes.back();
}

}  // namespace

// Cases: cut inside frames and started at the third file; numbered from 00 and started at 01 (00
// counts); files shorter than the partial frame the task starts with (the skip runs on into the
// following files).
TEST(CutChain, TaskStartedInsideARecordingEqualsSoxFromItsFirstWholeFrame) {
    struct Case {
        int channels;
        int bits;
        std::vector<uint32_t> sizes;
        int firstNumber;  // of the recording's first file
        int startNumber;  // of the task's first file
    };
    const Case cases[] = {
        {2, 16, {4001}, 1, 3},
        {6, 24, {50001}, 1, 3},
        {32, 16, {130002}, 1, 3},
        {32, 24, {200001}, 1, 3},
        {3, 16, {4001}, 0, 1},
        {5, 24, {30003}, 0, 1},
        {16, 16, {10, 10, 10, 10, 10, 100002}, 1, 3},
        {16, 24, {9, 9, 9, 9, 9, 150003}, 1, 3},
    };
    for (const Case& c : cases) {
        for (bool missing : {false, true}) {
            for (bool inBlocks : {false, true}) {
                SCOPED_TRACE(std::to_string(c.channels) + " ch " + std::to_string(c.bits) +
                             " bit, first file " + std::to_string(c.sizes[0]) + " bytes, " +
                             Member(c.firstNumber) + " to " + Member(c.startNumber) +
                             (missing ? ", the file before it missing" : "") +
                             (inBlocks ? ", runner" : ", steps"));
                TempDir dir;
                std::string synth;
                for (int k = 0; k < c.channels; ++k) {
                    synth += " sine " + std::to_string(200 + 37 * k);
                }
                const std::string whole = dir.File("whole.wav");
                ASSERT_EQ(0, std::system(("sox -V1 -n -b " + std::to_string(c.bits) + " -c " +
                                          std::to_string(c.channels) + " -r 48000 -t wavpcm '" +
                                          whole + "' synth 0.4" + synth)
                                             .c_str()));
                const std::vector<uint8_t> stream = DataOf(ReadBytes(whole));
                int number = c.firstNumber;
                size_t start = 0;  // of the task's first file in the stream
                for (size_t at = 0, file = 0; at < stream.size(); ++number, ++file) {
                    if (number == c.startNumber) {
                        start = at;
                    }
                    size_t end = std::min(stream.size(), at + FileBytes(c.sizes, file));
                    WriteBytes(dir.File(Member(number)),
                               WavBytes()
                                   .Channels(uint16_t(c.channels))
                                   .Bits(uint16_t(c.bits))
                                   .Audio({stream.begin() + long(at), stream.begin() + long(end)})
                                   .Build());
                    at = end;
                }
                ASSERT_GT(number, c.startNumber + 2);
                ASSERT_LE(number - c.startNumber, 100) << "the task's chain holds every file";
                if (missing) {
                    std::remove(dir.File(Member(c.startNumber - 1)).c_str());
                }
                auto table = NewTable();
                ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(c.startNumber)).c_str()));
                char warning[PATH_CAPACITY];
                // A missing 00 is no gap: the recording starts at 01.
                const bool gap = missing && c.startNumber - 1 > 0;
                EXPECT_EQ(gap, FormatStartWarning(*table, 0, warning));
                ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));
                if (inBlocks) {
                    RunInBlocks(*table);
                } else {
                    RunBatch(*table, 1);
                }
                ASSERT_TRUE(table->tasks[0].done) << table->tasks[0].error;

                // sox's frames from the task's first file on: its first whole frame, or (with the
                // skip unknown) the frames as they stand from its first byte.
                const size_t frameBytes = size_t(c.channels) * size_t(c.bits / 8);
                const size_t sampleBytes = size_t(c.bits / 8);
                const size_t firstFrame = (start + frameBytes - 1) / frameBytes;
                for (int k = 1; k <= c.channels; ++k) {
                    std::vector<uint8_t> ours = ReadBytes(dir.File(
                        "out_" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".wav"));
                    ASSERT_GT(ours.size(), 80u);
                    const uint32_t ourBytes = GetLe32(ours.data() + 76);
                    std::vector<uint8_t> expected;
                    if (!missing) {
                        std::vector<uint8_t> sox = SoxChannel(whole, k);
                        expected.assign(sox.begin() + long(firstFrame * sampleBytes), sox.end());
                    } else {
                        // The bytes as they stand: the first file's data from its first byte (a
                        // recording whose 00 is gone starts at 01).
                        for (size_t f = start; f + frameBytes <= stream.size(); f += frameBytes) {
                            const uint8_t* s = stream.data() + f + size_t(k - 1) * sampleBytes;
                            expected.insert(expected.end(), s, s + sampleBytes);
                        }
                    }
                    ASSERT_EQ(expected.size(), ourBytes) << "channel " << k;
                    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ours.begin() + 80))
                        << "channel " << k;
                }
            }
        }
    }
}
