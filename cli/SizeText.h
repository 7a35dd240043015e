// Sizes as the command line shows them.
#pragma once

#include <cstdint>
#include <string>

// "812 bytes", "3.9 KB", "12.5 MB", "2.71 GB", in powers of two as the dialog counts: small files
// too get a figure that says something.
std::string SizeText(uint64_t bytes);
