/*
 * Judges whether a chain's members follow on from each other in time. TaskMemberTimings turns a
 * task's table entries into timings, and FindChainGaps compares neighbouring timings pair by pair.
 * An invalid task index yields an empty list, which in turn yields no gaps.
 */
#include "ChainGaps.h"

#include <cstdio>

#include "ChainMemberPath.h"
#include "TaskTable.h"

std::vector<ChainGap> FindChainGaps(const std::vector<ChainMemberTiming>& members,
                                    uint32_t sampleRate) {
    std::vector<ChainGap> gaps;
    const int64_t day = int64_t{86400} * sampleRate;
    // A rate of 0 would make `day` 0, so the loop must not reach the modulo.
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
        // At 48000 Hz a day is 4147200000 frames: expected 4147199000 and found 500 differ by
        // -4147198500, which becomes a gap of 1500.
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

std::vector<ChainMemberTiming> TaskMemberTimings(const TaskTable& table, int index) {
    std::vector<ChainMemberTiming> members;
    if (!IsTaskIndex(index)) {
        return members;
    }
    const TaskRecord& task = table.tasks[index];
    const uint64_t frameBytes = uint64_t{task.channels} * ((task.bitsPerSample + 7u) / 8u);
    uint64_t bytes = 0;  // of the stream before the member
    for (int m = 0; m <= task.lastMember && m < MAX_MEMBERS; ++m) {
        ChainMemberTiming member;
        char path[PATH_CAPACITY];
        std::snprintf(path, sizeof path, "%s", task.inputPath);
        // A path that cannot be built leaves the name empty; the member stays, so list positions
        // remain member numbers.
        if (m > 0 && !BuildMemberPath(table, index, m, path)) {
            path[0] = '\0';
        }
        member.name = FileNamePart(path);
        const uint64_t end = bytes + task.memberDataBytes[m];
        // Subtracting running totals loses no split frame: with 6-byte frames, members of 10 and 8
        // bytes count 1 and 2.
        member.frames = frameBytes > 0 ? end / frameBytes - bytes / frameBytes : 0;
        bytes = end;
        member.hasTimeReference = task.memberHasTimeReference[m] != 0;
        member.timeReference = task.memberTimeReference[m];
        members.push_back(member);
    }
    return members;
}
