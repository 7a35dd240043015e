/*
 * Builds the report page as one string and keeps its file up to date during a run.
 * RecordingSectionHtml turns a recording into a finished fragment, HtmlPageText puts the summary
 * in front of the fragments, and HtmlReportFile stores the fragments and writes the whole page
 * again on each change. Open has to succeed first, because Write does nothing while `m_path` is
 * empty. The first failure of a later write is kept in `m_failure` and stops all further writing.
 * Names, notes and reasons pass through HtmlText before they enter the markup here.
 */
#include "HtmlReport.h"

#include <cmath>
#include <cstdio>

#include "EngineIo.h"
#include "SizeText.h"

namespace {

// The page's look, inline. Lanes and their labels are LANE_PIXELS (LevelPicture.cpp) high;
// colours are printed as shown.
const char kStyle[] = R"(
:root{--ink:#1a1a1a;--soft:#666;--peak:#2f6db5;--clip:#d40000;--silence:#c9c9c9;--line:#ddd}
*{box-sizing:border-box}
body{font:14px/1.4 system-ui,sans-serif;color:var(--ink);margin:1.5em auto;max-width:80em;padding:0 1em;
-webkit-print-color-adjust:exact;print-color-adjust:exact}
h1{font-size:1.5em;margin:0 0 .3em}h2{font-size:1.2em;margin:1.6em 0 .3em;border-top:2px solid var(--ink);padding-top:.4em}
table{border-collapse:collapse;margin:.4em 0}th,td{text-align:left;padding:.15em .6em .15em 0;vertical-align:top}
.outputs th,.outputs td{border-bottom:1px solid var(--line);font-variant-numeric:tabular-nums}
.outputs td.n{text-align:right}.hash{font-family:ui-monospace,monospace}
.state{font-weight:bold}.failure,.warning{color:var(--clip)}
.picture{display:flex;margin:.6em 0 .2em}
.labels{flex:0 0 12em;font-size:11px;padding-top:0}
.labels div{height:16px;line-height:16px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;padding-right:.4em}
.labels .silent{color:var(--soft)}.labels .clipped b{color:var(--clip)}
.plot{flex:1 1 auto;min-width:0}
svg.levels{display:block;width:100%;background:#fafafa;border:1px solid var(--line)}
.peak{fill:var(--peak)}.silence{fill:var(--silence)}
.clip{stroke:var(--clip);stroke-width:2px;vector-effect:non-scaling-stroke;fill:none}
.rule{stroke:var(--line);stroke-width:1px;vector-effect:non-scaling-stroke}
.member{stroke:var(--ink);stroke-width:1.5px;stroke-dasharray:4 3;vector-effect:non-scaling-stroke}
.axis{position:relative;height:2.6em;font-size:11px;color:var(--soft)}
.axis span{position:absolute;white-space:nowrap;transform:translateX(-50%)}
.axis .tick{top:0}.axis .member-name{top:1.3em;color:var(--ink)}
.legend span{margin-right:1.2em}.legend i{display:inline-block;width:1em;height:.8em;margin-right:.3em;vertical-align:middle}
@media print{body{margin:0;max-width:none}section.recording{break-inside:avoid-page}}
)";

std::string Number(double value, int decimals) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The length of the well-formed UTF-8 character at text[i] (2 to 4 bytes), or 0.
size_t Utf8CharacterLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the second byte's range: no overlong form, no surrogate
    // C0 and C1 are left out as leads: they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        // ED followed by A0 or more would encode a surrogate. ED A0 80 stands for U+D800, and A0
        // lies above 9F, so the result is 0.
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        // F4 90 and above would pass U+10FFFF, the last code point.
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is compared first, so byte(i + 1) is not read past the end. A text that ends
    // right after a C3 lead gives i + 2 > size and returns 0.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// `text` goes in as it is, so a caller passes anything that may hold markup characters through
// HtmlText first.
std::string Cell(const std::string& text, const char* cls = nullptr) {
    return std::string("<td") + (cls != nullptr ? std::string(" class=\"") + cls + "\"" : "") +
           ">" + text + "</td>";
}

// A rate of 0 means unknown and gives an empty text instead of a division by zero.
std::string DurationText(uint64_t frames, uint32_t rate) {
    return rate > 0 ? ClockText(static_cast<double>(frames) / rate, 3) : "";
}

}  // namespace

std::string HtmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A well-formed character is copied whole. Otherwise only this one byte is escaped in the
        // default case below, and the scan tries again at the next byte.
        if (c >= 0x80) {
            const size_t length = Utf8CharacterLength(text, i);
            if (length > 0) {
                out.append(text, i, length);
                i += length;
                continue;
            }
        }
        // Room for the four characters of \xNN and the terminating zero.
        char hex[8];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            // Tabs and line breaks count as control characters too: a newline in a name shows as
            // \x0a.
            if (c < 0x20 || c == 0x7F || c >= 0x80) {
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    return out;
}

std::string ClockText(double seconds, int decimals) {
    // The bound keeps `scale` between 1 and 1000000, so `perSecond` is never 0 in the divisions
    // below.
    decimals = decimals < 0 ? 0 : (decimals > 6 ? 6 : decimals);
    const double scale = std::pow(10.0, decimals);
    // Rounding comes before the split into fields, so that a carry reaches the minutes: 59.9996 s
    // with 3 decimals is 60000 units and reads "1:00.000", not "0:60.000". A negative time counts
    // as 0.
    const double whole = std::round((seconds < 0 ? 0 : seconds) * scale);  // in 10^-decimals s
    const uint64_t units = static_cast<uint64_t>(whole);
    const uint64_t perSecond = static_cast<uint64_t>(scale);
    const uint64_t totalSeconds = units / perSecond;
    const uint64_t hours = totalSeconds / 3600;
    const uint64_t minutes = totalSeconds / 60 % 60;
    const uint64_t secs = totalSeconds % 60;
    char text[64];
    if (hours > 0) {
        std::snprintf(
            text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
            static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(secs));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(minutes),
                      static_cast<unsigned long long>(secs));
    }
    std::string clock = text;
    if (decimals > 0) {
        // Padded with zeros to `decimals` digits: 5 thousandths give ".005", where a plain number
        // would read as half a second.
        std::snprintf(text, sizeof text, ".%0*llu", decimals,
                      static_cast<unsigned long long>(units % perSecond));
        clock += text;
    }
    return clock;
}

