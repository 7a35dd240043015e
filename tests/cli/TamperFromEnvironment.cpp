// Linked into tolvane-cli-tamper only. TOLVANE_TAMPER="NAME:OFFSET" inverts byte OFFSET of the
// output whose path ends in NAME on the disk just before the file is opened for reading: after
// the conversion has written and closed it, before --verify reads it back.
// TOLVANE_INTERRUPT="NAME[:SIGNAL]" delivers SIGNAL (default SIGINT, as Ctrl+C) to the process
// when that output is opened for reading: a stop in the middle of --verify's read-back.
// TOLVANE_OCCUPY="NAME": another program creates the output whose path ends in NAME just before
// the run gives a finished output that name. TOLVANE_KILL_AFTER_RENAME="NAME": the process is
// killed (SIGKILL) right after an output gets a name ending in NAME: a crash between two renames.
#include <cstdlib>
#include <memory>
#include <string>

#include "FileFaults.h"

namespace {

struct TamperFromEnvironment {
    FileFaultPlan plan;
    std::string name;
    std::unique_ptr<ScopedFileFaults> faults;

    std::string interrupted;
    std::string occupied;
    std::string killedAfter;

    TamperFromEnvironment() {
        const char* spec = std::getenv("TOLVANE_TAMPER");
        std::string text = spec != nullptr ? spec : "";
        size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            name = text.substr(0, colon);
            plan.alterOnOpen = name.c_str();
            plan.alterOffset = std::strtoull(text.c_str() + colon + 1, nullptr, 10);
        }
        const char* interrupt = std::getenv("TOLVANE_INTERRUPT");
        if (interrupt != nullptr && interrupt[0] != '\0') {
            interrupted = interrupt;
            size_t signalAt = interrupted.rfind(':');
            if (signalAt != std::string::npos) {
                plan.interruptSignal = std::atoi(interrupted.c_str() + signalAt + 1);
                interrupted.resize(signalAt);
            }
            plan.interruptOnOpen = interrupted.c_str();
        }
        const char* occupy = std::getenv("TOLVANE_OCCUPY");
        if (occupy != nullptr && occupy[0] != '\0') {
            occupied = occupy;
            plan.occupyOnRename = occupied.c_str();
        }
        const char* kill = std::getenv("TOLVANE_KILL_AFTER_RENAME");
        if (kill != nullptr && kill[0] != '\0') {
            killedAfter = kill;
            plan.interruptOnRename = killedAfter.c_str();
        }
        if (plan.alterOnOpen != nullptr || plan.interruptOnOpen != nullptr ||
            plan.occupyOnRename != nullptr || plan.interruptOnRename != nullptr) {
            faults = std::make_unique<ScopedFileFaults>(plan);
        }
    }
};

TamperFromEnvironment g_tamper;  // installed before main() runs, for the whole process

}  // namespace
