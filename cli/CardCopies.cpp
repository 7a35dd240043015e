/*
 * Takes each file of the card through planning, writing, checking and naming. Plan fills m_files,
 * and the other steps work on that list, so it comes first. Each task claims its files in
 * StartTask, feeds them through CardTaskReads::InputRead and releases them in EndTask; CopyTheRest
 * then reads whatever is still not hashed. A file's `hash` is set while it is being read and
 * `hashed` once every byte was seen, and these two decide who may read it next. Verify compares
 * against the hashes taken then and must run before GiveFinalNames, because it reads new copies
 * under their temporary names.
 */
#include "CardCopies.h"

#include <map>

#include "CardFiles.h"
#include "CliOutput.h"
#include "EngineRecording.h"
#include "FinalNames.h"
#include "FolderInputs.h"
#include "OrderedHash.h"
#include "PathQueries.h"
#include "StopRequest.h"

namespace {

// Both read loops below take a read shorter than this as the end of the file.
constexpr uint32_t COPY_BLOCK_BYTES = 4u << 20;  // a multiple of UNCACHED_ALIGNMENT

// Gives an empty string when the system has no text for the error, so callers can append the
// result to a message without a check.
std::string ReasonOf(int32_t error) {
    const std::string reason = SystemReason(error);
    return reason.empty() ? "" : " (" + reason + ")";
}

// A buffer whose address follows UNCACHED_ALIGNMENT, for reads that bypass the cache.
class AlignedBuffer {
public:
    // The extra UNCACHED_ALIGNMENT bytes leave room for `bytes` usable ones after the start has
    // been moved up to an aligned address.
    explicit AlignedBuffer(size_t bytes) : m_bytes(bytes + UNCACHED_ALIGNMENT) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(m_bytes.data());
        // With an alignment of 4096, an address 16 past a boundary is moved up by 4080. One
        // already on a boundary gives 4096 - 0, which the outer remainder turns into 0.
        m_data =
            m_bytes.data() + (UNCACHED_ALIGNMENT - at % UNCACHED_ALIGNMENT) % UNCACHED_ALIGNMENT;
    }
    uint8_t* data() { return m_data; }

private:
    std::vector<uint8_t> m_bytes;
    // Points into m_bytes, so it holds only while that vector keeps its storage.
    uint8_t* m_data = nullptr;
};

// The XXH3 of every byte of `path`, read bypassing the cache where the system allows it
// (`bypassed` false where it did not). False when it cannot be read to its end.
bool HashUncached(const std::string& path, uint64_t& hash, uint64_t& bytes, bool& bypassed,
                  bool& stopped) {
    FileHandle file = FileOpenReadUncached(path.c_str(), &bypassed);
    if (file == NO_FILE) {
        return false;
    }
    AlignedBuffer buffer(COPY_BLOCK_BYTES);
    OrderedHash digest;
    bytes = 0;
    bool failed = false;
    for (;;) {
        // A stop also makes the function return false, so the caller has to look at `stopped`
        // before it takes false for a read error.
        if (StopRequested()) {
            stopped = true;
            break;
        }
        const uint32_t got = FileRead(file, buffer.data(), COPY_BLOCK_BYTES, &failed);
        digest.Add(bytes, buffer.data(), got);
        bytes += got;
        // A file of exactly two blocks takes three reads: the third returns 0 bytes and ends the
        // loop.
        if (got < COPY_BLOCK_BYTES || failed) {
            break;
        }
    }
    FileClose(file);
    uint64_t hashed = 0;
    return !failed && !stopped && digest.Digest(hash, hashed);
}

}  // namespace

// Constructor and destructor are defined here because the header only declares OrderedHash, and
// the unique_ptr in CardOriginal needs the whole type to delete it.
CardCopies::CardCopies() = default;
// Closes what is still open but deletes nothing: temporary files stay on the disk unless
// RemoveTemporaries ran before.
CardCopies::~CardCopies() {
    for (CardOriginal& file : m_files) {
        for (CardCopy& copy : file.copies) {
            FileClose(copy.file);
        }
    }
}

