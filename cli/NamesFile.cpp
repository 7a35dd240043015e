#include "NamesFile.h"

#include <cstdint>
#include <cstdio>

#include "TextInput.h"

namespace {

constexpr size_t LARGEST_NAMES_FILE = 1048576;  // far beyond 80 names of any length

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

// A name may hold no control character: the file system takes none, and the iXML chunk of an
// output must stay well-formed XML. NUL bytes between the letters are what a UTF-16 file looks
// like when read as UTF-8.
std::string ControlCharacterProblem(const std::string& line) {
    for (char c : line) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            return "holds a NUL byte (a UTF-16 file? names are read as UTF-8 text)";
        }
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            snprintf(code, sizeof code, "0x%02x", byte);
            return std::string("holds the control character ") + code;
        }
    }
    return "";
}

}  // namespace

// The text is split into lines first, so a refusal can name the line the user has to mend.
bool ReadNamesFile(const std::string& path, std::vector<std::string>& names, std::string& error) {
    names.clear();
    const std::string shown = path == "-" ? "standard input" : path;
    std::string text;
    std::string reason;
    if (!ReadWholeText(path, LARGEST_NAMES_FILE, text, reason)) {
        error = "--names: " + shown + " " + reason;
        return false;
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();  // empty lines at the end name nothing: they keep every name
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string where = "--names: " + shown + " line " + std::to_string(i + 1) + " ";
        if (!IsUtf8(lines[i])) {
            error = where + "is not UTF-8 text";
            return false;
        }
        const std::string problem = ControlCharacterProblem(lines[i]);
        if (!problem.empty()) {
            error = where + problem;
            return false;
        }
    }
    names = lines;
    return true;
}
