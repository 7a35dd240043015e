/*
 * Turns the outcome of an offload into one line of text. FormatVerdict first checks what concerns
 * the whole run, then asks Disqualification about each destination, and last counts the different
 * disks among those that passed. The order of the checks decides which reason is shown, since one
 * is given at a time.
 */
#include "FormatVerdict.h"

#include <algorithm>

namespace {

const char* const NOT_SAFE = "not safe to format: ";

// Why `destination` cannot count as a copy; empty when every file is verified there.
std::string Disqualification(const OffloadOutcome& outcome, size_t destination) {
    const std::string& name = outcome.destinations[destination];
    const std::string disk =
        destination < outcome.destinationDisks.size() ? outcome.destinationDisks[destination] : "";
    // Has to come before the comparison: an empty id equals no known card disk and would later
    // count as a disk of its own.
    if (disk.empty()) {
        return "the disk of " + name + " cannot be told";
    }
    if (std::find(outcome.cardDisks.begin(), outcome.cardDisks.end(), disk) !=
        outcome.cardDisks.end()) {
        return name + " lies on the card's disk";
    }
    for (const CardFile& file : outcome.files) {
        // A `copies` list shorter than the destinations counts as missing, so a gap in the records
        // never passes for a copy.
        const CopyState state =
            destination < file.copies.size() ? file.copies[destination] : COPY_MISSING;
        if (state == COPY_MISSING) {
            return name + " lacks " + file.path;
        }
        if (state == COPY_WRITTEN) {
            return "the copy of " + file.path + " on " + name + " was not read back";
        }
        if (state == COPY_FAILED) {
            return "the copy of " + file.path + " on " + name + " did not match the card";
        }
    }
    return "";
}

}  // namespace

std::string FormatVerdict(const OffloadOutcome& outcome) {
    if (!outcome.verified) {
        return std::string(NOT_SAFE) + "the copies were not read back (--verify)";
    }
    if (outcome.destinations.size() < 2) {
        return std::string(NOT_SAFE) + "one destination only; copies on two disks are needed";
    }
    if (outcome.files.empty()) {
        return std::string(NOT_SAFE) + "no file of " + outcome.card + " was copied";
    }
    // Without the card's disk no destination can be told apart from it.
    if (std::find(outcome.cardDisks.begin(), outcome.cardDisks.end(), "") !=
            outcome.cardDisks.end() ||
        outcome.cardDisks.empty()) {
        return std::string(NOT_SAFE) + "the disk of " + outcome.card + " cannot be told";
    }
    std::string firstReason;
    std::vector<size_t> good;
    for (size_t d = 0; d < outcome.destinations.size(); ++d) {
        const std::string reason = Disqualification(outcome, d);
        if (reason.empty()) {
            good.push_back(d);
        } else if (firstReason.empty()) {
            // Later reasons are dropped; the loop goes on because two further destinations may
            // still be good.
            firstReason = reason;
        }
    }
    std::vector<std::string> disks;
    for (size_t d : good) {
        // The index is in range: a destination without an entry in `destinationDisks` was
        // disqualified for its unknown disk.
        disks.push_back(outcome.destinationDisks[d]);
    }
    // std::unique drops only neighbouring duplicates, hence the sort. Disks b, a, b become a, b, b
    // and count as 2, which reads "3 copies on 2 disks".
    std::sort(disks.begin(), disks.end());
    const size_t distinct =
        static_cast<size_t>(std::unique(disks.begin(), disks.end()) - disks.begin());
    if (distinct >= 2) {
        return "safe to format: every file of " + outcome.card + " verified on " +
               std::to_string(good.size()) + " copies on " + std::to_string(distinct) + " disks";
    }
    if (!firstReason.empty()) {
        return NOT_SAFE + firstReason;
    }
    // Without any reason every destination is good, and there are at least two, so good[0] and
    // good[1] exist.
    return NOT_SAFE + outcome.destinations[good[0]] + " and " + outcome.destinations[good[1]] +
           " lie on one disk";
}
