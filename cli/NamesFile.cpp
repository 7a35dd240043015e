#include "NamesFile.h"

#include <cstdint>

#include "FileAccess.h"

namespace {

constexpr uint64_t LARGEST_NAMES_FILE = 1048576;  // far beyond 80 names of any length

// True when `text` is well-formed UTF-8: no stray continuation byte, no cut or overlong sequence,
// nothing past U+10FFFF, no surrogate.
bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + more >= text.size()) {  // the sequence is cut off by the end
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

}  // namespace

bool ReadNamesFile(const std::string& path, std::vector<std::string>& names, std::string& error) {
    names.clear();
    FileHandle file = FileOpenRead(path.c_str());
    if (file == NO_FILE) {
        char reason[256];
        FormatSystemError(FileLastError(), reason, sizeof reason);
        error = "--names: " + path + " cannot be read (" + reason + ")";
        return false;
    }
    std::string text;
    uint64_t length = 0;
    bool failed = !FileLength(file, &length) || length > LARGEST_NAMES_FILE;
    if (!failed) {
        text.resize(static_cast<size_t>(length));
        failed = length > 0 && FileRead(file, &text[0], static_cast<uint32_t>(length), &failed) !=
                                   static_cast<uint32_t>(length);
    }
    FileClose(file);
    if (failed) {
        error = "--names: " + path + " cannot be read whole (at most 1 MiB)";
        return false;
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    if (!IsUtf8(text)) {
        error = "--names: " + path + " is not UTF-8 text";
        return false;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        names.push_back(line);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}
