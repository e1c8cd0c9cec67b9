/*
 * Checks the block cipher against published codebook and variable-key vectors, then checks the
 * byte-buffer Encode and Decode paths: zero padding to whole 8-byte blocks, in-place use, zero
 * length, rekeying, rejected keys and lengths, and one global cipher shared by two threads through
 * sessions. The word-level tests build big-endian halves with BigEndianWord and hand them to
 * EncipherBlock and DecipherBlock. The buffer tests compare against ReverseGroups output instead.
 * Each test keys a cipher with SetKey before encoding, and one cipher object is reused across a
 * loop's entries, so every entry after the first also exercises rekeying.
 */
#include "base/Blowfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Block = std::array<std::uint8_t, 8>;

// Parses the first 16 hex digits, two per byte, into an 8-byte block, so "0123456789ABCDEF" gives
// byte 0 = 0x01 and byte 7 = 0xEF. The string must hold at least 16 hex characters, and std::stoul
// throws on a pair that is not hex.
Block FromHex(const char* hex) {
    Block out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
    }
    return out;
}

// Packs the four bytes starting at `at` with the first one most significant, so bytes 01 23 45 67
// give 0x01234567. For an 8-byte block, `at` must be 0 or 4.
std::uint32_t BigEndianWord(const Block& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The published vectors read halves big-endian; our blocks read them little-endian.
Block ReverseGroups(const Block& b) {
    // Reverses the bytes inside each 4-byte half but keeps the halves in place, so 01 23 45 67 89
    // AB CD EF becomes 67 45 23 01 EF CD AB 89.
    return {b[3], b[2], b[1], b[0], b[7], b[6], b[5], b[4]};
}

// Keys the cipher with all 8 bytes of the block, casting the byte array to the char pointer and
// int length that SetKey takes.
void Key(BlowfishCipher& cipher, const Block& key) {
    cipher.SetKey(reinterpret_cast<const char*>(key.data()), static_cast<int>(key.size()));
}

// One codebook entry held as three 16-digit hex strings, each later parsed with FromHex.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Eric Young's codebook vectors: key bytes, clear bytes, cipher bytes.
const Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// Enciphers each entry's plain words in place and compares them with the cipher words, then
// deciphers them and checks that the plain words come back.
TEST(BlowfishTest, PublishedVectorsOnTheHalves) {
    BlowfishCipher cipher;
    for (const Vector& v : kEcbVectors) {
        // Tags any failure inside the loop with the key's hex string.
        SCOPED_TRACE(v.key);
        Key(cipher, FromHex(v.key));
        const Block plain = FromHex(v.plain);
        const Block expected = FromHex(v.cipher);
        std::uint32_t l = BigEndianWord(plain, 0);
        std::uint32_t r = BigEndianWord(plain, 4);
        cipher.EncipherBlock(l, r);
        EXPECT_EQ(l, BigEndianWord(expected, 0));
        EXPECT_EQ(r, BigEndianWord(expected, 4));
        cipher.DecipherBlock(l, r);
        EXPECT_EQ(l, BigEndianWord(plain, 0));
        EXPECT_EQ(r, BigEndianWord(plain, 4));
    }
}

// Runs the same table through the byte-buffer API on blocks whose halves have their bytes
// reversed, checking both the cipher bytes and the round trip through Decode.
TEST(BlowfishTest, PublishedVectorsHoldWithEachGroupReversed) {
    BlowfishCipher cipher;
    for (const Vector& v : kEcbVectors) {
        SCOPED_TRACE(v.key);
        Key(cipher, FromHex(v.key));
        const Block plain = ReverseGroups(FromHex(v.plain));
        Block out{};
        // An 8-byte input is already a whole block, so the reported encoded size stays 8.
        EXPECT_EQ(cipher.Encode(plain.data(), out.data(), 8), 8u);
        EXPECT_EQ(out, ReverseGroups(FromHex(v.cipher)));
        Block back{};
        cipher.Decode(out.data(), back.data(), 8);
        EXPECT_EQ(back, plain);
    }
}

// The published variable-length keys: every prefix of one 24-byte key, so lengths that do not
// divide the 72 key-schedule bytes wrap round.
TEST(BlowfishTest, KeysOfEveryLengthFromOneToTwentyFour) {
    // The 24 key bytes. Each iteration keys the cipher with only the first `length` of them.
    const std::uint8_t key[24] = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                                  0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F,
                                  0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    // Expected cipher text for each key length, indexed by length minus 1.
    const char* const expected[24] = {
        "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
        "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
        "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
        "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
        "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
        "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
    };
    // The same plain block is used for every length, so only the key prefix varies between
    // iterations.
    const Block plain = FromHex("FEDCBA9876543210");
    BlowfishCipher cipher;
    for (int length = 1; length <= 24; ++length) {
        SCOPED_TRACE(length);
        // Passing a length shorter than the array makes SetKey use only that prefix. The one
        // cipher object is rekeyed on each pass rather than rebuilt.
        cipher.SetKey(reinterpret_cast<const char*>(key), length);
        std::uint32_t l = BigEndianWord(plain, 0);
        std::uint32_t r = BigEndianWord(plain, 4);
        cipher.EncipherBlock(l, r);
        const Block want = FromHex(expected[length - 1]);
        EXPECT_EQ(l, BigEndianWord(want, 0));
        EXPECT_EQ(r, BigEndianWord(want, 4));
    }
}

// Sixteen characters, and SetKey is given 16, so the terminating null is not part of the key.
constexpr char kAssetKey[] = "0123456789abcdef";
// A 32-byte key, twice the length of kAssetKey, used where two keys must give different output.
constexpr char kScoreKey[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

// Fills bytes with i*37+11 modulo 256 (i=0 gives 11, i=1 gives 48, i=7 gives 14), so blocks that
// are misplaced or swapped show up as mismatches.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return bytes;
}

// The input buffers hold exactly length bytes, so the sanitizer catches any read past them.
TEST(BlowfishTest, EncodePadsTheLastBlockWithZeros) {
    // `length` is the input size and `padded` is the size Encode must report: length rounded up to
    // a multiple of 8. So 3 gives 8, 13 gives 16, and 5728, already 716 whole blocks, stays 5728.
    struct Case {
        std::uint32_t length;
        std::uint32_t padded;
    };
    const Case cases[] = {{3, 8}, {13, 16}, {5728, 5728}};
    BlowfishCipher cipher;
    cipher.SetKey(kAssetKey, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<std::uint8_t> input = Pattern(c.length);
        // One spare block behind the output shows nothing is written past the padded length.
        std::vector<std::uint8_t> out(c.padded + 8, 0xEE);
        // Encode returns the padded byte count it wrote, not the input length.
        EXPECT_EQ(cipher.Encode(input.data(), out.data(), c.length), c.padded);
        for (std::uint32_t i = c.padded; i < out.size(); ++i) {
            EXPECT_EQ(out[i], 0xEE);
        }

        // Decoding yields the input followed by zero bytes up to the padded length, which is the
        // tail that Encode enciphered.
        std::vector<std::uint8_t> expected = input;
        expected.resize(c.padded, 0);
        std::vector<std::uint8_t> back(c.padded);
        cipher.Decode(out.data(), back.data(), c.padded);
        EXPECT_EQ(back, expected);

        // The same bytes come out in place, where the buffer holds the padded length.
        std::vector<std::uint8_t> inPlace = input;
        // The tail is filled with 0xAB instead of zero. A match with `out` then shows that Encode
        // zero-pads from `length` and ignores whatever the buffer holds beyond it.
        inPlace.resize(c.padded, 0xAB);
        EXPECT_EQ(cipher.Encode(inPlace.data(), inPlace.data(), c.length), c.padded);
        // Compares only the padded bytes, leaving out the 0xEE guard block that follows them in
        // `out`.
        EXPECT_TRUE(std::equal(inPlace.begin(), inPlace.end(), out.begin()));
        cipher.Decode(inPlace.data(), inPlace.data(), c.padded);
        EXPECT_EQ(inPlace, expected);
    }
}

// Given 13, Decode still processes two whole blocks, so all 16 bytes come back, not just the first
// 13.
TEST(BlowfishTest, DecodeRunsWholeBlocksForAPartialLength) {
    BlowfishCipher cipher;
    cipher.SetKey(kAssetKey, 16);
    const std::vector<std::uint8_t> input = Pattern(16);
    std::vector<std::uint8_t> coded(16);
    cipher.Encode(input.data(), coded.data(), 16);
    std::vector<std::uint8_t> back(16, 0);
    cipher.Decode(coded.data(), back.data(), 13);
    EXPECT_EQ(back, input);
}

// With length 0, Encode reports 0 and neither call changes a byte of the buffer.
TEST(BlowfishTest, LengthZeroTouchesNothing) {
    BlowfishCipher cipher;
    cipher.SetKey(kAssetKey, 16);
    std::vector<std::uint8_t> buffer(8, 0x5A);
    EXPECT_EQ(cipher.Encode(buffer.data(), buffer.data(), 0), 0u);
    cipher.Decode(buffer.data(), buffer.data(), 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0x5A));
}

