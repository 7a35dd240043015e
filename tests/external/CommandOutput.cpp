/*
 * Collects a shell command's output through a pipe, block by block.
 */
#include "CommandOutput.h"

#include <cstdio>

std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        // Appending by count keeps the zero bytes that raw audio contains.
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}
