/*
 * Reads the command line in two stages. ParseCliArguments cuts each argument into option and
 * value, looks the option up in kOptions and lets Apply, or ApplyLongValue behind it, store the
 * checked value in CliOptions; what is not an option becomes an INPUT. CheckCliOptions then judges
 * the options against each other, which has to wait for the end of parsing because they may come
 * in any order. Both stop at the first problem with its text in `error`, and a failed parse leaves
 * CliOptions partly filled. EngineOptionsFor derives the engine's settings from the filled
 * options.
 */
#include "CliOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ChannelList.h"
#include "EngineFormat.h"

#include "EngineRecords.h"

namespace {

// Plain text that follows nothing in the code: a change to kOptions, to JOB_MAX_DESTINATIONS or to
// an accepted range, such as the FLAC levels 0 to 8, has to be repeated here by hand.
const char kUsage[] =
    "Usage: tolvane-cli [options] INPUT...\n"
    "Splits multichannel PCM WAV recordings (single files or chains QMRnn_mm.WAV) into mono,\n"
    "stereo or one multichannel WAV/RF64 file each. Also reads extensible WAV, 32- and 64-bit\n"
    "float (copied whole; float outputs: tag 3 with a fact chunk), RF64 and BW64 past 4 GiB.\n"
    "\n"
    "  -f, --format mono|stereo|multi  output layout (default mono)\n"
    "  -o, --output PATH   with one INPUT: output directory and basic file name (a trailing\n"
    "                      \".wav\" is removed; an existing directory takes the input's name);\n"
    "                      with several INPUTs: an existing directory.\n"
    "                      Default: beside each input, named after it.\n"
    "                      Given up to 4 times: every output is written into each from one\n"
    "                      read (all existing directories, or with one INPUT none); a\n"
    "                      destination that fails leaves the others to finish (exit 1).\n"
    "  -l, --last N        last chain member to include (0 = first file only);\n"
    "                      default: all members found\n"
    "  -i, --info          print each task's members and info lines, convert nothing\n"
    "  -n, --dry-run       print the output files that would be written, convert nothing\n"
    "  -q, --quiet         no progress display\n"
    "      --verify        after each task, flush its outputs to the disk, read them back and\n"
    "                      compare every byte (header, audio, iXML chunk) with what was written\n"
    "                      (XXH3-64); a difference fails the task\n"
    "      --continue      run the same command again after an interruption: tasks whose\n"
    "                      outputs all exist, with headers that tell what this run would\n"
    "                      write, are skipped (with --verify, first compared byte for byte\n"
    "                      with what this run would write), whole outputs an\n"
    "                      interrupted task left under temporary names get their names, and\n"
    "                      unfinished ones are removed and their tasks converted again\n"
    "                      (with --skip-silent, silent outputs left out are not looked for)\n"
    "      --report FILE   record every output as its task ends, in FILE.csv (with a header\n"
    "                      line) or FILE.jsonl: path, input members and their XXH3-64, channels,\n"
    "                      sample rate, bits, frames, bytes, the output's XXH3-64, verified,\n"
    "                      converted now or earlier; failed tasks with their reason;\n"
    "                      with several --output, the destination of each line.\n"
    "                      --continue adds only to a report of this program's; a report\n"
    "                      that cannot be written ends the run with exit status 1.\n"
    "                      FILE.html: one page for a person, rewritten after each task (with\n"
    "                      --levels too, nothing converted): the run's summary, and per\n"
    "                      recording its members with their time of day, a picture of every\n"
    "                      channel's peak level over time (clips in red, silence shaded,\n"
    "                      member boundaries) and its outputs; --continue rebuilds a page of\n"
    "                      this program's from what the run finds\n"
    "      --bits 16|24|32|float  the outputs' sample format (default: the input's). Wider is\n"
    "                      exact; fewer bits exact where the dropped low bits are all zero, else\n"
    "                      rounded to nearest (ties to even) and counted; float to integer:\n"
    "                      x * 2^(bits-1) rounded, clipped to the range and counted per output\n"
    "                      (+1.0 clips by one step; NaN is written as 0 and counted as clipped);\n"
    "                      --levels --bits N tells per channel in advance what N bits will do\n"
    "      --dither        with --bits: TPDF dither (two uniform values of one LSB each, the same\n"
    "                      noise in every run) before rounding; exact samples stay as they are\n"
    "      --flac[=LEVEL]  FLAC outputs (.flac) of compression level 0-8 (default 5), 16- or\n"
    "                      24-bit (32-bit outside FLAC's common subset), 1 to 8 channels; the\n"
    "                      iXML and bext kept as flac --keep-foreign-metadata keeps them, track\n"
    "                      names as TITLE comments. Float outputs are refused (add --bits 24),\n"
    "                      and so is a multi file of more than 8 channels; the space check\n"
    "                      counts the uncompressed size; --verify also decodes each file and\n"
    "                      checks its MD5\n"
    "      --originals     with --output: copy every file of each INPUT (a folder INPUT's whole\n"
    "                      tree, WAV or not, but $RECYCLE.BIN, RECYCLER, System Volume\n"
    "                      Information and the Mac's own folders) bit for bit into\n"
    "                      Originals/<INPUT folder's name>/ beside the outputs, with the card's\n"
    "                      paths and modification times, from the same read as the split; with\n"
    "                      --verify each copy is read back bypassing the cache and the card's\n"
    "                      files read a second time, both compared with the first read's hashes.\n"
    "                      The last line says whether the card is safe to format: every file\n"
    "                      verified on two copies on two disks other than the card's.\n"
    "                      With -o given several times, each destination gets its Originals/\n"
    "      --mhl           with --output: an ASC MHL hash list (ascmhl/ in the output folder,\n"
    "                      one generation per run, with ascmhl_chain.xml) of every file the run\n"
    "                      wrote there: path, size, time, XXH64 and XXH3, \"verified\" or\n"
    "                      \"original\"; with -o given several times, one in each destination\n"
    "      --mhl-author NAME, --mhl-comment TEXT  the person and a note in the hash list\n"
    "      --no-bext       do not copy the input's bext chunk (time stamp) into the outputs\n"
    "      --no-space-check  do not refuse a task whose outputs need more than the free space\n"
    "                      of the output folder's disk (checked before its first file)\n"
    "  -r, --recursive     a folder INPUT includes the recordings of its sub-folders\n"
    "      --levels        read each recording once and print every channel's peak (dBFS),\n"
    "                      its samples at full scale and a level bar; convert nothing (float:\n"
    "                      1.0 is 0 dBFS, peaks above it shown as +dB, NaN/infinite counted);\n"
    "                      behind each row: which of 16/24 bits hold the channel exactly (inputs\n"
    "                      over 24 bits), or with --bits what that depth would round and clip\n"
    "      --channels LIST only these channel positions, in this order (e.g. 1-8,11,13-16):\n"
    "                      one file each (mono), one file of them (multi), or pairs (stereo)\n"
    "      --pair A-B[,C-D...]  with mono files: each pair of neighbouring channels becomes\n"
    "                      one 2-channel file, named after its first channel\n"
    "      --skip-silent[=DBFS]  leave out the outputs whose channels are all digital silence\n"
    "                      (or all peak below DBFS, e.g. --skip-silent=-70), judged over the\n"
    "                      whole recording\n"
    "      --names FILE    track names, one per line in channel order (UTF-8 without control\n"
    "                      characters; an empty line keeps that channel's name), for the file\n"
    "                      names and the iXML; FILE may be a pipe, \"-\" standard input\n"
    "  -h, --help          this text\n"
    "      --version       the program version\n"
    "\n"
    "An INPUT that is a folder stands for every recording in it, in name order: each WAV file\n"
    "that is not hidden nor a later member of a chain is a task; one that cannot be added, and\n"
    "a sub-folder that cannot be read, is reported with its reason and skipped (exit status 1).\n"
    "Hidden are names starting with \".\", what Windows marks hidden or system, and the folders\n"
    "$RECYCLE.BIN, RECYCLER and System Volume Information. A folder INPUT takes no -l and\n"
    "needs --output, an existing folder that is never read as input (sub-folders are mirrored\n"
    "under it with -r). On Windows an INPUT with * or ? in its last part is expanded in name\n"
    "order, a drive-relative INPUT (E:take.wav) is read from that drive's current folder, and\n"
    "an --output holding a character no Windows file name can hold (: < > \" | ? *) is refused.\n"
    "A file INPUT that is a later member of another INPUT's chain is left out, in any order;\n"
    "a second name of a file already taken from a folder is noted. More than 30 tasks run in\n"
    "rounds of at most 30.\n"
    "\n"
    "Each output is written under a hidden temporary name in its folder (.NAME.partial) and gets\n"
    "its name only when its task is complete (and verified, with --verify); a name taken in the\n"
    "meantime is never replaced. A stop or a failure removes the task's temporary files; after a\n"
    "crash or a power loss, run the same command again with --continue. A temporary file that\n"
    "another run is writing is left alone: its task fails, \"in use by another run\".\n"
    "\n"
    "Exit status: 0 all converted, 1 a task failed (or failed its verification, or was refused\n"
    "for lack of space, or a folder's file could not be added), 2 bad usage or a refused input\n"
    "(nothing converted), 130 stopped by Ctrl+C (143 by SIGTERM, 129 by SIGHUP).\n";

// One row per option: its long and its short spelling lead to the same row, and so to the same
// handling in Apply.
struct LongOption {
    // Without the leading "--".
    const char* name;
    // '\0' where there is no short form; Apply relies on it to tell these options from the
    // lettered ones.
    char shortName;
    // True when a value is required, from the same argument or the next one. The two options whose
    // value is optional have false here and are known by HasOptionalValue.
    bool takesValue;
};
// A new row needs a branch of its own as well, because the last branches take whatever is left: an
// unhandled flag would end in Apply's default case and set `version`, and an unhandled long-only
// option with a value would fall to the end of ApplyLongValue and be taken for --skip-silent.
const LongOption kOptions[] = {
    {"format", 'f', true},     {"output", 'o', true},           {"last", 'l', true},
    {"info", 'i', false},      {"dry-run", 'n', false},         {"quiet", 'q', false},
    {"help", 'h', false},      {"version", '\0', false},  // no short form
    {"verify", '\0', false},   {"no-space-check", '\0', false}, {"recursive", 'r', false},
    {"levels", '\0', false},   {"channels", '\0', true},        {"pair", '\0', true},
    {"names", '\0', true},     {"skip-silent", '\0', false},    {"no-bext", '\0', false},
    {"continue", '\0', false}, {"report", '\0', true},          {"bits", '\0', true},
    {"dither", '\0', false},   {"flac", '\0', false},           {"originals", '\0', false},
    {"mhl", '\0', false},      {"mhl-author", '\0', true},      {"mhl-comment", '\0', true},
};

// "--skip-silent" alone or "--skip-silent=DBFS", "--flac" or "--flac=LEVEL", never with a
// separate value.
bool HasOptionalValue(const LongOption& option) {
    // Matched by name, so renaming either option in kOptions means renaming it here too.
    return std::strcmp(option.name, "skip-silent") == 0 || std::strcmp(option.name, "flac") == 0;
}

// A level in dBFS: a decimal number, at most 0 ("-70", "-80.5").
bool ParseDbfs(const std::string& value, double& level) {
    // On an empty text strtod converts nothing and leaves `end` at the start, which is also the
    // end, so "--skip-silent=" would pass as level 0 without this test.
    if (value.empty()) {
        return false;
    }
    char* end = nullptr;
    level = std::strtod(value.c_str(), &end);
    // The whole text must have been used: "-70dB" stops at the 'd' and is refused. "-1e999"
    // overflows to minus infinity and fails isfinite, and "-0x10", which strtod reads as -16, is
    // caught by its 'x'.
    return end == value.c_str() + value.size() && std::isfinite(level) && level <= 0.0 &&
           value.find_first_of("xXnN") == std::string::npos;  // no hex, inf or nan spellings
}

// The options with no short form that take a value, or may.
bool ApplyLongValue(const LongOption& option, const std::string& value, bool hasValue,
                    CliOptions& options, std::string& error) {
    // A std::string, so that the comparisons below look at the characters and not at the addresses
    // of two literals.
    const std::string name = option.name;
    if (name == "channels") {
        // Kept apart from the list itself: CheckCliOptions asks this flag, not the size of
        // `channels`, whether the user made a choice.
        options.channelsGiven = true;
        return ParseChannelList(value, options.channels, error);
    }
    if (name == "pair") {
        return ParsePairList(value, options.pairs, error);
    }
    if (name == "bits") {
        // The two arrays run in parallel: the position of the matching word picks the format. An
        // addition goes into both and into the loop's bound.
        const char* const names[] = {"16", "24", "32", "float"};
        const int32_t formats[] = {SAMPLE_INT16, SAMPLE_INT24, SAMPLE_INT32, SAMPLE_FLOAT32};
        for (size_t i = 0; i < 4; ++i) {
            if (value == names[i]) {
                options.outputFormat = formats[i];
                return true;
            }
        }
        error = "--bits takes 16, 24, 32 or float, not '" + value + "'";
        return false;
    }
    if (name == "flac") {
        options.flacLevel = 5;  // as `flac` itself
        // Exactly one digit: "10" and the empty value of "--flac=" are refused, while a bare
        // "--flac" has hasValue false and keeps the default set above.
        if (hasValue && (value.size() != 1 || value[0] < '0' || value[0] > '8')) {
            error = "--flac takes a compression level from 0 to 8, not '" + value + "'";
            return false;
        }
        if (hasValue) {
            options.flacLevel = value[0] - '0';
        }
        return true;
    }
    // An empty text is accepted here, but CheckCliOptions then treats it as not given.
    if (name == "mhl-author" || name == "mhl-comment") {
        (name == "mhl-author" ? options.mhlAuthor : options.mhlComment) = value;
        return true;
    }
    if (name == "names" || name == "report") {
        if (value.empty()) {
            error = "--" + name + " needs a file";
            return false;
        }
        (name == "names" ? options.namesFile : options.report) = value;
        return true;
    }
    // Reached by elimination: of the options Apply sends here, only --skip-silent is left.
    options.skipSilent = true;
    // Without a value only digital silence counts. The last use wins: "--skip-silent=-70
    // --skip-silent" ends with this flag false, although silenceLevel still holds -70, so the
    // level means something only together with the flag.
    options.silenceLevelGiven = hasValue;
    if (hasValue && !ParseDbfs(value, options.silenceLevel)) {
        error = "--skip-silent takes a level in dBFS of at most 0 (e.g. -70), not '" + value + "'";
        return false;
    }
    return true;
}

// Takes the exact lower-case words only; on any other text `layout` keeps its value and the caller
// words the error.
bool ParseLayout(const std::string& value, int32_t& layout) {
    if (value == "mono") {
        layout = LAYOUT_MONO;
    } else if (value == "stereo") {
        layout = LAYOUT_STEREO;
    } else if (value == "multi") {
        layout = LAYOUT_MULTI;
    } else {
        return false;
    }
    return true;
}

// A member index: decimal digits only, 0..MAX_MEMBERS-1.
bool ParseMember(const std::string& value, int& member) {
    // At most three characters keep the sum below 1000, so it cannot overflow whatever is typed.
    // Leading zeros count as characters: "007" gives 7, "0007" is refused.
    if (value.empty() || value.size() > 3) {
        return false;
    }
    int number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return false;
        }
        // "42" goes from 0 to 4 and then to 4 * 10 + 2 = 42.
        number = number * 10 + (c - '0');
    }
    if (number >= MAX_MEMBERS) {
        return false;
    }
    // Written only once every test has passed, so a refused text leaves `member` as it was.
    member = number;
    return true;
}

