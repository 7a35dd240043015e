/*
 * Reads the 1-based positions of --channels and --pair into 0-based channel numbers. Both readers
 * cut the text at its commas, parse each item as a range and check it against those already taken,
 * keeping the order given. The first bad item ends the reading with its reason in error, and the
 * result may then hold earlier entries.
 */
#include "ChannelList.h"

#include <algorithm>

namespace {

constexpr int32_t LARGEST_POSITION = 9999;  // beyond any recording; keeps the number in range

// A position: decimal digits only, from 1.
bool ParsePosition(const std::string& text, int32_t& position) {
    // Four digits at most keep the sum far inside int32_t. Leading zeros count as digits, so
    // "0008" is 8 and "00008" is refused.
    if (text.empty() || text.size() > 4) {
        return false;
    }
    int32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > LARGEST_POSITION) {
        return false;
    }
    position = number;
    return true;
}

// The comma-separated items of `text`; an empty item (",," or a comma at an end) is kept as one.
std::vector<std::string> Items(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) {
            return items;
        }
        start = comma + 1;
    }
}

// "A" or "A-B" into its first and last position.
bool ParseRange(const std::string& item, int32_t& first, int32_t& last) {
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
        if (!ParsePosition(item, first)) {
            return false;
        }
        last = first;
        return true;
    }
    // The cut is at the first dash: "1-2-3" leaves "2-3" as the last position, which is refused
    // for its dash, and "-8" fails on its empty first half.
    return ParsePosition(item.substr(0, dash), first) && ParsePosition(item.substr(dash + 1), last);
}

}  // namespace

bool ParseChannelList(const std::string& text, std::vector<int32_t>& channels, std::string& error) {
    channels.clear();
    for (const std::string& item : Items(text)) {
        int32_t first = 0;
        int32_t last = 0;
        if (!ParseRange(item, first, last)) {
            error = "--channels: '" + item + "' is not a channel position or a range like 1-8";
            return false;
        }
        if (last < first) {
            error = "--channels: the range " + item + " runs backwards";
            return false;
        }
        for (int32_t position = first; position <= last; ++position) {
            if (std::find(channels.begin(), channels.end(), position - 1) != channels.end()) {
                error = "--channels: channel " + std::to_string(position) + " is given twice";
                return false;
            }
            channels.push_back(position - 1);
        }
    }
    return true;
}

bool ParsePairList(const std::string& text, std::vector<int32_t>& firsts, std::string& error) {
    firsts.clear();
    for (const std::string& item : Items(text)) {
        int32_t first = 0;
        int32_t second = 0;
        // ParseRange accepts a lone "3" as 3-3, so the dash is tested as well to report it as
        // malformed.
        if (!ParseRange(item, first, second) || item.find('-') == std::string::npos) {
            error = "--pair: '" + item + "' is not a pair of positions like 3-4";
            return false;
        }
        if (second != first + 1) {
            error = "--pair: " + item + " is not two neighbouring channels";
            return false;
        }
        const int32_t channel = first - 1;
        for (int32_t earlier : firsts) {
            // Pairs overlap when their first channels differ by at most one. In "3-4,4-5" the
            // earlier first is 2 and channel is 3, so 2 lies within 2..4 and the pair is refused.
            if (earlier >= channel - 1 && earlier <= channel + 1) {  // the two share a channel
                error = "--pair: " + item + " shares a channel with " +
                        std::to_string(earlier + 1) + "-" + std::to_string(earlier + 2);
                return false;
            }
        }
        firsts.push_back(channel);
    }
    return true;
}
