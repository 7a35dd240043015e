// The level picture of one recording: one lane per channel, its peak per column on a dB scale,
// digital silence shaded, clipped samples in red where they are, the chain's member boundaries
// across all lanes, and a time axis in the time of day where the first member's bext time
// reference gives it (else from 0:00).
//
// The SVG is drawn in columns across and LANE_UNITS per lane down, and stretched to the page's
// width (preserveAspectRatio none): it holds no text, which would be stretched with it, so the
// lane labels and the axis are HTML beside and below it. Marks that must stay visible however
// narrow a column becomes (clips, boundaries) are strokes of a fixed width on the screen.
#include <cmath>
#include <cstdio>
#include <string>

#include "EngineFormat.h"
#include "HtmlReport.h"

namespace {

constexpr int LANE_UNITS = 20;       // a lane's height in the SVG's units; the peak's scale below
constexpr double DB_PER_UNIT = 3.0;  // 0 dBFS at the lane's top line, -54 dBFS one above its foot
constexpr int LANE_PIXELS = 16;      // as the page shows a lane (the labels' line height too)

// The height of a column's peak in the lane, from its top: 0 for 0 dBFS and above, 19 for -54
// dBFS and below, LANE_UNITS (the lane's foot: nothing drawn) for digital silence.
int PeakUnits(double dbfs) {
    if (std::isinf(dbfs)) {
        return LANE_UNITS;
    }
    const long units = std::lround(-dbfs / DB_PER_UNIT);
    return units < 0 ? 0 : (units > LANE_UNITS - 1 ? LANE_UNITS - 1 : static_cast<int>(units));
}

std::string Number(double value, int decimals) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {  // no trailing zeros: "12.5", "12"
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    return s;
}

struct Timeline {
    double start = 0;  // seconds: the time of day of the first frame, or 0
    bool ofDay = false;
    double rate = 1;

    std::string At(double frame, int decimals) const {
        const double seconds = start + frame / rate;
        return ofDay ? TimeOfDayText(seconds, decimals) : ClockText(seconds, decimals);
    }
};

// The peaks of one lane: the outline of the area under them, one point a column, each point
// relative to the one before (a column to the right, the change in height): at most 5 bytes a
// column, " 1-19", and 4 for a change of less than 10 units.
std::string PeakPath(const LevelColumns& levels, int32_t channel) {
    std::string d = "M0 " + std::to_string(LANE_UNITS);
    int last = PeakUnits(ColumnDbfs(levels, 0, channel));
    d += "V" + std::to_string(last) + "l";
    for (uint32_t col = 1; col < levels.columns; ++col) {
        const int units = PeakUnits(ColumnDbfs(levels, col, channel));
        const int change = units - last;
        d += (col > 1 ? " 1" : "1") + std::string(change >= 0 ? " " : "") + std::to_string(change);
        last = units;
    }
    if (levels.columns == 1) {
        d.pop_back();  // no lineto follows
    }
    return d + "h1V" + std::to_string(LANE_UNITS) + "z";
}

// Runs of silent columns, each a rectangle the lane's height.
std::string SilencePath(const LevelColumns& levels, int32_t channel) {
    std::string d;
    for (uint32_t col = 0; col < levels.columns;) {
        if (!IsSilentColumn(levels, col, channel)) {
            ++col;
            continue;
        }
        uint32_t end = col;
        while (end < levels.columns && IsSilentColumn(levels, end, channel)) {
            ++end;
        }
        const std::string width = std::to_string(end - col);
        d += "M" + std::to_string(col) + " 0h" + width + "v" + std::to_string(LANE_UNITS) + "h-" +
             width + "z";
        col = end;
    }
    return d;
}

// A line the lane's height at each column's first clipped sample, at its place in the column.
std::string ClipPath(const LevelColumns& levels, int32_t channel) {
    std::string d;
    for (uint32_t col = 0; col < levels.columns; ++col) {
        const LevelColumn& cell = ColumnAt(levels, col, channel);
        if (cell.clipped == 0) {
            continue;
        }
        const double x = col + static_cast<double>(cell.firstClip) / levels.columnFrames;
        d += "M" + Number(x, 2) + " 0v" + std::to_string(LANE_UNITS);
    }
    return d;
}

// Ticks of the time axis: a step of 1 s to 6 h that gives at most 10 of them.
double TickStep(double seconds) {
    const double steps[] = {1,   2,   5,   10,   15,   30,   60,    120,
                            300, 600, 900, 1800, 3600, 7200, 10800, 21600};
    for (double step : steps) {
        if (seconds / step <= 10.0) {
            return step;
        }
    }
    return 43200;
}

}  // namespace

