/*
 * Routes text to a stream as bytes, or to a console as UTF-16 written in wide calls. WriteText
 * asks the current port whether the stream is a console, and only then converts and writes through
 * the same port, so its own logic has no platform branches. The port is a single global that
 * UseConsolePort swaps. Outside Windows the system port reports no console, which leaves the byte
 * path.
 */
#include "ConsoleText.h"

#include "DisplayWidth.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
HANDLE ConsoleHandle(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// Only a console has a console mode: a file, a pipe or the NUL device has none.
bool IsSystemConsole(std::FILE* stream) {
    DWORD mode = 0;
    return GetConsoleMode(ConsoleHandle(stream), &mode) != 0;
}

// With UTF-8 as the active code page the shared decoder does the work. Empty text goes there too,
// because MultiByteToWideChar treats a length of 0 as an error.
std::u16string SystemText(const std::string& text) {
    if (GetACP() == CP_UTF8 || text.empty()) {
        return Utf8ToUtf16(text);
    }
    // The first call, without a buffer, only counts the units. The length is passed explicitly, so
    // no terminator is counted or written.
    const int units =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string wide(units > 0 ? static_cast<size_t>(units) : 0, u'\0');
    if (units > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                            reinterpret_cast<wchar_t*>(&wide[0]), units);
    }
    return wide;
}

bool WriteSystemConsole(std::FILE* stream, const std::u16string& text) {
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.data());
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        // One call may take only part of the text, so the loop resumes at `done`. A success that
        // wrote nothing counts as failure, otherwise the loop would not end.
        if (!WriteConsoleW(ConsoleHandle(stream), wide + done,
                           static_cast<DWORD>(text.size() - done), &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}
#else
bool IsSystemConsole(std::FILE*) {
    return false;  // a terminal here takes the program's UTF-8 as it is
}

std::u16string SystemText(const std::string& text) {
    return Utf8ToUtf16(text);
}

bool WriteSystemConsole(std::FILE*, const std::u16string&) {
    return false;
}
#endif

ConsolePort g_port = SystemConsolePort();

}  // namespace

ConsolePort SystemConsolePort() {
    return ConsolePort{IsSystemConsole, SystemText, WriteSystemConsole};
}

ConsolePort UseConsolePort(const ConsolePort& port) {
    const ConsolePort previous = g_port;
    g_port = port;
    return previous;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (size_t position = 0; position < text.size();) {
        const char32_t character = NextCharacter(text, position);
        if (character < 0x10000) {
            wide += static_cast<char16_t>(character);
        } else {
            // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits
            // 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
            const char32_t above = character - 0x10000;
            wide += static_cast<char16_t>(0xD800 + (above >> 10));
            wide += static_cast<char16_t>(0xDC00 + (above & 0x3FF));
        }
    }
    return wide;
}

// The console shows wide text whatever its own code page. Bytes still buffered for the stream go
// first, so the order stays.
bool WriteText(std::FILE* stream, const std::string& text) {
    if (!g_port.isConsole(stream)) {
        // A failed fputs does not change the result; callers find it through ferror on the stream,
        // as PrintLine does.
        std::fputs(text.c_str(), stream);
        return true;
    }
    std::fflush(stream);
    return g_port.writeWide(stream, g_port.toWide(text));
}