// Gathers the source paths first, then checks each against every destination. Nothing is created
// here, so a refusal leaves no new file behind; the only change on disk is the removal of stale
// temporary files with `continueRun`. After false, m_files may hold just the files checked so far.
bool CardCopies::Plan(const std::vector<CardSource>& sources,
                      const std::vector<std::string>& destinations, bool continueRun,
                      std::string& error) {
    m_destinations = destinations;
    std::vector<std::string> destinationIds;
    for (const std::string& destination : destinations) {
        destinationIds.push_back(FileIdentity(destination));
    }
    // Lets the walk recognise a destination that lies inside the card, in whatever spelling. An
    // empty identity matches nothing, so two folders that cannot be identified are not taken for
    // the same one.
    auto isDestination = [&](const std::string& folder) {
        const std::string id = FileIdentity(folder);
        for (const std::string& other : destinationIds) {
            if (!id.empty() && id == other) {
                return true;
            }
        }
        return false;
    };
    std::map<std::string, std::string> groups;  // the copies' folder name -> the INPUT folder
    // Reserves a folder name below Originals for one source folder. Members from /a/CLIP and again
    // from /a/CLIP share the name, while /a/CLIP and /b/CLIP would mix their files in
    // Originals/CLIP and are refused.
    auto takeGroup = [&](const std::string& name, const std::string& folder) {
        auto found = groups.find(name);
        if (found == groups.end()) {
            groups.emplace(name, folder);
            return true;
        }
        if (FileIdentity(found->second) == FileIdentity(folder)) {
            return true;
        }
        error = "--originals: " + found->second + " and " + folder + " would both be copied into " +
                ORIGINALS_FOLDER + PATH_SEPARATOR + name + "; give folders of different names";
        return false;
    };
    std::vector<std::pair<std::string, std::string>> found;  // source, relative
    for (const CardSource& source : sources) {
        if (!source.folder.empty()) {
            CardTree tree;
            int32_t listError = 0;
            if (!WalkCard(source.folder, tree, listError, isDestination)) {
                error = source.folder + ": cannot be read" + ReasonOf(listError);
                return false;
            }
            const std::string name = FolderName(source.folder);
            if (!takeGroup(name, source.folder)) {
                return false;
            }
            for (const OriginalFile& file : tree.files) {
                found.emplace_back(file.path, name + PATH_SEPARATOR + file.relative);
            }
            // What the walk could not take does not fail the plan; it is only kept for NotTaken.
            for (const std::string& folder : tree.unreadable) {
                m_notTaken.push_back(folder);
            }
            for (const std::string& name : tree.unnamed) {
                m_notTaken.push_back(name);
            }
        }
        for (const std::string& member : source.files) {
            const std::string folder = FolderPart(member);
            const std::string name = FolderName(folder == "." ? "" : folder);
            if (!takeGroup(name, folder)) {
                return false;
            }
            // A member of a file INPUT lands directly below its folder's name: /card/A/x.mov
            // becomes A/x.mov here, and Originals/A/x.mov below the destination.
            found.emplace_back(member, name + PATH_SEPARATOR + FileNamePart(member.c_str()));
        }
    }
    for (const auto& [source, relative] : found) {
        CardOriginal file;
        file.source = source;
        file.relative = std::string(ORIGINALS_FOLDER) + PATH_SEPARATOR + relative;
        FileHandle in = FileOpenRead(source.c_str());
        const bool asked =
            in != NO_FILE && FileLength(in, &file.size) && FileModifiedTime(in, &file.modified);
        // Taken before FileClose, as a later system call may replace the last error.
        const int32_t readError = FileLastError();
        FileClose(in);
        file.identity = FileIdentity(source);
        if (!asked) {
            error = source + ": cannot be read" + ReasonOf(readError);
            return false;
        }
        // Copies are added in the order of `destinations`, so an index into `copies` is also the
        // destination's index. SizesToWrite and m_refused rely on this.
        for (const std::string& destination : destinations) {
            CardCopy copy;
            copy.path = JoinPath(destination, file.relative);
            copy.temporary = TemporaryOutputPath(copy.path);
            if (copy.temporary.empty()) {
                error = copy.path + ": the path is too long";
                return false;
            }
            uint64_t earlierBytes = 0;
            // Only the size is compared here, the bytes not before Verify. For a card file of 1000
            // bytes, an existing copy of 1000 is kept, while one of 999 falls into the refusal
            // below as a taken name.
            copy.earlier =
                continueRun && FileSize(copy.path, earlierBytes) && earlierBytes == file.size;
            if (PathExists(copy.path) && !copy.earlier) {
                error = NameTakenText(copy.path);
                return false;
            }
            if (continueRun && PathExists(copy.temporary) &&
                !FileInUseByOther(copy.temporary.c_str())) {
                FileDelete(copy.temporary.c_str());
            }
            // Asked again after the deletion: the name can still be taken because another run
            // holds it, the deletion failed or this run does not continue an earlier one.
            if (PathExists(copy.temporary)) {
                error = copy.temporary +
                        ": a copy an earlier run left unfinished is in the way; delete it";
                return false;
            }
            file.copies.push_back(copy);
        }
        // Moved because CardOriginal holds a unique_ptr and cannot be copied.
        m_files.push_back(std::move(file));
    }
    return true;
}

