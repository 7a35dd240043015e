// Whether the card may be formatted after an offload: the last line of such a run.
#pragma once

#include <string>
#include <vector>

// What became of one file of the card in one destination.
enum CopyState {
    COPY_MISSING,   // not written there (a failed or left-out task, a destination that failed)
    COPY_WRITTEN,   // written and named, not read back
    COPY_VERIFIED,  // read back from the device and matched the bytes read from the card
    COPY_FAILED,    // read back and did not match
};

struct CardFile {
    std::string path;               // as the run shows it ("E:\ZOOM0001\ZOOM0001.WAV")
    std::vector<CopyState> copies;  // one per destination, in the order of `destinations`
};

struct OffloadOutcome {
    std::string card;                           // the INPUTs as shown ("E:\")
    std::vector<std::string> cardDisks;         // the whole-disk id of each INPUT; "" unknown
    std::vector<std::string> destinations;      // as shown
    std::vector<std::string> destinationDisks;  // the whole-disk id of each; "" unknown
    bool verified = false;                      // the run read its copies back (--verify)
    std::vector<CardFile> files;                // every file of every INPUT
};

// "safe to format: every file of E:\ verified on 2 copies on 2 disks" when every file was read
// back and matched in at least two destinations that lie on disks known, different from each
// other and from the card's; otherwise "not safe to format: " and the first reason, in this
// order: no read-back, fewer than two destinations, no files, a card whose disk cannot be told,
// then for each destination in turn a disk that cannot be told or is the card's and each file it
// lacks, did not read back or that did not match, and last two destinations on one disk.
std::string FormatVerdict(const OffloadOutcome& outcome);
