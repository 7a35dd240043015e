#include "WaveHeader.h"

#include <cstring>

#include "ByteOrder.h"
#include "TaskTable.h"

namespace {

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint32_t FMT_BODY_BYTES = 16;

// Format tag, channel count and sample size we can split. The fmt chunk's own size, the rate,
// byte rate and block align are not looked at; chain members must match member 0 in all 16 bytes.
bool IsUsableFormat(const uint8_t* fmt) {
    uint16_t tag = GetLe16(fmt + 0);
    uint16_t channels = GetLe16(fmt + 2);
    uint16_t bits = GetLe16(fmt + 14);
    return tag == FORMAT_PCM && channels >= 1 && channels <= MAX_CHANNELS && bits >= 8 &&
           bits <= 32 && bits != 20;
}

}  // namespace

// A pattern search over a fixed window, not a walk along the chunk list: RIFF/WAVE at multiples of
// 12, then the first "fmt " at an even offset, then the first "data" from the fmt identifier on.
// Only identifiers whose needed fields lie inside the window count, so nothing past the bytes
// actually read is ever looked at.
bool ScanWaveHeader(TaskTable& table, int index, int member, const uint8_t* block,
                    uint32_t validBytes, uint32_t* dataOffset) {
    if (block == nullptr) {
        return false;
    }
    const uint32_t window = validBytes < HEADER_PROBE_BYTES ? validBytes : HEADER_PROBE_BYTES;
    auto fits = [window](uint32_t p, uint32_t bytes) { return bytes <= window && p <= window - bytes; };

    uint32_t p = 0;
    bool riffFound = false;
    for (; p < HEADER_PROBE_BYTES; p += 12) {
        if (fits(p, 12) && IsTag(block + p, "RIFF") && IsTag(block + p + 8, "WAVE")) {
            riffFound = true;
            p += 12;
            break;
        }
    }
    if (!riffFound) {
        return false;  // nothing behind it can count as a "fmt " either
    }

    const uint8_t* fmt = nullptr;
    for (; p < HEADER_PROBE_BYTES; p += 2) {
        if (fits(p, 8 + FMT_BODY_BYTES) && IsTag(block + p, "fmt ")) {
            fmt = block + p + 8;
            break;
        }
    }
    if (fmt == nullptr || !IsUsableFormat(fmt)) {
        return false;
    }

    // The fmt body is not skipped: the search for "data" starts at the fmt identifier itself.
    bool dataFound = false;
    for (; p < HEADER_PROBE_BYTES; p += 2) {
        if (fits(p, 8) && IsTag(block + p, "data")) {
            dataFound = true;
            break;
        }
    }
    if (!dataFound) {
        return false;
    }
    const uint32_t payloadOffset = p + 8;

    if (IsTaskIndex(index) && member >= 0 && member < MAX_MEMBERS) {
        TaskRecord& task = table.tasks[index];
        uint32_t size = GetLe32(block + p + 4);
        if (GetLe16(fmt + 14) == 24) {
            size -= size % 3;  // whole 3-byte samples only
        }
        task.memberDataBytes[member] = size;
        if (member == 0) {
            memcpy(task.format, fmt, FMT_BODY_BYTES);
            task.channels = GetLe16(fmt + 2);
            task.bitsPerSample = GetLe16(fmt + 14);
            task.sampleRate = GetLe32(fmt + 4);
        } else if (memcmp(task.format, fmt, FMT_BODY_BYTES) != 0) {
            return false;
        }
    }
    if (dataOffset != nullptr) {
        *dataOffset = payloadOffset;
    }
    return true;
}
