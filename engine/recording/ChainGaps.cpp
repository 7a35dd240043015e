#include "ChainGaps.h"

#include <cstdio>

std::vector<ChainGap> FindChainGaps(const std::vector<ChainMemberTiming>& members,
                                    uint32_t sampleRate) {
    std::vector<ChainGap> gaps;
    const int64_t day = int64_t{86400} * sampleRate;
    for (size_t m = 1; m < members.size() && sampleRate > 0; ++m) {
        const ChainMemberTiming& before = members[m - 1];
        const ChainMemberTiming& member = members[m];
        if (!before.hasTimeReference || !member.hasTimeReference) {
            continue;
        }
        // The difference modulo a day, taken into (-day/2, day/2]: a chain that runs past
        // midnight begins again near 0.
        const int64_t expected = static_cast<int64_t>((before.timeReference + before.frames) %
                                                      static_cast<uint64_t>(day));
        int64_t difference = static_cast<int64_t>(member.timeReference % day) - expected;
        if (difference > day / 2) {
            difference -= day;
        } else if (difference <= -day / 2) {
            difference += day;
        }
        if (difference != 0) {
            gaps.push_back({m, difference});
        }
    }
    return gaps;
}

std::string ChainGapWarning(const std::vector<ChainMemberTiming>& members, const ChainGap& gap,
                            uint32_t sampleRate) {
    if (gap.member == 0 || gap.member >= members.size() || sampleRate == 0) {
        return "";
    }
    const uint64_t frames = static_cast<uint64_t>(gap.frames < 0 ? -gap.frames : gap.frames);
    char amount[64];
    if (frames * 100 >= sampleRate) {
        std::snprintf(amount, sizeof amount, "%.2f s", static_cast<double>(frames) / sampleRate);
    } else {
        std::snprintf(amount, sizeof amount, "%llu sample%s",
                      static_cast<unsigned long long>(frames), frames == 1 ? "" : "s");
    }
    const std::string& member = members[gap.member].name;
    const std::string& before = members[gap.member - 1].name;
    if (gap.frames > 0) {
        return member + " starts " + amount + " after " + before +
               " ends: the recorder may have lost audio there";
    }
    return member + " starts " + amount + " before " + before +
           " ends: their time stamps overlap there";
}
