// Conversion throughput side by side with copies of the same input, in the same run: first what
// the user waits for, whole runs of tolvane-cli against whole runs of `cp` (no flush) and of a
// durable copy (`dd bs=4M conv=fsync`, one per file), a card of ten recordings among them; then
// what --report, --verify and a second destination add to the same run; then the engine's steps
// called in this process, against cp and a plain read-and-write copy.
// Usage: conversion_bench DIR CLI [MiB [ROUNDS]]
//   DIR: a scratch folder on the disk to measure; CLI: the tolvane-cli to run; MiB: input size
//   (default 512; the card's recordings are 64 MiB each whatever it is); ROUNDS: rounds of runs
//   per row (default 5).
#include <dirent.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ConversionJob.h"
#include "FileAccess.h"
#include "OutputNames.h"
#include "ProcessTiming.h"
#include "TaskLoading.h"
#include "TaskTable.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time (user and system) of this process in milliseconds.
double CpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
           usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

// One measured run: its wall time, and for a conversion the CPU time of its calls.
struct Timing {
    double seconds = 0;
    double meanCopyMs = 0;   // CPU time of one copy call (one 4 MiB block), on average
    double worstCopyMs = 0;  // and of the slowest one
    bool ok = false;
};

void Le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

// A canonical PCM file (format tag 1; 3 for float) of `dataBytes` bytes of noise at `path`,
// written once and reused.
void WriteInput(const std::string& path, int channels, int bits, uint32_t dataBytes,
                uint32_t formatTag = 1) {
    uint32_t frameBytes = uint32_t(channels * bits / 8);
    std::ifstream existing(path, std::ios::binary | std::ios::ate);
    if (existing && uint64_t(existing.tellg()) == 44u + dataBytes + dataBytes % 2) {
        return;
    }
    std::vector<uint8_t> header;
    for (char c : std::string("RIFF"))
        header.push_back(uint8_t(c));
    Le(header, 36 + dataBytes + dataBytes % 2, 4);
    for (char c : std::string("WAVEfmt "))
        header.push_back(uint8_t(c));
    Le(header, 16, 4);
    Le(header, formatTag, 2);
    Le(header, uint32_t(channels), 2);
    Le(header, 48000, 4);
    Le(header, 48000 * frameBytes, 4);
    Le(header, frameBytes, 2);
    Le(header, uint32_t(bits), 2);
    for (char c : std::string("data"))
        header.push_back(uint8_t(c));
    Le(header, dataBytes, 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    std::vector<uint8_t> block(1 << 20);
    uint32_t x = 12345 + dataBytes;
    for (uint8_t& b : block) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = uint8_t(x);
    }
    for (uint32_t left = dataBytes + dataBytes % 2; left > 0;) {
        uint32_t n = left < block.size() ? left : uint32_t(block.size());
        out.write(reinterpret_cast<const char*>(block.data()), n);
        left -= n;
    }
}

// A single file of about `mib` MiB of whole frames, float samples when `isFloat`.
std::string MakeInput(const std::string& dir, int channels, int bits, uint32_t mib,
                      bool isFloat = false) {
    std::string path = dir + "/in_" + std::to_string(channels) + "ch_" + (isFloat ? "f" : "") +
                       std::to_string(bits) + ".wav";
    uint32_t frameBytes = uint32_t(channels * bits / 8);
    WriteInput(path, channels, bits, uint32_t(uint64_t(mib) * 1048576 / frameBytes * frameBytes),
               isFloat ? 3 : 1);
    return path;
}

// A chain of four members of about `mib` / 4 MiB each, cut in the middle of a frame as recorders
// cut them; returns the paths of its members.
std::vector<std::string> MakeChain(const std::string& dir, int channels, int bits, uint32_t mib) {
    std::string folder = dir + "/chain_" + std::to_string(channels) + "ch_" + std::to_string(bits);
    mkdir(folder.c_str(), 0755);
    std::vector<std::string> members;
    for (int m = 1; m <= 4; ++m) {
        members.push_back(folder + "/QMR01_0" + std::to_string(m) + ".WAV");
        WriteInput(members.back(), channels, bits, uint32_t(uint64_t(mib) * 1048576 / 4 + 1001));
    }
    return members;
}

