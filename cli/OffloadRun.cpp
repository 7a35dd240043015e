/*
 * Turns the run's INPUTs and --output values into card copies, finishes those copies and sums them
 * up. The destination roots come first, since the plan, the space check, the per-copy states and
 * the verdict all use the same destination index. PlanCardCopies fills the CardCopies object, and
 * FinishCardCopies later completes, verifies and names what it holds. OffloadVerdict only reads
 * the resulting states, so it tells the outcome only once finishing is over.
 */
#include "OffloadRun.h"

#include "CardCopies.h"
#include "CliOutput.h"
#include "DiskIdentity.h"
#include "EngineRecording.h"
#include "ExitCodes.h"
#include "FolderListing.h"
#include "PathQueries.h"
#include "SpaceCheck.h"
#include "StopRequest.h"

std::vector<std::string> RunDestinations(const CliOptions& options) {
    // As the tasks' bases are read (RunSetUp): the first --output tells whether each is a folder
    // or a folder and basic name.
    const bool folders = !options.output.empty() && IsDirectory(options.output);
    std::vector<std::string> roots;
    // The test of the first --output decides for every root, so all of them are read in the same
    // way: either each as a folder, or each as a folder with a basic name whose folder part is
    // taken.
    for (const std::string& output : options.outputs) {
        roots.push_back(folders ? output : FolderPart(output));
    }
    return roots;
}

bool PlanCardCopies(const PreparedRun& prepared, const std::vector<std::string>& destinations,
                    CardCopies& copies) {
    std::vector<CardSource> sources;
    // The file INPUTs of all rounds share this one source, whose folder stays empty; each folder
    // INPUT gets a source of its own.
    CardSource files;
    for (const std::string& input : prepared.options.inputs) {
        if (IsDirectory(input)) {
            CardSource folder;
            folder.folder = input;
            sources.push_back(folder);
        }
    }
    // A task of a file INPUT has no output folder of a folder INPUT's: its members are its files.
    for (const Round& round : prepared.rounds) {
        for (int i = 0; i < round.count; ++i) {
            const size_t k = static_cast<size_t>(i);
            // A non-empty output folder marks a task found under a folder INPUT. That folder's
            // tree is already a source, so listing the task's members here would plan them twice.
            if (k < round.outputFolders.size() && !round.outputFolders[k].empty()) {
                continue;
            }
            const TaskRecord& task = round.table->tasks[i];
            // lastMember is an index, not a count: with lastMember 2 the members 0, 1 and 2 are
            // listed. Member 0 is the input path itself, already in the buffer; the later ones
            // have their path built into it.
            for (int m = 0; m <= task.lastMember && m < MAX_MEMBERS; ++m) {
                char path[PATH_CAPACITY];
                snprintf(path, sizeof path, "%s", task.inputPath);
                if (m == 0 || BuildMemberPath(*round.table, i, m, path)) {
                    files.files.push_back(path);
                }
            }
        }
    }
    if (!files.files.empty()) {
        sources.push_back(files);
    }
    std::string error;
    // All sources are planned in one call, so a refusal concerns the whole run: its reason is
    // printed and no task may start.
    if (!copies.Plan(sources, destinations, prepared.options.continueRun, error)) {
        PrintError(stderr, error);
        return false;
    }
    return true;
}

int FinishCardCopies(const CliOptions& options, const std::vector<std::string>& destinations,
                     CardCopies& copies) {
    // One reason per destination, by index. An entry left empty refuses nothing, which is the case
    // for all of them with --no-space-check.
    std::vector<std::string> refused(destinations.size());
    for (size_t d = 0; d < destinations.size() && options.spaceCheck; ++d) {
        refused[d] = CheckFilesSpace(destinations[d], copies.SizesToWrite(d));
    }
    bool uncached = true;
    // Verify is reached only when CopyTheRest returned true, and only with --verify. When either
    // returns false the temporaries are removed and the stop's status returned, before any final
    // name is given.
    if (!copies.CopyTheRest(refused) || (options.verify && !copies.Verify(uncached))) {
        copies.RemoveTemporaries();
        return StopExitStatus();
    }
    // Only Verify can clear this flag, so the note cannot appear without --verify. It does not
    // change the exit status.
    if (!uncached) {
        PrintError(stderr,
                   "note: the system did not let the read-back bypass its cache for "
                   "every file: what was compared may have come from memory");
    }
    // The names are given after the read-back, so a copy under its final name has been through the
    // verification that was asked for.
    copies.GiveFinalNames();
    int status = EXIT_ALL_DONE;
    for (size_t d = 0; d < destinations.size(); ++d) {
        size_t done = 0;
        std::string lastFailure;
        for (const CardOriginal& file : copies.Files()) {
            const CardCopy& copy = file.copies[d];
            if (copy.state == COPY_WRITTEN || copy.state == COPY_VERIFIED) {
                // The same failure text on consecutive files is printed once, so one cause that
                // hits hundreds of files does not flood stderr. Each destination starts afresh.
                ++done;
            } else if (copy.failure != lastFailure) {
                PrintError(stderr,
                           copy.failure.empty() ? copy.path + ": not copied" : copy.failure);
                lastFailure = copy.failure;
            }
        }
        const size_t count = copies.Files().size();
        // One file short in one destination is enough for the failed status, and a later complete
        // destination does not reset it.
        if (done < count) {
            status = EXIT_FAILED_TASK;
        }
        std::string line = std::to_string(done) + " of " + std::to_string(count) +
                           " files of the card copied to " +
                           JoinPath(destinations[d], ORIGINALS_FOLDER);
        fprintf(stderr, "%s%s\n", TerminalSafe(line).c_str(),
                options.verify && done == count ? ", verified." : ".");
    }
    for (const std::string& entry : copies.NotTaken()) {
        PrintError(stderr, entry + ": not copied (cannot be read or named on this system)");
        status = EXIT_FAILED_TASK;
    }
    return status;
}

std::string OffloadVerdict(const CliOptions& options, const std::vector<std::string>& destinations,
                           const CardCopies& copies) {
    OffloadOutcome outcome;
    for (const std::string& input : options.inputs) {
        outcome.card += (outcome.card.empty() ? "" : ", ") + input;
        // The disks are listed in step with the INPUTs here and with the destinations below, so
        // both pairs of lists must grow together.
        outcome.cardDisks.push_back(DiskOfPath(input));
    }
    for (const std::string& destination : destinations) {
        outcome.destinations.push_back(destination);
        outcome.destinationDisks.push_back(DiskOfPath(destination));
    }
    outcome.verified = options.verify;
    for (const CardOriginal& original : copies.Files()) {
        CardFile file;
        file.path = original.source;
        // The states keep the order of the destinations, as the verdict's own destination list
        // does.
        for (const CardCopy& copy : original.copies) {
            file.copies.push_back(copy.state);
        }
        outcome.files.push_back(file);
    }
    // What the walk could not take is a file of the card no destination holds.
    for (const std::string& entry : copies.NotTaken()) {
        CardFile file;
        file.path = entry;
        file.copies.assign(destinations.size(), COPY_MISSING);
        outcome.files.push_back(file);
    }
    return FormatVerdict(outcome);
}
