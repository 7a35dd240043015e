// The program's arguments as narrow text in the active code page. On Windows they come from the
// wide command line, converted exactly: an argument with a character that has no form of its
// own in the code page is refused, never passed on as a look-alike naming another file. (With
// the manifest's UTF-8 code page every argument converts; only a system that ignores the
// manifest can refuse one.) Elsewhere they are main's argv as given.
#pragma once

#include <string>
#include <vector>

class ProgramArguments {
public:
    // False when an argument was refused; `refused` then names it for the error line.
    bool Take(int argc, char** argv, std::string& refused);
    int Count() const { return static_cast<int>(m_values.size()); }
    char** Values() { return m_pointers.data(); }

private:
    void Keep(std::vector<std::string> values);

    std::vector<std::string> m_values;
    std::vector<char*> m_pointers;
};

// Console lines in the code page the program's text is in (UTF-8 with the manifest); the
// console's own setting comes back at exit. Nothing on other systems.
void UseProgramCodePageOnConsole();

#ifdef _WIN32
// Splits a wide command line as the system does and converts each argument into `codePage`
// (0: the active one). False at the first argument that does not convert exactly, with
// `refused` naming it by position and its readable form.
bool SplitWideCommandLine(const wchar_t* commandLine, unsigned codePage,
                          std::vector<std::string>& arguments, std::string& refused);
#endif
