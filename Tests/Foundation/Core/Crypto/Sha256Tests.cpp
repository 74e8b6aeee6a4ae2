/*
 * Compares SHA-256 digests, as lower-case hex, with a table of known answers and with Python's
 * hashlib. Messages are hashed in one call through Sha256::Of and again as a series of Update
 * calls ended by Finish, because input split across 64-byte blocks must not change the result. The
 * same table feeds both ways, and the last tests pin down empty updates, byte order and the hex
 * form.
 */
#include "Foundation/Core/Crypto/Sha256.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace core = foundation::core;

namespace
{

// The span borrows the string's storage, so the string must outlive it. A temporary, as in
// BytesOf("abc"), lasts until the end of the full expression, long enough for the Of or Update
// call around it.
core::Span<std::byte const> BytesOf(std::string const& text)
{
    return core::Span<std::byte const>(reinterpret_cast<std::byte const*>(text.data()), text.size());
}

std::string HexOf(core::Sha256Digest const& digest)
{
    core::BasicString<char8_t> const hex = digest.ToHex();
    return std::string(reinterpret_cast<char const*>(hex.Data()), hex.Size());
}

struct Vector
{
    char const* name;
    std::string message;
    char const* digest;
};

// FIPS 180-4 examples, and messages whose padding ends just inside, exactly
// at or just past a block boundary.
std::vector<Vector> const& StandardVectors()
{
    // Padding adds one marker byte and an eight-byte length: 55 + 9 = 64 fills one block, 56 + 9 =
    // 65 starts a second, and 120 + 9 = 129 needs a third. The table is built once and handed out
    // by reference, which spares callers a copy of the million-byte message.
    static std::vector<Vector> const vectors = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"55 bytes: padding fits the last block", std::string(55, 'a'),
         "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"56 bytes: padding needs one more block", std::string(56, 'a'),
         "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {"63 bytes", std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {"64 bytes: one whole block", std::string(64, 'a'),
         "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"65 bytes", std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {"120 bytes", std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {"a million a", std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    return vectors;
}

TEST(Sha256Tests, WholeMessagesGiveTheStandardDigests)
{
    for (Vector const& vector : StandardVectors())
    {
        SCOPED_TRACE(vector.name);
        EXPECT_EQ(HexOf(core::Sha256::Of(BytesOf(vector.message))), vector.digest);
    }
}

// Pieces of the given sizes, repeated until the message is used up.
std::string DigestInPieces(std::string const& message, std::vector<std::size_t> const& pattern)
{
    core::Sha256 hash;
    std::size_t offset = 0;
    // The pattern must hold at least one non-zero size: an empty one would divide by zero, and
    // zeros alone would never advance the offset.
    for (std::size_t piece = 0; offset < message.size(); ++piece)
    {
        // The last piece is cut to what is left: 65 bytes under {55, 1, 8} go in as 55, 1, 8 and
        // 1.
        std::size_t const size = std::min(pattern[piece % pattern.size()], message.size() - offset);
        hash.Update(core::Span<std::byte const>(reinterpret_cast<std::byte const*>(message.data()) + offset, size));
        offset += size;
    }
    return HexOf(hash.Finish());
}

TEST(Sha256Tests, PiecesOfAnySizeGiveTheSameDigestAsTheWholeMessage)
{
    // {3, 61, 0, 64, 127} fills a block exactly, sends nothing at the boundary, then one whole
    // block, then a block and 63 bytes more.
    std::vector<std::vector<std::size_t>> const patterns = {
        {1}, {55}, {56}, {63}, {64}, {65}, {55, 1, 8}, {3, 61, 0, 64, 127}, {56, 56, 56}, {1000},
    };
    for (Vector const& vector : StandardVectors())
    {
        // {1} would need a million updates for the longest message, which the next test feeds in
        // mostly larger pieces.
        if (vector.message.size() > 1000)
            continue;
        for (std::vector<std::size_t> const& pattern : patterns)
        {
            SCOPED_TRACE(std::string(vector.name) + ", first piece " + std::to_string(pattern[0]));
            EXPECT_EQ(DigestInPieces(vector.message, pattern), vector.digest);
        }
    }
}

TEST(Sha256Tests, AMillionBytesInUnevenPiecesMatchTheStandard)
{
    // One round of the pattern is 4269 bytes, 45 more than a multiple of 64, so successive rounds
    // start at different places within a block.
    EXPECT_EQ(DigestInPieces(std::string(1'000'000, 'a'), {55, 56, 64, 4093, 1}),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Python's hashlib over every length from 0 to 300 of a message whose bytes
// all differ from their neighbours, so that a misplaced byte or a length
// counted in the wrong unit shows. Ours takes each message whole and in
// pieces of odd sizes that straddle the block boundaries differently.
TEST(Sha256Tests, EveryLengthUpTo300MatchesHashlib)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "python3 is not installed";
    FILE* pipe = popen("/usr/bin/python3 -c \"import hashlib\n"
                       "m = bytes((i * 131 + 7) & 255 for i in range(300))\n"
                       "for n in range(301): print(hashlib.sha256(m[:n]).hexdigest())\"",
                       "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> theirs;
    // A line is 64 digits, a newline and the terminator, 66 bytes, so one fgets call takes it
    // whole.
    char line[128];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        theirs.emplace_back(line, std::strcspn(line, "\n"));
    // A non-zero status means the script did not finish properly, so its output is not compared.
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(theirs.size(), 301u);

    std::string message;
    // This must stay the same formula as in the script; the bytes begin 7, 138, 13.
    for (int i = 0; i < 300; ++i)
        message.push_back(static_cast<char>((i * 131 + 7) & 255));
    std::vector<std::vector<std::size_t>> const patterns = {{1}, {3, 5, 7}, {13, 29, 61}, {63, 2}, {65, 127, 9}};
    for (std::size_t n = 0; n <= 300; ++n)
    {
        std::string const prefix = message.substr(0, n);
        EXPECT_EQ(HexOf(core::Sha256::Of(BytesOf(prefix))), theirs[n]) << n << " bytes whole";
        for (std::vector<std::size_t> const& pattern : patterns)
            EXPECT_EQ(DigestInPieces(prefix, pattern), theirs[n]) << n << " bytes, first piece " << pattern[0];
    }
}

TEST(Sha256Tests, EmptyUpdatesChangeNothing)
{
    core::Sha256 hash;
    hash.Update(core::Span<std::byte const>());
    hash.Update(BytesOf("abc"));
    hash.Update(core::Span<std::byte const>());
    EXPECT_EQ(HexOf(hash.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256Tests, DigestBytesAreTheStateWordsBigEndian)
{
    core::Sha256Digest const digest = core::Sha256::Of(BytesOf("abc"));
    core::u8 const expectedStart[4] = {0xba, 0x78, 0x16, 0xbf};
    core::u8 const expectedEnd[4] = {0xf2, 0x00, 0x15, 0xad};
    // The first state word is 0xba7816bf; stored in little-endian order it would begin with 0xbf.
    // Offset 28 below is the last of the eight words.
    EXPECT_EQ(std::memcmp(digest.bytes, expectedStart, 4), 0);
    EXPECT_EQ(std::memcmp(digest.bytes + 28, expectedEnd, 4), 0);
}

TEST(Sha256Tests, HexIsAlwaysSixtyFourLowerCaseDigits)
{
    core::Sha256Digest allHigh;
    // The two digits of 0xAF are different letters, so upper case or swapped halves would show.
    for (core::u8& byte : allHigh.bytes)
        byte = 0xAF;
    core::Sha256Digest const digests[] = {core::Sha256Digest{}, allHigh, core::Sha256::Of(BytesOf("abc"))};
    for (core::Sha256Digest const& digest : digests)
    {
        std::string const hex = HexOf(digest);
        ASSERT_EQ(hex.size(), 64u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    }
    EXPECT_EQ(HexOf(allHigh).substr(0, 4), "afaf");
    EXPECT_EQ(HexOf(core::Sha256Digest{}), std::string(64, '0'));
}

} // namespace
