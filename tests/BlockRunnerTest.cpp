#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>

#include "BextChunk.h"
#include "BlockRunner.h"
#include "ContainerTable.h"
#include "ConversionJob.h"
#include "FileFaults.h"
#include "FlacContainer.h"
#include "LevelColumns.h"
#include "LevelScan.h"
#include "OutputList.h"
#include "OutputNames.h"
#include "RecordingChain.h"
#include "SampleConversion.h"
#include "TaskFixtures.h"
#include "TaskLoading.h"
#include "TaskResult.h"
#include "TempDir.h"
#include "WavBytes.h"

namespace {

// A recording as the test writes it: one or more chain members, each with its own data bytes.
struct RunnerCase {
    std::string name;
    int channels;
    int bits;
    int layout;
    std::vector<uint32_t> memberBytes;  // data bytes each member holds
    uint32_t blockBytes;                // the runner's block size before rounding to frames
    uint32_t lastMissing = 0;           // bytes the last member taken lacks of its stated size
    int lastMember = -1;                // -1: every member found
    bool ixml = false;                  // an iXML track list in the first member
    bool trailingChunk = false;         // a chunk behind each member's data, read but not copied
    // The members before this one precede the task (it is loaded at this one): its first bytes
    // end the frame they began, and are skipped. lastMember and lastMissing count from it.
    int startMember = 0;
    bool floatSamples = false;  // format tag 3 (32 bits)
    bool bext = false;          // a bext chunk in the task's first member, kept (the command line)

    RunnerCase& From(int member) {
        startMember = member;
        return *this;
    }
    RunnerCase& Last(int member) {
        lastMember = member;
        return *this;
    }
    RunnerCase& Cut(uint32_t missing) {
        lastMissing = missing;
        return *this;
    }
    RunnerCase& WithIxml() {
        ixml = true;
        return *this;
    }
    RunnerCase& Trailing() {
        trailingChunk = true;
        return *this;
    }
    RunnerCase& Float() {
        floatSamples = true;
        return *this;
    }
    RunnerCase& Bext() {
        bext = true;
        return *this;
    }
};

RunnerCase Shape(const std::string& name, int channels, int bits, int layout,
                 std::vector<uint32_t> memberBytes, uint32_t blockBytes) {
    RunnerCase c;
    c.name = name;
    c.channels = channels;
    c.bits = bits;
    c.layout = layout;
    c.memberBytes = std::move(memberBytes);
    c.blockBytes = blockBytes;
    return c;
}

// A bext body with a time reference, which the outputs get adjusted to the task's first frame.
std::vector<uint8_t> BextBody() {
    std::vector<uint8_t> body(602 + 37, 0);
    memcpy(body.data(), "Take 9", 6);
    body[BEXT_TIME_REFERENCE_AT] = 0x40;
    body[BEXT_TIME_REFERENCE_AT + 2] = 0x17;
    body[346] = 1;
    for (size_t i = 602; i < body.size(); ++i) {
        body[i] = uint8_t('a' + i % 26);
    }
    return body;
}

std::string MemberName(size_t m) {
    return std::string("QMR07_") + char('0' + (m + 1) / 10) + char('0' + (m + 1) % 10) + ".WAV";
}

// Writes the members into `dir`; the data of all members is one random stream.
void WriteRecording(const RunnerCase& c, const TempDir& dir, uint32_t seed) {
    std::vector<IxmlTrack> tracks;
    for (int k = 0; k < c.channels; ++k) {
        tracks.push_back({k + 1, k + 1, "T" + std::to_string(k)});
    }
    const int taken =
        c.lastMember < 0 ? int(c.memberBytes.size()) - 1 : c.startMember + c.lastMember;
    for (size_t m = 0; m < c.memberBytes.size(); ++m) {
        const bool cut = int(m) == taken && c.lastMissing > 0;
        WavBytes wav = WavBytes()
                           .Channels(uint16_t(c.channels))
                           .Bits(uint16_t(c.bits))
                           .Audio(RandomBytes(c.memberBytes[m], seed + uint32_t(m)));
        if (c.floatSamples) {
            wav.FormatTag(3);
        }
        if (c.bext && int(m) == c.startMember) {
            wav.ChunkBeforeData("bext", BextBody());
        }
        if (cut) {
            // The header states the full size; the file ends inside the data chunk.
            wav.TruncateTo(44 + c.memberBytes[m] - c.lastMissing);
        }
        if (c.trailingChunk && !cut) {
            wav.ChunkAfterData("LIST", std::vector<uint8_t>(301, 0x55));
        }
        if (int(m) == c.startMember && c.ixml && !cut) {
            wav.Ixml(IxmlDocument(tracks, "REC", "2026-12-16", "07:30:00"));
        }
        WriteBytes(dir.File(MemberName(m)), wav.Build());
    }
}

// Worker counts each run of the runner's results is compared across: one, two, and more than two
// (an odd count, that does not divide the blocks evenly).
const int WORKER_COUNTS[] = {1, 2, 5};

// Drives a batch the way the command line does: the copy of a task through the runner.
void RunBatchInBlocks(
    TaskTable& table, int count, uint32_t blockBytes,
    const std::function<bool()>& poll = [] { return true; }, int workers = 2) {
    StartConversion(table, count);
    for (int steps = 0; steps < 100000; ++steps) {
        JobState state = table.job.state == JOB_COPY
                             ? RunCopyInBlocks(table, poll, blockBytes, workers)
                             : RunConversionStep(table);
        if (state == JOB_COMPLETE) {
            return;
        }
    }
    ADD_FAILURE() << "the batch did not end";
}

// Loads the recording as task 0 with its layout, last member and output base `base`.
void LoadRecording(TaskTable& table, const RunnerCase& c, const TempDir& dir,
                   const std::string& base) {
    // The command line's read rules.
    SetReadRules(table, EngineOptions{c.bext || c.floatSamples, c.bext});
    ASSERT_EQ(0, LoadTask(table, 0, dir.File(MemberName(size_t(c.startMember))).c_str()));
    ASSERT_EQ(int(c.memberBytes.size()) - c.startMember, table.tasks[0].chainLength);
    table.tasks[0].layout = c.layout;
    if (c.lastMember >= 0) {
        SelectLastMember(table, 0, c.lastMember);
    }
    ASSERT_TRUE(SetTaskOutput(table, 0, dir.File(base).c_str(), 1));
}

// The output files of a run (named after `base`), name without the base, and their bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Outputs(const TempDir& dir,
                                                                  const std::string& base) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const std::string& name : dir.List()) {
        if (name.compare(0, base.size(), base) == 0) {
            files.emplace_back(name.substr(base.size()), ReadBytes(dir.File(name)));
        }
    }
    return files;
}

// Runs case `c` (written into `dir`) through the engine's own steps (outputs "eng...") and
// through the runner ("run..."); returns the two tables in that order.
std::pair<std::unique_ptr<TaskTable>, std::unique_ptr<TaskTable>> RunBoth(const RunnerCase& c,
                                                                          const TempDir& dir) {
    auto engine = NewTable();
    LoadRecording(*engine, c, dir, "eng");
    RunBatch(*engine, 1);
    auto runner = NewTable();
    LoadRecording(*runner, c, dir, "run");
    RunBatchInBlocks(*runner, 1, c.blockBytes);
    return {std::move(engine), std::move(runner)};
}

