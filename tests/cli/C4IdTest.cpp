#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "C4Id.h"
#include "TempDir.h"

// The published C4 ids of nothing and of "foo", and the ends of the range: a digest of zeros is
// all '1' (the digit for zero, padding included), one of 0xFF bytes the largest id.
TEST(C4Id, PublishedIdsAndTheEndsOfTheRange) {
    EXPECT_EQ(
        "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc"
        "1sFT",
        C4IdOfBytes("", 0));
    EXPECT_EQ(
        "c45xZeXwMSpqXjpDumcHMA6mhoAmGHkUo7r9WmN2UgSEQzj9KjgseaQdkEJ11fGb5S1WEENcV3q8RFWwEeVpC7"
        "Fjk2",
        C4IdOfBytes("foo", 3));
    uint8_t digest[SHA512_DIGEST_BYTES];
    memset(digest, 0, sizeof digest);
    EXPECT_EQ("c4" + std::string(88, '1'), C4IdOfDigest(digest));
    digest[63] = 57;  // the largest single digit
    EXPECT_EQ("c4" + std::string(87, '1') + "z", C4IdOfDigest(digest));
    memset(digest, 0xFF, sizeof digest);
    EXPECT_EQ(
        "c467rpwLCuS5DGA8KGZXKsVQ7dnPb9goRLoKfgGbLfQg9WoLUgNY77E2jT11fem3coV9nAkguBACzrU1iyZM4B"
        "8roQ",
        C4IdOfDigest(digest));
}

// A file's id is the id of its bytes; a file that cannot be read has none.
TEST(C4Id, OfAFileItsBytesOrNone) {
    TempDir dir;
    WriteBytes(dir.File("foo"), {'f', 'o', 'o'});
    EXPECT_EQ(C4IdOfBytes("foo", 3), C4IdOfFile(dir.File("foo")));
    EXPECT_EQ(C4_ID_LENGTH, C4IdOfFile(dir.File("foo")).size());
    EXPECT_EQ("", C4IdOfFile(dir.File("missing")));
}
