// Linked into tolvane-cli-tamper only. TOLVANE_TAMPER="NAME:OFFSET" inverts byte OFFSET of the
// output whose path ends in NAME on the disk just before the file is opened for reading: after
// the conversion has written and closed it, before --verify reads it back.
// TOLVANE_TAMPER_UNCACHED="NAME:OFFSET" does the same just before the file is opened to be read
// bypassing the cache: a copy of --originals read back, or the card's file read a second time.
// TOLVANE_INTERRUPT="NAME[:SIGNAL]" delivers SIGNAL (default SIGINT, as Ctrl+C) to the process
// when that output is opened for reading: a stop in the middle of --verify's read-back.
// TOLVANE_OCCUPY="NAME": another program creates the output whose path ends in NAME just before
// the run gives a finished output that name. TOLVANE_KILL_AFTER_RENAME="NAME": the process is
// killed (SIGKILL) right after an output gets a name ending in NAME: a crash between two renames.
// TOLVANE_RENAME_FALLBACK="links" or "none": the disk has no no-replace rename, and with "none"
// no hard links either (exFAT). TOLVANE_CRASH_AFTER_LINK="NAME": the link fallback is killed
// between its link and its unlink for a final name ending in NAME. TOLVANE_VANISH="NAME": a
// temporary file whose path ends in NAME is deleted just before its rename. TOLVANE_CALL_LOG=FILE:
// the flushes and renames, in their order, written to FILE at the end. TOLVANE_DISKS=
// "END=DISK;END=DISK...": the disk of a path that ends in END (after its last separator is
// dropped) is DISK, and of any other path unknown, whatever the system says.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "DiskIdentity.h"
#include "FileFaults.h"

namespace {

std::string g_disks;  // TOLVANE_DISKS

std::string DiskFromEnvironment(const std::string& path) {
    std::string end = path;
    while (end.size() > 1 && end.back() == '/') {
        end.pop_back();
    }
    size_t at = 0;
    while (at < g_disks.size()) {
        size_t next = g_disks.find(';', at);
        next = next == std::string::npos ? g_disks.size() : next;
        const std::string pair = g_disks.substr(at, next - at);
        const size_t equals = pair.find('=');
        const std::string suffix = pair.substr(0, equals);
        if (equals != std::string::npos && end.size() >= suffix.size() &&
            end.compare(end.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return pair.substr(equals + 1);
        }
        at = next + 1;
    }
    return "";
}

struct TamperFromEnvironment {
    FileFaultPlan plan;
    std::string name;
    std::string uncachedName;
    std::unique_ptr<ScopedFileFaults> faults;

    std::string interrupted;
    std::string occupied;
    std::string killedAfter;
    std::string crashedAfterLink;
    std::string vanished;
    std::string callLog;
    std::string callOrder;

    TamperFromEnvironment() {
        const char* tamper = std::getenv("TOLVANE_TAMPER");
        std::string text = tamper != nullptr ? tamper : "";
        size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            name = text.substr(0, colon);
            plan.alterOnOpen = name.c_str();
            plan.alterOffset = std::strtoull(text.c_str() + colon + 1, nullptr, 10);
        }
        const std::string uncached = Text("TOLVANE_TAMPER_UNCACHED");
        colon = uncached.rfind(':');
        if (colon != std::string::npos) {
            uncachedName = uncached.substr(0, colon);
            plan.alterOnUncachedOpen = uncachedName.c_str();
            plan.alterOffset = std::strtoull(uncached.c_str() + colon + 1, nullptr, 10);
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
        const char* fallback = std::getenv("TOLVANE_RENAME_FALLBACK");
        const bool fallbackAsked = fallback != nullptr && fallback[0] != '\0';
        plan.noReplaceMissing = fallbackAsked;
        plan.noLinks = fallbackAsked && std::strcmp(fallback, "none") == 0;
        crashedAfterLink = Text("TOLVANE_CRASH_AFTER_LINK");
        plan.crashAfterLink = crashedAfterLink.empty() ? nullptr : crashedAfterLink.c_str();
        vanished = Text("TOLVANE_VANISH");
        plan.vanishBeforeRename = vanished.empty() ? nullptr : vanished.c_str();
        g_disks = Text("TOLVANE_DISKS");
        if (!g_disks.empty()) {
            SetDiskLookup(DiskFromEnvironment);
        }
        callLog = Text("TOLVANE_CALL_LOG");
        plan.callOrder = callLog.empty() ? nullptr : &callOrder;
        if (plan.alterOnOpen != nullptr || plan.alterOnUncachedOpen != nullptr ||
            plan.interruptOnOpen != nullptr || plan.occupyOnRename != nullptr ||
            plan.interruptOnRename != nullptr || fallbackAsked || plan.crashAfterLink != nullptr ||
            plan.vanishBeforeRename != nullptr || plan.callOrder != nullptr) {
            faults = std::make_unique<ScopedFileFaults>(plan);
        }
    }

    ~TamperFromEnvironment() {
        if (callLog.empty()) {
            return;
        }
        if (std::FILE* log = std::fopen(callLog.c_str(), "wb")) {
            std::fputs(callOrder.c_str(), log);
            std::fclose(log);
        }
    }

    static std::string Text(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }
};

TamperFromEnvironment g_tamper;  // installed before main() runs, for the whole process

}  // namespace