// Runs case `c` through the runner with one worker only: the calling thread takes every block
// (outputs "one...").
std::unique_ptr<TaskTable> RunOneWorker(const RunnerCase& c, const TempDir& dir) {
    auto table = NewTable();
    LoadRecording(*table, c, dir, "one");
    RunBatchInBlocks(
        *table, 1, c.blockBytes, [] { return true; }, 1);
    return table;
}

std::vector<RunnerCase> EquivalenceCases() {
    std::vector<RunnerCase> cases = {
        {"32 ch 24-bit mono, one real block and a seam inside the second",
         32, 24, LAYOUT_MONO, {5 * 1048576 + 7, 3 * 1048576}, INPUT_BLOCK_BYTES},
        {"smaller than one block", 8, 16, LAYOUT_MONO, {1000}, INPUT_BLOCK_BYTES},
        {"no data at all", 4, 16, LAYOUT_STEREO, {0}, 4096, 0, -1, false, true},
        {"blocks end at each member's end", 2, 16, LAYOUT_MONO, {4000, 8000, 4000}, 4000},
        {"a block reads from three members", 3, 24, LAYOUT_MULTI, {17, 5, 9000}, 9000},
        {"a last member shorter than its header states", 6, 24, LAYOUT_STEREO,
         {9000, 7001}, 1000, 2501},
        {"a single file shorter than its header states", 5, 8, LAYOUT_MONO, {7777}, 500, 1234},
        {"Last File before the end, itself cut", 4, 32, LAYOUT_MONO, {5000, 6000, 7000}, 999,
         100, 1},
        {"iXML names, chunks behind the data", 4, 16, LAYOUT_MONO, {6002, 3000}, 700, 0, -1,
         true, true},
        {"80 channels, one frame per block", 80, 32, LAYOUT_STEREO, {3211, 6400}, 1},
    };
    // Random recordings: any width and sample size, members cut anywhere, small blocks so that
    // every recording crosses many blocks and member seams.
    std::mt19937 rng(20261216);
    for (int n = 0; n < 36; ++n) {
        RunnerCase c;
        c.bits = 8 * std::uniform_int_distribution<int>(1, 4)(rng);
        c.layout = n % 3;
        c.channels = std::uniform_int_distribution<int>(1, 80)(rng);
        if (c.layout == LAYOUT_STEREO && c.channels % 2 != 0) {
            c.channels += c.channels == 80 ? -1 : 1;
        }
        const uint32_t frame = uint32_t(c.channels * c.bits / 8);
        c.blockBytes = std::uniform_int_distribution<uint32_t>(1, 12 * frame)(rng);
        int members = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int m = 0; m < members; ++m) {
            // At least one byte: a member of 44 bytes is too small to be one.
            c.memberBytes.push_back(std::uniform_int_distribution<uint32_t>(1, 40 * frame)(rng));
        }
        if (rng() % 3 == 0 && c.memberBytes.back() > 1) {
            c.lastMissing =
                std::uniform_int_distribution<uint32_t>(1, c.memberBytes.back() - 1)(rng);
        }
        c.ixml = rng() % 4 == 0;
        c.trailingChunk = rng() % 4 == 0;
        c.name = "random " + std::to_string(n);
        cases.push_back(c);
    }
    // A task started at a later member, whose skip to the first whole frame runs past that
    // member's end (and more); float samples; the input's bext chunk kept.
    const RunnerCase started[] = {
        Shape("started later, the skip past its first member", 3, 24, LAYOUT_MONO,
              {93, 3, 9000, 4500}, 1000)
            .From(1),
        Shape("started later, the skip across three members, multi", 8, 24, LAYOUT_MULTI,
              {123, 6, 3, 9, 2400}, 48)
            .From(1)
            .WithIxml(),
        Shape("started later, stereo, members cut inside frames", 6, 16, LAYOUT_STEREO,
              {1002, 2, 5000, 3001}, 700)
            .From(1)
            .Trailing(),
        Shape("started at the third member, its last cut", 4, 16, LAYOUT_MONO,
              {5000, 3001, 7, 4000}, 333)
            .From(2)
            .Cut(1500)
            .WithIxml(),
        Shape("started later, stopped before its last member", 2, 24, LAYOUT_STEREO,
              {9, 3, 6000, 6000, 6000}, 999)
            .From(1)
            .Last(2),
        Shape("float, mono", 8, 32, LAYOUT_MONO, {8000, 4004}, 1000).Float(),
        Shape("float, stereo, started later with bext", 4, 32, LAYOUT_STEREO, {70, 8000, 4000}, 640)
            .From(1)
            .WithIxml()
            .Float()
            .Bext(),
        Shape("bext, 24-bit multi", 5, 24, LAYOUT_MULTI, {9000, 4500}, 1500).Bext(),
        Shape("bext, started later, 16-bit mono", 7, 16, LAYOUT_MONO, {1001, 5, 7000}, 560)
            .From(1)
            .WithIxml()
            .Trailing()
            .Bext(),
    };
    cases.insert(cases.end(), std::begin(started), std::end(started));
    std::mt19937 more(20261231);
    for (int n = 0; n < 24; ++n) {
        RunnerCase c;
        c.floatSamples = n % 4 == 3;
        c.bits = c.floatSamples ? 32 : (n % 2 == 0 ? 16 : 24);
        c.layout = n % 3;
        c.channels = std::uniform_int_distribution<int>(1, 40)(more);
        if (c.layout == LAYOUT_STEREO && c.channels % 2 != 0) {
            c.channels += 1;
        }
        const uint32_t frame = uint32_t(c.channels * c.bits / 8);
        const uint32_t sample = uint32_t(c.bits / 8);
        c.blockBytes = std::uniform_int_distribution<uint32_t>(1, 12 * frame)(more);
        const int members = std::uniform_int_distribution<int>(2, 5)(more);
        c.startMember = std::uniform_int_distribution<int>(0, members - 1)(more);
        for (int m = 0; m < members; ++m) {
            // Whole samples (24-bit sizes are lowered to them), cut anywhere in a frame; the
            // first of the task's members often shorter than a frame.
            const uint32_t most = m == c.startMember && n % 2 == 0 ? frame : 30 * frame;
            c.memberBytes.push_back(
                sample * std::uniform_int_distribution<uint32_t>(1, most / sample)(more));
        }
        if (more() % 3 == 0 && c.memberBytes.back() > 1) {
            c.lastMissing =
                std::uniform_int_distribution<uint32_t>(1, c.memberBytes.back() - 1)(more);
        }
        c.ixml = more() % 3 == 0;
        c.trailingChunk = more() % 4 == 0;
        c.bext = more() % 3 == 0;
        c.name = "random started " + std::to_string(n);
        cases.push_back(c);
    }
    return cases;
}

