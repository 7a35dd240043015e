/*
 * Gathers the facts about a finished task and writes them as rows of a CSV or JSON Lines file.
 * Open has to succeed before AddTask has any effect: it picks the format from the name's ending
 * and leaves the file open for appending until the destructor closes it. TaskReportLines reads
 * members and outputs from the disk, so the outputs must be complete when it is called. AddTask
 * flushes after each task, so the rows handed over so far do not wait in the program's buffer.
 */
#include "RunReport.h"

#include "FileAccess.h"
#include "RecordingChain.h"
#include "TaskOutputFiles.h"
#include "TaskTable.h"

namespace {

// The twelve names stand in the order in which CsvLine writes its fields; a column added to one
// must be added to the other at the same place.
const char kCsvHeader[] =
    "output,input_members,input_xxh3,channels,sample_rate,bits,frames,bytes,xxh3,verified,"
    "converted,reason\n";

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size test comes first because the unsigned subtraction would wrap around for a text
    // shorter than `tail`.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Several members in one CSV field: separated by '|', which no Windows file name holds.
std::string Joined(const std::vector<std::pair<std::string, std::string>>& inputs, bool hashes) {
    std::string text;
    for (size_t m = 0; m < inputs.size(); ++m) {
        // Paths and hashes are joined in the same order, so the second hash belongs to the second
        // path. Members without a hash still get their separators: two of them give "|".
        text += (m > 0 ? "|" : "") + (hashes ? inputs[m].second : inputs[m].first);
    }
    return text;
}

std::string CsvLine(const ReportLine& line) {
    const bool hasOutput = !line.output.empty() && line.converted != "failed";
    const bool measured = hasOutput && line.converted != "skipped";
    // A figure that was not measured becomes an empty field, so it cannot be mistaken for a real
    // 0. A skipped output keeps its name but has no figures.
    auto number = [&](uint64_t value) { return measured ? std::to_string(value) : std::string(); };
    // Only paths and the reason go through CsvField. `converted` is written as it is, so it must
    // hold no comma, quote or line break.
    return CsvField(line.output) + "," + CsvField(Joined(line.inputs, false)) + "," +
           Joined(line.inputs, true) + "," + number(line.channels) + "," +
           number(line.sampleRate) + "," + number(line.bits) + "," + number(line.frames) + "," +
           number(line.bytes) + "," + (measured ? line.hash : "") + "," +
           (line.verified ? "yes" : "no") + "," + line.converted + "," + CsvField(line.reason) +
           "\n";
}

std::string JsonLine(const ReportLine& line) {
    const bool measured = !line.output.empty() && line.converted != "failed" &&
                          line.converted != "skipped";
    std::string text = "{\"output\":" + (line.output.empty() ? "null" : JsonString(line.output)) +
                       ",\"input_members\":[";
    for (size_t m = 0; m < line.inputs.size(); ++m) {
        text += (m > 0 ? "," : "") + std::string("{\"path\":") + JsonString(line.inputs[m].first) +
                ",\"xxh3\":" + JsonString(line.inputs[m].second) + "}";
    }
    text += "]";
    // Where CSV leaves fields empty, the JSON object leaves these keys out altogether.
    if (measured) {
        text += ",\"channels\":" + std::to_string(line.channels) +
                ",\"sample_rate\":" + std::to_string(line.sampleRate) +
                ",\"bits\":" + std::to_string(line.bits) +
                ",\"frames\":" + std::to_string(line.frames) +
                ",\"bytes\":" + std::to_string(line.bytes) + ",\"xxh3\":" + JsonString(line.hash);
    }
    text += std::string(",\"verified\":") + (line.verified ? "true" : "false") +
            ",\"converted\":" + JsonString(line.converted);
    if (!line.reason.empty()) {
        text += ",\"reason\":" + JsonString(line.reason);
    }
    return text + "}\n";
}

}  // namespace