// Stores one option, whichever way it was spelled. hasValue matters only to the options with an
// optional value, where it separates "--flac" from "--flac="; the other calls leave it at true,
// and plain flags ignore both it and `value`.
bool Apply(const LongOption& option, const std::string& value, CliOptions& options,
           std::string& error, bool hasValue = true) {
    // Long-only options that take a value, or may, go to ApplyLongValue. Long-only flags such as
    // --verify pass this test and end in the default case below, since their shortName '\0'
    // matches none of the letters.
    if (option.shortName == '\0' && (option.takesValue || HasOptionalValue(option))) {
        return ApplyLongValue(option, value, hasValue, options, error);
    }
    switch (option.shortName) {
    case 'f':
        if (!ParseLayout(value, options.layout)) {
            error = "--format takes mono, stereo or multi, not '" + value + "'";
            return false;
        }
        return true;
    case 'o':
        // Refusing an empty path here lets CheckCliOptions read an empty `output` as "no --output
        // given".
        if (value.empty()) {
            error = "--output needs a path";
            return false;
        }
        // Tested before the push, so the list never grows past the limit; the use that would
        // exceed it is an error and is not dropped silently.
        if (options.outputs.size() == JOB_MAX_DESTINATIONS) {
            error = "--output is given at most " + std::to_string(JOB_MAX_DESTINATIONS) + " times";
            return false;
        }
        options.outputs.push_back(value);
        // `output` mirrors the first destination however many follow: after "-o a -o b" it is "a"
        // and `outputs` holds both.
        options.output = options.outputs.front();
        return true;
    case 'l':
        if (!ParseMember(value, options.lastMember)) {
            error = "--last takes a member index from 0 to 99, not '" + value + "'";
            return false;
        }
        return true;
    case 'i':
        options.info = true;
        return true;
    case 'n':
        options.dryRun = true;
        return true;
    case 'q':
        options.quiet = true;
        return true;
    case 'h':
        options.help = true;
        return true;
    case 'r':
        options.recursive = true;
        return true;
    default:  // the options with no short form
        if (std::strcmp(option.name, "verify") == 0) {
            options.verify = true;
        } else if (std::strcmp(option.name, "no-space-check") == 0) {
            // This flag and --no-bext switch something off, so they store false where the others
            // store true.
            options.spaceCheck = false;
        } else if (std::strcmp(option.name, "no-bext") == 0) {
            options.bext = false;
        } else if (std::strcmp(option.name, "continue") == 0) {
            options.continueRun = true;
        } else if (std::strcmp(option.name, "levels") == 0) {
            options.levels = true;
        } else if (std::strcmp(option.name, "dither") == 0) {
            options.dither = true;
        } else if (std::strcmp(option.name, "originals") == 0) {
            options.originals = true;
        } else if (std::strcmp(option.name, "mhl") == 0) {
            options.mhl = true;
        } else {
            // --version by elimination, being the only long-only flag not named above.
            options.version = true;
        }
        return true;
    }
}

