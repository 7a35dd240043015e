// The computer's name, as the creator of a hash list names it.
#pragma once

#include <string>

// The system's host name ("studio-pc"); "unknown" when the system does not tell it.
std::string LocalHostName();
