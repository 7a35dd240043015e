#include "CliOutput.h"

#include <cerrno>
#include <cstring>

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

void PrintError(std::FILE* err, const std::string& message) {
    std::fprintf(err, "tolvane-cli: %s\n", TerminalSafe(message).c_str());
}

// Like the standard tools: what a script reads from us must be all there, or the exit status says
// it is not. The error of the flush is the one to report; an earlier lost write leaves ferror set.
int CheckStandardOutput(int status) {
    errno = 0;
    bool failed = std::fflush(stdout) != 0;
    int error = errno;
    failed = std::ferror(stdout) != 0 || failed;
    if (!failed) {
        return status;
    }
    std::string message = "write error";
    if (error != 0) {  // the C runtime's errno, also on Windows
        message += std::string(": ") + std::strerror(error);
    }
    PrintError(stderr, message);
    return status == 0 ? 1 : status;
}
