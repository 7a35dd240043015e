#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sha512.h"

namespace {

std::string Hex(const uint8_t digest[SHA512_DIGEST_BYTES]) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < SHA512_DIGEST_BYTES; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

// Bytes that differ from one to the next, so a byte read from the wrong place changes the digest.
std::vector<uint8_t> Pattern(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return bytes;
}

}  // namespace

// The standard's examples (the empty message, "abc", the two-block message, a million "a"), and
// messages whose padding just fits one block (111 bytes), just does not (112) and fills it (128).
TEST(Sha512, DigestsOfTheStandardsExamplesAndThePaddingsEdges) {
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        const char* digest;
    };
    const std::string twoBlocks =
        "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
        "lmnopqrsmnopqrstnopqrstu";
    const Case cases[] = {
        {"empty",
         {},
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d"
         "2877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc",
         {'a', 'b', 'c'},
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c2"
         "3a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"two blocks", std::vector<uint8_t>(twoBlocks.begin(), twoBlocks.end()),
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99d"
         "ec4b5433ac7d329eeb6dd26545e96e55b874be909"},
        {"a million a", std::vector<uint8_t>(1000000, 'a'),
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432"
         "ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
        {"111 bytes", Pattern(111),
         "3dfde1184fd99f233f98be4250f4edb9b535157909b668334370742204d97e047f1fd6a74bb5ba447f33728"
         "6f421d9af957811f7ef62a458771457da126cb65e"},
        {"112 bytes", Pattern(112),
         "acc96c509e6d01787330a4c6a241e2cda9dcc2529dbe4288dbbcc3812133233c4698831127cf6ed0b333632"
         "b22715a5ce53a0a1002a684367b71c98aa6d1d900"},
        {"128 bytes", Pattern(128),
         "31f33a52b36dc2e70c83b604fa999a5cabf33bf70e4556fbed7bff10870c1b7b241dd3f15d1ade24599f068"
         "fc58ab51e0028b0f0c98895c23358e8dee032ce06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t digest[SHA512_DIGEST_BYTES];
        Sha512Digest(c.message.data(), c.message.size(), digest);
        EXPECT_EQ(c.digest, Hex(digest));
    }
}

// However the message is cut into pieces (across and along the 128-byte blocks), the digest is
// the one of the whole.
TEST(Sha512, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    const std::vector<uint8_t> message = Pattern(1000);
    uint8_t whole[SHA512_DIGEST_BYTES];
    Sha512Digest(message.data(), message.size(), whole);
    for (size_t piece : {1, 7, 111, 127, 128, 129, 300}) {
        SCOPED_TRACE(piece);
        Sha512 hash;
        for (size_t at = 0; at < message.size(); at += piece) {
            hash.Update(message.data() + at, std::min(piece, message.size() - at));
        }
        uint8_t digest[SHA512_DIGEST_BYTES];
        hash.Finish(digest);
        EXPECT_EQ(Hex(whole), Hex(digest));
    }
}
