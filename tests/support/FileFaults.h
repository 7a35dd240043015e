// A file layer for tests: counts every call and fails the N-th call of one chosen operation,
// or makes that write short. Linked into the tests' engine in place of the straight layer.
#pragma once

#include <cstdint>
#include <string>

enum FileOp {
    FILE_OP_OPEN,
    FILE_OP_CREATE,
    FILE_OP_READ,
    FILE_OP_WRITE,
    FILE_OP_SEEK,
    FILE_OP_DELETE,
    FILE_OP_COUNT
};

struct FileFaultPlan {
    FileOp op = FILE_OP_COUNT;      // FILE_OP_COUNT: nothing fails, calls are only counted
    int failAtCall = 0;             // 1-based number of the call of `op` that fails
    bool shortWrite = false;        // the failing write stores half of its bytes instead of none
    bool silent = false;            // the short write comes back without an error code, as a
                                    //   write on a full disk does under Wine
    FileOp alsoOp = FILE_OP_COUNT;  // a second fault, for failures while handling the first
    int alsoAtCall = 0;
    const char* alterOnOpen = nullptr;  // a file whose path ends so gets one byte changed on the
    uint64_t alterOffset = 0;           //   disk at this offset before it is opened for reading
    const char* alterOnUncachedOpen = nullptr;  // the same (at `alterOffset`, once) before the file
                                                //   is opened by FileOpenReadUncached
    const char* interruptOnOpen = nullptr;  // a file whose path ends so raises `interruptSignal`
    int interruptSignal = 2;                //   (SIGINT) when it is opened for reading (once)
    const char* occupyOnRename = nullptr;   // a rename to a path ending so finds that name taken:
                                            //   another program creates it just before (once)
    const char* interruptOnRename = nullptr;  // a rename to a path ending so raises
    int renameSignal = 9;                     //   `renameSignal` (SIGKILL) right after it (once)
    // A disk without the no-replace rename: renames go through the link fallback, or with
    // `noLinks` too (exFAT) through the rename after the check that the name is free.
    bool noReplaceMissing = false;
    bool noLinks = false;
    const char* crashAfterLink = nullptr;      // a fallback rename to a path ending so is killed
                                               //   (SIGKILL) between its link and its unlink (once)
    const char* vanishBeforeRename = nullptr;  // a rename from a path ending so finds its file
                                               //   gone: deleted just before (once)
    std::string* callOrder = nullptr;          // when given: a line for each flush ("flush
                                               //   FILE" of a file it created, "flush folder
                                               //   DIR") and rename ("rename TO")
    int calls[FILE_OP_COUNT] = {};  // calls seen so far, per operation
    bool fired = false;             // the planned fault happened
};

// Installs `plan` for the calls that follow (nullptr: plain pass-through) for as long as it lives.
class ScopedFileFaults {
public:
    explicit ScopedFileFaults(FileFaultPlan& plan);
    ~ScopedFileFaults();
    ScopedFileFaults(const ScopedFileFaults&) = delete;
    ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
};