std::string TimeOfDayText(double seconds, int decimals) {
    // Wraps times past midnight: 90000 s becomes 3600 s and reads "1:00:00.000" with 3 decimals.
    seconds = std::fmod(seconds, 86400.0);
    const std::string clock = ClockText(seconds, decimals);
    return seconds < 3600.0 ? "0:" + (seconds < 600.0 ? "0" + clock : clock) : clock;
}

std::string RecordingSectionHtml(const HtmlRecording& r) {
    std::string html = "<section class=\"recording\"><h2>" + HtmlText(r.name) + "</h2>";
    html += "<table class=\"facts\"><tr><th>Format</th><td>" + HtmlText(r.format) +
            "</td></tr><tr><th>Duration</th><td>" + DurationText(r.frames, r.sampleRate) + " (" +
            std::to_string(r.frames) + " frames)</td></tr>";
    html += "<tr><th>" + std::string(r.members.size() > 1 ? "Members" : "File") +
            "</th><td><ol class=\"members\">";
    for (const HtmlMember& m : r.members) {
        html += "<li>" + HtmlText(m.name) + ", " + DurationText(m.frames, r.sampleRate);
        // The reference counts samples, so a rate is needed to turn it into seconds: 172800000 at
        // 48000 is 3600 s, one o'clock.
        if (m.hasTimeReference && r.sampleRate > 0) {
            const double seconds = static_cast<double>(m.timeReference) / r.sampleRate;
            html +=
                ", starts at <span class=\"time-of-day\">" + TimeOfDayText(seconds, 3) + "</span>";
        }
        html += "</li>";
    }
    html += "</ol></td></tr></table>";
    for (const std::string& warning : r.warnings) {
        html += "<p class=\"warning\">" + HtmlText(warning) + "</p>";
    }
    if (!r.failure.empty()) {
        html += "<p class=\"failure\">Failed: " + HtmlText(r.failure) + "</p>";
    }
    // Goes in unescaped as ready markup, and is empty for a recording without level columns.
    html += LevelPictureHtml(r);
    if (!r.outputs.empty()) {
        html +=
            "<table class=\"outputs\"><tr><th>File</th><th>Channels</th><th>Frames</th>"
            "<th>Duration</th><th>Bytes</th><th>XXH3-64</th><th>Verified</th>"
            "<th>Converted</th><th>Note</th></tr>";
        for (const HtmlOutput& o : r.outputs) {
            // Outputs that were skipped or failed get empty cells for their numbers, since zeros
            // would look like measured values. File, state and note are still shown.
            const bool written = o.converted == "now" || o.converted == "earlier";
            html += "<tr>" + Cell(HtmlText(o.file)) +
                    Cell(written ? std::to_string(o.channels) : "", "n") +
                    Cell(written ? std::to_string(o.frames) : "", "n") +
                    Cell(written ? DurationText(o.frames, r.sampleRate) : "", "n") +
                    Cell(written ? std::to_string(o.bytes) : "", "n") +
                    Cell(HtmlText(o.hash), "hash") + Cell(o.verified ? "yes" : "no") +
                    Cell(HtmlText(o.converted)) + Cell(HtmlText(o.note)) + "</tr>";
        }
        html += "</table>";
    }
    return html + "</section>\n";
}