// Every measurement starts with no dirty pages waiting, so neither pays for the other's writes.
Timing TimeCopy(const std::string& input, const std::string& dir) {
    Timing timing;
    std::string copy = dir + "/copy.wav";
    std::string command = "cp '" + input + "' '" + copy + "'";
    sync();
    auto start = Clock::now();
    timing.ok = std::system(command.c_str()) == 0;
    timing.seconds = Seconds(start);
    std::remove(copy.c_str());
    return timing;
}

// The same bytes through the engine's file layer in 4 MiB reads and writes, without the split:
// what any read-and-write design costs here, next to cp's copy inside the kernel.
Timing TimePlainCopy(const std::string& input, const std::string& dir) {
    Timing timing;
    std::string copy = dir + "/plain.wav";
    std::unique_ptr<uint8_t[]> block(new uint8_t[INPUT_BLOCK_BYTES]);
    sync();
    auto start = Clock::now();
    FileHandle in = FileOpenRead(input.c_str());
    FileHandle out = FileCreateNew(copy.c_str());
    timing.ok = in != NO_FILE && out != NO_FILE;
    for (uint32_t got = INPUT_BLOCK_BYTES; timing.ok && got == INPUT_BLOCK_BYTES;) {
        bool failed = false;
        got = FileRead(in, block.get(), INPUT_BLOCK_BYTES, &failed);
        timing.ok = !failed && FileWrite(out, block.get(), got) == got;
    }
    FileClose(in);
    FileClose(out);
    timing.seconds = Seconds(start);
    std::remove(copy.c_str());
    return timing;
}

Timing TimeConversion(const std::string& input, const std::string& dir, int layout) {
    Timing timing;
    auto table = std::make_unique<TaskTable>();
    if (LoadTask(*table, 0, input.c_str()) != 0) {
        return timing;
    }
    table->tasks[0].layout = layout;
    std::string base = dir + "/out";
    SetTaskOutput(*table, 0, base.c_str(), 1);
    sync();
    int copies = 0;
    auto start = Clock::now();
    StartConversion(*table, 1);
    for (;;) {
        bool copying = table->job.state == JOB_COPY;
        double before = CpuMilliseconds();
        JobState state = RunConversionStep(*table);
        double step = CpuMilliseconds() - before;
        if (copying) {
            ++copies;
            timing.meanCopyMs += step;
            timing.worstCopyMs = step > timing.worstCopyMs ? step : timing.worstCopyMs;
        }
        if (state == JOB_COMPLETE) {
            break;
        }
    }
    timing.seconds = Seconds(start);
    timing.meanCopyMs /= copies > 0 ? copies : 1;
    timing.ok = table->tasks[0].done != 0;
    for (int c = 0; c < table->tasks[0].channels; ++c) {
        char path[PATH_CAPACITY];
        if (BuildOutputPath(*table, 0, c, path)) {
            std::remove(path);
        }
    }
    return timing;
}

// The machines are noisy: each figure is the median of its rounds, and each ratio the median of
// the rounds' own ratios, since the runs of a round, a second apart, mostly share the same spell.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Removes every file in `folder`: the outputs of a run, outside the timing.
// Empties `folder`, sub-folders too (--originals writes its copies into one).
void ClearFolder(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) {
        return;
    }
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            const std::string path = folder + "/" + name;
            struct stat status;
            if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                ClearFolder(path);
                rmdir(path.c_str());
            } else {
                std::remove(path.c_str());
            }
        }
    }
    closedir(d);
}

// One whole run with nothing left over from the one before: no outputs, no dirty pages waiting.
ProcessRun TimeProcess(const std::vector<std::string>& argv, const std::string& outDir) {
    ClearFolder(outDir);
    sync();
    ProcessRun run = RunProcess(argv);
    ClearFolder(outDir);
    return run;
}

const char* const LAYOUT_OPTIONS[] = {"mono", "stereo", "multi"};

// Megabytes (10^6 bytes) of the files at `paths`.
double Megabytes(const std::vector<std::string>& paths) {
    double mb = 0;
    for (const std::string& path : paths) {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        mb += double(file.tellg()) / 1e6;
    }
    return mb;
}

// `cp` of the inputs into `outDir`: the bytes are in the page cache when it ends, not on the disk.
std::vector<std::string> CopyArgv(const std::vector<std::string>& inputs,
                                  const std::string& outDir) {
    std::vector<std::string> argv = {"cp"};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    argv.push_back(inputs.size() == 1 ? outDir + "/copy.wav" : outDir);
    return argv;
}

