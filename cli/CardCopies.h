// --originals: every file of each INPUT copied bit for bit into each destination, in the folder
// "Originals" beside the outputs (Originals/<the INPUT folder's name>/<its path on the card>), with
// its modification time. A member a task reads is copied from the bytes the block runner reads for
// the split (InputReadObserver): the card is read once. A file no task reads whole is copied by a
// read of its own when the tasks are done. Each copy is written under its hidden temporary name
// and gets its final name only when whole (and read back, with --verify); a name is never
// replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EngineIo.h"
#include "EngineRecords.h"
#include "FormatVerdict.h"

class OrderedHash;

constexpr const char* ORIGINALS_FOLDER = "Originals";

// One file of the card in one destination.
struct CardCopy {
    std::string path;       // its final path
    std::string temporary;  // the hidden name it is written under until it is whole
    FileHandle file = NO_FILE;
    CopyState state = COPY_MISSING;
    std::string failure;   // why it is missing or failed; empty: none
    bool earlier = false;  // --continue: an earlier run's copy under the final name, kept
};

// One file of the card.
struct CardOriginal {
    std::string source;    // on the card
    std::string identity;  // FileIdentity: a task's member is known by it in any spelling
    std::string relative;  // below each destination's root, with the system's separators
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds since 1970-01-01 UTC (FileModifiedTime)
    bool hashed = false;   // every byte was read once, and these are their hashes
    uint64_t xxh3 = 0;
    uint64_t xxh64 = 0;
    std::unique_ptr<OrderedHash> hash;  // while a task reads it
    std::vector<CardCopy> copies;       // one per destination
};

// The INPUTs whose files are copied: a folder INPUT's whole tree (CardFiles.h), a file INPUT its
// members as the tasks found them.
struct CardSource {
    std::string folder;              // a folder INPUT; empty for files of file INPUTs
    std::vector<std::string> files;  // the members of the file INPUTs' tasks (folder empty)
};

class CardCopies;

// What one task reads of the card's files: its members' copies written from those reads, each
// slice passed on to the task's other observer (the report's). Each task has its own: the task
// before may still be ending on the run's finisher while this one is read.
class CardTaskReads final : public InputReadObserver {
public:
    void InputRead(int member, uint64_t offset, const uint8_t* bytes, uint32_t count) override;

private:
    friend class CardCopies;
    CardTaskReads(CardCopies& copies, InputReadObserver* next) : m_copies(copies), m_next(next) {}

    CardCopies& m_copies;
    InputReadObserver* m_next;
    std::vector<int> m_members;  // per member of the task: its file; -1: none
};

class CardCopies {
public:
    CardCopies();
    ~CardCopies();
    CardCopies(const CardCopies&) = delete;
    CardCopies& operator=(const CardCopies&) = delete;

    // Finds every file to copy into each of `destinations` (their roots). False when a card
    // cannot be listed, two INPUTs would copy into one folder, a copy's final name or temporary
    // name is taken, or a file cannot be asked for its size and time, with the reason in `error`.
    // With `continueRun`, a final name that holds a file of the card's size is an earlier run's
    // copy, kept (and read back with --verify), and a temporary file no other run holds is
    // removed.
    // Files the walk could not take (unreadable folders, names this system cannot pass on) are
    // listed in `notTaken`: they keep the card from being safe to format.
    bool Plan(const std::vector<CardSource>& sources, const std::vector<std::string>& destinations,
              bool continueRun, std::string& error);

    // The sizes of the files still to be written into destination `destination`. Asked while
    // the task before ends on the finisher.
    std::vector<uint64_t> SizesToWrite(size_t destination) const;

    // Before task `index` is let go: its members among the files to copy (and not read by a
    // task still ending) get their copies created, to be written from what the task reads
    // through the observer returned, which tells `next` (the report's; null: none) every slice
    // too.
    std::shared_ptr<CardTaskReads> StartTask(const TaskTable& table, int index,
                                             InputReadObserver* next);
    // When the task has ended: a member read whole is closed on every destination with its time;
    // one read in part (a failed, stopped or shortened task) is deleted, for the read of its own.
    // On the finisher, while the next task is read.
    void EndTask(CardTaskReads& reads);

    // Copies every file no task read whole, each by one read of its own; into no destination
    // whose entry in `refused` (by destination) holds a reason (no space left). False when
    // stopped.
    bool CopyTheRest(const std::vector<std::string>& refused);

    // --verify: every copy read back from the device, bypassing the cache where the system allows,
    // and compared with the hash of the card's bytes as read; then every file of the card read a
    // second time the same way and compared. `uncachedEverywhere` is false when some read could
    // not bypass the cache. False when stopped.
    bool Verify(bool& uncachedEverywhere);

    // Gives every whole copy that did not fail its final name, never replacing a file.
    void GiveFinalNames();

    // Deletes the temporary files of the copies (a stopped run).
    void RemoveTemporaries();

    const std::vector<CardOriginal>& Files() const { return m_files; }
    const std::vector<std::string>& NotTaken() const { return m_notTaken; }

private:
    friend class CardTaskReads;

    // Creates the file's copies under their temporary names and starts its hash.
    void OpenCopies(CardOriginal& file);
    void CloseCopies(CardOriginal& file, bool whole);
    // A slice a task read of file `f` (-1: not one to copy), written into its copies.
    void TakeRead(int f, uint64_t offset, const uint8_t* bytes, uint32_t count);

    std::vector<std::string> m_destinations;
    std::vector<CardOriginal> m_files;
    std::vector<std::string> m_notTaken;
    // The two workers of a task read at once, and a task starts (and its space is checked) while
    // the one before ends on the finisher: the hashes, each file's `hashed` and whether a task
    // reads it (its `hash`) and the copies' failures are changed under this lock. A file's copies
    // are written by the one task reading it, without it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_refused;  // per destination: why it takes no more copies
};