// The audio of a WAV file as the runner writes it: its data chunk's bytes.
std::vector<uint8_t> DataOf(const std::vector<uint8_t>& file) {
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 |
                              uint32_t(file[at + 6]) << 16 | uint32_t(file[at + 7]) << 24;
        if (memcmp(file.data() + at, "data", 4) == 0) {
            return std::vector<uint8_t>(file.begin() + long(at + 8),
                                        file.begin() + long(at + 8 + size));
        }
        at += 8 + size + size % 2;
    }
    ADD_FAILURE() << "no data chunk";
    return {};
}

// The audio each output of case `c` (written with `seed`) should hold, worked out from the bytes
// the test wrote: the task's members one after the other (the last one taken as far as its file
// goes), the bytes before the first whole frame of the recording left out, whole frames only, each
// output its group of channels. Empty when a member holds no whole samples (24-bit sizes are
// lowered to them, which this does not follow).
std::vector<std::vector<uint8_t>> ExpectedAudio(const RunnerCase& c, uint32_t seed) {
    const size_t bytesPerSample = size_t(c.bits / 8);
    const size_t frame = size_t(c.channels) * bytesPerSample;
    const int taken =
        c.lastMember < 0 ? int(c.memberBytes.size()) - 1 : c.startMember + c.lastMember;
    std::vector<uint8_t> stream;
    uint64_t preceding = 0;
    for (int m = 0; m <= taken; ++m) {
        if (c.memberBytes[size_t(m)] % bytesPerSample != 0) {
            return {};
        }
        std::vector<uint8_t> data = RandomBytes(c.memberBytes[size_t(m)], seed + uint32_t(m));
        if (m < c.startMember) {
            preceding += data.size();
            continue;
        }
        if (m == taken) {
            data.resize(data.size() - c.lastMissing);
        }
        stream.insert(stream.end(), data.begin(), data.end());
    }
    const size_t skip = c.startMember == 0 ? 0 : (frame - preceding % frame) % frame;
    const int width = GroupWidthFor(c.layout, c.channels);
    std::vector<std::vector<uint8_t>> outputs(size_t(c.channels / width));
    for (size_t f = skip; f + frame <= stream.size(); f += frame) {
        for (size_t k = 0; k < outputs.size(); ++k) {
            const auto group = stream.begin() + long(f + k * size_t(width) * bytesPerSample);
            outputs[k].insert(outputs[k].end(), group,
                              group + long(size_t(width) * bytesPerSample));
        }
    }
    return outputs;
}

// Every byte an observer is told of, per file: where each told byte lies in it and how often it
// was told. The runner's two workers tell at once.
class TellRecorder final : public InputReadObserver, public OutputWriteObserver {
public:
    struct Image {
        std::vector<uint8_t> bytes;
        std::vector<int> told;  // per byte
        std::vector<uint8_t> planned;
        void Put(uint64_t offset, const uint8_t* from, uint32_t count) {
            if (bytes.size() < offset + count) {
                bytes.resize(offset + count);
                told.resize(offset + count);
            }
            for (uint32_t i = 0; i < count; ++i) {
                bytes[offset + i] = from[i];
                ++told[offset + i];
            }
        }
    };
    void InputRead(int member, uint64_t offset, const uint8_t* bytes, uint32_t count) override {
        std::lock_guard<std::mutex> hold(lock);
        members[member].Put(offset, bytes, count);
    }
    void OutputPlanned(int output, const uint8_t* header, uint32_t count) override {
        std::lock_guard<std::mutex> hold(lock);
        outputs[output].planned.assign(header, header + count);
    }
    void OutputWritten(int output, uint64_t offset, const uint8_t* bytes, uint32_t count) override {
        std::lock_guard<std::mutex> hold(lock);
        outputs[output].Put(offset, bytes, count);
    }
    std::mutex lock;
    std::map<int, Image> members;
    std::map<int, Image> outputs;
};
}  // namespace

// The runner and the engine's own steps write the same files, byte for byte: headers, data, pad
// bytes and iXML chunks, for every width, sample size, layout and cut of the stream.
TEST(BlockRunner, WritesTheEngineFiles) {
    uint32_t seed = 1;
    for (const RunnerCase& c : EquivalenceCases()) {
        SCOPED_TRACE(testing::Message() << c.name << ": " << c.channels << " ch " << c.bits
                                        << "-bit layout " << c.layout << ", "
                                        << c.memberBytes.size() << " members, block "
                                        << c.blockBytes);
        TempDir dir;
        const std::vector<std::vector<uint8_t>> audio = ExpectedAudio(c, seed);
        WriteRecording(c, dir, seed++);
        auto [engine, runner] = RunBoth(c, dir);

        ASSERT_TRUE(engine->tasks[0].done);
        EXPECT_TRUE(runner->tasks[0].done);
        EXPECT_EQ(ERR_NONE, runner->tasks[0].error);
        EXPECT_EQ(engine->job.bytesDone, runner->job.bytesDone);
        auto expected = Outputs(dir, "eng");
        ASSERT_EQ(size_t(GroupWidthFor(c.layout, c.channels) == c.channels
                             ? 1
                             : c.channels / GroupWidthFor(c.layout, c.channels)),
                  expected.size());
        EXPECT_TRUE(expected == Outputs(dir, "run"));
        // And the audio in them is the recording's, as the test wrote it.
        if (!audio.empty()) {
            ASSERT_EQ(audio.size(), expected.size());
            for (size_t k = 0; k < audio.size(); ++k) {
                EXPECT_TRUE(audio[k] == DataOf(expected[k].second)) << "output " << k;
            }
        }
        // One worker alone writes them too.
        auto one = RunOneWorker(c, dir);
        EXPECT_TRUE(one->tasks[0].done);
        EXPECT_EQ(engine->job.bytesDone, one->job.bytesDone);
        EXPECT_TRUE(expected == Outputs(dir, "one"));
    }
}

