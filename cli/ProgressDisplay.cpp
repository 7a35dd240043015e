#include "ProgressDisplay.h"

#include <string>

#include "ConversionJob.h"
#include "RecordingChain.h"
#include "TaskTable.h"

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

// A name too long for the line keeps its end, where the numbers are.
std::string Shorten(const std::string& name, size_t width) {
    if (name.size() <= width) {
        return name;
    }
    return width <= 3 ? name.substr(name.size() - width)
                      : "..." + name.substr(name.size() - (width - 3));
}

}  // namespace

ProgressDisplay::ProgressDisplay(DisplayMode mode, std::FILE* out, int columns)
    : m_mode(mode), m_out(out), m_columns(columns) {}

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
    std::string line = head + Shorten(name, room) + bar + tail;
    if (line.size() > width) {
        line.resize(width);
    }
    size_t length = line.size();
    if (length < m_drawnLength) {
        line.append(m_drawnLength - length, ' ');  // cover what the previous line left
    }
    std::fputs(("\r" + line).c_str(), m_out);
    std::fflush(m_out);
    m_drawnLength = length;
}

void ProgressDisplay::ClearLine() {
    if (m_mode == DisplayMode::LIVE && m_drawnLength > 0) {
        std::fputs(("\r" + std::string(m_drawnLength, ' ') + "\r").c_str(), m_out);
        m_drawnLength = 0;
    }
}

double ProgressDisplay::SecondsSinceStart() const {
    return std::chrono::duration<double>(Clock::now() - m_start).count();
}

// "[1/3] /rec/QMR03_07.WAV: Conversion done. (2.71 GB in 3.2 s, 867.0 MB/s)"
void ProgressDisplay::TaskEnded(const TaskTable& table, int index, const char* stateText,
                                bool failed) {
    if (m_mode == DisplayMode::QUIET && !failed) {
        return;
    }
    ClearLine();
    const TaskRecord& task = table.tasks[index];
    std::string line = Counter(m_first + index, m_count) + task.inputPath + ": " + stateText;
    if (!failed) {
        double seconds = SecondsSinceStart();
        double bytes = static_cast<double>(task.totalDataBytes);
        line += Printf(" (%.2f GB in %.1f s", bytes / BYTES_PER_GB, seconds);
        if (seconds >= MIN_RATE_SECONDS) {
            line += Printf(", %.1f MB/s", bytes / BYTES_PER_MB / seconds);
        }
        line += ")";
    }
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}

void ProgressDisplay::Stopped(const TaskTable& table, int index, bool outputsDeleted) {
    ClearLine();
    if (IsTaskIndex(index) && outputsDeleted) {
        std::fprintf(m_out, "%s%s: Stopped; its partial output files were deleted.\n",
                     Counter(m_first + index, m_count).c_str(), table.tasks[index].inputPath);
    } else {
        std::fprintf(m_out, "Stopped.\n");
    }
    std::fflush(m_out);
}