// A cipher keyed first with kAssetKey and then with kScoreKey must encode exactly like one keyed
// only with kScoreKey. That shows SetKey leaves nothing of the earlier key in the cipher's state.
TEST(BlowfishTest, ANewKeyReplacesTheOldOneCompletely) {
    const std::vector<std::uint8_t> input = Pattern(64);
    BlowfishCipher fresh;
    fresh.SetKey(kScoreKey, 32);
    std::vector<std::uint8_t> expected(64);
    fresh.Encode(input.data(), expected.data(), 64);

    BlowfishCipher rekeyed;
    rekeyed.SetKey(kAssetKey, 16);
    rekeyed.SetKey(kScoreKey, 32);
    std::vector<std::uint8_t> out(64);
    rekeyed.Encode(input.data(), out.data(), 64);
    EXPECT_EQ(out, expected);
}

TEST(BlowfishTest, RejectsAnEmptyKey) {
    BlowfishCipher cipher;
    // SetKey throws std::invalid_argument both for a zero length and for a null key pointer.
    EXPECT_THROW(cipher.SetKey(kAssetKey, 0), std::invalid_argument);
    EXPECT_THROW(cipher.SetKey(nullptr, 16), std::invalid_argument);
}

TEST(BlowfishTest, RejectsALengthWhosePaddingOverflows) {
    BlowfishCipher cipher;
    cipher.SetKey(kAssetKey, 16);
    std::uint8_t buffer[8] = {};
    // UINT32_MAX rounded up to a multiple of 8 does not fit the uint32_t result, so Encode is
    // expected to throw std::length_error.
    EXPECT_THROW(cipher.Encode(buffer, buffer, UINT32_MAX), std::length_error);
}

