/*
 * Turns one generation into the XML text of a hash list and into the name of its file, working in
 * memory from the arguments with no state kept between calls. CheckMhlGeneration has to come
 * first, because ComposeMhlManifest tests nothing again and returns no error. Both pass each path
 * through ListedPath, so the form that was checked is the form that is written. The dates in the
 * text and the stamp in the name share ToCivilTime, so both are UTC.
 */
#include "MhlManifest.h"

#include <algorithm>
#include <cstdio>

#include "XmlText.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t LAST_SECOND = 253402300799;  // 9999-12-31T23:59:59Z: four-digit years only

struct CivilTime {
    int64_t year;
    int month, day, hour, minute, second;
};

// Days since 1970-01-01 to a proleptic Gregorian date, counted in 400-year eras of 146097 days
// that start on 1 March, so the leap day falls at the end of an era's year.
CivilTime ToCivilTime(int64_t seconds) {
    CivilTime t;
    int64_t days = seconds / SECONDS_PER_DAY;
    int64_t rest = seconds % SECONDS_PER_DAY;
    // Division truncates toward zero, so a time before 1970 leaves a negative rest. Second -1
    // gives day 0 and rest -1, which becomes day -1 and rest 86399: 1969-12-31T23:59:59.
    if (rest < 0) {
        rest += SECONDS_PER_DAY;
        --days;
    }
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    days += 719468;  // from 0000-03-01
    // Subtracting 146096 first makes the division round down for negative days: day -1 falls in
    // era -1, not 0, which keeps dayOfEra within 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365: one every 4 years, none at a century, one
    // again at the era's end. The last day, 146096, gives (146096 - 100 + 4 - 1) / 365 = 399;
    // without the last term it would open a year 400.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on the month lengths repeat as 31, 30, 31, 30, 31, which is 153 days per five
    // months. Day 30 gives month 0 and 31 March; day 31 gives 157 / 153 = month 1, and 31 - 31 + 1
    // = 1 April.
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    t.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    t.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    t.year = yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0);
    return t;
}

