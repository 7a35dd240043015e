// What the command line prints, made safe for a terminal, and the check that standard output
// really took it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// `text` with every control character (0x00-0x1F, 0x7F) written as "\x1b" (two lower-case hex
// digits), every other byte unchanged: names and texts from files or file names cannot move the
// cursor, retitle or clear the terminal.
std::string TerminalSafe(const std::string& text);

// "tolvane-cli: " and `message`, made terminal-safe, as one line on `err`.
void PrintError(std::FILE* err, const std::string& message);

// `text`, made terminal-safe, and a line break on `out`. Every line the command line prints with
// names or texts in it goes through here (or PrintError), so that a lost write to standard output
// is noted with its reason.
void PrintLine(std::FILE* out, const std::string& text);

// The system's own text for its error number `error` ("Access denied"); empty for 0.
std::string SystemReason(int32_t error);

// Flushes standard output and returns `status`, or 1 (with "tolvane-cli: write error: <reason>"
// on stderr) when anything written to it was lost: a full disk, a closed descriptor.
int CheckStandardOutput(int status);
