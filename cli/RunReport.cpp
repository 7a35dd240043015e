#include "RunReport.h"

#include <cstdio>

#include "CliOutput.h"
#include "DisplayWidth.h"
#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "PathQueries.h"
#include "TaskOutputFiles.h"

namespace {

// Every JSON line of ours begins so.
const char kJsonStart[] = "{\"output\":";

const char kCsvHeader[] =
    "output,input_members,input_xxh3,channels,sample_rate,bits,frames,bytes,xxh3,verified,"
    "converted,reason,samples_rounded,samples_clipped,samples_nan\n";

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

std::string MemberPaths(const std::vector<std::pair<std::string, std::string>>& inputs) {
    std::vector<std::string> paths;
    for (const auto& input : inputs) {
        paths.push_back(input.first);
    }
    return CsvMembers(paths);
}

std::string MemberHashes(const std::vector<std::pair<std::string, std::string>>& inputs) {
    std::string text;
    for (size_t m = 0; m < inputs.size(); ++m) {
        text += (m > 0 ? "|" : "") + inputs[m].second;
    }
    return text;
}

bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// True when `text` (a whole report but its cut last line) is one of ours, a CSV one beginning with
// `header`.
bool OurReport(const std::string& text, bool json, const std::string& header) {
    if (!json) {
        return text.empty() || StartsWith(text, header);
    }
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.empty() || !StartsWith(line, kJsonStart) || line.back() != '}') {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The length of `text` up to the end of its last whole line: for CSV a line break outside double
// quotes (a path may hold one), for JSON Lines any line break (strings have theirs escaped).
size_t WholeLinesLength(const std::string& text, bool json) {
    if (json) {
        const size_t last = text.rfind('\n');
        return last == std::string::npos ? 0 : last + 1;
    }
    size_t whole = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;  // a doubled quote inside a field turns it off and on again
        } else if (text[i] == '\n' && !quoted) {
            whole = i + 1;
        }
    }
    return whole;
}

// The file's first `limit` bytes (all of a shorter file), or false with the system's error in
// `error`.
bool ReadStart(FileHandle file, uint64_t limit, std::string& text, int32_t& error) {
    uint64_t length = 0;
    if (!FileLength(file, &length)) {
        error = FileLastError();
        return false;
    }
    length = length < limit ? length : limit;
    text.assign(static_cast<size_t>(length), '\0');
    for (uint64_t done = 0; done < length;) {
        const uint64_t rest = length - done;
        const uint32_t want = rest < (1u << 20) ? static_cast<uint32_t>(rest) : (1u << 20);
        bool failed = false;
        const uint32_t got =
            FileReadAt(file, &text[static_cast<size_t>(done)], want, done, &failed);
        if (got == 0) {
            error = failed ? FileLastError() : 0;
            return false;
        }
        done += got;
    }
    return true;
}

std::string WithReason(const std::string& text, int32_t error) {
    const std::string reason = SystemReason(error);
    return reason.empty() ? text : text + " (" + reason + ")";
}

