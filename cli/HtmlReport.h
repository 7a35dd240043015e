// --report FILE.html: one page for a person, beside the CSV and JSON Lines records for scripts.
// The card at a glance (what was converted, failed or converted earlier, hours and bytes, where
// it went, whether it was verified, every failure with its reason), then each recording with a
// picture of its levels over time and its outputs. Self-contained: inline CSS and SVG, no script,
// nothing fetched; it prints as it shows.
//
// The page is written whole again after each task, under a temporary name that then replaces the
// page in one rename: a reader (or a run killed at any instant) finds the last whole page, never
// a part of one. Appending would keep earlier parts whole too, but the summary at the top changes
// with every task, and a page cut in the middle of a picture shows a broken one.
//
// Size: a lane's peaks cost at most 5 bytes a column (" 1-19": a column on, the change in
// height), and the picture is at most PICTURE_COLUMNS columns wide, so a card of 30 recordings
// of 32 channels and 2 hours each stays under 20 MB (HtmlReportTest measures one with a new level
// in every column: 14.4 MB).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EngineFormat.h"
#include "EngineIo.h"

// The widest picture, in columns: a recording of up to an hour gets at least one a second; a
// longer one gets wider columns (two hours: 2 s each), which keeps the page within its bound.
constexpr uint32_t PICTURE_COLUMNS = 3600;

struct HtmlMember {
    std::string name;  // the file's name, as the card holds it
    uint64_t frames = 0;
    bool hasTimeReference = false;
    uint64_t timeReference = 0;  // bext: samples since midnight of the member's first frame
};

struct HtmlChannel {
    int32_t number = 0;  // the recorder's channel number, from 1
    std::string name;    // its track name; empty where the recorder gave none
};

struct HtmlOutput {
    std::string file;
    uint32_t channels = 0;
    uint64_t frames = 0;
    uint64_t bytes = 0;
    std::string hash;       // XXH3-64 in 16 lower-case hex digits; empty when not taken
    bool verified = false;  // read back and compared
    std::string converted;  // "now", "earlier", "skipped" or "failed"
    std::string note;       // what clipped, or why it was skipped or failed
};

struct HtmlRecording {
    std::string name;
    std::vector<HtmlMember> members;  // one for a single file
    std::string format;               // "48 kHz, 24-bit, 32 channels"
    uint32_t sampleRate = 0;
    uint64_t frames = 0;  // of the whole recording, as converted
    std::vector<HtmlChannel> channels;
    LevelColumns levels;  // no columns: no picture (the levels were not measured)
    std::vector<HtmlOutput> outputs;
    std::string failure;                // why the task failed; empty when it did not
    std::vector<std::string> warnings;  // a chain's gaps, and the like
};

struct HtmlSummary {
    std::vector<std::string> inputs;        // the card: the INPUTs as given
    std::vector<std::string> destinations;  // the folders written to
    int32_t converted = 0;
    int32_t failed = 0;
    int32_t earlier = 0;      // tasks whose outputs an earlier run had converted
    int32_t tasks = 0;        // all the run's tasks, those still to come included
    double audioSeconds = 0;  // of the recordings converted, now or earlier
    uint64_t bytes = 0;       // of the outputs written
    std::string verify;       // "verified: every output read back and compared", or "not verified"
    std::vector<std::pair<std::string, std::string>> failures;  // what failed, and why
    bool complete = false;  // the run has ended: no task is left to add
    bool levelsOnly = false;  // --levels: recordings read for their pictures, nothing converted
};

// `text` for a page: & < > " ' as character references, well-formed UTF-8 as it is, and a byte
// that starts no well-formed character, or a control character, as the four characters \xNN
// (as the console shows them).
std::string HtmlText(const std::string& text);

// A time in seconds as "1:02:03" (hours only where there are any: "2:05"), with `decimals`
// digits of the second after a point.
std::string ClockText(double seconds, int decimals);

// The time of day of `seconds` since midnight (taken modulo a day): "10:00:05", "0:05:00.250".
std::string TimeOfDayText(double seconds, int decimals);

// The level picture of one recording (LevelPicture.cpp): lane labels, the SVG of its lanes and
// its time axis, as one HTML fragment; empty when the recording has no columns.
std::string LevelPictureHtml(const HtmlRecording& recording);

// One recording's part of the page: its name, members, format, duration, warnings, picture and
// outputs table.
std::string RecordingSectionHtml(const HtmlRecording& recording);

// The whole page: the summary, then `sections` (RecordingSectionHtml) in order.
std::string HtmlPageText(const HtmlSummary& summary, const std::vector<std::string>& sections);

// True when the file at `path` begins as every page of HtmlPageText does.
bool IsOurPage(const std::string& path);

// The page file of one run.
class HtmlReportFile {
public:
    HtmlReportFile() = default;
    HtmlReportFile(const HtmlReportFile&) = delete;
    HtmlReportFile& operator=(const HtmlReportFile&) = delete;

    // Creates the page at `path` (an existing file is refused: it is not ours) and writes a first
    // page of `summary`. False with the reason in `error`; nothing is left behind. With
    // `replaceOurs` (--continue) an existing page this program wrote (IsOurPage) is replaced by
    // the first page in one rename; any other file is refused and left as it is.
    bool Open(const std::string& path, const HtmlSummary& summary, std::string& error,
              bool replaceOurs = false);

    // Adds a recording's part (kept as text: the levels need not stay) and writes the whole page
    // again with `summary`. A failed write ends the page: Failure() says why, the page under its
    // name stays the last whole one.
    void AddRecording(const HtmlRecording& recording, const HtmlSummary& summary);

    // Writes the page again with `summary` (complete at the end of the run).
    void Update(const HtmlSummary& summary);

    const std::string& Failure() const { return m_failure; }

private:
    void Write(const HtmlSummary& summary);

    std::string m_path;
    std::vector<std::string> m_sections;
    std::string m_failure;
};
