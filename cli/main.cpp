// tolvane-cli: splits recordings from a shell through the same engine calls as the dialog, so it
// writes exactly the files the dialog writes.
#include <string>

#include "CliOptions.h"
#include "CliOutput.h"
#include "ConsoleText.h"
#include "EngineIo.h"
#include "ExitCodes.h"
#include "Modes.h"
#include "RunSetUp.h"
#include "WideArguments.h"

#ifndef TOLVANE_VERSION
#define TOLVANE_VERSION "unknown"
#endif

namespace {

// For a command line that cannot be run: the reason and the hint go to stderr, so stdout stays
// free of them.
int UsageError(const std::string& error) {
    PrintError(stderr, error);
    WriteText(stderr, "Try 'tolvane-cli --help'.\n");
    return EXIT_USAGE;
}

int Run(int argc, char** argv) {
    CliOptions options;
    std::string error;
    if (!ParseCliArguments(argc, argv, options, error)) {
        return UsageError(error);
    }
    // Answered before a mode is picked, so help and version need no valid mode, only arguments
    // that parse.
    if (options.help) {
        WriteText(stdout, CliUsage());
        return EXIT_ALL_DONE;
    }
    if (options.version) {
        PrintLine(stdout, std::string("tolvane-cli ") + TOLVANE_VERSION);
        return EXIT_ALL_DONE;
    }
    const Mode* mode = PickMode(options, error);
    // The options are checked only once a mode is found; either step leaves its reason in `error`.
    if (mode == nullptr || !CheckCliOptions(options, error)) {
        return UsageError(error);
    }
    PreparedRun prepared;
    int status = EXIT_ALL_DONE;
    // False ends the run before the mode starts, with whatever `status` then holds: EXIT_ALL_DONE
    // unless PrepareRun changed it.
    if (!PrepareRun(options, *mode, prepared, status)) {
        return status;
    }
    return mode->run(prepared);
}

}  // namespace

int main(int argc, char** argv) {
    AllowLongPaths();  // paths up to the engine's 999 characters, also on Windows
    UseProgramCodePageOnConsole();
    ProgramArguments arguments;
    std::string refused;
    // Refused arguments end the program before any option is parsed.
    if (!arguments.Take(argc, argv, refused)) {
        PrintError(stderr, refused +
                               " has characters that this system cannot pass on unchanged; "
                               "nothing was done");
        return EXIT_USAGE;
    }
    // The exit code passes through CheckStandardOutput after Run has returned, so it covers help
    // and version output too.
    return CheckStandardOutput(Run(arguments.Count(), arguments.Values()));
}