// Looks for the whole name without its dashes; "verif" does not find "verify". The pointer leads
// into the constant table, so it stays valid and needs no release.
const LongOption* FindLong(const std::string& name) {
    for (const LongOption& option : kOptions) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// The rows without a short form hold '\0', a character that cannot occur in an argument taken from
// argv, so they are never found by letter.
const LongOption* FindShort(char name) {
    for (const LongOption& option : kOptions) {
        if (option.shortName == name) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

const char* CliUsage() { return kUsage; }

// Translates the user's options into the engine's. Fields not set here keep the defaults of
// EngineOptions, and `options` must already be parsed.
EngineOptions EngineOptionsFor(const CliOptions& options) {
    EngineOptions engine;
    engine.readAnyWriter = true;
    engine.keepTimeStamp = options.bext;
    // A negative format is what CheckCliOptions also reads as no --bits. Under --levels the user's
    // choice is hidden from the engine only; it stays in `options`.
    engine.outputFormat = options.levels ? -1 : options.outputFormat;  // --levels writes nothing
    engine.dither = options.dither;
    engine.flacLevel = options.levels ? -1 : options.flacLevel;
    return engine;
}

// Accepts "--name value", "--name=value", "-x value", "-xvalue" and clustered flags ("-qn");
// "--" ends the options, so an input may begin with '-'.
bool ParseCliArguments(int argc, const char* const* argv, CliOptions& options,
                       std::string& error) {
    bool optionsEnded = false;
    // Starts at 1 because argv[0] is the program's name.
    for (int a = 1; a < argc; ++a) {
        std::string arg = argv[a];
        // optionsEnded is asked first, so that after "--" everything is an INPUT, even "-q" or a
        // second "--". A lone "-" and an empty argument are too short to be options and become
        // INPUTs as well.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            // The first '=' divides name and value, so a value may hold further ones:
            // "--output=a=b" gives the path "a=b".
            size_t equals = arg.find('=');
            // The second argument is a length, counted from behind the two dashes: in "--bits=24"
            // the '=' is at 6, and 6 - 2 = 4 characters make "bits". With no '=' npos takes the
            // rest.
            std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            const LongOption* option = FindLong(name);
            if (option == nullptr) {
                error = "unknown option '--" + name + "'";
                return false;
            }
            std::string value;
            // Must come before the takesValue test: these options never reach for the next
            // argument, so in "--flac take.wav" the file stays an INPUT.
            if (HasOptionalValue(*option)) {
                const bool hasValue = equals != std::string::npos;
                if (!Apply(*option, hasValue ? arg.substr(equals + 1) : "", options, error,
                           hasValue)) {
                    return false;
                }
                continue;
            }
            if (option->takesValue) {
                if (equals != std::string::npos) {
                    value = arg.substr(equals + 1);
                } else if (a + 1 < argc) {
                    // The next argument is taken whatever it looks like, a leading '-' included,
                    // which is how "--names -" passes "-" on. Moving `a` forward keeps it from
                    // being read again as an option or INPUT.
                    value = argv[++a];
                } else {
                    error = "option '--" + name + "' needs a value";
                    return false;
                }
            } else if (equals != std::string::npos) {
                error = "option '--" + name + "' takes no value";
                return false;
            }
            if (!Apply(*option, value, options, error)) {
                return false;
            }
            continue;
        }
        // Each letter is an option until one takes a value; that one uses up the rest. "-qofoo"
        // sets quiet and then gives --output the value "foo".
        for (size_t i = 1; i < arg.size(); ++i) {
            const LongOption* option = FindShort(arg[i]);
            if (option == nullptr) {
                error = std::string("unknown option '-") + arg[i] + "'";
                return false;
            }
            std::string value;
            if (option->takesValue) {
                // No '=' is skipped in the short form: "-f=mono" hands "=mono" to ParseLayout,
                // which refuses it.
                if (i + 1 < arg.size()) {
                    value = arg.substr(i + 1);
                } else if (a + 1 < argc) {
                    value = argv[++a];
                } else {
                    error = std::string("option '-") + arg[i] + "' needs a value";
                    return false;
                }
                // Ends the loop over the letters; without it the characters of the value, as in
                // "-omix", would be read as options in turn.
                i = arg.size();  // the rest of the argument was the value
            }
            if (!Apply(*option, value, options, error)) {
                return false;
            }
        }
    }
    return true;
}

// Tests the combinations that no single option can judge while it is being parsed. It changes
// nothing and reports the first conflict only. `help` and `version` are not looked at: a lone "-h"
// fails here with "no INPUT given", so a caller that honours them must do so before this check.
bool CheckCliOptions(const CliOptions& options, std::string& error) {
    if (!options.pairs.empty() && options.layout != LAYOUT_MONO) {
        error = "--pair works with mono files (--format mono)";
        return false;
    }
    // Only an explicit list can be counted here: "--channels 1-5" with stereo is refused, while
    // without --channels the number depends on the recording and is not tested.
    if (options.channelsGiven && options.layout == LAYOUT_STEREO &&
        options.channels.size() % 2 != 0) {
        error = "--channels gives " + std::to_string(options.channels.size()) +
                " channels: stereo files take them two by two, an even count";
        return false;
    }
    for (int32_t first : options.pairs) {
        // Without --channels there is no list to compare with, and a pair passes unchecked at this
        // point.
        if (options.channelsGiven) {
            // `first` stands for both channels of a pair, so its neighbour is tested too. With
            // "--channels 1-4 --pair 4-5" the list is 0 to 3 and `first` is 3: channel 3 is found,
            // 4 is not. Where the two stand in the list does not matter.
            for (int32_t channel : {first, first + 1}) {
                if (std::find(options.channels.begin(), options.channels.end(), channel) ==
                    options.channels.end()) {
                    // The numbers go back to the positions the user typed: for `first` 3 and
                    // channel 4 the text is "--pair 4-5: channel 5 is not in --channels".
                    error = "--pair " + std::to_string(first + 1) + "-" +
                            std::to_string(first + 2) + ": channel " + std::to_string(channel + 1) +
                            " is not in --channels";
                    return false;
                }
            }
        }
    }
    // A negative format means that no --bits was given.
    if (options.dither && options.outputFormat < 0) {
        error = "--dither works with --bits (the outputs' sample format)";
        return false;
    }
    // `output` stands for the whole list, as Apply fills it with the first destination. If both
    // options are given, the message names --originals.
    if ((options.originals || options.mhl) && options.output.empty()) {
        error = std::string(options.originals ? "--originals" : "--mhl") +
                " needs --output: the copies and hash lists never go onto the card";
        return false;
    }
    // Refused rather than ignored, so that a forgotten --mhl does not end in a run without the
    // hash list. With both texts given, the message names --mhl-author.
    if ((!options.mhlAuthor.empty() || !options.mhlComment.empty()) && !options.mhl) {
        error = std::string(options.mhlAuthor.empty() ? "--mhl-comment" : "--mhl-author") +
                " works with --mhl";
        return false;
    }
    // Comes last, so a conflict between options is reported ahead of a missing INPUT.
    if (options.inputs.empty()) {
        error = "no INPUT given";
        return false;
    }
    return true;
}