// Upper-case digits are refused, not converted. AddHash relies on this test, since it writes the
// value without escaping it.
bool IsHashText(const std::string& hash) {
    if (hash.size() != 16) {
        return false;
    }
    for (char c : hash) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool IsDateInRange(int64_t seconds) {
    return seconds >= 0 && seconds <= LAST_SECOND;
}

// The path as the list writes it: '/' between folders, on Windows also where '\' was given.
std::string ListedPath(const std::string& path) {
    std::string listed = path;
#ifdef _WIN32
    std::replace(listed.begin(), listed.end(), '\\', '/');
#endif
    return listed;
}

// True when the path stays below the root: no part of it is empty, "." or "..".
bool StaysBelowRoot(const std::string& path) {
    size_t start = 0;
    // An absolute path starts with '/', so its first part is empty and it is refused here, as are
    // an empty path, "a//b" and a trailing '/'. The caller passes the result of ListedPath, since
    // '/' is the sole separator looked for.
    for (;;) {
        const size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
#ifdef _WIN32
        if (part.find(':') != std::string::npos) {
            return false;  // "C:/..." or a stream name: no part of a name on Windows
        }
#endif
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

// Both hashes of a file carry the same action and date, as MhlFile holds one of each for the pair.
void AddHash(std::string& text, const char* kind, const std::string& value, const MhlFile& file) {
    text += std::string("      <") + kind + " action=\"" +
            (file.verified ? "verified" : "original") + "\" hashdate=\"" +
            MhlDateTime(file.hashed) + "\">" + value + "</" + kind + ">\n";
}

}  // namespace

std::string MhlDateTime(int64_t seconds) {
    const CivilTime t = ToCivilTime(seconds);
    char text[40];
    snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d+00:00",
             static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

std::string MhlManifestName(int number, const std::string& folderName, int64_t created) {
    const CivilTime t = ToCivilTime(created);
    char stamp[40];
    // The time has no colons, unlike in MhlDateTime, because Windows file names cannot hold them.
    snprintf(stamp, sizeof stamp, "%04lld-%02d-%02d_%02d%02d%02dZ", static_cast<long long>(t.year),
             t.month, t.day, t.hour, t.minute, t.second);
    char prefix[16];
    snprintf(prefix, sizeof prefix, "%04d_", number);
    return prefix + folderName + "_" + stamp + ".mhl";
}

// Stops at the first problem, the creator's before the files'. Author and comment may be empty, as
// they are left out of the text then; the host name, tool name and version may not.
std::string CheckMhlGeneration(const MhlGeneration& generation) {
    const MhlCreator& creator = generation.creator;
    if (creator.hostName.empty() || !XmlCanHold(creator.hostName)) {
        return "the computer's name cannot be written into the hash list";
    }
    if (creator.toolName.empty() || creator.toolVersion.empty() || !XmlCanHold(creator.toolName) ||
        !XmlCanHold(creator.toolVersion)) {
        return "the tool's name and version cannot be written into the hash list";
    }
    if (!XmlCanHold(creator.author)) {
        return "the author holds characters a hash list cannot hold (control characters or "
               "bytes that are no UTF-8)";
    }
    if (!XmlCanHold(creator.comment)) {
        return "the comment holds characters a hash list cannot hold (control characters or "
               "bytes that are no UTF-8)";
    }
    if (!IsDateInRange(creator.created)) {
        return "the creation date lies outside the years 1970 to 9999";
    }
    for (const MhlFile& file : generation.files) {
        const std::string path = ListedPath(file.path);
        if (!StaysBelowRoot(path) || !XmlCanHold(path)) {
            return "not a relative path that a hash list can hold: " + file.path;
        }
        // The message quotes the path as it was given, not as listed, so the user can recognise
        // it.
        if (!IsHashText(file.xxh64) || !IsHashText(file.xxh3)) {
            return "no XXH64 and XXH3 of 16 lower-case hex digits: " + file.path;
        }
        if (!IsDateInRange(file.modified) || !IsDateInRange(file.hashed)) {
            return "a date outside the years 1970 to 9999: " + file.path;
        }
    }
    return "";
}

// The elements in the order of the schema's sequences: creatorinfo (creationdate, hostname, tool,
// author, comment), processinfo (process, ignore), hashes (hash: path, then the hash values).
// The ascmhl folder itself is never listed: its own pattern says so to readers that walk the
// root. A list without files leaves out <hashes>, which must hold at least one entry.
std::string ComposeMhlManifest(const MhlGeneration& generation) {
    const MhlCreator& creator = generation.creator;
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
        "  <creatorinfo>\n";
    text += "    <creationdate>" + MhlDateTime(creator.created) + "</creationdate>\n";
    text += "    <hostname>" + XmlEscaped(creator.hostName) + "</hostname>\n";
    text += "    <tool version=\"" + XmlEscaped(creator.toolVersion) + "\">" +
            XmlEscaped(creator.toolName) + "</tool>\n";
    if (!creator.author.empty()) {
        text += "    <author>" + XmlEscaped(creator.author) + "</author>\n";
    }
    if (!creator.comment.empty()) {
        text += "    <comment>" + XmlEscaped(creator.comment) + "</comment>\n";
    }
    text +=
        "  </creatorinfo>\n"
        "  <processinfo>\n";
    text += std::string("    <process>") +
            (generation.process == MHL_IN_PLACE ? "in-place" : "transfer") + "</process>\n";
    text +=
        "    <ignore>\n"
        "      <pattern>ascmhl</pattern>\n"
        "      <pattern>ascmhl/</pattern>\n"
        "    </ignore>\n"
        "  </processinfo>\n";
    // Pointers are sorted, so the caller's list keeps its order and no entry is copied.
    std::vector<const MhlFile*> files;
    for (const MhlFile& file : generation.files) {
        files.push_back(&file);
    }
    std::sort(files.begin(), files.end(), [](const MhlFile* a, const MhlFile* b) {
        // Compares the listed form, so '\' and '/' sort alike on Windows. The order is by bytes,
        // not folder by folder: "A.wav" comes before "A/1.wav", as '.' is 0x2E and '/' is 0x2F.
        return ListedPath(a->path) < ListedPath(b->path);
    });
    if (!files.empty()) {
        text += "  <hashes>\n";
        for (const MhlFile* file : files) {
            text += "    <hash>\n";
            text += "      <path size=\"" + std::to_string(file->size) +
                    "\" lastmodificationdate=\"" + MhlDateTime(file->modified) + "\">" +
                    XmlEscaped(ListedPath(file->path)) + "</path>\n";
            AddHash(text, "xxh64", file->xxh64, *file);
            AddHash(text, "xxh3", file->xxh3, *file);
            text += "    </hash>\n";
        }
        text += "  </hashes>\n";
    }
    text += "</hashlist>\n";
    return text;
}
