// Progress of a run on stderr: on a terminal one line redrawn in place, otherwise one line per
// finished task, or (quiet) only the tasks that failed.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

struct TaskTable;

enum class DisplayMode {
    QUIET,  // failures and a stop only
    LINES,  // one plain line per finished task: no control characters
    LIVE,   // a terminal: one line redrawn in place while a task runs
};

// QUIET with --quiet; otherwise LIVE on a terminal, LINES into a file or pipe.
DisplayMode ChooseDisplay(bool quiet);

class ProgressDisplay {
public:
    ProgressDisplay(DisplayMode mode, std::FILE* out, int columns);

    // The batches that follow are a round of a longer run: their task 0 is number `first` + 1
    // of `total`.
    void SetRound(int first, int total);

    // The job has just taken the next task of a batch of `count` tasks.
    void TaskStarted(int count);

    // Called after every step of the running task; redraws at most ten times a second.
    void Update(const TaskTable& table);

    // Task `index` was converted by an earlier run (--continue): its line says `stateText` and
    // nothing of sizes or shortfalls, this run converted none of it; none with --quiet.
    void TaskConvertedEarlier(const TaskTable& table, int index, const char* stateText);

    // The task has ended: done after converting `bytesConverted` data bytes, or failed with
    // `stateText` (the reason) when `failed`. Its time runs from `started` (TaskStart when it
    // began; null: the task now under way), for a task that ends while the next one runs.
    void TaskEnded(const TaskTable& table, int index, const char* stateText, bool failed,
                   uint64_t bytesConverted,
                   const std::chrono::steady_clock::time_point* started = nullptr);

    // When the task now under way began (TaskStarted).
    std::chrono::steady_clock::time_point TaskStart() const { return m_start; }

    // The run only reads its recordings (--levels, the dry run's level pass): its totals line
    // says "read", and a stop has no outputs to delete.
    void SetReadingOnly() { m_readingOnly = true; }

    // Files of folder INPUTs that could not be added: the totals line counts them.
    void CountRefusedFiles(int count) { m_refusedFiles = count; }

    // Sub-folders of folder INPUTs that could not be read: the totals line counts them.
    void CountSkippedFolders(int count) { m_skippedFolders = count; }
    // Where tasks failed, with several destinations ("2 in /mnt/b"): said with the failed count.
    void SetDestinationFailures(std::string text) { m_destinationFailures = std::move(text); }

    // The run (all its rounds) has ended without a stop: one line with the totals, when it had
    // several tasks.
    void RunEnded();

    // The run was stopped while task `index` was under way (`outputsDeleted`: it had outputs).
    void Stopped(const TaskTable& table, int index, bool outputsDeleted);

private:
    using Clock = std::chrono::steady_clock;

    void Draw(const TaskTable& table);
    void ClearLine();
    double SecondsSinceStart() const;

    DisplayMode m_mode;
    std::FILE* m_out;
    int m_columns;
    int m_count = 0;             // tasks in the batch, or in the whole run of rounds
    int m_first = 0;             // tasks of the run before this round
    int m_total = 0;             // tasks of the run; 0: one batch only
    Clock::time_point m_start;   // of the current task
    Clock::time_point m_lastDraw;
    size_t m_drawnLength = 0;    // characters of the live line now on screen
    Clock::time_point m_runStart;
    int m_converted = 0;            // tasks of the run done so far
    int m_failed = 0;               // tasks of the run failed so far
    int m_refusedFiles = 0;         // files of folder INPUTs that could not be added
    int m_skippedFolders = 0;       // sub-folders of folder INPUTs that could not be read
    std::string m_destinationFailures;
    uint64_t m_bytesConverted = 0;  // data bytes of the tasks done
    bool m_readingOnly = false;     // nothing is written: "read", never "converted" or "deleted"
};

// The display on stderr of a pass that only reads its recordings: --levels, the dry run's and
// --continue's reading of silent outputs.
class ReadingDisplay final : public ProgressDisplay {
public:
    explicit ReadingDisplay(DisplayMode mode);
};
