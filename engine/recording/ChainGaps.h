// Chains checked for gaps: where members carry bext time references, each member must start
// where the one before it ended (its time reference equals the one before plus that member's
// frames). A recorder that lost audio between two files leaves a gap; an overlap means the time
// stamps disagree with the audio. Members without a time reference are not judged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ChainMemberTiming {
    std::string name;  // the member's file name, as the warning shows it
    uint64_t frames = 0;
    bool hasTimeReference = false;
    uint64_t timeReference = 0;  // samples since midnight of the member's first frame
};

struct ChainGap {
    size_t member = 0;   // the member that starts early or late (at least 1)
    int64_t frames = 0;  // after the previous one's end: above 0 a gap, below 0 an overlap
};

// The gaps and overlaps between members next to each other that both have a time reference,
// in order. A chain recorded across midnight is judged across it (time references run modulo a
// day of `sampleRate` samples a second).
std::vector<ChainGap> FindChainGaps(const std::vector<ChainMemberTiming>& members,
                                    uint32_t sampleRate);

// The warning for one of them: "QMR03_04.WAV starts 2.50 s after QMR03_03.WAV ends: the recorder
// may have lost audio there"; an overlap "... starts 0.75 s before ... ends: their time stamps
// overlap there". Less than 0.01 s is told in samples.
std::string ChainGapWarning(const std::vector<ChainMemberTiming>& members, const ChainGap& gap,
                            uint32_t sampleRate);