// Two users with different keys share the global cipher; each checks every file it runs against
// the bytes its own key gives, so a key slipping in mid-file would show.
TEST(BlowfishTest, SessionsWithDifferentKeysNeverInterleave) {
    // 2048 bytes is 256 blocks per file, so each thread's Encode and Decode run long enough to
    // overlap the other thread's.
    constexpr std::uint32_t kFileSize = 2048;
    const std::vector<std::uint8_t> input = Pattern(kFileSize);
    // `failures` counts the mismatches one thread sees. Each thread writes only its own User, and
    // the counts are read only after both joins.
    struct User {
        const char* key;
        int length;
        std::vector<std::uint8_t> expected;
        int failures = 0;
    };
    User users[2] = {{kAssetKey, 16, {}}, {kScoreKey, 32, {}}};
    // The reference bytes come from private cipher objects, not TheBlowfish, and are computed
    // before either thread starts.
    for (User& user : users) {
        BlowfishCipher reference;
        reference.SetKey(user.key, user.length);
        user.expected.resize(kFileSize);
        reference.Encode(input.data(), user.expected.data(), kFileSize);
    }

    // Each of 150 rounds opens a session on the shared TheBlowfish with this user's key, encodes
    // the pattern, and counts any difference from the reference bytes. It then decodes and counts
    // any difference from the input.
    auto run = [&input](User& user) {
        std::vector<std::uint8_t> buffer(kFileSize);
        for (int i = 0; i < 150; ++i) {
            // A new session for every round gives the other thread a chance to use the shared
            // cipher with its own key between this thread's files.
            BlowfishSession session(TheBlowfish, user.key, user.length);
            session.Encode(input.data(), buffer.data(), kFileSize);
            if (buffer != user.expected) {
                ++user.failures;
            }
            // Decodes in place, so a correct round leaves `buffer` equal to `input` again.
            session.Decode(buffer.data(), buffer.data(), kFileSize);
            if (buffer != input) {
                ++user.failures;
            }
        }
    };
    // std::thread copies its arguments, so std::ref is needed for each thread to update the User
    // in `users` whose failure count is checked after the joins.
    std::thread first(run, std::ref(users[0]));
    std::thread second(run, std::ref(users[1]));
    first.join();
    second.join();
    EXPECT_EQ(users[0].failures, 0);
    EXPECT_EQ(users[1].failures, 0);
}

}  // namespace