// The command line's lists of outputs, which only the runner splits: one worker and two write the
// same files and measure the same levels, and each output holds its channels as the engine's own
// one-channel split gives them, over chains started later, float samples and bext chunks.
// For the record of a run: the runner tells every byte of each member it reads from exactly once
// (its header and the chunks behind the audio too), and before any slice the header each output
// gets last, the one its file holds; the slices behind the header are the rest of the file.
TEST(BlockRunner, TellsEveryByteOfItsMembersAndOutputsOnce) {
    uint32_t seed = 500;
    for (const RunnerCase& c : EquivalenceCases()) {
        for (int workers : {2, 1, 5}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << ", " << workers << " worker(s), " << c.channels << " ch "
                         << c.bits << " bits, members " << c.memberBytes.size() << " from "
                         << c.startMember << " first " << c.memberBytes[size_t(c.startMember)]
                         << " cut " << c.lastMissing << " block " << c.blockBytes);
            TempDir dir;
            WriteRecording(c, dir, seed++);
            auto table = NewTable();
            LoadRecording(*table, c, dir, "run");
            TellRecorder recorder;
            TaskRequest request;  // as the command line's request sets them
            request.readObserver = &recorder;
            request.writeObserver = &recorder;
            SetTaskRequest(*table, request);
            StartConversion(*table, 1);
            for (int steps = 0; steps < 100000 && table->job.state != JOB_COMPLETE; ++steps) {
                if (table->job.state == JOB_COPY) {
                    RunCopyInBlocks(
                        *table, [] { return true; }, c.blockBytes, workers);
                } else {
                    RunConversionStep(*table);
                }
            }
            ASSERT_TRUE(table->tasks[0].done);
            const int taken =
                c.lastMember < 0 ? int(c.memberBytes.size()) - 1 : c.startMember + c.lastMember;
            if (recorder.members.empty() && recorder.outputs.empty()) {
                // No whole frame: the runner was not asked, the engine's steps wrote the files
                // (and the record reads them).
                EXPECT_EQ(0u, table->job.bytesDone);
                continue;
            }
            ASSERT_EQ(size_t(taken - c.startMember + 1), recorder.members.size());
            for (int m = c.startMember; m <= taken; ++m) {
                const TellRecorder::Image& image = recorder.members[m - c.startMember];
                EXPECT_TRUE(image.bytes == ReadBytes(dir.File(MemberName(size_t(m)))))
                    << "member " << m;
                EXPECT_TRUE(
                    std::all_of(image.told.begin(), image.told.end(), [](int n) { return n == 1; }))
                    << "member " << m;
            }
            auto files = Outputs(dir, "run");
            ASSERT_EQ(files.size(), recorder.outputs.size());
            size_t k = 0;
            for (auto& [output, image] : recorder.outputs) {
                const std::vector<uint8_t>& file = files[k++].second;
                ASSERT_FALSE(image.planned.empty()) << "output " << output;
                ASSERT_LE(image.planned.size(), file.size());
                EXPECT_TRUE(std::equal(image.planned.begin(), image.planned.end(), file.begin()))
                    << "output " << output;
                EXPECT_TRUE(image.bytes == file) << "output " << output;
                // The header's place is told twice (zeros first, the header last), the rest once.
                for (size_t at = 0; at < image.told.size(); ++at) {
                    if (image.told[at] != (at < image.planned.size() ? 2 : 1)) {
                        ADD_FAILURE() << "output " << output << " byte " << at << " told "
                                      << image.told[at] << " times";
                        break;
                    }
                }
            }
        }
    }
}

TEST(BlockRunner, ListsOfOutputsHoldTheirChannelsWithAnyWorkerCount) {
    struct ListCase {
        RunnerCase recording;
        std::vector<std::vector<int32_t>> outputs;
    };
    const ListCase cases[] = {
        {Shape("chosen and paired", 8, 24, LAYOUT_MONO, {123, 6, 3, 9, 2400}, 48)
             .From(1)
             .WithIxml(),
         {{7}, {0}, {2, 3}, {5, 6}}},
        {Shape("every channel, one pair out of order", 6, 16, LAYOUT_MONO, {1002, 2, 5000, 3001},
               700)
             .From(1)
             .Trailing(),
         {{4, 0}, {1}, {2}, {3}, {5}}},
        {Shape("float with bext", 4, 32, LAYOUT_MONO, {70, 8000, 4000}, 640)
             .From(1)
             .WithIxml()
             .Float()
             .Bext(),
         {{3, 1}, {0}}},
        {Shape("24-bit with bext, all in one", 5, 24, LAYOUT_MONO, {9000, 4500}, 1500)
             .Cut(700)
             .Bext(),
         {{4, 3, 2, 1, 0}}},
    };
    uint32_t seed = 300;
    for (const ListCase& lc : cases) {
        const RunnerCase& c = lc.recording;
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteRecording(c, dir, seed++);
        auto engine = NewTable();
        LoadRecording(*engine, c, dir, "eng");
        RunBatch(*engine, 1);
        ASSERT_TRUE(engine->tasks[0].done);
        std::vector<std::vector<uint8_t>> channel;
        for (const auto& file : Outputs(dir, "eng")) {
            channel.push_back(DataOf(file.second));
        }
        ASSERT_EQ(size_t(c.channels), channel.size());
        const size_t bytesPerSample = size_t(c.bits / 8);
        std::vector<std::vector<uint8_t>> expected;
        for (const std::vector<int32_t>& output : lc.outputs) {
            std::vector<uint8_t> data;
            for (size_t at = 0; at < channel[0].size(); at += bytesPerSample) {
                for (int32_t k : output) {
                    data.insert(data.end(), channel[size_t(k)].begin() + long(at),
                                channel[size_t(k)].begin() + long(at + bytesPerSample));
                }
            }
            expected.push_back(data);
        }
        std::sort(expected.begin(), expected.end());

        std::vector<std::vector<std::pair<std::string, std::vector<uint8_t>>>> files;
        std::vector<std::vector<uint32_t>> peaks;
        std::vector<std::vector<ChannelLevel>> levels;
        std::vector<std::vector<ChannelDepths>> depths;
        for (int workers : WORKER_COUNTS) {
            const std::string base = "w" + std::to_string(workers);
            auto table = NewTable();
            LoadRecording(*table, c, dir, base);
            OutputList list;
            list.outputs = lc.outputs;
            list.peakEnough = 0x7FFFFFFF;  // every sample looked at
            TaskRequest request;
            request.outputs = &list;
            request.peakEnough = list.peakEnough;
            request.channelLevels = true;
            request.channelDepths = true;
            SetTaskRequest(*table, request);
            RunBatchInBlocks(
                *table, 1, c.blockBytes, [] { return true; }, workers);
            ASSERT_TRUE(table->tasks[0].done) << workers << " workers: " << table->tasks[0].error;
            EXPECT_EQ(engine->job.bytesDone, table->job.bytesDone);
            files.push_back(Outputs(dir, base));
            const TaskResult result = GetTaskResult(*table);
            levels.push_back(result.channelLevels);
            depths.push_back(result.channelDepths);
            peaks.push_back(result.outputPeak);
        }
        ASSERT_EQ(lc.outputs.size(), files[0].size());
        for (size_t w = 1; w < files.size(); ++w) {
            SCOPED_TRACE(testing::Message() << WORKER_COUNTS[w] << " workers against one");
            EXPECT_TRUE(files[0] == files[w]);
            std::vector<std::vector<uint8_t>> written;
            for (const auto& file : files[w]) {
                written.push_back(DataOf(file.second));
            }
            std::sort(written.begin(), written.end());
            EXPECT_TRUE(expected == written);
            EXPECT_EQ(peaks[0], peaks[w]);
            ASSERT_EQ(size_t(c.channels), levels[0].size());
            ASSERT_EQ(levels[0].size(), levels[w].size());
            for (size_t k = 0; k < levels[0].size(); ++k) {
                EXPECT_EQ(levels[0][k].peak, levels[w][k].peak) << "channel " << k;
                EXPECT_EQ(levels[0][k].clipped, levels[w][k].clipped) << "channel " << k;
                EXPECT_EQ(levels[0][k].nan, levels[w][k].nan) << "channel " << k;
                EXPECT_EQ(levels[0][k].infinite, levels[w][k].infinite) << "channel " << k;
            }
        }
        // What each depth would do to a channel, over blocks cut anywhere and either worker
        // count, is what a scan of the channel's samples in one piece finds.
        SampleFormat format = SAMPLE_INT16;
        ASSERT_TRUE(SampleFormatOf(c.bits / 8, c.floatSamples, &format));
        for (size_t w = 0; w < depths.size(); ++w) {
            ASSERT_EQ(size_t(c.channels), depths[w].size()) << WORKER_COUNTS[w] << " workers";
            for (size_t k = 0; k < channel.size(); ++k) {
                ChannelDepths whole;
                ScanChannelDepths(channel[k].data(), uint32_t(channel[k].size() / bytesPerSample),
                                  1, format, &whole);
                for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
                    EXPECT_EQ(whole.changed[d], depths[w][k].changed[d])
                        << WORKER_COUNTS[w] << " workers, channel " << k << ", "
                        << SCAN_DEPTH_BITS[d];
                    EXPECT_EQ(whole.clipped[d], depths[w][k].clipped[d])
                        << WORKER_COUNTS[w] << " workers, channel " << k << ", "
                        << SCAN_DEPTH_BITS[d];
                }
            }
        }
    }
}

