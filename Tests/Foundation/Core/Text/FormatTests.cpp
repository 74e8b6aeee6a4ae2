#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/Format.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

std::string Str(BasicString<char8_t> const& text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

std::string Str(FormatBuffer const& buffer)
{
    return std::string(reinterpret_cast<char const*>(buffer.Data()), buffer.Size());
}

TEST(FormatTest, FillsPlaceholdersLeftToRight)
{
    EXPECT_EQ(Str(Format(u8"{} + {} = {}", 1, 2, 3)), "1 + 2 = 3");
    EXPECT_EQ(Str(Format(u8"{}{}", u8"a", u8"b")), "ab");
    EXPECT_EQ(Str(Format(u8"no placeholders")), "no placeholders");
    EXPECT_EQ(Str(Format(u8"")), "");
}

TEST(FormatTest, BracesAndMismatchedArgumentsFollowTheLiteralRules)
{
    struct Case
    {
        std::string expected;
        std::string actual;
    };
    Case const cases[] = {
        {"{}", Str(Format(u8"{{}}", 7))}, // doubled braces; the argument is
                                          // ignored
        {"{}", Str(Format(u8"{}"))},      // no argument: the pair stays
        {"{x}", Str(Format(u8"{x}", 7))}, // no specifications: copied literally
        {"{0}", Str(Format(u8"{0}", 7))},
        {"{:d}", Str(Format(u8"{:d}", 7))},
        {"7 {}", Str(Format(u8"{} {}", 7))}, // too few arguments
        {"7", Str(Format(u8"{}", 7, 8, 9))}, // too many arguments
        {"a{", Str(Format(u8"a{", 7))},      // '{' before the end
        {"a}b", Str(Format(u8"a}b", 7))},    // a single '}'
        {"}7", Str(Format(u8"}}{}", 7))},
        {"{7}", Str(Format(u8"{{{}}}", 7))},
        {"{}}", Str(Format(u8"{}}"))},
        {"{}", Str(Format(u8"{{}", 7))},
        {"{ }7", Str(Format(u8"{ }{}", 7))},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(FormatTest, PrintsIntegersOfEveryWidth)
{
    EXPECT_EQ(Str(Format(u8"{}", -42)), "-42");
    EXPECT_EQ(Str(Format(u8"{}", 0)), "0");
    EXPECT_EQ(Str(Format(u8"{}", 1000000u)), "1000000");
    EXPECT_EQ(Str(Format(u8"{}", std::numeric_limits<i64>::min())), "-9223372036854775808");
    EXPECT_EQ(Str(Format(u8"{}", std::numeric_limits<i64>::max())), "9223372036854775807");
    EXPECT_EQ(Str(Format(u8"{}", std::numeric_limits<u64>::max())), "18446744073709551615");
    EXPECT_EQ(Str(Format(u8"{}", std::numeric_limits<i32>::min())), "-2147483648");
    EXPECT_EQ(Str(Format(u8"{} {}", u8{255}, i8{-128})), "255 -128");
    EXPECT_EQ(Str(Format(u8"{} {}", u16{65535}, i16{-7})), "65535 -7");
    EXPECT_EQ(Str(Format(u8"{}", usize{10})), "10");
}

TEST(FormatTest, PrintsDigitsAtEveryMagnitude)
{
    u64 value = 1;
    std::string expected = "1";
    for (int digits = 1; digits <= 19; ++digits)
    {
        EXPECT_EQ(Str(Format(u8"{}", value)), expected);
        EXPECT_EQ(Str(Format(u8"{}", value - 1)), std::to_string(value - 1));
        value *= 10;
        expected += '0';
    }
}

TEST(FormatTest, PrintsBooleansFloatsStringsAndGuids)
{
    EXPECT_EQ(Str(Format(u8"{} {}", true, false)), "true false");
    EXPECT_EQ(Str(Format(u8"{}", 0.1f)), "0.1");
    EXPECT_EQ(Str(Format(u8"{}", 0.1)), "0.1");
    EXPECT_EQ(Str(Format(u8"{}", 1e20)), "1e+20");
    EXPECT_EQ(Str(Format(u8"{}", -2.5f)), "-2.5");

    BasicString<char8_t> const owned(u8"owned", DefaultAllocator());
    BasicStringView<char8_t> const view(u8"viewed text", 6);
    char8_t const* const pointer = u8"pointer";
    EXPECT_EQ(Str(Format(u8"{}|{}|{}|{}", owned, view, pointer, u8"literal")), "owned|viewed|pointer|literal");

    Guid const guid(0x0011223344556677ull, 0x8899aabbccddeeffull);
    EXPECT_EQ(Str(Format(u8"asset {}", guid)), "asset 00112233-4455-6677-8899-aabbccddeeff");
}

TEST(FormatTest, FormatToAppendsToStringsAndBuffers)
{
    BasicString<char8_t> text(u8"count=", DefaultAllocator());
    FormatToV(text, u8"{}, {}", 3, u8"more");
    EXPECT_EQ(Str(text), "count=3, more");

    FormatBuffer buffer;
    buffer.Append(u8"x=");
    FormatToV(buffer, u8"{}{{{}}}", -1, 2);
    EXPECT_EQ(Str(buffer), "x=-1{2}");
}

// Records every request, so the buffer's growth can be watched.
class RecordingAllocator final : public IAllocator
{
public:
    void* Allocate(usize size, usize alignment) override
    {
        sizes.push_back(size);
        alignments.push_back(alignment);
        ++live;
        return DefaultAllocator().Allocate(size, alignment);
    }
    void Free(void* pointer) override
    {
        if (pointer != nullptr)
        {
            --live;
        }
        DefaultAllocator().Free(pointer);
    }

    std::vector<usize> sizes;
    std::vector<usize> alignments;
    int live = 0;
};

TEST(FormatBufferTest, FreshBufferIsAnEmptyTextWithoutAllocating)
{
    RecordingAllocator allocator;
    FormatBuffer buffer(allocator);
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Data()[0], u8'\0');
    EXPECT_EQ(buffer.CStr()[0], u8'\0');
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.View().Size(), 0u);
    buffer.Append(u8"", 0);
    buffer.Clear();
    EXPECT_TRUE(allocator.sizes.empty());
}

TEST(FormatBufferTest, GrowsTo64ThenToTheLargerOfNeedAndDouble)
{
    RecordingAllocator allocator;
    {
        FormatBuffer buffer(allocator);
        buffer.Append(u8'a');
        ASSERT_EQ(allocator.sizes, (std::vector<usize>{64}));
        EXPECT_EQ(allocator.alignments[0], 1u);

        std::string const filler(62, 'b');
        buffer.Append(reinterpret_cast<char8_t const*>(filler.data()), filler.size());
        EXPECT_EQ(allocator.sizes.size(), 1u) << "63 bytes and the NUL still fit in 64";

        buffer.Append(u8'c');
        EXPECT_EQ(allocator.sizes.back(), 128u);

        std::string const large(300, 'd');
        buffer.Append(reinterpret_cast<char8_t const*>(large.data()), large.size());
        EXPECT_EQ(allocator.sizes.back(), 365u) << "64 bytes of text, 300 more and the NUL";
        EXPECT_EQ(buffer.Size(), 364u);
        EXPECT_EQ(Str(buffer), "a" + filler + "c" + large);
        EXPECT_EQ(allocator.live, 1);
    }
    EXPECT_EQ(allocator.live, 0);
}

TEST(FormatBufferTest, EnsureCapacityMakesRoomForTheTextAndItsNul)
{
    RecordingAllocator allocator;
    FormatBuffer buffer(allocator);
    buffer.EnsureCapacity(200);
    EXPECT_EQ(allocator.sizes, (std::vector<usize>{201}));
    EXPECT_EQ(buffer.Data()[0], u8'\0');
    std::string const text(200, 'e');
    buffer.Append(reinterpret_cast<char8_t const*>(text.data()), text.size());
    EXPECT_EQ(allocator.sizes.size(), 1u);
}

TEST(FormatBufferTest, AppendingItsOwnTextAcrossGrowthCopiesTheOldCharacters)
{
    FormatBuffer buffer;
    std::string const text(40, 'f');
    buffer.Append(reinterpret_cast<char8_t const*>(text.data()), text.size());
    buffer.Append(buffer.Data(), buffer.Size()); // 80 bytes no longer fit in 64
    EXPECT_EQ(Str(buffer), text + text);
}

TEST(FormatBufferTest, ClearKeepsTheAllocation)
{
    RecordingAllocator allocator;
    FormatBuffer buffer(allocator);
    buffer.Append(u8"some text");
    buffer.Clear();
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.CStr()[0], u8'\0');
    buffer.Append(u8"again");
    EXPECT_EQ(Str(buffer), "again");
    EXPECT_EQ(allocator.sizes.size(), 1u);
}

TEST(ByteSizeTextTest, RoundsToKilobytesOrTenthsOfMegabytes)
{
    struct Case
    {
        u64 bytes;
        char const* text;
    };
    // The last two are sizes whose ten-fold overflows 64 bits.
    Case const cases[] = {
        {0, "1 KB"},
        {1, "1 KB"},
        {1536, "2 KB"},
        {996147, "973 KB"},
        {996148, "1.0 MB"},
        {1048576, "1.0 MB"},
        {1572864, "1.5 MB"},
        {1101004, "1.0 MB"},
        {1101005, "1.1 MB"},
        {10433331, "9.9 MB"},
        {10433332, "10.0 MB"},
        {1073741824, "1024.0 MB"},
        {u64{1} << 62, "4398046511104.0 MB"},
        {~u64{0}, "17592186044416.0 MB"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(Str(ByteSizeText(c.bytes)), c.text) << c.bytes;
    }
}

} // namespace
} // namespace foundation::core