// A durable copy: each input through `dd bs=4M conv=fsync`, which flushes its output to the disk
// before it exits, one file after the other (a card copied so that each file is on the disk
// before the next is started).
std::vector<std::string> DurableCopyArgv(const std::vector<std::string>& inputs,
                                         const std::string& outDir) {
    if (inputs.size() == 1) {
        return {"dd",    "if=" + inputs[0], "of=" + outDir + "/copy.wav",
                "bs=4M", "conv=fsync",      "status=none"};
    }
    std::vector<std::string> argv = {
        "sh", "-c",
        "out=$1; shift; for f; do "
        "dd if=\"$f\" of=\"$out/${f##*/}\" bs=4M conv=fsync status=none || exit 1; done",
        "durable-copy", outDir};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    return argv;
}

// Median and range of the pairs' ratios.
struct RatioSpread {
    double median, low, high;
};

RatioSpread Spread(const std::vector<double>& ratios) {
    return {Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end())};
}

// tolvane-cli (`ours`), cp and a durable copy of the same bytes as whole processes, in rounds
// that take turns at the order (cp, ours, durable; then durable, ours, cp; ...), so in each pair
// of cp or the durable copy with ours either goes first every other round. The ratios of a round
// are the copy's time over tolvane-cli's: above 1 is faster than that copy.
void WholeRunRow(const std::string& label, const char* layout,
                 const std::vector<std::string>& inputs, const std::vector<std::string>& ours,
                 const std::string& outDir, int rounds) {
    const std::vector<std::string> cp = CopyArgv(inputs, outDir);
    const std::vector<std::string> durable = DurableCopyArgv(inputs, outDir);
    const double mb = Megabytes(inputs);
    TimeProcess(cp, outDir);  // warm-up: the inputs and the programs in the page cache
    TimeProcess(durable, outDir);
    TimeProcess(ours, outDir);
    std::vector<double> cpWall, durableWall, ourWall, cpRatio, durableRatio, rss;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        ProcessRun a, d, b;
        if (round % 2 == 0) {
            a = TimeProcess(cp, outDir);
            b = TimeProcess(ours, outDir);
            d = TimeProcess(durable, outDir);
        } else {
            d = TimeProcess(durable, outDir);
            b = TimeProcess(ours, outDir);
            a = TimeProcess(cp, outDir);
        }
        ok = ok && a.ok && d.ok && b.ok;
        cpWall.push_back(a.seconds);
        durableWall.push_back(d.seconds);
        ourWall.push_back(b.seconds);
        cpRatio.push_back(a.seconds / b.seconds);
        durableRatio.push_back(d.seconds / b.seconds);
        rss.push_back(b.peakRssMiB);
    }
    const RatioSpread toCp = Spread(cpRatio), toDurable = Spread(durableRatio);
    std::printf(
        "%-26s %-7s | %7.0f %7.0f %8.0f | %5.2fx (%.2f-%.2f) | %5.2fx (%.2f-%.2f) | "
        "%5.1f MiB%s\n",
        label.c_str(), layout, mb / Median(cpWall), mb / Median(durableWall), mb / Median(ourWall),
        toCp.median, toCp.low, toCp.high, toDurable.median, toDurable.low, toDurable.high,
        *std::max_element(rss.begin(), rss.end()), ok ? "" : "  FAILED");
    std::fflush(stdout);
}

// The command line on one input: `-q -f LAYOUT -o OUTDIR/out` and any options before the input.
std::vector<std::string> CliArgv(const std::string& cli, const char* layout,
                                 const std::string& input, const std::string& outDir,
                                 const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {cli, "-q", "-f", layout};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-o", outDir + "/out", input});
    return argv;
}

// The same run without and with `option`, in pairs that take turns at going first; the ratio of
// each pair is the time with it over the time without: above 1 is what the option costs.
// Runs `a` and `b` in `rounds` pairs that take turns at going first, after one warm-up each;
// their wall times in `aWall` and `bWall`. False when a run failed.
bool TimePairs(const std::vector<std::string>& a, const std::vector<std::string>& b,
               const std::string& outDir, int rounds, std::vector<double>& aWall,
               std::vector<double>& bWall) {
    TimeProcess(a, outDir);  // warm-up
    TimeProcess(b, outDir);
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        ProcessRun first, second;
        if (round % 2 == 0) {
            first = TimeProcess(a, outDir);
            second = TimeProcess(b, outDir);
        } else {
            second = TimeProcess(b, outDir);
            first = TimeProcess(a, outDir);
        }
        ok = ok && first.ok && second.ok;
        aWall.push_back(first.seconds);
        bWall.push_back(second.seconds);
    }
    return ok;
}

