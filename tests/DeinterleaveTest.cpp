#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ConversionJob.h"
#include "Deinterleave.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

// One run of the copy over a stream of members, cut into blocks at random places, with the
// counters recorded after every call.
struct CopyRun {
    std::vector<std::vector<uint8_t>> outputs;
    std::vector<std::vector<uint64_t>> counters;
};

struct CopyScenario {
    int channels;
    int bytesPerSample;
    int groupWidth;
    int32_t bufferBytes;
    std::vector<uint32_t> memberBytes;  // data bytes of each member
    uint32_t trailingBytes;             // bytes behind each member's data, read but not copied
    uint32_t seed;
};

CopyRun RunCopy(const CopyScenario& s, bool wholeFrames, const TempDir& dir) {
    const std::string prefix = wholeFrames ? "fast_" : "ref_";
    auto job = std::make_unique<ConversionJob>();
    job->channels = s.channels;
    job->bytesPerSample = s.bytesPerSample;
    job->groupWidth = s.groupWidth;
    job->bufferBytes = s.bufferBytes;
    job->outputFill = OUTPUT_HEADER_BYTES;
    job->inputBuffer.reset(new uint8_t[INPUT_BLOCK_BYTES]);
    for (int c = 0; c < s.channels; c += s.groupWidth) {
        snprintf(job->outputPath[c], JOB_PATH_CAPACITY, "%s",
                 dir.File(prefix + std::to_string(c)).c_str());
        job->outputFile[c] = FileCreateNew(job->outputPath[c]);
        job->outputBuffer[c].reset(new uint8_t[s.bufferBytes]());
    }
    CopyRun run;
    std::mt19937 cuts(s.seed);
    for (size_t m = 0; m < s.memberBytes.size(); ++m) {
        std::vector<uint8_t> stream =
            RandomBytes(s.memberBytes[m] + s.trailingBytes, s.seed + uint32_t(m));
        job->memberBytesRead = 0;
        size_t pos = 0;
        while (pos < stream.size()) {
            size_t block = std::uniform_int_distribution<size_t>(1, 4000)(cuts);
            block = std::min(block, stream.size() - pos);
            uint32_t offset =
                std::uniform_int_distribution<uint32_t>(0, 7)(cuts);  // header bytes first
            memcpy(job->inputBuffer.get() + offset, stream.data() + pos, block);
            job->inputPos = offset;
            job->inputFill = offset + uint32_t(block);
            bool ok = wholeFrames ? DeinterleaveBlock(*job, s.memberBytes[m])
                                  : DeinterleaveBlockBytewise(*job, s.memberBytes[m]);
            EXPECT_TRUE(ok);
            pos += block;
            run.counters.push_back({job->inputPos, job->memberBytesRead, uint64_t(job->outputFill),
                                    uint64_t(job->groupChannel), uint64_t(job->frameByte),
                                    job->bytesDone});
        }
    }
    EXPECT_TRUE(FlushOutputs(*job));
    for (int c = 0; c < s.channels; c += s.groupWidth) {
        FileClose(job->outputFile[c]);
        job->outputFile[c] = NO_FILE;
        run.outputs.push_back(ReadBytes(job->outputPath[c]));
    }
    return run;
}

}  // namespace

// The whole-frame copies must give exactly what the byte-by-byte loop gives: the same output bytes
// and the same counters after every call, whatever the sample size, width and cut positions.
TEST(Deinterleave, WholeFrameCopyMatchesByteLoop) {
    std::mt19937 rng(20261215);
    int scenarios = 0;
    const int kSampleBytes[] = {1, 2, 3, 4, 8};  // 8: 64-bit float
    for (int caseNumber = 0; caseNumber < 3 * 5; ++caseNumber) {
        int bytesPerSample = kSampleBytes[caseNumber % 5];
        for (int channels : {1, 2, 3, 5, 8, 17, 32, 80}) {
            for (int layout = 0; layout < 3; ++layout) {
                if (layout == 1 && channels % 2 != 0) {
                    continue;
                }
                int groupWidth = layout == 0 ? 1 : (layout == 1 ? 2 : channels);
                int groupBytes = groupWidth * bytesPerSample;
                CopyScenario s;
                s.channels = channels;
                s.bytesPerSample = bytesPerSample;
                s.groupWidth = groupWidth;
                // Small buffers put flushes everywhere; room for the header and two group frames.
                s.bufferBytes = int32_t(OUTPUT_HEADER_BYTES) + groupBytes * 2 +
                                std::uniform_int_distribution<int>(1, 3000)(rng);
                s.memberBytes.clear();
                int members = std::uniform_int_distribution<int>(1, 3)(rng);
                for (int m = 0; m < members; ++m) {
                    s.memberBytes.push_back(std::uniform_int_distribution<uint32_t>(0, 20000)(rng));
                }
                s.trailingBytes = std::uniform_int_distribution<uint32_t>(0, 300)(rng);
                s.seed = rng();
                SCOPED_TRACE(testing::Message()
                             << channels << " channels, " << bytesPerSample << " bytes, width "
                             << groupWidth << ", buffer " << s.bufferBytes);
                TempDir dir;
                CopyRun fast = RunCopy(s, true, dir);
                CopyRun reference = RunCopy(s, false, dir);
                ASSERT_EQ(reference.counters, fast.counters);
                ASSERT_EQ(reference.outputs, fast.outputs);
                ++scenarios;
            }
        }
    }
    EXPECT_EQ(3 * 100, scenarios);  // odd channel counts have no two-channel layout
}