// A file that a task is still reading counts with its full size, since `hashed` turns true only in
// CloseCopies, however much of it is already written.
std::vector<uint64_t> CardCopies::SizesToWrite(size_t destination) const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<uint64_t> sizes;
    for (const CardOriginal& file : m_files) {
        if (!file.hashed && destination < file.copies.size() && !file.copies[destination].earlier) {
            sizes.push_back(file.size);
        }
    }
    return sizes;
}

// A destination that cannot take the file is marked and passed over, so that the others still get
// their copy. StartTask calls this with m_lock held, and CopyTheRest without it, when no task
// should be running any more.
void CardCopies::OpenCopies(CardOriginal& file) {
    for (size_t d = 0; d < file.copies.size(); ++d) {
        CardCopy& copy = file.copies[d];
        if (copy.earlier) {
            continue;
        }
        // m_refused is empty until CopyTheRest sets it, so copies opened for a task are not held
        // back here.
        if (d < m_refused.size() && !m_refused[d].empty()) {
            copy.state = COPY_MISSING;
            copy.failure = m_refused[d];
            continue;
        }
        int32_t error = 0;
        if (!MakeFolders(FolderPart(copy.path), &error)) {
            copy.state = COPY_FAILED;
            copy.failure = "Output file can not be created: " + copy.path + ReasonOf(error);
            continue;
        }
        copy.file = FileCreateNew(copy.temporary.c_str());
        if (copy.file == NO_FILE) {
            copy.state = COPY_FAILED;
            copy.failure =
                "Output file can not be created: " + copy.temporary + ReasonOf(FileLastError());
            continue;
        }
        copy.state = COPY_MISSING;  // until it is whole
        // Drops the reason of an earlier attempt; CloseCopies would otherwise take this copy for a
        // failed one and delete it.
        copy.failure.clear();
    }
    // A hash that is set also marks the file as being read, which keeps StartTask from giving it
    // to a second task.
    file.hash = std::make_unique<OrderedHash>(true);
}