// IsOurPage compares a file with the text made here up to the end of the title. That stretch must
// not depend on the summary, and changing it makes pages written before the change count as
// foreign. The sections are taken as finished markup and not escaped again.
std::string HtmlPageText(const HtmlSummary& s, const std::vector<std::string>& sections) {
    // The policy forbids every fetch: whatever the page holds, a browser loads nothing for it.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Tolvane report</title><style>" +
        std::string(kStyle) + "</style></head><body>\n<header><h1>Tolvane report</h1>";
    // Tasks an earlier run converted count as done: 3 converted, 1 failed and 2 earlier of 10
    // tasks read "6 of 10 tasks done."
    const int32_t done = s.converted + s.failed + s.earlier;
    html += std::string("<p class=\"state\">") +
            (s.complete ? "The run has ended."
                        : "The run is in progress: " + std::to_string(done) + " of " +
                              std::to_string(s.tasks) + " tasks done.") +
            "</p>";
    html += "<table class=\"summary\"><tr><th>Card</th><td>";
    for (size_t i = 0; i < s.inputs.size(); ++i) {
        html += (i > 0 ? "<br>" : "") + HtmlText(s.inputs[i]);
    }
    // Both branches begin by closing the cell of the card list opened above. With `levelsOnly` the
    // `converted` count stands for recordings read, and earlier tasks are not mentioned.
    if (s.levelsOnly) {
        html += "</td></tr><tr><th>Tasks</th><td>" + std::to_string(s.converted) + " read, " +
                std::to_string(s.failed) + " failed; nothing converted (--levels)</td></tr>";
    } else {
        html += "</td></tr><tr><th>Tasks</th><td>" + std::to_string(s.converted) + " converted, " +
                std::to_string(s.failed) + " failed, " + std::to_string(s.earlier) +
                " converted earlier</td></tr>";
    }
    // Shown twice, as decimal hours and as a clock: 5400 s reads "1.50 hours (1:30:00)".
    html += "<tr><th>Audio</th><td>" + Number(s.audioSeconds / 3600.0, 2) + " hours (" +
            ClockText(s.audioSeconds, 0) + ")</td></tr>";
    html += "<tr><th>Written</th><td>" + SizeText(s.bytes) + "</td></tr><tr><th>Destination" +
            (s.destinations.size() == 1 ? "" : "s") + "</th><td>";
    for (size_t i = 0; i < s.destinations.size(); ++i) {
        html += (i > 0 ? "<br>" : "") + HtmlText(s.destinations[i]);
    }
    html += "</td></tr><tr><th>Verify</th><td>" + HtmlText(s.verify) + "</td></tr></table>";
    if (!s.failures.empty()) {
        html += "<ul class=\"failures\">";
        for (const auto& failure : s.failures) {
            html += "<li class=\"failure\"><b>" + HtmlText(failure.first) +
                    "</b>: " + HtmlText(failure.second) + "</li>";
        }
        html += "</ul>";
    }
    html +=
        "<p class=\"legend\"><span><i style=\"background:var(--peak)\"></i>peak level, 0 to "
        "-54 dBFS a lane</span><span><i style=\"background:var(--clip)\"></i>clipped</span>"
        "<span><i style=\"background:var(--silence)\"></i>digital silence</span>"
        "<span>dashed: a chain's next member</span></p></header>\n";
    for (const std::string& section : sections) {
        html += section;
    }
    return html + "</body></html>\n";
}

//--- The page's file