void OptionCostRow(const std::string& label, const std::string& option,
                   const std::vector<std::string>& without, const std::vector<std::string>& with,
                   double mb, const std::string& outDir, int rounds) {
    std::vector<double> withoutWall, withWall, ratio;
    const bool ok = TimePairs(without, with, outDir, rounds, withoutWall, withWall);
    for (size_t i = 0; i < withWall.size(); ++i) {
        ratio.push_back(withWall[i] / withoutWall[i]);
    }
    const RatioSpread cost = Spread(ratio);
    std::printf("%-26s %-10s | %7.0f %7.0f | %5.2fx (%.2f-%.2f)%s\n", label.c_str(), option.c_str(),
                mb / Median(withoutWall), mb / Median(withWall), cost.median, cost.low, cost.high,
                ok ? "" : "  FAILED");
    std::fflush(stdout);
}

// FLAC outputs of one channel each: `--flac` (level 5) against splitting to WAV and then
// encoding the outputs with `flac -5`, two at a time (`xargs -P 2`), in pairs that take turns.
// The ratio of a pair is the two steps' time over --flac's: above 1 is faster.
void FlacRow(const std::string& label, const std::string& cli, const std::string& input,
             const std::string& outDir, int rounds) {
    const std::vector<std::string> ours = CliArgv(cli, "mono", input, outDir, {"--flac"});
    const std::vector<std::string> twoSteps = {
        "sh", "-c",
        "\"$1\" -q -f mono -o \"$2/out\" \"$3\" && "
        "find \"$2\" -name '*.wav' -print0 | xargs -0 -P 2 -n 1 flac -5 -s -f",
        "wav-then-flac", cli, outDir, input};
    std::vector<double> stepsWall, ourWall, ratio;
    const bool ok = TimePairs(twoSteps, ours, outDir, rounds, stepsWall, ourWall);
    for (size_t i = 0; i < ourWall.size(); ++i) {
        ratio.push_back(stepsWall[i] / ourWall[i]);
    }
    const double mb = Megabytes({input});
    const RatioSpread speed = Spread(ratio);
    std::printf("%-26s | %9.0f %9.0f | %5.2fx (%.2f-%.2f)%s\n", label.c_str(),
                mb / Median(stepsWall), mb / Median(ourWall), speed.median, speed.low,
                speed.high, ok ? "" : "  FAILED");
    std::fflush(stdout);
}

