#include "ConversionText.h"

namespace {

std::string Samples(uint64_t count) {
    return GroupedCount(count) + (count == 1 ? " sample" : " samples");
}

}  // namespace

std::string GroupedCount(uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

std::string ConversionDoneText(const OutputSamples& samples, const SampleConversionResult& result,
                               const std::vector<std::string>& names) {
    if (!result.converted) {
        return "";
    }
    uint64_t changed = 0;
    bool clipped = false;
    for (const ConversionCounts& counts : result.outputs) {
        changed += counts.changed;
        clipped = clipped || counts.clipped != 0;
    }
    const std::string depth = SampleFormatName(samples.output);
    if (changed == 0 && !clipped) {
        return " " + depth + ", lossless.";
    }
    std::string text = " " + depth + ":";
    text += changed != 0 ? " " + Samples(changed) + " rounded." : " none rounded.";
    for (size_t k = 0; k < result.outputs.size(); ++k) {
        const ConversionCounts& counts = result.outputs[k];
        if (counts.clipped == 0) {
            continue;
        }
        text += " " + (k < names.size() ? names[k] : std::to_string(k + 1)) + ": " +
                Samples(counts.clipped) + " clipped";
        if (counts.nan != 0) {
            text += " (" + GroupedCount(counts.nan) + " NaN written as 0)";
        }
        text += ".";
    }
    return text;
}

std::string ChannelDepthsText(const ChannelDepths& depths) {
    std::string text;
    for (int32_t i = 0; i < SCAN_DEPTHS; ++i) {
        text += (i == 0 ? "" : "; ") + std::to_string(SCAN_DEPTH_BITS[i]) + ": ";
        if (DepthIsLossless(depths, SCAN_DEPTH_BITS[i])) {
            text += "lossless";
            continue;
        }
        text += GroupedCount(depths.changed[i]) + " rounded";
        if (depths.clipped[i] != 0) {
            text += ", " + GroupedCount(depths.clipped[i]) + " clipped";
        }
    }
    return text;
}
