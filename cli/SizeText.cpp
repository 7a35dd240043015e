/*
 * Turns byte counts into short texts, with the unit chosen by powers of 1024, and gives exact
 * counts where two different sizes would round to the same text.
 */
#include "SizeText.h"

#include <cstdio>

namespace {

constexpr double BYTES_PER_GB = 1073741824.0;
constexpr double BYTES_PER_MB = 1048576.0;
constexpr double BYTES_PER_KB = 1024.0;

std::string Format(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string SizeText(uint64_t bytes) {
    double value = static_cast<double>(bytes);
    if (value < BYTES_PER_KB) {
        return std::to_string(bytes) + " bytes";
    }
    if (value < BYTES_PER_MB) {
        return Format("%.1f KB", value / BYTES_PER_KB);
    }
    if (value < BYTES_PER_GB) {
        return Format("%.1f MB", value / BYTES_PER_MB);
    }
    return Format("%.2f GB", value / BYTES_PER_GB);
}

void DistinctSizeTexts(uint64_t a, uint64_t b, std::string& aText, std::string& bText) {
    aText = SizeText(a);
    bText = SizeText(b);
    // 2147483000 and 2147483648 both round to "2.00 GB", so both are written out in bytes.
    if (a != b && aText == bText) {
        aText = std::to_string(a) + " bytes";
        bText = std::to_string(b) + " bytes";
    }
}