// The data stream of case `c` as WriteRecording(c, ..., seed) writes it: every member's bytes one
// after the other.
std::vector<uint8_t> StreamOf(const RunnerCase& c, uint32_t seed) {
    std::vector<uint8_t> stream;
    for (size_t m = 0; m < c.memberBytes.size(); ++m) {
        const std::vector<uint8_t> bytes = RandomBytes(c.memberBytes[m], seed + uint32_t(m));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    return stream;
}

// Converted outputs (--bits, without dither) hold each of their channels as the plain loop
// converts that channel of the stream alone, and each output's counts are its channels' counts,
// with one worker, two or five, in blocks that end anywhere: one output of every channel, pairs,
// single channels, a list out of order, pairs that have a vector loop and one that has none.
TEST(BlockRunner, ConvertedOutputsHoldEachChannelConvertedWithAnyWorkerCount) {
    struct ConvertCase {
        RunnerCase recording;
        SampleFormat from, to;
        std::vector<std::vector<int32_t>> outputs;  // the task's request; none: the layout's
    };
    const ConvertCase cases[] = {
        {Shape("32-bit to 24, mono, blocks of several stretches", 8, 32, LAYOUT_MONO,
               {300000, 120008}, 200000),
         SAMPLE_INT32,
         SAMPLE_INT24,
         {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
        {Shape("32-bit to 16, stereo", 6, 32, LAYOUT_STEREO, {4008, 5016}, 700),
         SAMPLE_INT32,
         SAMPLE_INT16,
         {{0, 1}, {2, 3}, {4, 5}}},
        {Shape("float to 24, one output", 5, 32, LAYOUT_MULTI, {8000, 3000}, 900).Float(),
         SAMPLE_FLOAT32,
         SAMPLE_INT24,
         {{0, 1, 2, 3, 4}}},
        {Shape("float to 16, listed", 4, 32, LAYOUT_MONO, {6000}, 640).Float(),
         SAMPLE_FLOAT32,
         SAMPLE_INT16,
         {{3, 1}, {0}, {2}}},
        {Shape("24-bit to 16, 3 channels mono", 3, 24, LAYOUT_MONO, {9000, 4509}, 1500),
         SAMPLE_INT24,
         SAMPLE_INT16,
         {{0}, {1}, {2}}},
        {Shape("16-bit to 24 (exact), stereo", 4, 16, LAYOUT_STEREO, {4000}, 500),
         SAMPLE_INT16,
         SAMPLE_INT24,
         {{0, 1}, {2, 3}}},
    };
    uint32_t seed = 700;
    for (const ConvertCase& cc : cases) {
        const RunnerCase& c = cc.recording;
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteRecording(c, dir, seed);
        std::vector<uint8_t> stream = StreamOf(c, seed++);
        const size_t inBytes = size_t(SampleFormatBytes(cc.from));
        const size_t outBytes = size_t(SampleFormatBytes(cc.to));
        const size_t frameBytes = inBytes * size_t(c.channels);
        const uint32_t frames = uint32_t(stream.size() / frameBytes);
        std::vector<std::vector<uint8_t>> channel(size_t(c.channels));
        std::vector<ConversionCounts> channelCounts(size_t(c.channels));
        for (int32_t k = 0; k < c.channels; ++k) {
            channel[size_t(k)].resize(frames * outBytes);
            ConvertSamples(cc.from, cc.to, stream.data() + size_t(k) * inBytes, frameBytes,
                           channel[size_t(k)].data(), outBytes, frames, 0, 0, {},
                           &channelCounts[size_t(k)]);
        }
        // Each output's audio (sorted: the files are listed by name) and its counts (in the
        // list's order, as the result gives them).
        std::vector<std::vector<uint8_t>> expected;
        std::vector<ConversionCounts> expectedCounts;
        for (const std::vector<int32_t>& output : cc.outputs) {
            std::vector<uint8_t> data;
            for (uint32_t f = 0; f < frames; ++f) {
                for (int32_t k : output) {
                    const auto at = channel[size_t(k)].begin() + long(f * outBytes);
                    data.insert(data.end(), at, at + long(outBytes));
                }
            }
            expected.push_back(data);
            ConversionCounts counts;
            for (int32_t k : output) {
                counts.changed += channelCounts[size_t(k)].changed;
                counts.clipped += channelCounts[size_t(k)].clipped;
                counts.nan += channelCounts[size_t(k)].nan;
            }
            expectedCounts.push_back(counts);
        }
        std::sort(expected.begin(), expected.end());
        for (int workers : WORKER_COUNTS) {
            SCOPED_TRACE(testing::Message() << workers << " workers");
            const std::string base = "w" + std::to_string(workers);
            auto table = NewTable();
            LoadRecording(*table, c, dir, base);
            EngineOptions options{true, false};
            options.outputFormat = cc.to;
            SetReadRules(*table, options);
            OutputList list;
            list.outputs = cc.outputs;
            TaskRequest request;
            request.outputs = &list;
            SetTaskRequest(*table, request);
            RunBatchInBlocks(
                *table, 1, c.blockBytes, [] { return true; }, workers);
            ASSERT_TRUE(table->tasks[0].done) << table->tasks[0].error;
            std::vector<std::vector<uint8_t>> written;
            for (const auto& file : Outputs(dir, base)) {
                written.push_back(DataOf(file.second));
            }
            std::sort(written.begin(), written.end());
            EXPECT_TRUE(expected == written);
            const TaskResult result = GetTaskResult(*table);
            ASSERT_EQ(expectedCounts.size(), result.conversion.size());
            for (size_t k = 0; k < expectedCounts.size(); ++k) {
                EXPECT_EQ(expectedCounts[k].changed, result.conversion[k].changed)
                    << "output " << k;
                EXPECT_EQ(expectedCounts[k].clipped, result.conversion[k].clipped)
                    << "output " << k;
                EXPECT_EQ(expectedCounts[k].nan, result.conversion[k].nan) << "output " << k;
            }
        }
    }
}

// The level picture the runner measures as it copies: every column of every channel as the test
// computes it from the stream's samples (the largest magnitude, the samples at full scale and
// the first one's place, NaN and infinite ones), with one worker, two or five, for a stream whose
// members are cut inside frames, taken in blocks that end anywhere in a column.
// FLAC outputs: each output's encoder takes its blocks in turn, so one worker, two, many (as many
// as the outputs, more, fewer) and the runner's own choice write the same bytes; every stream
// decodes whole, with the MD5 of the samples split and their frames.
TEST(BlockRunner, FlacOutputsAreTheSameWithAnyWorkerCount) {
    const RunnerCase cases[] = {
        Shape("mono, many small blocks", 4, 24, LAYOUT_MONO, {3000, 72000, 9600}, 600)
            .From(1)
            .WithIxml()
            .Bext(),
        Shape("one 8-channel file", 8, 16, LAYOUT_MULTI, {64000, 32000}, 4096),
        Shape("twelve pairs", 24, 16, LAYOUT_STEREO, {96000, 48000}, 4800).From(1),
    };
    const int flacWorkers[] = {1, 2, 3, RUNNER_MAX_WORKERS, 0};
    uint32_t seed = 900;
    for (const RunnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteRecording(c, dir, seed++);
        std::vector<std::vector<std::pair<std::string, std::vector<uint8_t>>>> files;
        for (int workers : flacWorkers) {
            const std::string base = "w" + std::to_string(workers);
            auto table = NewTable();
            LoadRecording(*table, c, dir, base);
            EngineOptions rules{true, c.bext};
            rules.flacLevel = 5;
            ASSERT_TRUE(SetReadRules(*table, rules));
            RunBatchInBlocks(
                *table, 1, c.blockBytes, [] { return true; }, workers);
            ASSERT_TRUE(table->tasks[0].done) << workers << " workers: " << table->tasks[0].error;
            files.push_back(Outputs(dir, base));
        }
        const int32_t perFile = c.layout == LAYOUT_MULTI    ? c.channels
                                : c.layout == LAYOUT_STEREO ? 2
                                                            : 1;
        ASSERT_EQ(size_t(c.channels / perFile), files[0].size());
        for (size_t w = 1; w < files.size(); ++w) {
            EXPECT_EQ(files[0], files[w]) << flacWorkers[w] << " workers against one";
        }
        for (const auto& file : files[1]) {
            SCOPED_TRACE(file.first);
            EXPECT_EQ(".flac", file.first.substr(file.first.size() - 5));
            const std::string path = dir.File("w2" + file.first);
            EXPECT_EQ("", FlacDecodeCheck(path));
            const OutputFileFacts facts = InspectOutputFile(path);
            EXPECT_TRUE(facts.whole);
            EXPECT_EQ(FLAC_FORMAT_TAG, facts.formatTag);
            EXPECT_EQ(uint16_t(perFile), facts.channels);
            EXPECT_EQ(uint16_t(c.bits), facts.bits);
        }
    }
}

TEST(BlockRunner, TheLevelPictureHoldsEachColumnsPeaksWithAnyWorkerCount) {
    struct PictureCase {
        RunnerCase recording;
        uint32_t maxColumns;
    };
    const PictureCase cases[] = {
        {Shape("16-bit, members cut inside frames", 3, 16, LAYOUT_MONO, {6002, 4000, 3010}, 600),
         37},
        {Shape("24-bit, members cut inside frames", 4, 24, LAYOUT_STEREO, {7203, 5001, 3600}, 960),
         50},
        {Shape("float", 2, 32, LAYOUT_MONO, {8000, 4000}, 640).Float(), 29},
        {Shape("more columns than frames", 2, 16, LAYOUT_MULTI, {40}, 8), 100},
    };
    uint32_t seed = 900;
    for (const PictureCase& pc : cases) {
        const RunnerCase& c = pc.recording;
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteRecording(c, dir, seed);
        std::vector<uint8_t> stream = StreamOf(c, seed++);
        const size_t width = size_t(c.bits / 8);
        const size_t frameBytes = width * size_t(c.channels);
        // Full-scale samples here and there (random bytes hardly hold any), in the files and in
        // the stream alike: every 331st sample of the stream, integers at their largest and
        // smallest value in turn.
        std::vector<uint8_t> full;
        for (size_t b = 0; b < width; ++b) {
            full.push_back(b + 1 < width ? 0xFF : 0x7F);  // the largest little-endian integer
        }
        if (c.floatSamples) {
            const float one = 1.0f;  // full scale
            memcpy(full.data(), &one, 4);
        }
        for (size_t at = 0; at + width <= stream.size(); at += 331 * width) {
            memcpy(&stream[at], full.data(), width);
            if (!c.floatSamples) {
                full[width - 1] ^= 0xFF;  // 0x7F.. and 0x80 00..: the largest and the smallest
                for (size_t b = 0; b + 1 < width; ++b) {
                    full[b] ^= 0xFF;
                }
            }
        }
        size_t streamAt = 0;
        for (size_t m = 0; m < c.memberBytes.size(); ++m) {
            std::vector<uint8_t> file = ReadBytes(dir.File(MemberName(m)));
            const auto data =
                std::search(file.begin(), file.end(), std::begin("data"), std::end("data") - 1);
            ASSERT_NE(file.end(), data);
            std::copy(stream.begin() + long(streamAt),
                      stream.begin() + long(streamAt + c.memberBytes[m]), data + 8);
            streamAt += c.memberBytes[m];
            WriteBytes(dir.File(MemberName(m)), file);
        }
        const uint64_t frames = stream.size() / frameBytes;
        const uint64_t columnFrames = (frames + pc.maxColumns - 1) / pc.maxColumns;
        const uint64_t columns = (frames + columnFrames - 1) / columnFrames;
        // The reference: the samples read one by one.
        std::vector<LevelColumn> expected(size_t(columns) * size_t(c.channels));
        for (uint64_t f = 0; f < frames; ++f) {
            for (int ch = 0; ch < c.channels; ++ch) {
                const uint8_t* p = &stream[size_t(f) * frameBytes + size_t(ch) * width];
                LevelColumn& cell =
                    expected[size_t(f / columnFrames) * size_t(c.channels) + size_t(ch)];
                uint32_t magnitude = 0;
                bool clipped = false;
                if (c.floatSamples) {
                    uint32_t bits;
                    memcpy(&bits, p, 4);
                    bits &= 0x7FFFFFFFu;
                    if (bits >= 0x7F800000u) {
                        ++cell.nonFinite;
                        continue;
                    }
                    magnitude = bits;  // a 32-bit float's key is its magnitude's bits
                    clipped = bits >= 0x3F800000u;
                } else {
                    int32_t value = 0;
                    memcpy(&value, p, width);
                    value = int32_t(uint32_t(value) << (32 - 8 * width)) >> (32 - 8 * width);
                    magnitude = uint32_t(value < 0 ? -int64_t(value) : value);
                    const int32_t top = int32_t((1u << (8 * width - 1)) - 1);
                    clipped = value == top || value == -top - 1;
                }
                cell.peak = std::max(cell.peak, magnitude);
                if (clipped) {
                    const uint32_t at = uint32_t(f % columnFrames);
                    cell.firstClip = cell.clipped == 0 ? at : cell.firstClip;
                    ++cell.clipped;
                }
            }
        }
        ASSERT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [](const LevelColumn& cell) { return cell.clipped > 0; }));
        for (int workers : WORKER_COUNTS) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            auto table = NewTable();
            LoadRecording(*table, c, dir, "w" + std::to_string(workers));
            LevelColumns picture;
            TaskRequest request;
            request.levelColumns = &picture;
            request.levelColumnsWanted = pc.maxColumns;
            SetTaskRequest(*table, request);
            RunBatchInBlocks(
                *table, 1, c.blockBytes, [] { return true; }, workers);
            ASSERT_TRUE(table->tasks[0].done) << table->tasks[0].error;
            ASSERT_EQ(frames, picture.totalFrames);
            ASSERT_EQ(columns, picture.columns);
            ASSERT_EQ(columnFrames, picture.columnFrames);
            ASSERT_EQ(expected.size(), picture.cells.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                const LevelColumn& got = picture.cells[i];
                const LevelColumn& want = expected[i];
                EXPECT_EQ(want.peak, got.peak) << "cell " << i;
                EXPECT_EQ(want.clipped, got.clipped) << "cell " << i;
                EXPECT_EQ(want.firstClip, got.firstClip) << "cell " << i;
                EXPECT_EQ(want.nonFinite, got.nonFinite) << "cell " << i;
            }
        }
    }
}

