#include "Modes.h"

#include <iterator>

#include "HtmlRunPage.h"

namespace {

bool InfoChosen(const CliOptions& options) {
    return options.info;
}
bool DryRunChosen(const CliOptions& options) {
    return options.dryRun;
}
bool LevelsChosen(const CliOptions& options) {
    return options.levels;
}

// Checked in this order, so that the first pair of modes given names the refusal. The columns:
// option, chosen, excludes, convertsNothing, describesTasks, readsWhole, run.
const Mode kModes[] = {
    {"--info", InfoChosen, {"--dry-run", nullptr}, true, true, false, RunInfo},
    {"--dry-run", DryRunChosen, {nullptr, nullptr}, true, false, false, RunDryRun},
    {"--levels", LevelsChosen, {"--info", "--dry-run"}, true, false, true, RunLevels},
    {nullptr, nullptr, {nullptr, nullptr}, false, false, false, RunConversion},  // the run
};

// What only a run takes, in the order the refusal names them.
struct RunOnlyOption {
    const char* option;
    bool (*given)(const CliOptions& options);
};
bool ContinueGiven(const CliOptions& options) {
    return options.continueRun;
}
// The page (--report FILE.html) also draws what --levels reads; the records are the run's only.
bool ReportGiven(const CliOptions& options) {
    return !options.report.empty() && !(options.levels && IsHtmlReportName(options.report));
}
bool OriginalsGiven(const CliOptions& options) {
    return options.originals;
}
bool MhlGiven(const CliOptions& options) {
    return options.mhl;
}
const RunOnlyOption kRunOnly[] = {
    {"--continue", ContinueGiven},
    {"--report", ReportGiven},
    {"--originals", OriginalsGiven},
    {"--mhl", MhlGiven},
};

const Mode* FindMode(const char* option) {
    for (const Mode& mode : kModes) {
        if (mode.option != nullptr && std::string(mode.option) == option) {
            return &mode;
        }
    }
    return nullptr;
}

}  // namespace

const Mode* PickMode(const CliOptions& options, std::string& error) {
    for (const Mode& mode : kModes) {
        for (const char* other : mode.excludes) {
            if (other != nullptr && mode.chosen(options) && FindMode(other)->chosen(options)) {
                error = std::string(mode.option) + " and " + other + " exclude each other";
                return nullptr;
            }
        }
    }
    const Mode* picked = std::end(kModes) - 1;  // the run
    for (const Mode& mode : kModes) {
        if (mode.chosen != nullptr && mode.chosen(options)) {
            picked = &mode;
            break;
        }
    }
    for (const RunOnlyOption& runOnly : kRunOnly) {
        if (picked->convertsNothing && runOnly.given(options)) {
            error = std::string(runOnly.option) + " and " + picked->option +
                    " exclude each other: " + picked->option + " converts nothing";
            return nullptr;
        }
    }
    return picked;
}
