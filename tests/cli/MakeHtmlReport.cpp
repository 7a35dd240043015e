// make-html-report PAGE [--hold]: writes a page of the HTML report from a known card, for the
// browser test. One recording, a chain of two members whose bext time references start it at
// 10:00:00 at 48 kHz, 16-bit, four channels: 1 noise, 2 noise with full-scale samples from
// 10:00:05.250, 3 digital silence throughout, 4 silent for its first half. The second member
// begins at 10:00:06. A second recording without time references starts its axis at 0:00.
// With --hold the page is written after the first recording and the program waits to be killed.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HtmlReport.h"
#include "LevelColumns.h"

namespace {

constexpr uint32_t RATE = 48000;

// Builds the levels from generated samples, block by block, instead of reading a WAV. The fixed
// seed repeats the same noise on every run of a build, so the browser test meets a known picture.
HtmlRecording ChainRecording() {
    HtmlRecording r;
    r.name = "QMR03 <Gig> & \"Friends\"";
    r.sampleRate = RATE;
    r.frames = 10 * RATE;
    // Time references count samples from midnight: 10:00:00 is 1,728,000,000. The second member's
    // is 288,000 higher, exactly the length of the first, so the two join without a gap.
    const uint64_t tenAm = 10ull * 3600 * RATE;
    r.members = {{"QMR03_01.WAV", 6 * RATE, true, tenAm},
                 {"QMR03_02.WAV", 4 * RATE, true, tenAm + 6 * RATE}};
    r.format = "48 kHz, 16-bit, 4 channels";
    r.channels = {{1, "Kick"}, {2, "Vox <Lead> & 'Co'"}, {3, "Spare"}, {4, "Late"}};
    PrepareLevelColumns(r.levels, r.frames, 4, 2, false, PICTURE_COLUMNS);
    std::mt19937 random(5);
    std::vector<int16_t> block;
    const uint32_t blockFrames = 4096;
    for (uint64_t start = 0; start < r.frames; start += blockFrames) {
        // The last block is shorter: 480,000 frames make 117 blocks of 4096 and one of 768.
        const uint32_t n =
            static_cast<uint32_t>(r.frames - start < blockFrames ? r.frames - start : blockFrames);
        // Zeroing the whole block is what keeps channel 3 silent, since nothing below writes to
        // index 2.
        block.assign(n * 4u, 0);
        for (uint32_t f = 0; f < n; ++f) {
            const uint64_t frame = start + f;
            // The noise grows by 3000 each second, from 2000 to 29000 in the tenth, so it fits 16
            // bits and stays below full scale.
            const int span = 2000 + static_cast<int>((frame / RATE) * 3000);
            block[f * 4 + 0] =
                static_cast<int16_t>(std::uniform_int_distribution<int>(-span, span)(random));
            // Full scale is held for frames 252000 to 252002, the "3 clipped samples" noted on the
            // Vox output below. The other samples are a ramp from -48 to 48 that repeats every 97
            // frames.
            block[f * 4 + 1] = frame >= 5 * RATE + RATE / 4 && frame < 5 * RATE + RATE / 4 + 3
                                   ? int16_t{32767}
                                   : static_cast<int16_t>(frame % 97 - 48);
            block[f * 4 + 3] = frame >= r.frames / 2 ? static_cast<int16_t>(frame % 501 - 250) : 0;
        }
        AddLevelColumns(r.levels, start, reinterpret_cast<const uint8_t*>(block.data()), n,
                        nullptr);
    }
    // These rows are only shown on the page; no audio file is written here. 960044 bytes are
    // 480,000 frames of 2 bytes plus a 44-byte header, and the silent channel 3 is the one
    // skipped.
    r.outputs = {
        {"/out/QMR03_Kick.wav", 1, r.frames, 960044, "0123456789abcdef", true, "now", ""},
        {"/out/QMR03_Vox.wav", 1, r.frames, 960044, "fedcba9876543210", true, "now",
         "3 clipped samples"},
        {"/out/QMR03_Spare.wav", 1, 0, 0, "", false, "skipped", "digital silence"},
        {"/out/QMR03_Late.wav", 1, r.frames, 960044, "00112233445566ff", true, "earlier", ""}};
    return r;
}

// Gives the same result on each call, which lets main take the failure text from one call and the
// recording from another.
HtmlRecording PlainRecording() {
    HtmlRecording r;
    r.name = "Soundcheck";
    r.sampleRate = RATE;
    r.frames = 3 * RATE;
    r.members = {{"SOUNDCHECK.WAV", r.frames, false, 0}};
    r.format = "48 kHz, 16-bit, 1 channel";
    r.channels = {{1, "Room"}};
    PrepareLevelColumns(r.levels, r.frames, 1, 2, false, PICTURE_COLUMNS);
    std::vector<int16_t> samples(r.frames);
    for (size_t f = 0; f < samples.size(); ++f) {
        samples[f] = static_cast<int16_t>(f % 1000);
    }
    // One call covers all 144,000 frames, so the start is 0 and no block loop is needed.
    AddLevelColumns(r.levels, 0, reinterpret_cast<const uint8_t*>(samples.data()),
                    static_cast<uint32_t>(r.frames), nullptr);
    r.failure = "the second output could not be written (No space left on device)";
    return r;
}

}  // namespace

// Takes the page through a run in order: Open, one AddRecording per task with the summary as it
// then stands, and a last Update. Exits with 2 on a missing argument and 1 when the page fails.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-html-report PAGE [--hold]\n");
        return 2;
    }
    const bool hold = argc > 2 && std::strcmp(argv[2], "--hold") == 0;
    HtmlSummary summary;
    summary.inputs = {"/media/card/QMR03_01.WAV", "/media/card/SOUNDCHECK.WAV"};
    summary.destinations = {"/out"};
    summary.tasks = 2;
    summary.verify = "every output read back and compared";
    HtmlReportFile page;
    std::string error;
    if (!page.Open(argv[1], summary, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    summary.converted = 1;
    summary.audioSeconds = 10;
    // Three of the four outputs were written, so the skipped silent one adds no bytes.
    summary.bytes = 3 * 960044;
    page.AddRecording(ChainRecording(), summary);
    if (hold) {
        // The flush is needed because stdout to a pipe is buffered and this process never exits by
        // itself: without it the waiting test would not see the line. The page is left with one of
        // two tasks done and the run not complete.
        std::puts("written");
        std::fflush(stdout);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    summary.failed = 1;
    summary.failures = {{"SOUNDCHECK.WAV", PlainRecording().failure}};
    page.AddRecording(PlainRecording(), summary);
    // Set only after both recordings are in, as this flag turns the page from a run in progress to
    // one that has ended.
    summary.complete = true;
    page.Update(summary);
    if (!page.Failure().empty()) {
        std::fprintf(stderr, "%s\n", page.Failure().c_str());
        return 1;
    }
    return 0;
}
