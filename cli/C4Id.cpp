#include "C4Id.h"

#include <memory>
#include <new>

#include "EngineIo.h"

namespace {

// Bitcoin's alphabet: no 0, O, I or l, so no two digits look alike.
constexpr char BASE58_DIGITS[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr int C4_DIGITS = 88;  // 58^88 > 2^512: every digest fits, the largest in 88 digits
constexpr uint32_t READ_BLOCK_BYTES = 1048576;

}  // namespace

// Long division of the digest by 58, digit by digit from the lowest: the number is held as 16
// big-endian 32-bit words, each step divides all of them, the remainder is the next digit.
std::string C4IdOfDigest(const uint8_t digest[SHA512_DIGEST_BYTES]) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        words[i] = static_cast<uint32_t>(digest[4 * i]) << 24 | digest[4 * i + 1] << 16 |
                   digest[4 * i + 2] << 8 | digest[4 * i + 3];
    }
    std::string id(2 + C4_DIGITS, '1');
    id[0] = 'c';
    id[1] = '4';
    for (int place = C4_DIGITS - 1; place >= 0; --place) {
        uint64_t remainder = 0;
        for (uint32_t& word : words) {
            const uint64_t part = remainder << 32 | word;
            word = static_cast<uint32_t>(part / 58);
            remainder = part % 58;
        }
        id[2 + place] = BASE58_DIGITS[remainder];
    }
    return id;
}

std::string C4IdOfBytes(const void* bytes, size_t count) {
    uint8_t digest[SHA512_DIGEST_BYTES];
    Sha512Digest(bytes, count, digest);
    return C4IdOfDigest(digest);
}

std::string C4IdOfFile(const std::string& path) {
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[READ_BLOCK_BYTES]);
    FileHandle file = block ? FileOpenRead(path.c_str()) : NO_FILE;
    if (file == NO_FILE) {
        return "";
    }
    Sha512 hash;
    bool failed = false;
    for (;;) {
        const uint32_t got = FileRead(file, block.get(), READ_BLOCK_BYTES, &failed);
        if (failed || got == 0) {
            break;
        }
        hash.Update(block.get(), got);
    }
    FileClose(file);
    if (failed) {
        return "";
    }
    uint8_t digest[SHA512_DIGEST_BYTES];
    hash.Finish(digest);
    return C4IdOfDigest(digest);
}