std::string CsvLine(const ReportLine& line, bool destinations) {
    const bool hasOutput = !line.output.empty() && line.converted != "failed";
    const bool measured = hasOutput && line.converted != "skipped";
    auto number = [&](uint64_t value) { return measured ? std::to_string(value) : std::string(); };
    // The conversion's counts (--bits), of outputs converted now; empty otherwise.
    auto counted = [&](uint64_t value) {
        return measured && line.countsKnown ? std::to_string(value) : std::string();
    };
    return CsvField(line.output) + "," + CsvField(MemberPaths(line.inputs)) + "," +
           MemberHashes(line.inputs) + "," + number(line.channels) + "," + number(line.sampleRate) +
           "," + number(line.bits) + "," + number(line.frames) + "," + number(line.bytes) + "," +
           (measured ? line.hash : "") + "," + (line.verified ? "yes" : "no") + "," +
           line.converted + "," + CsvField(line.reason) + "," + counted(line.counts.changed) + "," +
           counted(line.counts.clipped) + "," + counted(line.counts.nan) +
           (destinations ? "," + CsvField(line.destination) : "") + "\n";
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
    if (!line.destination.empty()) {
        text += ",\"destination\":" + JsonString(line.destination);
    }
    if (measured && line.countsKnown) {
        text += ",\"samples_rounded\":" + std::to_string(line.counts.changed) +
                ",\"samples_clipped\":" + std::to_string(line.counts.clipped) +
                ",\"samples_nan\":" + std::to_string(line.counts.nan);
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

std::string CsvMembers(const std::vector<std::string>& paths) {
    std::string text;
    for (size_t m = 0; m < paths.size(); ++m) {
        text += m > 0 ? "|" : "";
        if (paths[m].find_first_of("|\"") == std::string::npos) {
            text += paths[m];
            continue;
        }
        text += '"';
        for (char c : paths[m]) {
            text += c == '"' ? "\"\"" : std::string(1, c);
        }
        text += '"';
    }
    return text;
}

std::string JsonString(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string json = "\"";
    for (size_t position = 0; position < text.size();) {
        const size_t start = position;
        const char32_t character = NextCharacter(text, position);
        const unsigned char byte = static_cast<unsigned char>(text[start]);
        if (character == 0xFFFD && position == start + 1) {
            json += "\\\\x";  // a byte that is not UTF-8: \xNN, as text
            json += kHex[byte >> 4];
            json += kHex[byte & 0x0F];
        } else if (byte == '"' || byte == '\\') {
            json += '\\';
            json += static_cast<char>(byte);
        } else if (byte < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json.append(text, start, position - start);
        }
    }
    return json + "\"";
}

RunReport::~RunReport() {
    FileClose(m_file);
}

// A new report is created exclusively, so a file that is not ours is never overwritten; an
// existing one is read whole before anything is added to it.
bool RunReport::Open(const std::string& path, bool append, std::string& error, bool destinations) {
    const std::string lower = Lower(path);
    m_json = EndsWith(lower, ".jsonl");
    m_destinations = destinations;
    // Several destinations: a column at the end names each line's.
    m_header = kCsvHeader;
    if (destinations) {
        m_header.insert(m_header.size() - 1, ",destination");
    }
    m_path = path;
    if (!m_json && !EndsWith(lower, ".csv")) {
        error = "--report takes a file name ending in .csv, .jsonl or .html, not '" + path + "'";
        return false;
    }
    if (!FileNameExists(path.c_str())) {
        m_file = FileCreateNew(path.c_str());
        if (m_file == NO_FILE) {
            error = WithReason(path + ": the report cannot be created", FileLastError());
            return false;
        }
        if (!m_json) {
            AddText(m_header);
        }
        if (!m_failure.empty()) {
            error = m_failure;
            FileClose(m_file);
            m_file = NO_FILE;
            FileDelete(path.c_str());  // ours, just created: nothing is left behind
            return false;
        }
        return true;
    }
    if (!append) {
        error = path + ": the report file exists; give another name (or --continue to add to it)";
        return false;
    }
    m_file = FileOpenUpdate(path.c_str());
    // Its start first: a file of another kind (a recording of gigabytes) is refused unread.
    const std::string start = m_json ? kJsonStart : m_header;
    std::string text;
    int32_t readError = 0;
    const bool read = m_file != NO_FILE && ReadStart(m_file, start.size(), text, readError) &&
                      (!StartsWith(text, start) || ReadStart(m_file, UINT64_MAX, text, readError));
    if (!read) {
        error = WithReason(path + ": the report cannot be opened to add to it",
                           m_file == NO_FILE ? FileLastError() : readError);
        return false;
    }
    // A crash while a line was written leaves it cut: it goes, and --continue writes its task's
    // lines again.
    const size_t whole = WholeLinesLength(text, m_json);
    const std::string cut = text.substr(whole);
    text.resize(whole);
    // What a cut line of ours can be: the start of a line of ours, or any CSV line behind our
    // header.
    const std::string lineStart = m_json ? kJsonStart : whole == 0 ? m_header : "";
    const bool cutOurs = StartsWith(cut, lineStart) || StartsWith(lineStart, cut);
    if (!OurReport(text, m_json, m_header) || !cutOurs) {
        error = path +
                ": not a report written by tolvane-cli; --continue adds only to its own "
                "reports, and the file was left as it is";
        return false;
    }
    if (!cut.empty() && !FileSetLength(m_file, whole)) {
        error = WithReason(path + ": the cut last line of the report cannot be removed",
                           FileLastError());
        return false;
    }
    m_length = whole;
    if (!m_json && whole == 0) {
        AddText(m_header);
    }
    error = m_failure;
    return m_failure.empty();
}

// One write at the end of what the file holds, then the flush to the device; a failure cuts the
// file back to where it was, so the report stays whole.
void RunReport::AddText(const std::string& text) {
    if (m_file == NO_FILE || !m_failure.empty()) {
        return;
    }
    const uint32_t count = static_cast<uint32_t>(text.size());
    const uint32_t written = FileWriteAt(m_file, text.data(), count, m_length);
    int32_t error = written == count ? 0 : FileLastError();
    if (written == count && !FileFlushToDevice(m_file)) {
        error = FileLastError();
    } else if (written == count) {
        m_length += count;
        return;
    }
    FileSetLength(m_file, m_length);
    m_failure = WithReason(m_path + ": the report cannot be written", error);
    if (error == 0) {
        m_failure += " (disk full?)";
    }
}

void RunReport::AddTask(const std::vector<ReportLine>& lines) {
    std::string text;
    for (const ReportLine& line : lines) {
        text += m_json ? JsonLine(line) : CsvLine(line, m_destinations);
    }
    AddText(text);
}

std::string SameFileAsReport(const std::string& report, const std::vector<std::string>& others) {
    const std::string identity = FileIdentity(report);
    for (const std::string& other : others) {
        if (SameFilePath(report, other) || (!identity.empty() && FileIdentity(other) == identity)) {
            return other;
        }
    }
    return "";
}

std::vector<ReportLine> TaskReportLines(const TaskTable& table, int index,
                                        const std::vector<TaskOutputFile>& outputs,
                                        const std::string& converted, bool verified,
                                        const std::string& failure,
                                        const SampleConversionResult* conversion,
                                        const PassedHashes& passed, bool hashInputs) {
    // A passed hash stands for the file while the file is as long as the bytes that passed.
    auto hashOf = [](const std::map<int32_t, PassedHash>& hashes, int32_t key,
                     const std::string& path, uint64_t* bytes) {
        auto found = hashes.find(key);
        uint64_t length = 0;
        if (found != hashes.end() && FileSize(path, length) && length == found->second.bytes) {
            if (bytes != nullptr) {
                *bytes = length;
            }
            return HashText(found->second.hash);
        }
        return HashWholeFile(path, bytes);
    };
    std::vector<std::pair<std::string, std::string>> inputs;
    for (int m = 0; IsTaskIndex(index) && m <= table.tasks[index].lastMember; ++m) {
        char path[PATH_CAPACITY];
        snprintf(path, sizeof path, "%s", table.tasks[index].inputPath);  // a single file too
        // A failed or stopped task's members are named, not read again: a stop is not kept
        // waiting for the hash of a long recording.
        if (m == 0 || BuildMemberPath(table, index, m, path)) {
            inputs.emplace_back(path, failure.empty() && hashInputs
                                          ? hashOf(passed.members, m, path, nullptr)
                                          : "");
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
    for (size_t k = 0; k < outputs.size(); ++k) {
        const TaskOutputFile& output = outputs[k];
        ReportLine line;
        line.output = output.path;
        if (conversion != nullptr && conversion->converted && k < conversion->outputs.size()) {
            line.countsKnown = true;
            line.counts = conversion->outputs[k];
        }
        line.inputs = inputs;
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
        line.hash = hashOf(passed.outputs, output.channel, output.path, &line.bytes);
        line.verified = verified;
        line.converted = converted;
        lines.push_back(line);
    }
    return lines;
}