// The split of whole frames against a copy written out sample by sample, for the group sizes
// that have vector copies and the plain ones beside them: frame counts that leave every tail
// length of a four-frame step, output counts that fill the two- and four-output steps, in part
// and with one left over. Every byte of every input is different within its window, so a group
// copied from the wrong lane, frame or output shows.
TEST(Deinterleave, SplitWholeFramesAsDefined) {
    struct Case {
        int32_t bytesPerSample, groupWidth;
        std::vector<int32_t> outputs;
    };
    const Case cases[] = {
        {8, 1, {2, 3, 4, 5, 7}},  // 64-bit one-channel files
        {8, 2, {2, 3, 4}},        // 64-bit pairs
        {4, 2, {2, 3, 5}},        // 32-bit pairs
        {4, 1, {3, 4, 8}},        // 32-bit one-channel files
        {2, 1, {2, 8, 9}},        // 16-bit
        {3, 1, {4, 5, 8}},        // 24-bit
    };
    for (const Case& c : cases) {
        for (int32_t outputs : c.outputs) {
            const int32_t channels = outputs * c.groupWidth;
            const uint32_t groupBytes = uint32_t(c.groupWidth * c.bytesPerSample);
            const uint32_t frameBytes = uint32_t(channels * c.bytesPerSample);
            for (uint32_t frames : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 13u, 1000u}) {
                SCOPED_TRACE(testing::Message()
                             << c.bytesPerSample << " bytes, width " << c.groupWidth << ", "
                             << outputs << " outputs, " << frames << " frames");
                std::vector<uint8_t> in(size_t{frames} * frameBytes);
                for (size_t i = 0; i < in.size(); ++i) {
                    in[i] = uint8_t(i * 131 + i / 256);
                }
                std::vector<std::vector<uint8_t>> out(static_cast<size_t>(outputs));
                std::vector<std::vector<uint8_t>> expected(static_cast<size_t>(outputs));
                std::vector<uint8_t*> pointers;
                for (int32_t k = 0; k < outputs; ++k) {
                    out[size_t(k)].assign(size_t{frames} * groupBytes + 16, 0xEE);
                    pointers.push_back(out[size_t(k)].data());
                    expected[size_t(k)].assign(out[size_t(k)].size(), 0xEE);
                    for (uint32_t f = 0; f < frames; ++f) {
                        memcpy(expected[size_t(k)].data() + size_t{f} * groupBytes,
                               in.data() + size_t{f} * frameBytes + size_t(k) * groupBytes,
                               groupBytes);
                    }
                }
                SplitWholeFrames({channels, c.bytesPerSample, c.groupWidth}, in.data(),
                                 pointers.data(), frames);
                ASSERT_EQ(expected, out);  // nothing written past the groups either
            }
        }
    }
}

// A short write stops the copy at once and is reported.
TEST(Deinterleave, ReportsAShortFlush) {
    TempDir dir;
    auto job = std::make_unique<ConversionJob>();
    job->channels = 1;
    job->bytesPerSample = 2;
    job->groupWidth = 1;
    job->bufferBytes = 0;  // no room: the first complete frame flushes
    job->outputFill = 0;
    job->outputBuffer[0].reset(new uint8_t[16]);
    job->inputBuffer.reset(new uint8_t[INPUT_BLOCK_BYTES]);
    job->inputFill = 4;
    std::string path = dir.File("out.wav");
    job->outputFile[0] = FileCreateNew(path.c_str());
    FileClose(job->outputFile[0]);
    job->outputFile[0] = FileOpenRead(path.c_str());  // a read-only handle takes no bytes
    EXPECT_FALSE(DeinterleaveBlock(*job, 4));
    EXPECT_EQ(2u, job->inputPos);
    FileClose(job->outputFile[0]);
    job->outputFile[0] = NO_FILE;
}
