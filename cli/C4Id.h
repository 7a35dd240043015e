// C4 ids (SMPTE ST 2114): the SHA-512 of a file's bytes as a 512-bit big-endian number in base 58,
// left-padded with the digit for zero ('1') to 88 digits, after "c4": 90 characters. The chain of
// an ascmhl folder names each manifest by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Sha512.h"

constexpr size_t C4_ID_LENGTH = 90;

// The C4 id of a SHA-512 digest.
std::string C4IdOfDigest(const uint8_t digest[SHA512_DIGEST_BYTES]);

// The C4 id of `count` bytes.
std::string C4IdOfBytes(const void* bytes, size_t count);

// The C4 id of every byte of the file at `path`, read through the file layer; empty when it
// cannot be read to its end.
std::string C4IdOfFile(const std::string& path);
