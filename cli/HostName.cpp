/*
 * Asks the system for the host name and falls back to "unknown" when the call fails or the name is
 * empty.
 */
#include "HostName.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

std::string LocalHostName() {
    char name[256] = {};
#ifdef _WIN32
    DWORD size = sizeof name;
    const bool known = GetComputerNameExA(ComputerNameDnsHostname, name, &size) != 0;
#else
    const bool known = gethostname(name, sizeof name - 1) == 0;
#endif
    return known && name[0] != '\0' ? std::string(name) : std::string("unknown");
}
