/*
 * Turns the counts of a finished conversion or a depth scan into sentences, keeping no state, so
 * its functions can be called in any order. The done line is worded from the run's result, while
 * the plan line needs the two sample formats alone. The depth texts rest on DepthIsLossless and on
 * arrays that share one index: SCAN_DEPTH_BITS with the channel's changed and clipped counts.
 * ChannelDepthsColumn only chooses which depth to tell and leaves most of the wording to
 * DepthVerdictText.
 */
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
        // A comma goes in where the digits still to come are a multiple of three: "1234567" gets
        // one at i = 1 (six left) and at i = 4 (three left). The test of i keeps "123" from
        // becoming ",123".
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
    // Both must be clear. With nothing rounded but a clip counted, the line goes on as "none
    // rounded." and then names the outputs that clipped.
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
        // An output without a name is told by its number counted from 1, so k = 0 reads "1".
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
        // Unlike DepthVerdictText, this keeps a zero count: a depth that only clips reads "0
        // rounded, 3 clipped".
        text += GroupedCount(depths.changed[i]) + " rounded";
        if (depths.clipped[i] != 0) {
            text += ", " + GroupedCount(depths.clipped[i]) + " clipped";
        }
    }
    return text;
}

std::string DepthVerdictText(const ChannelDepths& depths, int32_t bits) {
    const std::string name = std::to_string(bits) + " bits";
    // Finds the index d that the counts of this depth are stored under. A depth that is not
    // scanned, such as the 0 bits of a float format, matches none and ends in the empty text.
    for (int32_t d = 0; d < SCAN_DEPTHS; ++d) {
        if (SCAN_DEPTH_BITS[d] != bits) {
            continue;
        }
        if (DepthIsLossless(depths, bits)) {
            return name + " lossless";
        }
        std::string text = name + ":";
        if (depths.changed[d] != 0) {
            text += " " + GroupedCount(depths.changed[d]) + " rounded";
        }
        if (depths.clipped[d] != 0) {
            text += std::string(depths.changed[d] != 0 ? "," : "") + " " +
                    GroupedCount(depths.clipped[d]) + " clipped";
        }
        return text;
    }
    return "";
}

std::string ChannelDepthsColumn(const ChannelDepths& depths, SampleFormat input, int32_t chosen) {
    const int32_t inputBits = SampleFormatIntegerBits(input);
    if (chosen == SAMPLE_FLOAT32) {
        // Integer bits of 0 mean a floating-point input, hence the test above 0. The first two
        // conditions are settled by the format, the last by the scan: a 32-bit integer channel
        // passes when 24 bits hold all its samples, as float's mantissa does too.
        if ((inputBits > 0 && inputBits <= 24) || input == SAMPLE_FLOAT32 ||
            DepthIsLossless(depths, 24)) {
            return "32-bit float lossless";
        }
        return "32-bit float not judged; " + DepthVerdictText(depths, 24);
    } else if (chosen >= 0) {
        return DepthVerdictText(depths, SampleFormatIntegerBits(static_cast<SampleFormat>(chosen)));
    }
    // No format is chosen from here on, so this returns for integer inputs of up to 24 bits,
    // before depths is looked at: --levels has no scan made for them.
    if (!ChannelDepthsTold(input, chosen)) {
        return "";
    }
    // 16 is tried first so that the smaller sufficient depth is the one told.
    if (DepthIsLossless(depths, 16)) {
        return DepthVerdictText(depths, 16);
    }
    return DepthVerdictText(depths, 24);
}

bool ChannelDepthsTold(SampleFormat input, int32_t chosen) {
    const int32_t inputBits = SampleFormatIntegerBits(input);
    return chosen >= 0 || inputBits == 0 || inputBits > 24;
}

std::string ConversionPlanText(const OutputSamples& samples) {
    const int32_t bits = SampleFormatIntegerBits(samples.output);
    const int32_t inputBits = SampleFormatIntegerBits(samples.input);
    const std::string formats = std::string(SampleFormatName(samples.output)) + " outputs from " +
                                SampleFormatName(samples.input) + ": ";
    // Integer to as many bits or more, and integers float's 24-bit mantissa holds, are exact.
    if (inputBits > 0 && (bits >= inputBits || (bits == 0 && inputBits <= 24))) {
        return formats + "every sample exact";
    }
    // A float output has 0 integer bits, and --bits takes the word float for it.
    const std::string bitsOption = bits > 0 ? std::to_string(bits) : "float";
    return formats + "--levels --bits " + bitsOption +
           " tells per channel what will be rounded or clipped";
}