// A field with a comma, a quote, a line break or a space at either end is put in quotes, and
// quotes inside it are doubled: a,"b" becomes "a,""b""". Other text is returned unchanged.
std::string CsvField(const std::string& field) {
    const bool quoted = field.find_first_of(",\"\r\n") != std::string::npos ||
                        (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quoted) {
        return field;
    }
    std::string text = "\"";
    for (char c : field) {
        text += c == '"' ? "\"\"" : std::string(1, c);
    }
    return text + "\"";
}

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (char c : text) {
        // Where char is signed, a byte such as 0xE3 is negative and would pass the test below for
        // a control character.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

RunReport::~RunReport() {
    // The file is null when Open was not called or failed, and fclose must not be given a null
    // pointer.
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

// A new report is created exclusively first, so a file that is not ours is never overwritten.
bool RunReport::Open(const std::string& path, bool append, std::string& error) {
    // The lowered copy serves only to test the ending, so "Run.CSV" is accepted; the file itself
    // is opened under the name as given.
    const std::string lower = Lower(path);
    m_json = EndsWith(lower, ".jsonl");
    if (!m_json && !EndsWith(lower, ".csv")) {
        error = "--report takes a file name ending in .csv or .jsonl, not '" + path + "'";
        return false;
    }
    bool created = false;
    if (!FileNameExists(path.c_str())) {
        FileHandle file = FileCreateNew(path.c_str());
        created = file != NO_FILE;
        FileClose(file);
    } else if (!append) {
        error = path + ": the report file exists; give another name (or --continue to add to it)";
        return false;
    }
    // Append mode keeps the rows already there, and binary mode keeps "\n" from becoming "\r\n" on
    // Windows.
    m_file = std::fopen(path.c_str(), "ab");
    if (m_file == nullptr) {
        error = path + ": the report cannot be written";
        return false;
    }
    // Where an append stream first stands is left to the C library, so ftell tells the size only
    // after this seek.
    std::fseek(m_file, 0, SEEK_END);
    // The header goes only into a new or empty file, so continuing a report does not repeat it
    // among the rows.
    if (!m_json && (created || std::ftell(m_file) == 0)) {
        std::fputs(kCsvHeader, m_file);
        std::fflush(m_file);
    }
    return true;
}

void RunReport::AddTask(const std::vector<ReportLine>& lines) {
    if (m_file == nullptr) {
        return;
    }
    for (const ReportLine& line : lines) {
        std::fputs((m_json ? JsonLine(line) : CsvLine(line)).c_str(), m_file);
    }
    std::fflush(m_file);
}

// A failed task yields one line without an output, whatever `outputs` holds. Otherwise there is
// one line per output, each repeating all the inputs.
std::vector<ReportLine> TaskReportLines(const TaskTable& table, int index,
                                        const std::vector<TaskOutputFile>& outputs,
                                        const std::string& converted, bool verified,
                                        const std::string& failure) {
    std::vector<std::pair<std::string, std::string>> inputs;
    // `lastMember` is itself included: 2 means the members 0, 1 and 2. An index that is no task
    // leaves the inputs empty.
    for (int m = 0; IsTaskIndex(index) && m <= table.tasks[index].lastMember; ++m) {
        char path[PATH_CAPACITY];
        snprintf(path, sizeof path, "%s", table.tasks[index].inputPath);  // a single file too
        // A failed or stopped task's members are named, not read again: a stop is not kept
        // waiting for the hash of a long recording.
        if (m == 0 || BuildMemberPath(table, index, m, path)) {
            inputs.emplace_back(path, failure.empty() ? HashWholeFile(path) : "");
        }
    }
    std::vector<ReportLine> lines;
    if (!failure.empty()) {
        ReportLine line;
        line.inputs = inputs;
        line.converted = "failed";
        line.reason = failure;
        lines.push_back(line);
        return lines;
    }
    for (const TaskOutputFile& output : outputs) {
        ReportLine line;
        line.output = output.path;
        line.inputs = inputs;
        // Nothing is read from the disk for an output left out, so this comes before the
        // inspection.
        if (output.leftOut) {
            line.converted = "skipped";
            line.reason = "silent: left out";
            lines.push_back(line);
            continue;
        }
        const OutputFileFacts facts = InspectOutputFile(output.path);
        line.channels = facts.channels;
        line.sampleRate = facts.sampleRate;
        line.bits = facts.bits;
        line.frames = facts.frames;
        // The call is also handed `line.bytes` to fill, which nothing else here sets.
        line.hash = HashWholeFile(output.path, &line.bytes);
        // The result holds for the task as a whole, so its measured outputs all carry the same
        // value.
        line.verified = verified;
        line.converted = converted;
        lines.push_back(line);
    }
    return lines;
}