// A card as a recorder leaves it: ten recordings of 64 MiB each, 32 channels of 24-bit audio, in
// one folder; returns the paths of its files.
std::vector<std::string> MakeCard(const std::string& dir) {
    const std::string folder = dir + "/card_32ch_24";
    mkdir(folder.c_str(), 0755);
    std::vector<std::string> files;
    const uint32_t frameBytes = 32 * 3;
    for (int take = 1; take <= 10; ++take) {
        char name[32];
        std::snprintf(name, sizeof name, "/TAKE%02d.WAV", take);
        files.push_back(folder + name);
        WriteInput(files.back(), 32, 24, 64u * 1048576 / frameBytes * frameBytes);
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: conversion_bench DIR CLI [MiB [ROUNDS]]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string cli = argv[2];
    uint32_t mib = argc > 3 ? uint32_t(std::atoi(argv[3])) : 512;
    int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
    if (mib == 0 || rounds < 1) {
        std::fprintf(stderr, "conversion_bench: MiB and ROUNDS must be positive\n");
        return 2;
    }
    std::string outDir = dir + "/out";
    mkdir(outDir.c_str(), 0755);
    ClearFolder(outDir);
    struct Input {
        int channels, bits;
        bool isFloat;
    };
    const Input inputs[] = {{32, 24, false}, {8, 16, false}, {2, 16, false}};
    const char* layoutNames[] = {"1-channel", "2-channel", "multi"};

    std::printf(
        "Whole runs: tolvane-cli against cp (no flush) and a durable copy (dd bs=4M "
        "conv=fsync, one per file) of the same input, %d rounds in turns\n",
        rounds);
    std::printf("%-26s %-7s | %7s %7s %8s | %-17s | %-17s | %s\n", "input", "layout", "cp MB/s",
                "dd MB/s", "cli MB/s", "cli / cp (range)", "cli / dd (range)", "peak RSS");
    for (const Input& in : inputs) {
        std::string input = MakeInput(dir, in.channels, in.bits, mib);
        char label[64];
        std::snprintf(label, sizeof label, "%d ch %d-bit %u MiB", in.channels, in.bits, mib);
        for (const char* layout : LAYOUT_OPTIONS) {
            WholeRunRow(label, layout, {input}, CliArgv(cli, layout, input, outDir), outDir,
                        rounds);
        }
    }
    // Float next to integer PCM of the same sample size: the command line moves both whole;
    // 64-bit float beside them.
    const Input wide[] = {{8, 32, false}, {8, 32, true}, {8, 64, true}};
    for (const Input& in : wide) {
        std::string input = MakeInput(dir, in.channels, in.bits, mib, in.isFloat);
        char label[64];
        std::snprintf(label, sizeof label, "8 ch %s%d%s %u MiB", in.isFloat ? "float" : "", in.bits,
                      in.isFloat ? "" : "-bit", mib);
        for (const char* layout : LAYOUT_OPTIONS) {
            WholeRunRow(label, layout, {input}, CliArgv(cli, layout, input, outDir), outDir,
                        rounds);
        }
    }
    {
        std::vector<std::string> chain = MakeChain(dir, 32, 24, mib);
        char label[64];
        std::snprintf(label, sizeof label, "chain of 4, 32 ch 24-bit");
        WholeRunRow(label, "multi", chain, CliArgv(cli, "multi", chain[0], outDir), outDir, rounds);
    }
    {
        // The card's folder as the INPUT: ten tasks, each flushed before the next one starts,
        // against copying the card so that each file is on the disk before the next.
        std::vector<std::string> card = MakeCard(dir);
        const std::string folder = card[0].substr(0, card[0].rfind('/'));
        WholeRunRow("card 10x64 MiB 32ch 24-bit", "mono", card,
                    {cli, "-q", "-f", "mono", "-o", outDir, folder}, outDir, rounds);
    }

    std::printf("\nFLAC outputs, level 5: --flac against WAV then flac -5 two at a time (xargs "
                "-P 2), %d pairs in turns\n",
                rounds);
    std::printf("%-26s | %9s %9s | %s\n", "input, mono", "two steps", "--flac",
                "two steps / --flac (range)");
    std::printf("%-26s | %9s %9s |\n", "", "MB/s", "MB/s");
    {
        std::string input = MakeInput(dir, 32, 24, mib);
        char label[64];
        std::snprintf(label, sizeof label, "32 ch 24-bit %u MiB", mib);
        FlacRow(label, cli, input, outDir, rounds);
    }

    std::printf("\nWhat an option costs: the same run without and with it, %d pairs in turns\n",
                rounds);
    std::printf("%-26s %-10s | %7s %7s | %s\n", "input, mono", "option", "without", "with",
                "time with / without (range)");
    std::printf("%-26s %-10s | %7s %7s |\n", "", "", "MB/s", "MB/s");
    {
        const std::string report = outDir + "/report.csv";  // removed with the outputs
        for (const Input& in : {Input{16, 24, false}, Input{8, 16, false}}) {
            std::string input = MakeInput(dir, in.channels, in.bits, mib);
            char label[64];
            std::snprintf(label, sizeof label, "%d ch %d-bit %u MiB", in.channels, in.bits, mib);
            const std::vector<std::string> plain = CliArgv(cli, "mono", input, outDir);
            const double mb = Megabytes({input});
            OptionCostRow(label, "--report", plain,
                          CliArgv(cli, "mono", input, outDir, {"--report", report}), mb, outDir,
                          rounds);
            OptionCostRow(label, "--verify", plain,
                          CliArgv(cli, "mono", input, outDir, {"--verify"}), mb, outDir, rounds);
            // A second destination on the same disk (a second basic name in the same folder):
            // every output written twice from one read.
            OptionCostRow(label, "-o twice", plain,
                          CliArgv(cli, "mono", input, outDir, {"-o", outDir + "/second"}), mb,
                          outDir, rounds);
        }
        // The card with a bit-for-bit copy of each of its files beside the outputs, from the
        // reads of the split: what the extra bytes written cost.
        const std::string folder = dir + "/card_32ch_24";
        std::vector<std::string> card;
        for (int take = 1; take <= 10; ++take) {
            char name[32];
            std::snprintf(name, sizeof name, "/TAKE%02d.WAV", take);
            card.push_back(folder + name);
        }
        const std::vector<std::string> plain = {cli, "-q", "-o", outDir, folder};
        OptionCostRow("card 10x64 MiB 32ch 24-bit", "--originals", plain,
                      {cli, "-q", "--originals", "-o", outDir, folder}, Megabytes(card), outDir,
                      rounds);
    }

    // A conversion on the copy path (--bits) next to the plain split of the same input, and the
    // depth scan --levels runs on 32-bit integer and float inputs, which should cost the same.
    std::printf("\nWhat a conversion costs: the same run without and with it, %d pairs in turns\n",
                rounds);
    std::printf("%-26s %-10s | %7s %7s | %s\n", "input, mono", "option", "without", "with",
                "time with / without (range)");
    std::printf("%-26s %-10s | %7s %7s |\n", "", "", "MB/s", "MB/s");
    for (const Input& in : {Input{8, 32, false}, Input{8, 32, true}}) {
        const std::string input = MakeInput(dir, in.channels, in.bits, mib, in.isFloat);
        char label[64];
        std::snprintf(label, sizeof label, "8 ch %s %u MiB", in.isFloat ? "float32" : "32-bit",
                      mib);
        const std::vector<std::string> plain = CliArgv(cli, "mono", input, outDir);
        const double mb = Megabytes({input});
        for (const char* bits : {"24", "16"}) {
            OptionCostRow(label, std::string("--bits ") + bits, plain,
                          CliArgv(cli, "mono", input, outDir, {"--bits", bits}), mb, outDir,
                          rounds);
        }
    }
    {
        const std::string integer = MakeInput(dir, 8, 32, mib);
        const std::string floats = MakeInput(dir, 8, 32, mib, true);
        OptionCostRow("8 ch float32 / 32-bit", "--levels", {cli, "-q", "--levels", integer},
                      {cli, "-q", "--levels", floats}, Megabytes({integer}), outDir, rounds);
    }

    std::printf("\nThe engine's steps in this process, against cp and a plain 4 MiB copy\n");

    std::printf("%-20s %-9s | %25s | %13s | %s\n", "", "", "wall MB/s", "ours / ...",
                "CPU per 4 MiB call");
    std::printf("%-20s %-9s | %7s %8s %8s | %6s %6s | %s\n", "input", "layout", "cp", "plain",
                "ours", "cp", "plain", "mean / max");
    for (const Input& in : inputs) {  // integer PCM only: the window's path takes no float
        std::string input = MakeInput(dir, in.channels, in.bits, mib, in.isFloat);
        double mb = Megabytes({input});
        TimeCopy(input, dir);  // warm-up: the input in the page cache
        for (int layout = 0; layout < 3; ++layout) {
            std::vector<double> cpWall, plainWall, ourWall, cpRatio, plainRatio, meanMs, worstMs;
            bool ok = true;
            for (int run = 0; run < rounds; ++run) {
                // The three take turns at going first, so that none always meets the same state.
                Timing cp, plain, ours;
                for (int turn = 0; turn < 3; ++turn) {
                    switch ((run + turn) % 3) {
                    case 0:
                        cp = TimeCopy(input, dir);
                        break;
                    case 1:
                        plain = TimePlainCopy(input, dir);
                        break;
                    default:
                        ours = TimeConversion(input, dir, layout);
                        break;
                    }
                }
                cpWall.push_back(cp.seconds);
                plainWall.push_back(plain.seconds);
                ourWall.push_back(ours.seconds);
                cpRatio.push_back(cp.seconds / ours.seconds);
                plainRatio.push_back(plain.seconds / ours.seconds);
                meanMs.push_back(ours.meanCopyMs);
                worstMs.push_back(ours.worstCopyMs);
                ok = ok && cp.ok && plain.ok && ours.ok;
            }
            char label[64];
            std::snprintf(label, sizeof label, "%d ch %d-bit %u MiB", in.channels, in.bits, mib);
            std::printf("%-20s %-9s | %7.0f %8.0f %8.0f | %5.2fx %5.2fx | %.1f / %.1f ms%s\n",
                        label, layoutNames[layout], mb / Median(cpWall), mb / Median(plainWall),
                        mb / Median(ourWall), Median(cpRatio), Median(plainRatio), Median(meanMs),
                        Median(worstMs), ok ? "" : "  FAILED");
            std::fflush(stdout);
        }
    }
    return 0;
}