// Where a task fails, it fails the same way in both, and leaves no output.
TEST(BlockRunner, FailsWhereTheEngineFails) {
    TempDir dir;
    WriteBytes(dir.File("QMR07_01.WAV"), WavBytes().Channels(4).Bits(16).Frames(3000).Build());
    WriteBytes(dir.File("QMR07_02.WAV"), WavBytes().Channels(4).Bits(16).Frames(3000).Build());
    auto engine = NewTable();
    auto runner = NewTable();
    for (TaskTable* table : {engine.get(), runner.get()}) {
        ASSERT_EQ(0, LoadTask(*table, 0, dir.File("QMR07_01.WAV").c_str()));
        ASSERT_TRUE(SetTaskOutput(*table, 0, dir.File(table == engine.get() ? "eng" : "run").c_str(), 1));
    }
    // The second member changes its format after loading: the change of member refuses it.
    WriteBytes(dir.File("QMR07_02.WAV"), WavBytes().Channels(4).Bits(24).Frames(3000).Build());
    RunBatch(*engine, 1);
    RunBatchInBlocks(*runner, 1, 1000);
    EXPECT_EQ(ERR_INPUT_READ, engine->tasks[0].error);
    EXPECT_EQ(ERR_INPUT_READ, runner->tasks[0].error);
    EXPECT_FALSE(runner->tasks[0].done);
    // Both name the member that was refused.
    EXPECT_STREQ(dir.File("QMR07_02.WAV").c_str(), engine->job.failedPath);
    EXPECT_STREQ(engine->job.failedPath, runner->job.failedPath);
    EXPECT_EQ(engine->job.failedError, runner->job.failedError);
    EXPECT_EQ((std::vector<std::string>{"QMR07_01.WAV", "QMR07_02.WAV"}), dir.List());
}

