// SHA-512 (FIPS 180-4): the digest a C4 id is made of. Fed in pieces of any size; the digest is
// the same however the bytes were cut.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t SHA512_DIGEST_BYTES = 64;

class Sha512 {
public:
    Sha512();

    // Adds `count` bytes to the message.
    void Update(const void* bytes, size_t count);

    // The digest of every byte given so far, big-endian as the standard writes it. Ends the
    // message: call Update no more afterwards.
    void Finish(uint8_t digest[SHA512_DIGEST_BYTES]);

private:
    void Compress(const uint8_t block[128]);

    uint64_t m_state[8];
    uint8_t m_block[128];  // the part of the message not yet compressed
    size_t m_blockBytes = 0;
    uint64_t m_totalBytes = 0;  // the message length in bytes (its bits fit 64 bits to 2 EiB)
};

// The digest of `count` bytes at once.
void Sha512Digest(const void* bytes, size_t count, uint8_t digest[SHA512_DIGEST_BYTES]);
