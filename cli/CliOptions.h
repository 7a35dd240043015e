// The command line of tolvane-cli: what the user asked for, read once at start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EngineRecords.h"

struct CliOptions {
    int32_t layout = 0;              // OutputLayout; mono unless --format says otherwise
    std::string output;              // --output; empty: beside each input
    // Every --output given, in order, the first being `output`: with more than one, each task's
    // outputs are written into each of them from one read.
    std::vector<std::string> outputs;
    int lastMember = -1;             // --last; -1: every chain member found
    bool info = false;               // --info: describe the tasks, convert nothing
    bool dryRun = false;             // --dry-run: list the output files, convert nothing
    bool quiet = false;              // --quiet: no progress display
    bool verify = false;             // --verify: read every output back and compare
    bool spaceCheck = true;          // off with --no-space-check
    bool recursive = false;          // --recursive: folder INPUTs include their sub-folders
    bool bext = true;                // off with --no-bext: the outputs get no copy of the bext
    bool help = false;
    bool version = false;
    bool levels = false;         // --levels: print each channel's levels, convert nothing
    bool channelsGiven = false;  // --channels: only these channels (0-based), in this order
    std::vector<int32_t> channels;
    std::vector<int32_t> pairs;      // --pair: the first channel (0-based) of each mono pair
    bool skipSilent = false;         // --skip-silent: outputs whose channels are all silent...
    bool silenceLevelGiven = false;  // ...below this level (dBFS); otherwise digital silence
    double silenceLevel = 0.0;
    std::string namesFile;  // --names: a track name per line
    bool continueRun = false;  // --continue: take up what an interrupted run of the same command left
    int32_t outputFormat = -1;  // --bits: the outputs' SampleFormat; -1: the input's
    bool dither = false;        // --dither: TPDF dither before rounding (with --bits)
    int32_t flacLevel = -1;     // --flac[=LEVEL]: FLAC outputs of this level (0..8); -1: WAV
    std::string report;        // --report: the record of the run (.csv or .jsonl); empty: none
    bool originals = false;    // --originals: every file of each INPUT copied beside the outputs
    bool mhl = false;          // --mhl: an ASC MHL generation in each destination's root
    std::string mhlAuthor;     // --mhl-author: the person named in it; empty: none
    std::string mhlComment;    // --mhl-comment: a note in it; empty: none
    std::vector<std::string> inputs;
};

// Reads argv[1..argc-1]. False on bad usage, with a one-line reason in `error`. Which modes and
// options exclude each other is the modes' table's to say (PickMode); CheckCliOptions checks the
// rest.
bool ParseCliArguments(int argc, const char* const* argv, CliOptions& options,
                       std::string& error);

// The options that go together only in some ways: --pair with mono files, --channels in pairs
// for stereo files, and at least one INPUT. False with a one-line reason in `error`.
bool CheckCliOptions(const CliOptions& options, std::string& error);

// The engine's options for the command line's tables: the files of every common writer are read,
// and the outputs keep the input's bext time stamp unless --no-bext says otherwise.
EngineOptions EngineOptionsFor(const CliOptions& options);

// The --help text.
const char* CliUsage();