// A member that is not the last one taken and ends before its stated size was cut (an interrupted
// copy): its missing bytes must not be taken from the next member, shifting every channel after
// them. The task fails with the read error and leaves no output, in the runner as in the engine's
// own steps.
TEST(BlockRunner, ACutMemberBeforeTheLastFailsTheTask) {
    TempDir dir;
    RunnerCase c{"cut middle member", 4, 16, LAYOUT_MONO, {8000, 8000, 8000}, 3000, 2, 1};
    WriteRecording(c, dir, 5);  // the second member lacks 2 bytes
    c.lastMember = -1;
    auto [engine, runner] = RunBoth(c, dir);
    for (TaskTable* table : {engine.get(), runner.get()}) {
        SCOPED_TRACE(table == engine.get() ? "engine" : "runner");
        EXPECT_EQ(ERR_INPUT_READ, table->tasks[0].error);
        EXPECT_FALSE(table->tasks[0].done);
    }
    EXPECT_STREQ(engine->job.failedPath, runner->job.failedPath);
    EXPECT_EQ(engine->job.failedError, runner->job.failedError);
    EXPECT_EQ(3u, dir.List().size());
}

// A read or write that fails in any worker stops them all: the task records the error and none of
// its outputs stays; the input keeps its bytes. Every call of a run is made to fail in turn, and
// the task names the file of the failed call (a member for a read, an output otherwise) with the
// reason of that call, whichever thread made it.
TEST(BlockRunner, AFailureInAnyWorkerLeavesNoOutputs) {
    TempDir dir;
    RunnerCase c{"faults", 8, 16, LAYOUT_MONO, {40000, 24001}, 4096};
    WriteRecording(c, dir, 11);
    const std::vector<std::string> inputs = dir.List();
    const std::vector<uint8_t> first = ReadBytes(dir.File(MemberName(0)));
    // WAV outputs on the two workers they get, FLAC outputs on the most the runner runs.
    struct Run {
        int flacLevel;
        int workers;
    };
    for (const Run run : {Run{-1, 2}, Run{5, RUNNER_MAX_WORKERS}}) {
        SCOPED_TRACE(testing::Message()
                     << "FLAC level " << run.flacLevel << ", " << run.workers << " workers");
        auto load = [&]() {
            auto table = NewTable();
            LoadRecording(*table, c, dir, "out");
            if (run.flacLevel >= 0) {
                EngineOptions rules{true, false};
                rules.flacLevel = run.flacLevel;
                EXPECT_TRUE(SetReadRules(*table, rules));
            }
            return table;
        };
        FileFaultPlan counting;
        {
            auto table = load();
            ScopedFileFaults faults(counting);
            RunBatchInBlocks(
                *table, 1, c.blockBytes, [] { return true; }, run.workers);
            ASSERT_TRUE(table->tasks[0].done);
        }
        for (const std::string& name : dir.List()) {
            if (name.compare(0, 3, "out") == 0) {
                std::remove(dir.File(name).c_str());
            }
        }
        struct Fault {
            FileOp op;
            bool shortWrite;
            int32_t error;
        };
        const Fault faults[] = {{FILE_OP_READ, false, ERR_INPUT_READ},
                                {FILE_OP_WRITE, false, ERR_OUTPUT_WRITE},
                                {FILE_OP_WRITE, true, ERR_OUTPUT_WRITE},
                                {FILE_OP_SEEK, false, ERR_OUTPUT_WRITE}};
        for (const Fault& f : faults) {
            for (int call = 1; call <= counting.calls[f.op]; ++call) {
                SCOPED_TRACE(testing::Message()
                             << "operation " << f.op << (f.shortWrite ? " short" : "") << ", call "
                             << call);
                auto table = load();
                FileFaultPlan plan;
                plan.op = f.op;
                plan.failAtCall = call;
                plan.shortWrite = f.shortWrite;
                {
                    ScopedFileFaults scoped(plan);
                    RunBatchInBlocks(
                        *table, 1, c.blockBytes, [] { return true; }, run.workers);
                }
                ASSERT_TRUE(plan.fired);
                EXPECT_EQ(f.error, table->tasks[0].error);
                EXPECT_FALSE(table->tasks[0].done);
                const std::string named = dir.File(f.error == ERR_INPUT_READ ? "QMR07_" : "out");
                EXPECT_EQ(named, std::string(table->job.failedPath).substr(0, named.size()));
                EXPECT_EQ(EIO, table->job.failedError);
                ASSERT_EQ(inputs, dir.List());
                ASSERT_EQ(first, ReadBytes(dir.File(MemberName(0))));
            }
        }
    }
}

