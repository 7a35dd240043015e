/*
 * Turns the tasks of a run into entries of one HTML page and keeps the page's running totals.
 * RequestPicture gives the engine the address of a LevelColumns to fill while the task runs;
 * AddTask then moves those columns into the recording that TaskRecording builds, adds the task to
 * m_summary and passes both to m_file. Open comes first, as it resets the summary and opens the
 * file, and End comes last to mark the page complete.
 */
#include "HtmlRunPage.h"

#include <cstdio>
#include <set>

#include "EngineFormat.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "RunReport.h"
#include "TaskOutputFiles.h"
#include "TaskWarnings.h"

namespace {

// Only `text` is folded, and only A to Z, so `end` must be given in lower case: "RUN.HTML" ends
// with ".html", but nothing ends with ".HTML".
bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) {
        return false;
    }
    for (size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (c != end[i]) {
            return false;
        }
    }
    return true;
}

// "48 kHz, 24-bit, 32 channels"; "96 kHz, 32-bit float, 2 channels"; "44.1 kHz, ...".
std::string FormatText(const TaskRecord& task) {
    char rate[32];
    if (task.sampleRate % 1000 == 0) {
        std::snprintf(rate, sizeof rate, "%u kHz", static_cast<unsigned>(task.sampleRate / 1000));
    } else {
        // %g drops trailing zeros: 44100 / 1000.0 prints as 44.1, 88200 as 88.2.
        std::snprintf(rate, sizeof rate, "%g kHz", task.sampleRate / 1000.0);
    }
    return std::string(rate) + ", " + std::to_string(task.bitsPerSample) + "-bit" +
           (task.floatSamples != 0 ? " float" : "") + ", " + std::to_string(task.channels) +
           (task.channels == 1 ? " channel" : " channels");
}

// The input channels of output `output` (its first channel and width): the list's, or the
// layout's run of channels from the first.
std::vector<int32_t> OutputChannels(const OutputList* list, int32_t first, int32_t width) {
    // A chosen output is found by its first channel and may skip channels: with {3, 7} in the
    // list, first 3 returns both. Without a match the channels are counted up, so first 2 and
    // width 2 give 2 and 3.
    if (list != nullptr) {
        for (const std::vector<int32_t>& channels : list->outputs) {
            if (!channels.empty() && channels.front() == first) {
                return channels;
            }
        }
    }
    std::vector<int32_t> channels;
    for (int32_t c = first; c < first + width; ++c) {
        channels.push_back(c);
    }
    return channels;
}

