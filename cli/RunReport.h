// --report FILE: a record of the run written as it goes, one line per output, flushed when its
// task ends, so an interrupted run leaves a valid report. CSV with a header line (a name ending
// in ".csv") or JSON Lines (".jsonl"). Hashes are XXH3-64 (seed 0) in 16 lower-case hex digits,
// as `xxhsum -H3` prints them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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
};

class RunReport {
public:
    RunReport() = default;
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // Creates the report at `path` (".csv" or ".jsonl"); an existing file is refused, or with
    // `append` (--continue) added to. False with the reason in `error`.
    bool Open(const std::string& path, bool append, std::string& error);

    // Writes the lines of one task and flushes them to the system.
    void AddTask(const std::vector<ReportLine>& lines);

private:
    std::FILE* m_file = nullptr;
    bool m_json = false;
};

// The CSV form of `field`: as it is, or in double quotes (each quote doubled) when it holds a
// comma, a quote, a line break or begins or ends with a space.
std::string CsvField(const std::string& field);

// `text` as a JSON string, quotes included (UTF-8 passed through, control characters escaped).
std::string JsonString(const std::string& text);

struct TaskTable;
struct TaskOutputFile;

// The lines of task `index`: each of `outputs` (its header's facts and hash read from the file,
// a left-out one as skipped) converted `converted` ("now" or "earlier"), or, when `failure` is
// given, one line for the task with that reason. The input members are hashed in the lines of
// outputs; a failed task's line names them without a hash.
std::vector<ReportLine> TaskReportLines(const TaskTable& table, int index,
                                        const std::vector<TaskOutputFile>& outputs,
                                        const std::string& converted, bool verified,
                                        const std::string& failure);
