/*
 * Holds the program's arguments as owned strings with an argv-style array of pointers over them,
 * and sets the console's output code page. Both forms of Take end in Keep, which builds the array;
 * on Windows main's own arguments are ignored and the process's command line is split again. The
 * pointers lead into the object's strings, so they last only until the next Keep or the object's
 * end.
 */
#include "WideArguments.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>

#include "EngineIo.h"
#endif

#ifdef _WIN32

bool SplitWideCommandLine(const wchar_t* commandLine, unsigned codePage,
                          std::vector<std::string>& arguments, std::string& refused) {
    arguments.clear();
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(commandLine, &count);
    if (wide == nullptr) {
        refused = "the command line";
        return false;
    }
    bool ok = true;
    // A refusal ends the loop through `ok`, not a return, so the array is still freed below. If
    // argument 2 is refused, `arguments` holds 0 and 1.
    for (int i = 0; i < count && ok; ++i) {
        std::string narrow;
        // The program's own name is never opened: a folder of the program that the code page
        // cannot hold must not keep it from running.
        ok = ToCodePageExactly(wide[i], narrow, codePage);
        if (i == 0 && !ok) {
            narrow = ToCodePageForDisplay(wide[i], codePage);
            ok = true;
        }
        if (ok) {
            arguments.push_back(narrow);
        } else {
            refused = "argument " + std::to_string(i) + " \"" +
                      ToCodePageForDisplay(wide[i], codePage) + "\"";
        }
    }
    ::LocalFree(wide);
    return ok;
}

bool ProgramArguments::Take(int, char**, std::string& refused) {
    std::vector<std::string> values;
    if (!SplitWideCommandLine(::GetCommandLineW(), 0, values, refused)) {
        return false;
    }
    // Reached only after a complete split: a refusal leaves the values held before untouched.
    Keep(std::move(values));
    return true;
}

namespace {
// Global because an atexit handler takes no arguments.
UINT g_consoleCodePage = 0;
void RestoreConsoleCodePage() {
    ::SetConsoleOutputCP(g_consoleCodePage);
}
}  // namespace

void UseProgramCodePageOnConsole() {
    g_consoleCodePage = ::GetConsoleOutputCP();  // 0 without a console: nothing to change
    // The handler is registered only once the switch has succeeded, so an unchanged console is
    // never reset.
    if (g_consoleCodePage != 0 && g_consoleCodePage != ::GetACP() &&
        ::SetConsoleOutputCP(::GetACP())) {
        std::atexit(RestoreConsoleCodePage);
    }
}

#else

bool ProgramArguments::Take(int argc, char** argv, std::string&) {
    Keep(std::vector<std::string>(argv, argv + argc));
    return true;
}

void UseProgramCodePageOnConsole() {}

#endif

void ProgramArguments::Keep(std::vector<std::string> values) {
    m_values = std::move(values);
    m_pointers.clear();
    // Pointers are taken after the vector is complete, since growing it could move the strings. An
    // empty argument still yields a valid pointer, to its terminator.
    for (std::string& value : m_values) {
        m_pointers.push_back(&value[0]);
    }
    m_pointers.push_back(nullptr);  // argv[argc] is null, as main's own
}