// A copy is whole when every byte of its file was read (the hash holds them, without a hole) and
// written; its time is set after its last write, and it reaches the device before it is named.
// The hash is the closing task's alone by now (its reads are over); what the next task asks of
// the file (`hashed`, `hash`) is changed under the lock, after the flush, which must not hold up
// the next task's reads.
void CardCopies::CloseCopies(CardOriginal& file, bool whole) {
    uint64_t hashed = 0;
    // `whole` comes in as the caller's claim and is tested against the hash. If a task read only
    // the first 60 bytes of a 100-byte file, `hashed` does not reach file.size and the copies are
    // dropped.
    whole = whole && file.hash && file.hash->Digest(file.xxh3, hashed) && hashed == file.size &&
            file.hash->Digest64(file.xxh64);
    for (CardCopy& copy : file.copies) {
        if (copy.earlier) {
            // Nothing was written for a kept copy, but it counts as written only once the card's
            // hash is known, as Verify needs that to compare it.
            copy.state = whole ? COPY_WRITTEN : COPY_MISSING;
            continue;
        }
        // This copy was not opened, so the state and reason OpenCopies gave it stand.
        if (copy.file == NO_FILE) {
            continue;
        }
        if (whole && copy.failure.empty()) {
            if (!FileSetModifiedTime(copy.file, file.modified) || !FileFlushToDevice(copy.file)) {
                copy.failure =
                    "Output file can not be written: " + copy.temporary + ReasonOf(FileLastError());
            }
        }
        FileClose(copy.file);
        copy.file = NO_FILE;
        if (whole && copy.failure.empty()) {
            copy.state = COPY_WRITTEN;
            continue;
        }
        FileDelete(copy.temporary.c_str());
        // With the whole file read, a copy's own failure is final: `hashed` becomes true below and
        // CopyTheRest passes the file over. After a partial read the copy is merely missing and
        // gets another try.
        copy.state = whole ? COPY_FAILED : COPY_MISSING;
        if (!whole) {
            copy.failure.clear();  // copied again by a read of its own
        }
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // When not whole, the file ends with `hashed` false and no hash, so a later task or
    // CopyTheRest can claim it again.
    file.hashed = whole;
    file.hash.reset();
}

std::shared_ptr<CardTaskReads> CardCopies::StartTask(const TaskTable& table, int index,
                                                     InputReadObserver* next) {
    // Uses new directly because the constructor is private to CardCopies and its friends, out of
    // reach of std::make_shared.
    std::shared_ptr<CardTaskReads> reads(new CardTaskReads(*this, next));
    reads->m_members.assign(static_cast<size_t>(MAX_MEMBERS), -1);
    const TaskRecord& task = table.tasks[index];
    std::lock_guard<std::mutex> hold(m_lock);
    for (int m = 0; m <= task.lastMember && m < MAX_MEMBERS; ++m) {
        char path[PATH_CAPACITY];
        // Member 0 is the task's input path itself; BuildMemberPath overwrites it for the others.
        // A member whose path cannot be built keeps -1, and its reads are not copied.
        snprintf(path, sizeof path, "%s", task.inputPath);
        if (m > 0 && !BuildMemberPath(table, index, m, path)) {
            continue;
        }
        const std::string identity = FileIdentity(path);
        for (size_t f = 0; f < m_files.size() && !identity.empty(); ++f) {
            CardOriginal& file = m_files[f];
            // Passes over files already read whole and files an earlier task still has open, so
            // two tasks do not write the same copies. An empty identity matches no file.
            if (!file.hashed && !file.hash && file.identity == identity) {
                OpenCopies(file);  // the hash is taken of the task's reads even for no copy
                reads->m_members[static_cast<size_t>(m)] = static_cast<int>(f);
                break;
            }
        }
    }
    return reads;
}

// The next observer gets every slice, also those of members that are not copied. Once EndTask has
// emptied m_members, a slice would reach only that observer.
void CardTaskReads::InputRead(int member, uint64_t offset, const uint8_t* bytes, uint32_t count) {
    if (m_next != nullptr) {
        m_next->InputRead(member, offset, bytes, count);
    }
    if (member >= 0 && static_cast<size_t>(member) < m_members.size()) {
        m_copies.TakeRead(m_members[static_cast<size_t>(member)], offset, bytes, count);
    }
}

// Slices come from two workers and may arrive out of order, so each is written at its own offset
// instead of at the file's current position.
void CardCopies::TakeRead(int f, uint64_t offset, const uint8_t* bytes, uint32_t count) {
    if (f < 0) {
        return;
    }
    CardOriginal& file = m_files[static_cast<size_t>(f)];
    for (CardCopy& copy : file.copies) {
        if (copy.file == NO_FILE) {
            continue;
        }
        // Handed to the device as it is written, so that the flush at its end finds little left.
        if (FileWriteAt(copy.file, bytes, count, offset) == count) {
            FileStartWriteBack(copy.file, offset, count);
        } else {
            // Built before the lock is taken, so that the last error is still that of the write.
            const std::string failure =
                "Output file can not be written: " + copy.temporary + ReasonOf(FileLastError());
            std::lock_guard<std::mutex> hold(m_lock);
            // The first reason is kept; later slices may fail as a result of the same trouble.
            if (copy.failure.empty()) {
                copy.failure = failure;
            }
        }
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // Added even when every copy has failed, as the hash also tells whether the file was read
    // whole. It is set here because StartTask opened the file before handing out the observer.
    file.hash->Add(offset, bytes, count);
}

// Always claims a whole read and leaves it to CloseCopies to find out from the hash. The list is
// cleared so that a second call closes nothing again.
void CardCopies::EndTask(CardTaskReads& reads) {
    for (int f : reads.m_members) {
        if (f >= 0) {
            CloseCopies(m_files[static_cast<size_t>(f)], true);
        }
    }
    reads.m_members.clear();
}

// Works without the lock, so every task must have ended before. A file that cannot be read or
// written does not end the loop: the reason goes into its copies and the next file follows. The
// result is false for a stop alone.
bool CardCopies::CopyTheRest(const std::vector<std::string>& refused) {
    m_refused = refused;
    std::vector<uint8_t> buffer(COPY_BLOCK_BYTES);
    for (CardOriginal& file : m_files) {
        if (file.hashed) {
            continue;
        }
        FileHandle in = FileOpenRead(file.source.c_str());
        if (in == NO_FILE) {
            const std::string reason =
                "Can not open selected input file. " + file.source + ReasonOf(FileLastError());
            // Without the card's bytes there is no hash to check against, so copies kept from an
            // earlier run are marked missing too.
            for (CardCopy& copy : file.copies) {
                copy.state = COPY_MISSING;
                copy.failure = reason;
            }
            continue;
        }
        OpenCopies(file);
        uint64_t offset = 0;
        bool failed = false;
        for (;;) {
            if (StopRequested()) {
                FileClose(in);
                // Deletes the unfinished temporary files and drops the hash before leaving.
                CloseCopies(file, false);
                return false;
            }
            const uint32_t got = FileRead(in, buffer.data(), COPY_BLOCK_BYTES, &failed);
            for (CardCopy& copy : file.copies) {
                // A copy that failed once gets no more bytes, while the others go on. The blocks
                // arrive in order here, so plain sequential writes are enough.
                if (copy.file == NO_FILE || !copy.failure.empty()) {
                    continue;
                }
                if (FileWrite(copy.file, buffer.data(), got) == got) {
                    FileStartWriteBack(copy.file, offset, got);
                } else {
                    copy.failure = "Output file can not be written: " + copy.temporary +
                                   ReasonOf(FileLastError());
                }
            }
            // The read runs to its end even if no copy is left to write, so that the file still
            // gets its hashes.
            file.hash->Add(offset, buffer.data(), got);
            offset += got;
            if (got < COPY_BLOCK_BYTES || failed) {
                break;
            }
        }
        FileClose(in);
        CloseCopies(file, !failed);
        // When no read failed, the byte count did not match the plan: a file planned with 1000
        // bytes that now yields 900 ends here. The reason replaces whatever the copies held
        // before.
        if (!file.hashed) {
            const std::string reason =
                failed ? "Can not read input file: " + file.source
                       : file.source + ": changed while it was copied (not its size any more)";
            for (CardCopy& copy : file.copies) {
                copy.state = COPY_MISSING;
                copy.failure = reason;
            }
        }
    }
    return true;
}

// A mismatch is recorded in the copy and the check goes on to the next one. Files without a hash
// are passed over, having nothing to be compared with.
bool CardCopies::Verify(bool& uncachedEverywhere) {
    uncachedEverywhere = true;
    for (CardOriginal& file : m_files) {
        if (!file.hashed) {
            continue;
        }
        for (CardCopy& copy : file.copies) {
            if (copy.state != COPY_WRITTEN) {
                continue;
            }
            uint64_t hash = 0, bytes = 0;
            bool bypassed = false, stopped = false;
            const bool read = HashUncached(copy.earlier ? copy.path : copy.temporary, hash, bytes,
                                           bypassed, stopped);
            // Has to come before the result is judged, or a stop would be recorded as a failed
            // verification.
            if (stopped) {
                return false;
            }
            // Once false it stays false: a single cached read is enough.
            uncachedEverywhere = uncachedEverywhere && bypassed;
            if (read && bytes == file.size && hash == file.xxh3) {
                copy.state = COPY_VERIFIED;
                continue;
            }
            // This state also keeps GiveFinalNames from naming the copy.
            copy.state = COPY_FAILED;
            copy.failure =
                "verification failed: " + copy.path +
                (read ? " (its bytes differ from the card's)" : " (cannot be read back)");
        }
        // The card's own file again: a reader that once returned wrong bytes is caught here.
        uint64_t hash = 0, bytes = 0;
        bool bypassed = false, stopped = false;
        const bool read = HashUncached(file.source, hash, bytes, bypassed, stopped);
        if (stopped) {
            return false;
        }
        uncachedEverywhere = uncachedEverywhere && bypassed;
        if (read && bytes == file.size && hash == file.xxh3) {
            continue;
        }
        const std::string failure = "verification failed: " + file.source +
                                    (read ? " (the card's file read differently the second time)"
                                          : " (cannot be read a second time)");
        // The hash the copies were checked against is now itself in doubt, so those that had
        // passed fail as well. Copies that failed before keep their own reason.
        for (CardCopy& copy : file.copies) {
            if (copy.state == COPY_VERIFIED || copy.state == COPY_WRITTEN) {
                copy.state = COPY_FAILED;
                copy.failure = failure;
            }
        }
    }
    return true;
}

// Takes both written and verified copies, so it works with or without Verify before it. Kept
// copies already have their final name.
void CardCopies::GiveFinalNames() {
    std::vector<std::string> folders;
    for (CardOriginal& file : m_files) {
        for (CardCopy& copy : file.copies) {
            if ((copy.state != COPY_WRITTEN && copy.state != COPY_VERIFIED) || copy.earlier) {
                continue;
            }
            if (!FileRenameNew(copy.temporary.c_str(), copy.path.c_str())) {
                copy.failure = NameTakenText(copy.path);
                if (!PathExists(copy.path)) {
                    copy.failure = "Output file can not be renamed: " + copy.temporary +
                                   ReasonOf(FileLastError());
                }
                // The temporary file is deleted as well, so a copy that could not be named leaves
                // nothing under either name of its own.
                copy.state = COPY_MISSING;
                FileDelete(copy.temporary.c_str());
                continue;
            }
            const std::string folder = FolderPart(copy.path);
            // Compared only with the last entry. With two destinations the folders alternate, so
            // one may be listed several times, which costs no more than another flush.
            if (folders.empty() || folders.back() != folder) {
                folders.push_back(folder);
            }
        }
    }
    // Flushes the folders after all renames, so that the new names reach the device and not only
    // the files' bytes.
    for (const std::string& folder : folders) {
        FileFlushFolder(folder.c_str());
    }
}

// Closes each file before deleting it, and resets the handle so that the destructor does not close
// it again. Copies that already have their final names stay. No task may still be writing when
// this runs.
void CardCopies::RemoveTemporaries() {
    for (CardOriginal& file : m_files) {
        for (CardCopy& copy : file.copies) {
            FileClose(copy.file);
            copy.file = NO_FILE;
            if (PathExists(copy.temporary)) {
                FileDelete(copy.temporary.c_str());
            }
        }
    }
}
