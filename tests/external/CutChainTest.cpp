// A recording that sox writes, cut by the test the way a recorder cuts its files (every N bytes,
// in the middle of frames): a task started at the third member gives exactly what sox reads of
// the whole recording's channels from that member's first whole frame, in the window's steps and
// in the command line's block runner; with the second member missing, the bytes as they stand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "BlockRunner.h"
#include "ByteOrder.h"
#include "ConversionJob.h"
#include "RecordingStart.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TempDir.h"
#include "WavBytes.h"
#include "WaveHeader.h"

namespace {

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}

std::vector<uint8_t> SoxChannel(const std::string& input, int channel) {
    std::string raw =
        RunCommand("sox -V1 '" + input + "' -t raw - remix " + std::to_string(channel));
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

}  // namespace

TEST(CutChain, TaskFromTheThirdMemberEqualsSoxFromItsFirstWholeFrame) {
    struct Case {
        int channels;
        int bits;
        uint32_t cutBytes;
    };
    const Case cases[] = {{2, 16, 4001}, {6, 24, 50001}, {32, 16, 130002}, {32, 24, 200001}};
    for (const Case& c : cases) {
        for (bool missing : {false, true}) {
            for (bool inBlocks : {false, true}) {
                SCOPED_TRACE(std::to_string(c.channels) + " ch " + std::to_string(c.bits) + " bit" +
                             (missing ? ", member 2 missing" : "") +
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
                ASSERT_GT(stream.size(), 4u * c.cutBytes);
                int number = 1;
                for (size_t at = 0; at < stream.size(); at += c.cutBytes, ++number) {
                    size_t end = std::min(stream.size(), at + c.cutBytes);
                    WriteBytes(dir.File(Member(number)),
                               WavBytes()
                                   .Channels(uint16_t(c.channels))
                                   .Bits(uint16_t(c.bits))
                                   .Audio({stream.begin() + long(at), stream.begin() + long(end)})
                                   .Build());
                }
                if (missing) {
                    std::remove(dir.File(Member(2)).c_str());
                }
                auto table = NewTable();
                ASSERT_EQ(0, LoadTask(*table, 0, dir.File(Member(3)).c_str()));
                char warning[PATH_CAPACITY];
                EXPECT_EQ(missing, FormatStartWarning(*table, 0, warning));
                ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File("out").c_str(), 1));
                if (inBlocks) {
                    RunInBlocks(*table);
                } else {
                    RunBatch(*table, 1);
                }
                ASSERT_TRUE(table->tasks[0].done) << table->tasks[0].error;

                // sox's frames from member 3 on: its first whole frame, or (with the skip unknown)
                // the frames as they stand from its first byte, shifted by sox's own reading.
                const size_t frameBytes = size_t(c.channels) * size_t(c.bits / 8);
                const size_t sampleBytes = size_t(c.bits / 8);
                const size_t start = 2 * size_t{c.cutBytes};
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
                        // Today's bytes: member 3's data from its first byte, taken as frames.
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
