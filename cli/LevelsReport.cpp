/*
 * Measures the levels of a batch of tasks and prints them as a table per recording. MeasureLevels
 * runs the batch with a LevelsGuard, which asks for levels before a task and collects the results
 * when it has ended, into vectors the caller owns and, if given, the HTML page. PrintLevels works
 * afterwards from one task's entry in those vectors and reads no audio itself.
 */
#include "LevelsReport.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "BatchRun.h"
#include "CliOutput.h"
#include "DisplayWidth.h"
#include "EngineConvert.h"
#include "EngineFormat.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "HtmlRunPage.h"
#include "RunReport.h"

namespace {

// The table heading in PrintLevels spells out -60 and 0 dBFS, so a new floor needs a new heading
// too.
constexpr double BAR_FLOOR_DBFS = -60.0;
constexpr int BAR_WIDTH = 30;  // one column per 2 dB

// Gives each task a list of no outputs that gathers its levels, and names the end of a task.
class LevelsGuard final : public TaskGuard {
public:
    LevelsGuard(int count, std::vector<std::vector<ChannelLevel>>& levels, HtmlRunPage* page,
                LevelDepths* depths)
        : m_lists(static_cast<size_t>(count)), m_levels(levels), m_page(page), m_depths(depths) {
        // One empty entry per task up front lets TaskEnded write by index, and a task that never
        // ran still has an entry to read.
        m_levels.assign(static_cast<size_t>(count), {});
        if (m_depths != nullptr) {
            m_depths->channels.assign(static_cast<size_t>(count), {});
        }
    }

    std::string BeforeTask(TaskTable& table, int index) override {
        m_lists[static_cast<size_t>(index)] = OutputList();
        TaskRequest request;
        // The request points into m_lists, which keeps its size after construction, so the address
        // holds for as long as the guard lives.
        request.outputs = &m_lists[static_cast<size_t>(index)];
        request.channelLevels = true;
        // The null test must come first, as DepthsTold reads the chosen format through m_depths.
        request.channelDepths = m_depths != nullptr && DepthsTold(table.tasks[index]);
        if (m_page != nullptr) {
            m_page->RequestPicture(request);
        }
        SetTaskRequest(table, request);
        return "";
    }


    bool AfterTask(const TaskTable&, int, std::string& doneText) override {
        doneText = "Levels read.";
        return true;
    }

    // What the runner measured of the task, however it ended. The page shows the recording with
    // its picture and no outputs: nothing was converted.
    void TaskEnded(const TaskTable& table, int index, const std::string& text,
                   bool failed) override {
        // The result is fetched once and its parts are moved out to the caller's vectors, which
        // must outlive the guard.
        TaskResult result = GetTaskResult(table);
        m_levels[static_cast<size_t>(index)] = std::move(result.channelLevels);
        if (m_depths != nullptr) {
            m_depths->channels[static_cast<size_t>(index)] = std::move(result.channelDepths);
        }
        if (m_page != nullptr) {
            // The text goes along only for a failed task: AddTask counts any task with a non-empty
            // failure as failed, so a closing text passed here would turn a success into a
            // failure.
            m_page->AddTask(table, index, {}, nullptr, false, failed ? text : "");
        }
    }

private:
    std::vector<OutputList> m_lists;
    std::vector<std::vector<ChannelLevel>>& m_levels;
    HtmlRunPage* m_page;
    LevelDepths* m_depths;

    bool DepthsTold(const TaskRecord& task) const {
        // Bits are rounded up to whole bytes: 20-bit samples give (20 + 7) / 8 = 3. A size and
        // kind that SampleFormatOf does not know asks for no depths.
        SampleFormat format = SAMPLE_INT16;
        return SampleFormatOf((task.bitsPerSample + 7) / 8, task.floatSamples != 0, &format) &&
               ChannelDepthsTold(format, m_depths->chosen);
    }
};

// "I_03", "O_02"; empty without the recorder's channel numbers.
std::string RecorderChannel(const TaskRecord& task, int channel) {
    if (!task.trackDataValid) {
        return "";
    }
    const int number = task.channelIndex[channel];
    char text[16];
    // Numbers above 200 are shown as "O_" with 200 taken off: 202 gives "O_02", while 3 gives
    // "I_03".
    std::snprintf(text, sizeof text, number > 200 ? "O_%02i" : "I_%02i",
                  number > 200 ? number - 200 : number);
    return text;
}

// Counts bytes, which suits the digits and signs it is used for; a text already wide enough is
// returned uncut.
std::string PadLeft(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// "|#########......|" with one '#' per 2 dB above -60 dBFS.
std::string Bar(double dbfs) {
    // -20 dBFS is 40 / 60 of the range and fills 20 of the 30 places. The clamp below gives a peak
    // above 0 a full bar and one of minus infinity an empty bar, so neither count passed to
    // std::string can be negative.
    double fraction = (dbfs - BAR_FLOOR_DBFS) / -BAR_FLOOR_DBFS;
    fraction = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
    const int filled = static_cast<int>(std::lround(fraction * BAR_WIDTH));
    return "|" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(BAR_WIDTH - filled), '.') + "|";
}

// The peak column: "-inf" for silence; a float peak above full scale as it is ("+3.2").
std::string PeakText(const ChannelLevel& level, double dbfs, bool floatSamples) {
    char peak[32];
    if (level.peak == 0) {
        std::snprintf(peak, sizeof peak, "-inf");
    } else {
        // The plus sign appears only above full scale; a float peak of exactly 0 dBFS prints as
        // "0.0".
        std::snprintf(peak, sizeof peak, floatSamples && dbfs > 0.0 ? "%+.1f" : "%.1f", dbfs);
    }
    return peak;
}

// Float samples that are no level at all, named behind the bar: "  3 NaN, 1 infinite".
std::string NonFiniteText(const ChannelLevel& level) {
    std::string text;
    if (level.nan != 0) {
        text += std::to_string(level.nan) + " NaN";
    }
    if (level.infinite != 0) {
        // The comma is set only after a NaN count, so one infinite sample alone reads "  1
        // infinite".
        text += (text.empty() ? "" : ", ") + std::to_string(level.infinite) + " infinite";
    }
    return text.empty() ? text : "  " + text;
}

}  // namespace

