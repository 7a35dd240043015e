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

struct TaskTable;

// The members of task `index` (0..lastMember) as the gap check judges them: each one's file name,
// its frames in the task's stream (from the stated data sizes; a member cut inside a frame counts
// the frame it ends in as the next member's) and its bext time reference where loading found one.
std::vector<ChainMemberTiming> TaskMemberTimings(const TaskTable& table, int index);
