#include "CliOutput.h"

#include <cerrno>
#include <cstring>

#include "ConsoleText.h"
#include "EngineIo.h"

#ifdef _WIN32
#include <stdlib.h>
#endif

namespace {

std::string g_lostWriteReason;  // why the first write to standard output that failed was lost
bool g_writeLost = false;

void ClearErrorNumbers() {
    errno = 0;
#ifdef _WIN32
    _doserrno = 0;
#endif
}

// The reason of the C library call that has just failed. The Windows C runtime does not always set
// errno for a failed write; it keeps the system's error in _doserrno.
std::string LastReason() {
    if (errno != 0) {
        return std::strerror(errno);
    }
#ifdef _WIN32
    if (_doserrno != 0) {
        char text[256];
        FormatSystemError(static_cast<int32_t>(_doserrno), text, sizeof text);
        return text;
    }
#endif
    return "";
}

// Notes the first failure on standard output with its reason, taken before anything else fails.
void NoteLostWrite(std::FILE* out) {
    if (out == stdout && std::ferror(out) != 0 && !g_writeLost) {
        g_writeLost = true;
        g_lostWriteReason = LastReason();
    }
}

}  // namespace

std::string TerminalSafe(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string safe;
    safe.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            safe += "\\x";
            safe += kHex[byte >> 4];
            safe += kHex[byte & 0x0F];
        } else {
            safe += c;
        }
    }
    return safe;
}

std::string SystemReason(int32_t error) {
    char reason[256];
    FormatSystemError(error, reason, sizeof reason);
    return reason;
}

void PrintLine(std::FILE* out, const std::string& text) {
    const std::string line = TerminalSafe(text) + "\n";
    ClearErrorNumbers();
    WriteText(out, line);
    NoteLostWrite(out);
}

void PrintError(std::FILE* err, const std::string& message) {
    PrintLine(err, "tolvane-cli: " + message);
}

// Like the standard tools: what a script reads from us must be all there, or the exit status says
// it is not. Output kept in the buffer fails here; output written earlier failed in PrintLine.
int CheckStandardOutput(int status) {
    ClearErrorNumbers();
    std::fflush(stdout);
    NoteLostWrite(stdout);
    if (!g_writeLost) {
        return status;
    }
    std::string message = "write error";
    if (!g_lostWriteReason.empty()) {
        message += ": " + g_lostWriteReason;
    }
    PrintError(stderr, message);
    return status == 0 ? 1 : status;
}
