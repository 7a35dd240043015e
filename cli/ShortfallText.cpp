/*
 * Compares the whole frames converted with those the members' headers state, and words the
 * difference when some are missing.
 */
#include "ShortfallText.h"

#include "EngineRecords.h"
#include "SizeText.h"

std::string ShortfallText(const TaskRecord& task, uint64_t bytesConverted,
                          uint64_t skippedBytes) {
    const uint64_t frameBytes = uint64_t{task.channels} * ((task.bitsPerSample + 7u) / 8u);
    if (frameBytes == 0) {
        return "";
    }
    uint64_t stated = 0;  // the members' stated sizes: one stream, frames run across members
    for (int m = 0; m <= task.lastMember && m < MAX_MEMBERS; ++m) {
        stated += task.memberDataBytes[m];
    }
    stated = stated > skippedBytes ? stated - skippedBytes : 0;
    // Compared in whole frames: at 6 bytes a frame, 600 bytes converted and 605 stated are both
    // 100 frames, so nothing is reported.
    if (bytesConverted / frameBytes >= stated / frameBytes) {
        return "";
    }
    std::string converted, statedText;
    DistinctSizeTexts(bytesConverted, stated, converted, statedText);
    return " " + converted + " converted; the header stated " + statedText;
}
