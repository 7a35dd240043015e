/*
 * Tells from a raw fmt body whether its samples are extensible integer PCM or floating point. Both
 * tests check the length before they read a field, so a short body is refused unread. The
 * sub-format is compared as 16 raw bytes, which is why the GUIDs stand here in file order.
 */
#include "ExtensibleFormat.h"

#include <cstring>

#include "ByteOrder.h"

namespace {

// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00AA00389B71, as it lies in the file.
const uint8_t PCM_SUBFORMAT[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT: the same GUID with 3 in its first field.
const uint8_t FLOAT_SUBFORMAT[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool IsFloatContainer(uint16_t bits) { return bits == 32 || bits == 64; }

}  // namespace

bool IsExtensiblePcm(const uint8_t* fmt, uint32_t fmtBytes) {
    if (fmtBytes < EXTENSIBLE_FMT_BYTES || GetLe16(fmt + 0) != FORMAT_EXTENSIBLE) {
        return false;
    }
    const uint16_t container = GetLe16(fmt + 14);
    const uint16_t validBits = GetLe16(fmt + 18);
    // A container of 24 with 20 valid bits passes; one of 16 claiming 24 does not.
    return (container == 8 || container == 16 || container == 24 || container == 32) &&
           validBits <= container && memcmp(fmt + 24, PCM_SUBFORMAT, sizeof PCM_SUBFORMAT) == 0;
}

bool IsFloatFormat(const uint8_t* fmt, uint32_t fmtBytes) {
    if (fmtBytes < 16) {
        return false;
    }
    const uint16_t tag = GetLe16(fmt + 0);
    const uint16_t container = GetLe16(fmt + 14);
    // Tag 3 settles the kind by itself, so no extension is asked for.
    if (tag == FORMAT_IEEE_FLOAT) {
        return IsFloatContainer(container);
    }
    return tag == FORMAT_EXTENSIBLE && fmtBytes >= EXTENSIBLE_FMT_BYTES &&
           IsFloatContainer(container) && GetLe16(fmt + 18) <= container &&
           memcmp(fmt + 24, FLOAT_SUBFORMAT, sizeof FLOAT_SUBFORMAT) == 0;
}
