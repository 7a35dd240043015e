// Sizes as the command line shows them.
#pragma once

#include <cstdint>
#include <string>

// "812 bytes", "3.9 KB", "12.5 MB", "2.71 GB", in powers of two as the dialog counts: small files
// too get a figure that says something.
std::string SizeText(uint64_t bytes);

// Two sizes side by side ("needs 2.00 GB, 1.99 GB free"): SizeText of each, or, where those would
// read the same although the sizes differ, both as exact byte counts ("2147483648 bytes").
void DistinctSizeTexts(uint64_t a, uint64_t b, std::string& aText, std::string& bText);