int MeasureLevels(TaskTable& table, int count, ProgressDisplay& display,
                  std::vector<std::vector<ChannelLevel>>& levels, HtmlRunPage* page,
                  LevelDepths* depths) {
    LevelsGuard guard(count, levels, page, depths);
    const int status = RunBatch(table, count, display, &guard);
    // The table's request still points at a list inside `guard`; it is replaced before the guard
    // goes out of scope, or the next use of the table would follow a dangling pointer.
    SetTaskRequest(table, TaskRequest());  // the guard's lists end here
    return status;
}

void PrintLevels(const TaskTable& table, int index, const std::vector<ChannelLevel>& levels,
                 const std::vector<std::string>& names, std::FILE* out,
                 const std::vector<ChannelDepths>* depths, int32_t chosen) {
    const TaskRecord& task = table.tasks[index];
    const int32_t bytesPerSample = (task.bitsPerSample + 7) / 8;
    SampleFormat format = SAMPLE_INT16;
    if (!SampleFormatOf(bytesPerSample, task.floatSamples != 0, &format)) {
        depths = nullptr;  // not scanned
    }
    // A first pass settles all track names, since the heading and every row need the width of the
    // longest one.
    std::vector<std::string> tracks(levels.size());
    size_t nameWidth = 5;  // "Track"
    for (size_t c = 0; c < levels.size(); ++c) {
        // A name given for the channel wins over the recording's track name; with neither, the
        // column stays blank.
        if (c < names.size() && !names[c].empty()) {
            tracks[c] = names[c];
        } else if (task.trackNamesValid) {
            // The name as the output's file name reads it: "R&amp;B" is "R&B".
            char name[TRACK_NAME_CAPACITY];
            std::snprintf(name, sizeof name, "%.*s", TRACK_NAME_CAPACITY - 2, task.trackName[c]);
            DecodeXmlText(name);
            tracks[c] = name;
        }
        // Measured as displayed rather than in bytes, to agree with PadToWidth, which pads the
        // same names.
        const size_t length = DisplayWidth(tracks[c]);
        nameWidth = length > nameWidth ? length : nameWidth;
    }
    PrintLine(out, task.inputPath);
    // The scale heading spans the bar with its two '|': 8 characters, 30 - 12 = 18 spaces and 6
    // characters make 32.
    PrintLine(out, "  Ch  Input  " + PadToWidth("Track", nameWidth) +
                       "  Peak dBFS    Clipped  -60 dBFS" + std::string(BAR_WIDTH - 12, ' ') +
                       "0 dBFS");
    for (size_t c = 0; c < levels.size(); ++c) {
        const ChannelLevel& level = levels[c];
        const bool floatSamples = task.floatSamples != 0;
        // A float peak and an integer peak are stored in the same field but read differently, so
        // the sample kind picks the conversion.
        const double dbfs = floatSamples ? FloatPeakDbfs(level.peak, bytesPerSample)
                                         : PeakDbfs(level.peak, bytesPerSample);
        // The figure --skip-silent judges by: shown as -60.0 is not below -60.
        const double shown = floatSamples ? dbfs : ShownPeakDbfs(level.peak, bytesPerSample);
        // A float channel may have a peak of 0 and still hold NaN or infinite samples; it then
        // gets a bar and their counts instead of "silent".
        const bool silent = level.peak == 0 && level.nan == 0 && level.infinite == 0;
        // The widths 2, 5, nameWidth, 9 and 9 repeat those of the heading; change both together.
        std::string line = "  " + PadLeft(std::to_string(c + 1), 2) + "  " +
                           PadToWidth(RecorderChannel(task, static_cast<int>(c)), 5) + "  " +
                           PadToWidth(tracks[c], nameWidth) + "  " +
                           PadLeft(PeakText(level, shown, floatSamples), 9) + "  " +
                           PadLeft(std::to_string(level.clipped), 9) + "  " +
                           (silent ? std::string("silent") : Bar(dbfs)) + NonFiniteText(level);
        // The depth column is left out where the task has no entry for this channel, and an empty
        // text adds no trailing spaces.
        if (depths != nullptr && c < depths->size()) {
            const std::string column = ChannelDepthsColumn((*depths)[c], format, chosen);
            line += column.empty() ? "" : "  " + column;
        }
        PrintLine(out, line);
    }
}