// Several destinations: each gets the bytes of a run into one, from one read; a write, seek or
// create that fails in one destination fails it alone (its files deleted, its reason kept for
// the result) while the other finishes its files whole.
TEST(BlockRunner, ADestinationThatFailsLeavesTheOtherWhole) {
    TempDir dir;
    RunnerCase c{"destinations", 8, 16, LAYOUT_MONO, {40000, 24001}, 4096};
    WriteRecording(c, dir, 12);
    auto run = [&](FileFaultPlan* fault) {
        auto table = NewTable();
        LoadRecording(*table, c, dir, "a");
        TaskRequest request;
        request.destinationBase = dir.File("a");
        request.destinations = {dir.File("a"), dir.File("b")};
        SetTaskRequest(*table, request);
        FileFaultPlan counting;
        ScopedFileFaults faults(fault != nullptr ? *fault : counting);
        RunBatchInBlocks(*table, 1, c.blockBytes);
        return std::make_pair(std::move(table), counting);
    };
    auto one = NewTable();
    LoadRecording(*one, c, dir, "one");
    RunBatchInBlocks(*one, 1, c.blockBytes);
    const auto expected = Outputs(dir, "one");
    ASSERT_EQ(size_t(8), expected.size());
    auto [both, counting] = run(nullptr);
    ASSERT_TRUE(both->tasks[0].done);
    EXPECT_EQ((std::vector<int32_t>{0, 0}), GetTaskResult(*both).destinationErrors);
    EXPECT_TRUE(expected == Outputs(dir, "a"));
    EXPECT_TRUE(expected == Outputs(dir, "b"));

    const std::pair<FileOp, int32_t> faults[] = {{FILE_OP_CREATE, ERR_OUTPUT_CREATE},
                                                 {FILE_OP_WRITE, ERR_OUTPUT_WRITE},
                                                 {FILE_OP_SEEK, ERR_OUTPUT_WRITE}};
    for (const auto& [op, error] : faults) {
        for (int call = 1; call <= counting.calls[op]; ++call) {
            SCOPED_TRACE(testing::Message() << "operation " << op << ", call " << call);
            for (const char* base : {"a", "b"}) {
                for (const auto& file : Outputs(dir, base)) {
                    std::remove(dir.File(base + file.first).c_str());
                }
            }
            FileFaultPlan plan;
            plan.op = op;
            plan.failAtCall = call;
            auto [table, unused] = run(&plan);
            ASSERT_TRUE(plan.fired);
            ASSERT_TRUE(table->tasks[0].done);
            const TaskResult result = GetTaskResult(*table);
            ASSERT_EQ(size_t(2), result.destinationErrors.size());
            const size_t failed = result.destinationErrors[0] != 0 ? 0 : 1;
            const std::string failedBase = failed == 0 ? "a" : "b";
            EXPECT_EQ(error, result.destinationErrors[failed]);
            EXPECT_EQ(0, result.destinationErrors[1 - failed]);
            const std::string named = dir.File(failedBase);
            EXPECT_EQ(named,
                      std::string(result.destinationFailures[failed].path).substr(0, named.size()));
            EXPECT_EQ(EIO, result.destinationFailures[failed].error);
            EXPECT_TRUE(Outputs(dir, failedBase).empty());
            EXPECT_TRUE(expected == Outputs(dir, failed == 0 ? "b" : "a"));
        }
    }
}

// One worker's failed read ends the other's work too: both stop within a few blocks of it instead
// of reading the rest of the input.
TEST(BlockRunner, AFailedReadStopsBothWorkersWithinAFewBlocks) {
    TempDir dir;
    RunnerCase c{"failed read", 8, 16, LAYOUT_MONO, {250 * 1024}, 1024};  // 250 blocks
    WriteRecording(c, dir, 5);
    auto table = NewTable();
    LoadRecording(*table, c, dir, "out");
    StartConversion(*table, 1);
    while (table->job.state != JOB_COPY) {
        ASSERT_NE(JOB_COMPLETE, RunConversionStep(*table));
    }
    FileFaultPlan plan;
    plan.op = FILE_OP_READ;
    plan.failAtCall = 10;
    const auto goOn = [] { return true; };
    {
        ScopedFileFaults faults(plan);
        EXPECT_EQ(JOB_NEXT, RunCopyInBlocks(*table, goOn, c.blockBytes));
    }
    ASSERT_TRUE(plan.fired);
    EXPECT_EQ(ERR_INPUT_READ, table->tasks[0].error);
    EXPECT_LE(plan.calls[FILE_OP_READ], 10 + 4);  // each worker finishes at most the block it has
    EXPECT_LT(table->job.bytesDone, 20u * 1024);
}

// A stop while the workers run ends them all: the job keeps its outputs, and the abort that
// follows deletes them, as the window's Stop does. WAV outputs on the runner's two workers, FLAC
// outputs on the most it runs.
TEST(BlockRunner, AStopEndsEveryWorkerAndTheAbortDeletesTheOutputs) {
    TempDir dir;
    RunnerCase c{"stop", 8, 24, LAYOUT_MONO, {2000000}, 1024};  // about 2000 blocks
    WriteRecording(c, dir, 3);
    for (const int flacLevel : {-1, 5}) {
        SCOPED_TRACE(testing::Message() << "FLAC level " << flacLevel);
        auto table = NewTable();
        LoadRecording(*table, c, dir, "out");
        if (flacLevel >= 0) {
            EngineOptions rules{true, false};
            rules.flacLevel = flacLevel;
            ASSERT_TRUE(SetReadRules(*table, rules));
        }
        StartConversion(*table, 1);
        while (table->job.state != JOB_COPY) {
            ASSERT_NE(JOB_COMPLETE, RunConversionStep(*table));
        }
        // The calling thread asks before its first block: the other workers have barely begun.
        const int workers = flacLevel >= 0 ? RUNNER_MAX_WORKERS : 0;
        EXPECT_EQ(JOB_COPY, RunCopyInBlocks(
                                *table, [] { return false; }, c.blockBytes, workers));
        EXPECT_LT(table->job.bytesDone, 2000000u);
        EXPECT_EQ(9u, dir.List().size());  // the input and eight partial outputs
        StopConversion(*table);
        EXPECT_EQ(JOB_COMPLETE, RunConversionStep(*table));
        EXPECT_EQ(std::vector<std::string>{MemberName(0)}, dir.List());
        EXPECT_FALSE(table->tasks[0].done);
        EXPECT_EQ(ERR_NONE, table->tasks[0].error);
    }
}
