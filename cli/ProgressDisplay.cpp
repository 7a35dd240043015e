#include "ProgressDisplay.h"

#include <string>

#include "CliOutput.h"
#include "Console.h"
#include "ConsoleText.h"
#include "DisplayWidth.h"
#include "EngineConvert.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "ShortfallText.h"
#include "SizeText.h"
#include "TaskWarnings.h"

namespace {

constexpr double BYTES_PER_GB = 1073741824.0;  // GB and MB in powers of two, as the dialog does
constexpr double BYTES_PER_MB = 1048576.0;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);
constexpr size_t BAR_WIDTH = 20;
constexpr size_t MIN_BAR_WIDTH = 8;
constexpr size_t RATE_TEXT_WIDTH = 22;  // "  812 MB/s  00:02 left"
constexpr size_t MIN_NAME_WIDTH = 12;
constexpr double MIN_RATE_SECONDS = 0.2;  // a rate over a shorter time says nothing

std::string Printf(const char* format, double a, double b = 0.0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// "in 3.2 s, 867.0 MB/s"; no rate over a time too short to say anything.
std::string TimeAndRate(uint64_t bytes, double seconds) {
    std::string text = Printf("in %.1f s", seconds);
    if (seconds >= MIN_RATE_SECONDS) {
        text += Printf(", %.1f MB/s", static_cast<double>(bytes) / BYTES_PER_MB / seconds);
    }
    return text;
}

// "mm:ss", or "h:mm:ss" from one hour on.
std::string Duration(double seconds) {
    long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    }
    return text;
}

std::string Counter(int index, int count) {
    return "[" + std::to_string(index + 1) + "/" + std::to_string(count) + "] ";
}

// A name too long for the line keeps its end, where the numbers are. Widths count columns on
// screen (a Japanese character takes two): a name is UTF-8, and a cut never splits a character.
std::string Shorten(const std::string& name, size_t width) {
    if (DisplayWidth(name) <= width) {
        return name;
    }
    return width <= 3 ? WidthTail(name, width) : "..." + WidthTail(name, width - 3);
}

}  // namespace

ProgressDisplay::ProgressDisplay(DisplayMode mode, std::FILE* out, int columns)
    : m_mode(mode), m_out(out), m_columns(columns), m_runStart(Clock::now()) {}

void ProgressDisplay::SetRound(int first, int total) {
    m_first = first;
    m_total = total;
}

void ProgressDisplay::TaskStarted(int count) {
    m_count = m_total > 0 ? m_total : count;
    m_start = Clock::now();
    m_lastDraw = m_start - REDRAW_INTERVAL;  // draw on the first update
}

void ProgressDisplay::Update(const TaskTable& table) {
    if (m_mode != DisplayMode::LIVE) {
        return;
    }
    Clock::time_point now = Clock::now();
    if (now - m_lastDraw < REDRAW_INTERVAL) {
        return;
    }
    m_lastDraw = now;
    Draw(table);
}

// "[2/3] QMR03_08.WAV [#########-----------]  45%  1.23/2.71 GB  812 MB/s  00:02 left",
// shortened to one character less than the terminal is wide, so it never wraps.
void ProgressDisplay::Draw(const TaskTable& table) {
    const ConversionJob& job = table.job;
    if (!IsTaskIndex(job.current)) {
        return;
    }
    const TaskRecord& task = table.tasks[job.current];
    double total = static_cast<double>(task.totalDataBytes);
    double done = static_cast<double>(job.bytesDone);
    double fraction = 0.0;
    int index = 0;
    GetJobProgress(table, fraction, index);  // what the dialog's progress bar shows
    if (fraction > 1.0) {
        fraction = 1.0;
    }
    double seconds = SecondsSinceStart();
    double rate = seconds >= MIN_RATE_SECONDS ? done / seconds : 0.0;

    std::string tail = Printf(" %3.0f%%", fraction * 100.0) +
                       Printf("  %.2f/%.2f GB", done / BYTES_PER_GB, total / BYTES_PER_GB);
    if (rate > 0) {
        tail += Printf("  %.0f MB/s", rate / BYTES_PER_MB) + "  " +
                Duration((total - done) / rate) + " left";
    }
    char name[PATH_CAPACITY];
    int member = job.member > task.lastMember ? task.lastMember : job.member;
    if (!GetMemberName(table, job.current, member, name)) {
        name[0] = '\0';
    }
    const std::string safeName = TerminalSafe(name);
    std::string head = Counter(m_first + job.current, m_count);

    // The bar takes what the numbers and a short name leave, up to its full width; on a narrow
    // terminal it goes first. Room for the rate is kept from the start, so the bar keeps its width.
    size_t width = m_columns > 1 ? static_cast<size_t>(m_columns - 1) : 0;
    size_t tailRoom = rate > 0 ? tail.size() : tail.size() + RATE_TEXT_WIDTH;
    size_t fixed = head.size() + MIN_NAME_WIDTH + tailRoom + 3;  // 3: " [" and "]"
    size_t barWidth = width > fixed ? width - fixed : 0;
    if (barWidth > BAR_WIDTH) {
        barWidth = BAR_WIDTH;
    }
    std::string bar;
    if (barWidth >= MIN_BAR_WIDTH) {
        size_t filled = static_cast<size_t>(fraction * static_cast<double>(barWidth));
        bar = " [" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]";
    }
    size_t used = head.size() + bar.size() + tail.size();
    size_t room = width > used ? width - used : 0;
    std::string line = head + Shorten(safeName, room) + bar + tail;
    if (DisplayWidth(line) > width) {
        line = WidthHead(line, width);
    }
    size_t length = DisplayWidth(line);
    if (length < m_drawnLength) {
        line.append(m_drawnLength - length, ' ');  // cover what the previous line left
    }
    WriteText(m_out, "\r" + line);
    std::fflush(m_out);
    m_drawnLength = length;
}