std::string LevelPictureHtml(const HtmlRecording& recording) {
    const LevelColumns& levels = recording.levels;
    if (levels.columns == 0 || levels.channels < 1) {
        return "";
    }
    Timeline time;
    time.rate = recording.sampleRate > 0 ? recording.sampleRate : 1;
    if (!recording.members.empty() && recording.members[0].hasTimeReference) {
        time.ofDay = true;
        time.start = static_cast<double>(recording.members[0].timeReference) / time.rate;
    }
    const int32_t lanes = levels.channels;
    const std::string width = std::to_string(levels.columns);
    const std::string height = std::to_string(lanes * LANE_UNITS);

    std::string labels = "<div class=\"labels\">";
    std::string svg = "<svg class=\"levels\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      width + " " + height + "\" preserveAspectRatio=\"none\" style=\"height:" +
                      std::to_string(lanes * LANE_PIXELS) + "px\" role=\"img\">";
    for (int32_t c = 0; c < lanes; ++c) {
        HtmlChannel channel;
        channel.number = c + 1;
        if (static_cast<size_t>(c) < recording.channels.size()) {
            channel = recording.channels[static_cast<size_t>(c)];
        }
        const std::string number = std::to_string(channel.number);
        const std::string label = number + (channel.name.empty() ? "" : " " + channel.name);
        uint32_t peak = 0;
        uint64_t clipped = 0;
        bool silent = true;
        double firstClip = -1;
        for (uint32_t col = 0; col < levels.columns; ++col) {
            const LevelColumn& cell = ColumnAt(levels, col, c);
            peak = cell.peak > peak ? cell.peak : peak;
            clipped += cell.clipped;
            silent = silent && IsSilentColumn(levels, col, c);
            if (cell.clipped > 0 && firstClip < 0) {
                firstClip = static_cast<double>(col) * levels.columnFrames + cell.firstClip;
            }
        }
        const double dbfs = levels.floatSamples ? FloatPeakDbfs(peak, levels.bytesPerSample)
                                                : PeakDbfs(peak, levels.bytesPerSample);
        std::string facts;
        if (silent) {
            facts = "digital silence throughout";
        } else {
            facts = "peak " +
                    (std::isinf(dbfs) ? std::string("-inf") : Number(ShownDbfs(dbfs), 1)) + " dBFS";
            if (clipped > 0) {
                facts += ", " + std::to_string(clipped) + " clipped sample" +
                         (clipped == 1 ? "" : "s") + ", the first at " + time.At(firstClip, 3);
            }
        }
        const std::string laneClass =
            std::string("lane") + (silent ? " silent" : "") + (clipped > 0 ? " clipped" : "");
        labels += "<div class=\"" + laneClass + "\" data-channel=\"" + number + "\" title=\"" +
                  HtmlText(facts) + "\"><b>" + number + "</b> " + HtmlText(channel.name) + "</div>";
        svg += "<g class=\"" + laneClass + "\" data-channel=\"" + number + "\"" +
               (firstClip >= 0 ? " data-first-clip=\"" + time.At(firstClip, 3) + "\"" : "") +
               " transform=\"translate(0 " + std::to_string(c * LANE_UNITS) + ")\"><title>" +
               HtmlText(label + ": " + facts) + "</title>";
        const std::string silence = SilencePath(levels, c);
        if (!silence.empty()) {
            svg += "<path class=\"silence\" d=\"" + silence + "\"/>";
        }
        if (!silent) {
            svg += "<path class=\"peak\" d=\"" + PeakPath(levels, c) + "\"/>";
        }
        if (clipped > 0) {
            svg += "<path class=\"clip\" d=\"" + ClipPath(levels, c) + "\"/>";
        }
        svg += "</g>";
    }
    labels += "</div>";

    // Lane separators, then the members' boundaries (each member after the first).
    std::string rules;
    for (int32_t c = 1; c < lanes; ++c) {
        rules += "M0 " + std::to_string(c * LANE_UNITS) + "H" + width;
    }
    if (!rules.empty()) {
        svg += "<path class=\"rule\" d=\"" + rules + "\"/>";
    }
    std::string axis = "<div class=\"axis\">";
    uint64_t memberStart = 0;
    for (size_t m = 0; m < recording.members.size(); ++m) {
        const HtmlMember& member = recording.members[m];
        if (m > 0 && memberStart < levels.totalFrames) {
            const double x = static_cast<double>(memberStart) / levels.columnFrames;
            const double percent = 100.0 * memberStart / levels.totalFrames;
            svg += "<path class=\"member\" data-member=\"" + HtmlText(member.name) + "\" d=\"M" +
                   Number(x, 2) + " 0V" + height + "\"><title>" +
                   HtmlText(member.name + " begins at " + time.At(memberStart, 3)) +
                   "</title></path>";
            axis += "<span class=\"member-name\" style=\"left:" + Number(percent, 3) + "%\">" +
                    HtmlText(member.name) + "</span>";
        }
        memberStart += member.frames;
    }
    svg += "</svg>";

    const double seconds = static_cast<double>(levels.totalFrames) / time.rate;
    const double step = TickStep(seconds);
    for (double t = std::ceil(time.start / step) * step; t - time.start <= seconds; t += step) {
        const double percent = seconds > 0 ? 100.0 * (t - time.start) / seconds : 0;
        axis += "<span class=\"tick\" style=\"left:" + Number(percent, 3) + "%\">" +
                (time.ofDay ? TimeOfDayText(t, 0) : ClockText(t, 0)) + "</span>";
    }
    axis += "</div>";
    return "<div class=\"picture\">" + labels + "<div class=\"plot\">" + svg + axis +
           "</div></div>";
}
