// The offload around a run (--originals, --mhl): where its copies go, the card's files planned
// before the first task, and after the last one what the tasks did not copy, the read-back and
// the final names.
#pragma once

#include <string>
#include <vector>

#include "RunSetUp.h"

class CardCopies;

// The run's destination roots: each --output folder in the order given (with one file INPUT and
// a basic name, the folder each names). Every copy and hash list is written per root, in this
// order, which is the order of the tasks' destinations.
std::vector<std::string> RunDestinations(const CliOptions& options);

// Plans the copies of every file of the run's INPUTs: each folder INPUT's whole tree, and for
// file INPUTs the members of their tasks. False, with the reason on stderr, when the run must
// not start.
bool PlanCardCopies(const PreparedRun& prepared, const std::vector<std::string>& destinations,
                    CardCopies& copies);

// After the last task: the files no task read whole copied (after a space check per
// destination, unless --no-space-check), with --verify read back and the card read a second
// time, then named. Prints a line per copy that failed and one per destination; returns the
// exit status: 0, 1 when a copy failed, or a stop's.
int FinishCardCopies(const CliOptions& options, const std::vector<std::string>& destinations,
                     CardCopies& copies);

// The run's last line after --originals: whether the card may be formatted (FormatVerdict.h),
// from what became of each of its files in each destination and the disks they lie on.
std::string OffloadVerdict(const CliOptions& options, const std::vector<std::string>& destinations,
                           const CardCopies& copies);
