/*
 * Turns a message fed in pieces into its 64-byte digest. Update counts the bytes, hands whole
 * 128-byte blocks to Compress and keeps the remainder in m_block; Compress folds each block into
 * m_state. Finish pads that remainder, compresses it and writes the state out. Padding alters the
 * state, so each message needs an object of its own, as Sha512Digest makes one per call.
 */
#include "Sha512.h"

#include <cstring>

namespace {

// The first 64 bits of the fractional parts of the cube roots of the first 80 primes
// (FIPS 180-4, 4.2.3).
constexpr uint64_t ROUND_CONSTANTS[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

// The first 64 bits of the fractional parts of the square roots of the first 8 primes (5.3.5).
constexpr uint64_t INITIAL_STATE[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

// `bits` must be 1 to 63: with 0 the left shift would be by 64, which is undefined for a 64-bit
// value. The callers pass constants from 1 to 61.
uint64_t RotateRight(uint64_t x, int bits) {
    return (x >> bits) | (x << (64 - bits));
}

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters: 00 00 00
// 00 00 00 01 02 gives 258.
uint64_t Be64(const uint8_t* p) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

void PutBe64(uint8_t* p, uint64_t value) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

}  // namespace

Sha512::Sha512() {
    memcpy(m_state, INITIAL_STATE, sizeof m_state);
}

// One 1024-bit block (6.4.2): the message schedule of 80 words, then 80 rounds.
void Sha512::Compress(const uint8_t block[128]) {
    uint64_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = Be64(block + 8 * t);
    }
    // Each word needs those 2, 7, 15 and 16 places before it, so the first 16 must be filled and
    // the order must ascend.
    for (int t = 16; t < 80; ++t) {
        const uint64_t s0 =
            RotateRight(w[t - 15], 1) ^ RotateRight(w[t - 15], 8) ^ (w[t - 15] >> 7);
        const uint64_t s1 = RotateRight(w[t - 2], 19) ^ RotateRight(w[t - 2], 61) ^ (w[t - 2] >> 6);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint64_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    uint64_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (int t = 0; t < 80; ++t) {
        const uint64_t sum1 = RotateRight(e, 14) ^ RotateRight(e, 18) ^ RotateRight(e, 41);
        const uint64_t choose = (e & f) ^ (~e & g);
        const uint64_t t1 = h + sum1 + choose + ROUND_CONSTANTS[t] + w[t];
        const uint64_t sum0 = RotateRight(a, 28) ^ RotateRight(a, 34) ^ RotateRight(a, 39);
        const uint64_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint64_t t2 = sum0 + majority;
        // Shifted from h upwards so that each variable is copied before it is overwritten; e takes
        // the old d before d changes.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Added to the state, not stored over it, so that every earlier block still counts; the sums
    // wrap modulo 2^64.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

void Sha512::Update(const void* bytes, size_t count) {
    if (count == 0) {
        return;  // nothing to add, and `bytes` may be null
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    m_totalBytes += count;
    // A block begun earlier is filled first to keep the byte order. With 100 bytes held and 50
    // given, 28 complete the block and 22 go on below.
    if (m_blockBytes > 0) {
        const size_t take = count < 128 - m_blockBytes ? count : 128 - m_blockBytes;
        memcpy(m_block + m_blockBytes, p, take);
        m_blockBytes += take;
        p += take;
        count -= take;
        if (m_blockBytes < 128) {
            return;
        }
        Compress(m_block);
        m_blockBytes = 0;
    }
    // Whole blocks are compressed straight from the caller's memory, without a copy through
    // m_block.
    for (; count >= 128; p += 128, count -= 128) {
        Compress(p);
    }
    // At most 127 bytes remain, so m_block has room for another byte between calls; Finish relies
    // on that for its 0x80.
    memcpy(m_block, p, count);
    m_blockBytes = count;
}

// Padding (5.1.2): one 1 bit, zeros up to 112 bytes of the last block, then the message length in
// bits as a 128-bit big-endian number (its upper half zero here).
void Sha512::Finish(uint8_t digest[SHA512_DIGEST_BYTES]) {
    // Taken from m_totalBytes, which padding does not touch, so the length covers the message
    // alone.
    const uint64_t bits = m_totalBytes * 8;
    m_block[m_blockBytes++] = 0x80;
    // The length needs the last 16 bytes. With 111 message bytes the marker makes 112 and one
    // block is enough; with 112 it makes 113, so this block is zero-filled and the length goes
    // into another.
    if (m_blockBytes > 112) {
        memset(m_block + m_blockBytes, 0, 128 - m_blockBytes);
        Compress(m_block);
        m_blockBytes = 0;
    }
    // Zeros up to byte 120 also cover the upper half of the length field, bytes 112 to 119.
    memset(m_block + m_blockBytes, 0, 120 - m_blockBytes);
    PutBe64(m_block + 120, bits);
    Compress(m_block);
    for (int i = 0; i < 8; ++i) {
        PutBe64(digest + 8 * i, m_state[i]);
    }
}

void Sha512Digest(const void* bytes, size_t count, uint8_t digest[SHA512_DIGEST_BYTES]) {
    Sha512 hash;
    hash.Update(bytes, count);
    hash.Finish(digest);
}
