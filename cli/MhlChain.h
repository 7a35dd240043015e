// The chain file of an ascmhl folder (ascmhl_chain.xml, urn:ASC:MHL:DIRECTORY:v2.0): every
// generation's manifest, by number, name and C4 id. A new generation is added to the end; what
// the chain held stays as it was written, by us or by another tool.
#pragma once

#include <string>
#include <vector>

constexpr const char* MHL_FOLDER_NAME = "ascmhl";
constexpr const char* MHL_CHAIN_NAME = "ascmhl_chain.xml";

struct MhlChainEntry {
    int number = 0;    // the generation's sequence number, from 1
    std::string path;  // the manifest's name in the ascmhl folder
    std::string c4;    // the C4 id of the manifest's bytes
};

// Reads the chain's text into `entries` (in the order written). False, with the reason in
// `error`, for text that is no chain: not XML this reader follows, another root element or
// namespace, a generation without a number, name or C4 id of 90 characters.
bool ReadMhlChain(const std::string& text, std::vector<MhlChainEntry>& entries, std::string& error);

// The text of a chain that lists `entries`.
std::string ComposeMhlChain(const std::vector<MhlChainEntry>& entries);

// The chain `text` (which ReadMhlChain accepted) with `entry` added after its last generation;
// the bytes before stay as they are.
std::string AppendToMhlChain(const std::string& text, const MhlChainEntry& entry);
