// The channel lists of --channels ("1-8,11,13-16") and --pair ("3-4,9-10"): 1-based positions as
// the user writes them, turned into 0-based channel numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a list of positions and ranges, in the order given. False with the reason in `error` for
// a malformed list, a position 0, a range that runs backwards or a position given twice.
bool ParseChannelList(const std::string& text, std::vector<int32_t>& channels, std::string& error);

// Reads a list of pairs "A-B", each two neighbouring positions (B = A + 1), into their first
// channels. False with the reason for a malformed list, a pair of positions that are not
// neighbours, or two pairs that share a channel.
bool ParsePairList(const std::string& text, std::vector<int32_t>& firsts, std::string& error);
