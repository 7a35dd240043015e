// The extensible form of the fmt chunk (format tag 0xFFFE) that sox, ffmpeg and most DAWs write
// for more than two channels or more than 16 bits.
#pragma once

#include <cstdint>

constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint32_t EXTENSIBLE_FMT_BYTES = 40;  // the fmt body with its extension

// True when `fmt` (`fmtBytes` of it available) is extensible integer PCM that we copy as plain PCM:
// at least 40 bytes, the PCM sub-format GUID, a container of 8, 16, 24 or 32 bits holding at most
// that many valid bits. The samples are copied whole, so fewer valid bits change nothing.
bool IsExtensiblePcm(const uint8_t* fmt, uint32_t fmtBytes);

constexpr uint16_t FORMAT_IEEE_FLOAT = 3;

// True when `fmt` holds floating-point samples of 32 or 64 bits: format tag 3 (a fmt body of 16
// bytes or more), or the extensible form with the IEEE-float sub-format and a container of 32 or
// 64 bits. The samples are copied whole, as integer ones are.
bool IsFloatFormat(const uint8_t* fmt, uint32_t fmtBytes);