namespace {

// Adds the system's wording for `error` in brackets, or returns `text` alone when the system has
// none.
std::string WithSystemReason(const std::string& text, int32_t error) {
    char reason[256] = "";
    FormatSystemError(error, reason, sizeof reason);
    return reason[0] == '\0' ? text : text + " (" + reason + ")";
}

// Writes all of `text` to the new file at `path` and forces it onto the device; the file is
// removed again when that fails. An empty string, or why it failed.
std::string WriteNewFile(const std::string& path, const std::string& text) {
    const FileHandle file = FileCreateNew(path.c_str());
    if (file == NO_FILE) {
        return WithSystemReason(path + ": the page cannot be created", FileLastError());
    }
    // 16 MiB a call, as FileWrite takes a 32-bit count: a text of 40 MiB goes out in pieces of 16,
    // 16 and 8 MiB. A short count from any call ends the loop as a failure.
    constexpr size_t PIECE = 1 << 24;
    bool written = true;
    for (size_t at = 0; at < text.size() && written; at += PIECE) {
        const uint32_t count =
            static_cast<uint32_t>(text.size() - at < PIECE ? text.size() - at : PIECE);
        written = FileWrite(file, text.data() + at, count) == count;
    }
    // The flush comes before the caller's rename, so the page's name is not given to data that has
    // yet to reach the device.
    written = written && FileFlushToDevice(file);
    // Read before FileClose and FileDelete, which may replace the last error with their own.
    const int32_t error = FileLastError();
    FileClose(file);
    if (!written) {
        FileDelete(path.c_str());  // ours, just created
        return WithSystemReason(path + ": the page cannot be written", error);
    }
    return "";
}

}  // namespace

bool IsOurPage(const std::string& path) {
    // Every page begins alike up to the end of its title.
    const std::string page = HtmlPageText(HtmlSummary(), {});
    // The 8 is the length of "</title>", so the closing tag belongs to the compared text.
    const std::string start = page.substr(0, page.find("</title>") + 8);
    const FileHandle file = FileOpenRead(path.c_str());
    if (file == NO_FILE) {
        return false;
    }
    std::string got(start.size(), '\0');
    bool failed = false;
    const uint32_t read = FileReadAt(file, &got[0], static_cast<uint32_t>(got.size()), 0, &failed);
    FileClose(file);
    // A file shorter than the beginning of a page gives a short read and is not ours; this covers
    // an empty file as well.
    return !failed && read == got.size() && got == start;
}

bool HtmlReportFile::Open(const std::string& path, const HtmlSummary& summary, std::string& error,
                          bool replaceOurs) {
    if (FileNameExists(path.c_str())) {
        if (!replaceOurs) {
            error = path + ": the report file exists; give another name";
            return false;
        }
        if (!IsOurPage(path)) {
            error = path +
                    ": not a report page written by tolvane-cli; --continue replaces only its own "
                    "pages, and the file was left as it is";
            return false;
        }
        // Set before the call, because Write returns at once while the path is empty.
        m_path = path;
        Write(summary);
        if (!m_failure.empty()) {
            error = m_failure;
            // The reason moves to `error` and the object goes back to its unopened state, so later
            // calls to Write do nothing.
            m_failure.clear();
            m_path.clear();
            return false;
        }
        return true;
    }
    // Written straight under its final name: there is no earlier page to protect, and WriteNewFile
    // removes what it began when it fails.
    error = WriteNewFile(path, HtmlPageText(summary, m_sections));
    if (!error.empty()) {
        return false;
    }
    // Set only once the first page is on the device; after a failed Open, AddRecording keeps its
    // section in memory but writes nothing.
    m_path = path;
    return true;
}

void HtmlReportFile::AddRecording(const HtmlRecording& recording, const HtmlSummary& summary) {
    // Kept even when the page can no longer be written; each later page is built from all the
    // sections stored so far.
    m_sections.push_back(RecordingSectionHtml(recording));
    Write(summary);
}

void HtmlReportFile::Update(const HtmlSummary& summary) {
    Write(summary);
}

// The new page goes to the hidden temporary name beside the page, then replaces it in one
// rename: the page under its name is always a whole one.
void HtmlReportFile::Write(const HtmlSummary& summary) {
    // A failure is final: the first reason stays for Failure(), and no later call tries again or
    // overwrites it.
    if (m_path.empty() || !m_failure.empty()) {
        return;
    }
    const std::string temporary = TemporaryOutputPath(m_path);
    // A file already under the temporary name is left untouched, and the page ends here with that
    // as its failure.
    if (FileNameExists(temporary.c_str())) {
        m_failure = temporary + ": a file of that name is in the way of the page's next version";
        return;
    }
    m_failure = WriteNewFile(temporary, HtmlPageText(summary, m_sections));
    // WriteNewFile cleans up after its own failures, so the temporary file needs deleting here
    // only when the rename fails. The reason is put together before FileDelete can change the last
    // error.
    if (m_failure.empty() && !FileRenameReplace(temporary.c_str(), m_path.c_str())) {
        m_failure = WithSystemReason(m_path + ": the page cannot be replaced", FileLastError());
        FileDelete(temporary.c_str());
    }
}