void ProgressDisplay::ClearLine() {
    if (m_mode == DisplayMode::LIVE && m_drawnLength > 0) {
        WriteText(m_out, "\r" + std::string(m_drawnLength, ' ') + "\r");
        m_drawnLength = 0;
    }
}

double ProgressDisplay::SecondsSinceStart() const {
    return std::chrono::duration<double>(Clock::now() - m_start).count();
}

// "[1/3] /rec/QMR03_07.WAV: Conversion done. (2.71 GB in 3.2 s, 867.0 MB/s)", with the bytes
// the task really converted. A recording that ends before its header says (a cut copy, a recorder
// that lost power) is done but short: that line is printed even when quiet.
void ProgressDisplay::TaskEnded(const TaskTable& table, int index, const char* stateText,
                                bool failed, uint64_t bytesConverted,
                                const Clock::time_point* started) {
    const double seconds = started != nullptr
                               ? std::chrono::duration<double>(Clock::now() - *started).count()
                               : SecondsSinceStart();
    const TaskRecord& task = table.tasks[index];
    // A frame the recorder cut at either end of the members taken is no loss: the task starts at
    // its first whole frame.
    std::string shortfall =
        failed ? "" : ShortfallText(task, bytesConverted, GetStartSkipBytes(table, index));
    const size_t converted = shortfall.find(" converted;");
    if (m_readingOnly && converted != std::string::npos) {
        shortfall.replace(converted, 10, " read");  // a pass that only reads converts nothing
    }
    const bool cutShort = !shortfall.empty();
    if (failed) {
        m_failed += 1;
    } else {
        m_converted += 1;
        m_bytesConverted += bytesConverted;
    }
    if (m_mode == DisplayMode::QUIET && !failed && !cutShort) {
        return;
    }
    ClearLine();
    std::string line = Counter(m_first + index, m_count) + task.inputPath + ": " + stateText;
    if (cutShort) {
        line += shortfall + " (" + TimeAndRate(bytesConverted, seconds) + ")";
    } else if (!failed) {
        line += " (" + SizeText(bytesConverted) + " " + TimeAndRate(bytesConverted, seconds) + ")";
    }
    if (!failed) {
        line += UnstatedSizeNote(table, index);
    }
    PrintLine(m_out, line);
    std::fflush(m_out);
}

void ProgressDisplay::TaskConvertedEarlier(const TaskTable& table, int index,
                                           const char* stateText) {
    m_converted += 1;
    if (m_mode == DisplayMode::QUIET) {
        return;
    }
    ClearLine();
    PrintLine(m_out,
              Counter(m_first + index, m_count) + table.tasks[index].inputPath + ": " + stateText);
    std::fflush(m_out);
}

// "3 of 4 tasks converted (8.13 GB in 9.8 s, 850.2 MB/s), 1 failed."
void ProgressDisplay::RunEnded() {
    if (m_mode == DisplayMode::QUIET || m_count + m_refusedFiles + m_skippedFolders < 2) {
        return;
    }
    ClearLine();
    double seconds = std::chrono::duration<double>(Clock::now() - m_runStart).count();
    std::string line = std::to_string(m_converted) + " of " + std::to_string(m_count) +
                       (m_readingOnly ? " recordings read (" : " tasks converted (") +
                       SizeText(m_bytesConverted) + " " +
                       TimeAndRate(m_bytesConverted, seconds) + ")";
    if (m_failed > 0) {
        line += ", " + std::to_string(m_failed) + " failed";
    }
    if (m_failed > 0 && !m_destinationFailures.empty()) {
        line += " (" + m_destinationFailures + ")";
    }
    if (m_refusedFiles > 0) {
        line += ", " + std::to_string(m_refusedFiles) + " file" + (m_refusedFiles > 1 ? "s" : "") +
                " could not be added";
    }
    if (m_skippedFolders > 0) {
        line += ", " + std::to_string(m_skippedFolders) + " folder" +
                (m_skippedFolders > 1 ? "s" : "") + " could not be read";
    }
    PrintLine(m_out, line + ".");
    std::fflush(m_out);
}

void ProgressDisplay::Stopped(const TaskTable& table, int index, bool outputsDeleted) {
    ClearLine();
    if (IsTaskIndex(index) && outputsDeleted && !m_readingOnly) {
        PrintLine(m_out, Counter(m_first + index, m_count) + table.tasks[index].inputPath +
                             ": Stopped; its partial output files were deleted.");
    } else {
        PrintLine(m_out, "Stopped.");
    }
    std::fflush(m_out);
}

DisplayMode ChooseDisplay(bool quiet) {
    if (quiet) {
        return DisplayMode::QUIET;
    }
    return IsErrorTerminal() ? DisplayMode::LIVE : DisplayMode::LINES;
}

ReadingDisplay::ReadingDisplay(DisplayMode mode)
    : ProgressDisplay(mode, stderr, TerminalColumns()) {
    SetReadingOnly();
}
