// --report FILE: a record of the run written as it goes, one line per output. Each task's lines
// go out in one write and are flushed to the device when the task has ended (after its outputs
// got their final names), so every line describes a file that stands under its name; a crash
// before the flush loses only lines that --continue writes again. CSV with a header line (a name
// ending in ".csv") or JSON Lines (".jsonl"). Hashes are XXH3-64 (seed 0) in 16 lower-case hex
// digits, as `xxhsum -H3` prints them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "EngineIo.h"
#include "EngineRecording.h"

// One line: an output, or a task that failed (no output, the reason).
struct ReportLine {
    std::string output;  // the output's path; empty for a failed task
    std::vector<std::pair<std::string, std::string>> inputs;  // member paths and their hashes
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bits = 0;
    uint64_t frames = 0;
    uint64_t bytes = 0;
    std::string hash;  // of all the output's bytes
    bool verified = false;
    std::string converted;  // "now", "earlier", "skipped" (a silent output left out), "failed"
    std::string reason;     // why it failed or was skipped
    // What converting its samples did (--bits), known for an output converted now.
    bool countsKnown = false;
    ConversionCounts counts;
    std::string destination;  // with several destinations: the one the line is of, as given
};

class RunReport {
public:
    RunReport() = default;
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // Creates the report at `path` (".csv" or ".jsonl"); an existing file is refused, or with
    // `append` (--continue) added to when it is a report of ours: a CSV file that begins with our
    // header line, JSON Lines each of ours (an empty file too). A last line cut short by a crash
    // is removed first. False with the reason in `error`; a file this call created is removed.
    // `destinations`: the run writes several; each line names its own (a CSV column at the end,
    // so the header differs from a run's with one, and neither adds to the other's report).
    bool Open(const std::string& path, bool append, std::string& error, bool destinations = false);

    // Writes the lines of one task in one write and flushes them to the device. A failed write is
    // taken back and ends the report: nothing more is written, and Failure() says why.
    void AddTask(const std::vector<ReportLine>& lines);

    // Why the report could not be written to the end; empty while it could.
    const std::string& Failure() const { return m_failure; }

private:
    void AddText(const std::string& text);

    FileHandle m_file = NO_FILE;
    uint64_t m_length = 0;  // what the file holds so far: lines are written at its end
    bool m_json = false;
    bool m_destinations = false;
    std::string m_header;  // of a CSV report
    std::string m_path;
    std::string m_failure;
};

// The first of `others` that names the same file as `report` (by its path, or the file it is);
// empty when none does.
std::string SameFileAsReport(const std::string& report, const std::vector<std::string>& others);

// The CSV form of `field`: as it is, or in double quotes (each quote doubled) when it holds a
// comma, a quote, a line break or begins or ends with a space.
std::string CsvField(const std::string& field);

// Several paths in one CSV field, separated by '|'; a path that holds a '|' or a '"' is written in
// double quotes, each of its quotes doubled (no Windows file name holds either character).
std::string CsvMembers(const std::vector<std::string>& paths);

// `text` as a JSON string, quotes included: UTF-8 passed through, control characters escaped; a
// byte that starts no well-formed UTF-8 character becomes the four characters \xNN (lower-case
// hex digits), as the console shows control bytes.
std::string JsonString(const std::string& text);

struct TaskTable;
struct TaskOutputFile;

// A file's XXH3-64 taken from its bytes as they passed, and how many they were.
struct PassedHash {
    uint64_t hash = 0;
    uint64_t bytes = 0;
};

// What the task's run hashed as it read and wrote: by member index, and by output (its first
// channel). A file without an entry, or that is no longer as long as the bytes that passed, is
// read to be hashed.
struct PassedHashes {
    std::map<int, PassedHash> members;
    std::map<int32_t, PassedHash> outputs;
};

// The lines of task `index`: each of `outputs` (its header's facts and hash read from the file,
// a left-out one as skipped) converted `converted` ("now" or "earlier"), or, when `failure` is
// given, one line for the task with that reason. `conversion`: what converting each output's
// samples did (--bits), for outputs converted now; null: none. The input members are hashed in the
// lines of outputs, from `passed` where it has them (unless `hashInputs` is false: the HTML page
// shows no input hashes, and needs no second read of the card); a failed task's line names them
// without a hash.
std::vector<ReportLine> TaskReportLines(const TaskTable& table, int index,
                                        const std::vector<TaskOutputFile>& outputs,
                                        const std::string& converted, bool verified,
                                        const std::string& failure,
                                        const SampleConversionResult* conversion = nullptr,
                                        const PassedHashes& passed = PassedHashes(),
                                        bool hashInputs = true);