// "3 clipped samples" over `channels` of the picture; empty when none clipped or nothing was
// measured.
std::string ClippedText(const LevelColumns& columns, const std::vector<int32_t>& channels) {
    uint64_t clipped = 0;
    for (uint32_t col = 0; col < columns.columns; ++col) {
        for (int32_t c : channels) {
            // A channel the picture does not hold adds nothing, so ColumnAt gets no index outside
            // it.
            if (c >= 0 && c < columns.channels) {
                clipped += ColumnAt(columns, col, c).clipped;
            }
        }
    }
    if (clipped == 0) {
        return "";
    }
    return std::to_string(clipped) + (clipped == 1 ? " clipped sample" : " clipped samples");
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // A separator at position 0 is kept, since it is the whole folder: "/a.wav" gives "/",
    // "out/a.wav" gives "out", and a bare "a.wav" gives ".".
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

bool IsHtmlReportName(const std::string& path) {
    return EndsWithNoCase(path, ".html");
}

HtmlRecording TaskRecording(const TaskTable& table, int index, const std::vector<ReportLine>& lines,
                            const OutputList* list, LevelColumns&& columns,
                            const std::string& failure) {
    const TaskRecord& task = table.tasks[index];
    HtmlRecording r;
    r.name = FileNamePart(task.inputPath);
    r.format = FormatText(task);
    r.sampleRate = task.sampleRate;
    for (const ChainMemberTiming& m : TaskMemberTimings(table, index)) {
        r.members.push_back({m.name, m.frames, m.hasTimeReference, m.timeReference});
        // The sum of the members stands as the length unless a measured picture replaces it below.
        r.frames += m.frames;
    }
    for (int c = 0; c < task.channels; ++c) {
        HtmlChannel channel;
        // Without a recorder number above 0 the channel is numbered by its place, counted from 1.
        channel.number =
            task.trackDataValid && task.channelIndex[c] > 0 ? task.channelIndex[c] : c + 1;
        const size_t k = static_cast<size_t>(c);
        // A name from the output list wins over the recording's own track name; with neither, the
        // name stays empty.
        if (list != nullptr && k < list->names.size() && !list->names[k].empty()) {
            channel.name = list->names[k];
        } else if (task.trackNamesValid) {
            // The name as the output's file name reads it: "R&amp;B" is "R&B".
            char name[TRACK_NAME_CAPACITY];
            // The precision bounds both the read of trackName and the copy, which leaves room for
            // the terminator; the entities are then decoded in place.
            std::snprintf(name, sizeof name, "%.*s", TRACK_NAME_CAPACITY - 2, task.trackName[c]);
            DecodeXmlText(name);
            channel.name = name;
        }
        r.channels.push_back(channel);
    }
    if (columns.columns > 0) {
        r.frames = columns.totalFrames;  // as the task's stream was read
    }
    // Moved only after the column and frame counts above were read. From here on the picture is
    // r.levels, which ClippedText needs below.
    r.levels = std::move(columns);
    std::vector<TaskOutputFile> files;
    ListTaskOutputs(table, index, list, files);
    // `lines` and `files` are walked by the same k, so the two must list the outputs in the same
    // order; a skipped line still uses up its k.
    for (size_t k = 0; k < lines.size(); ++k) {
        const ReportLine& line = lines[k];
        if (line.output.empty()) {
            continue;  // the line of a failed task: its failure is told above the picture
        }
        HtmlOutput o;
        o.file = line.output;
        o.channels = line.channels;
        o.frames = line.frames;
        o.bytes = line.bytes;
        o.hash = line.hash;
        o.verified = line.verified;
        o.converted = line.converted;
        o.note = line.reason;
        // The line's own reason goes first; the clip count fills the note only when there is none.
        if (o.note.empty() && k < files.size()) {
            o.note = ClippedText(r.levels, OutputChannels(list, files[k].channel, files[k].width));
        }
        r.outputs.push_back(o);
    }
    r.failure = failure;
    for (const std::string& warning : TaskWarningLines(table, index)) {
        r.warnings.push_back(warning);
    }
    return r;
}

bool HtmlRunPage::Open(const std::string& path, const std::vector<std::string>& inputs, int tasks,
                       bool verify, bool replaceOurs, bool levelsOnly, std::string& error) {
    m_summary = HtmlSummary();
    m_summary.levelsOnly = levelsOnly;
    m_summary.inputs = inputs;
    m_summary.tasks = tasks;
    // levelsOnly outranks `verify`, because nothing is written that could be read back.
    m_summary.verify = levelsOnly ? "nothing written"
                       : verify   ? "verified: every output read back and compared"
                                  : "not verified";
    return m_file.Open(path, m_summary, error, replaceOurs);
}

void HtmlRunPage::RequestPicture(TaskRequest& request) {
    RequestPicture(request, m_columns);
}

void HtmlRunPage::RequestPicture(TaskRequest& request, LevelColumns& columns) {
    columns = LevelColumns();
    // The request keeps this address, so `columns` must stay in place until the task has ended.
    request.levelColumns = &columns;
    request.levelColumnsWanted = PICTURE_COLUMNS;
}

void HtmlRunPage::AddTask(const TaskTable& table, int index, const std::vector<ReportLine>& lines,
                          const OutputList* list, bool earlier, const std::string& failure) {
    AddTask(table, index, lines, list, earlier, failure, std::move(m_columns));
    // A move need not clear plain numbers such as the column count, so the member is emptied here;
    // otherwise a later task without a picture could show this one's.
    m_columns = LevelColumns();
}

void HtmlRunPage::AddTask(const TaskTable& table, int index, const std::vector<ReportLine>& lines,
                          const OutputList* list, bool earlier, const std::string& failure,
                          LevelColumns&& columns) {
    HtmlRecording r = TaskRecording(table, index, lines, list, std::move(columns), failure);
    // A failed task counts under `failed` alone and adds no audio time, whereas the outputs
    // further down are gone through in both cases.
    if (!failure.empty()) {
        ++m_summary.failed;
        m_summary.failures.emplace_back(r.name, failure);
    } else {
        ++(earlier ? m_summary.earlier : m_summary.converted);
        if (r.sampleRate > 0) {
            // 480000 frames at 48000 Hz add 10 seconds; the test above keeps a rate of 0 out of
            // the division.
            m_summary.audioSeconds += static_cast<double>(r.frames) / r.sampleRate;
        }
    }
    // The set answers whether a folder is known, while the vector keeps the folders in the order
    // they first appeared.
    std::set<std::string> known(m_summary.destinations.begin(), m_summary.destinations.end());
    for (const HtmlOutput& o : r.outputs) {
        // Outputs with any other mark, such as those of an earlier run, add their folder but no
        // bytes.
        if (o.converted == "now") {
            m_summary.bytes += o.bytes;
        }
        const std::string folder = FolderOf(o.file);
        if (known.insert(folder).second) {
            m_summary.destinations.push_back(folder);
        }
    }
    m_file.AddRecording(r, m_summary);
}

// Update passes on the summary alone; no recording is added.
void HtmlRunPage::End() {
    m_summary.complete = true;
    m_file.Update(m_summary);
}
