/*
 * Exercises the string class, its view, and the trimming, integer and floating-point text helpers
 * with GoogleTest. Most tests compare contents as std::string through a shared conversion helper,
 * and check the NUL after the last unit separately because a size-based comparison would miss it.
 * Counting allocators, local to each test, show when a buffer is taken, handed over or freed, and
 * a scoped capture lets misuse be reported and inspected while the test runs on. Many cases sit in
 * tables around the 23-unit inline limit or a numeric range edge. The broader tests use a second
 * implementation as reference: std::string, std::swap, strtod, or another route through the
 * string's own methods.
 */
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/Core/Text/String.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>

namespace foundation::core
{
namespace
{

using testing::CountingAllocator;
using testing::ScopedAssertCapture;

// Copies by explicit size, so embedded NULs survive and a view into the middle of a buffer needs
// no terminator. Reading char8_t storage through char is allowed by the aliasing rules.
std::string Text(StringView view)
{
    return std::string(reinterpret_cast<char const*>(view.Data()), view.Size());
}

// Adds one unit per call, so the capacity of the result follows repeated growth and not a single
// request: 24 to 48 units end at capacity 48, and 60 units end at 96.
String Units(usize count, char8_t unit = u8'x', IAllocator& allocator = DefaultAllocator())
{
    String text(allocator);
    for (usize i = 0; i < count; ++i)
        text.PushBack(unit);
    return text;
}

// The NUL sits right after the last unit, whatever happened before.
void ExpectTerminated(String const& text)
{
    // A failed ASSERT leaves only this helper, which is enough to avoid the null dereference on
    // the next line; the calling test carries on.
    ASSERT_NE(text.CStr(), nullptr);
    EXPECT_EQ(text.CStr()[text.Size()], u8'\0');
}

TEST(StringStorage, InlineUpToTwentyThreeUnitsThenHeapByItsGrowthRule)
{
    struct Case
    {
        usize startSize;
        usize appended;
        bool inlineAfter;
        usize capacityAfter;
    };
    // Growth takes the largest of the needed size, twice the old capacity, and 48. From 0 units,
    // 24 give 48 and 200 give 200, since the need exceeds both other terms. From 30 units the
    // capacity is already 48, so needing 70 gives 96. The pair 22 and 23 shows that the NUL does
    // not count against the 23 inline units.
    Case const cases[] = {
        {0, 22, true, 23},  {0, 23, true, 23},    {23, 1, false, 48},  {0, 24, false, 48},
        {48, 1, false, 96}, {0, 200, false, 200}, {30, 40, false, 96},
    };
    for (Case const& c : cases)
    {
        String text = Units(c.startSize);
        // Holds just for start sizes up to 48; a new row that starts larger would need another
        // expected value here.
        ASSERT_EQ(text.Capacity(), c.startSize > 23 ? 48u : 23u) << c.startSize;
        String const appended = Units(c.appended, u8'y');
        text.Append(appended.Data(), appended.Size());
        EXPECT_EQ(text.IsInline(), c.inlineAfter) << c.startSize << "+" << c.appended;
        EXPECT_EQ(text.Capacity(), c.capacityAfter) << c.startSize << "+" << c.appended;
        EXPECT_EQ(text.Size(), c.startSize + c.appended);
        ExpectTerminated(text);
        // The units contain no NUL of their own, so strlen must stop exactly at the terminator; a
        // stray NUL or a missing one would give another length.
        EXPECT_EQ(std::strlen(reinterpret_cast<char const*>(text.CStr())), text.Size());
    }
}

TEST(StringStorage, ShortTextsNeedNoAllocationAndTheHeapBufferHoldsTheNul)
{
    CountingAllocator allocator;
    String text(u8"twenty-three units here", allocator);
    ASSERT_EQ(text.Size(), 23u);
    EXPECT_TRUE(text.IsInline());
    EXPECT_EQ(allocator.allocations, 0);
    text.PushBack(u8'!');
    EXPECT_EQ(allocator.allocations, 1);
    // Capacity 48 plus one unit for the NUL: Capacity() leaves the terminator out, but the
    // allocation has to include it.
    EXPECT_EQ(allocator.lastSize, 49u);
    EXPECT_EQ(allocator.lastAlignment, 1u);
    EXPECT_EQ(Text(text), "twenty-three units here!");
    ExpectTerminated(text);
}

TEST(StringStorage, EmptyAndNullTextsAreTheInlineNul)
{
    String empty;
    String fromNull(static_cast<char8_t const*>(nullptr));
    // Iterates over pointers because a list of String values would hold copies, and the checks
    // would then look at those copies.
    for (String const* text : {&empty, &fromNull})
    {
        EXPECT_TRUE(text->IsEmpty());
        EXPECT_TRUE(text->IsInline());
        ExpectTerminated(*text);
    }
    EXPECT_TRUE(StringView(static_cast<char8_t const*>(nullptr)).IsEmpty());
    // Even a default view points at something, so callers can pass its data on without a null
    // check.
    EXPECT_NE(StringView().Data(), nullptr);
}

TEST(StringStorage, ClearKeepsTheBufferAndTheNul)
{
    String text = Units(60);
    usize const capacity = text.Capacity();
    text.Clear();
    EXPECT_EQ(text.Size(), 0u);
    EXPECT_EQ(text.Capacity(), capacity);
    ExpectTerminated(text);
}

TEST(StringEditing, AppendOfItsOwnTextSurvivesGrowth)
{
    // The sizes cover each growth situation. 5 stays inline throughout; 20 and 23 leave the inline
    // storage when doubled; 30 and 48 move from one heap buffer to another. For 23 and 48 the
    // later three-unit append grows once more, from 46 to 49 past capacity 48 and from 96 to 99
    // past 96.
    for (usize size : {5u, 20u, 23u, 30u, 48u})
    {
        String text(u8"");
        for (usize i = 0; i < size; ++i)
            text.PushBack(static_cast<char8_t>(u8'a' + i % 26));
        std::string const before = Text(text);
        // The source pointer refers to the buffer that growth replaces. The old units must stay
        // readable until they have been copied, or the second half would come from released or
        // overwritten memory.
        text.Append(text.Data(), text.Size());
        EXPECT_EQ(Text(text), before + before) << size;
        ExpectTerminated(text);
        // A piece from the middle, too.
        text.Append(text.Data() + 1, 3);
        EXPECT_EQ(Text(text), before + before + before.substr(1, 3)) << size;
    }
}

// A null pointer is accepted together with length 0, and such a call must not trigger an
// allocation either.
TEST(StringEditing, AppendOfNothingDoesNothingEvenWithNull)
{
    CountingAllocator allocator;
    String text(u8"abc", allocator);
    text.Append(nullptr, 0);
    EXPECT_EQ(Text(text), "abc");
    EXPECT_EQ(allocator.allocations, 0);
}

TEST(StringEditing, InsertClampsThePositionAndShiftsTheTail)
{
    String text(u8"abc");
    // Position 100 lies past the 3 units, so it is clamped to 3 and the insert acts as an append.
    text.Insert(100, u8"x");
    EXPECT_EQ(Text(text), "abcx");
    text.Insert(0, u8"<");
    text.Insert(2, u8"--");
    EXPECT_EQ(Text(text), "<a--bcx");
    ExpectTerminated(text);

    // Growing from inline to the heap while inserting in the middle.
    text.Insert(3, u8"0123456789012345678901234");
    // 7 units plus 25 make 32, past the inline 23, so the head, the new text and the tail all have
    // to end up in the new heap buffer.
    EXPECT_EQ(Text(text), "<a-0123456789012345678901234-bcx");
    EXPECT_FALSE(text.IsInline());
    ExpectTerminated(text);
}

TEST(StringEditing, InsertOfItsOwnTextInsertsACopy)
{
    String text(u8"0123456789abcdefghij");
    // The source straddles the insertion point: its first 5 units stay put while the other 15 move
    // behind the gap. Reading it after the shift without allowing for that would duplicate the
    // wrong units. 20 plus 20 also exceeds the inline room, so the buffer changes as well.
    text.Insert(5, text.View());
    EXPECT_EQ(Text(text), "012340123456789abcdefghij56789abcdefghij");
    // Now 40 plus 3 fits in capacity 48, so there is no new buffer: the source itself slides 3
    // units to the right within the same storage before or while it is read.
    text.Insert(0, text.View().SubStr(text.Size() - 3, 3));
    EXPECT_EQ(Text(text), "hij012340123456789abcdefghij56789abcdefghij");
    ExpectTerminated(text);
}

TEST(StringEditing, AppendUtf8WritesOneToFourBytes)
{
    struct Case
    {
        u32 codePoint;
        char const* bytes;
    };
    // Covers each encoded length: 0x41 takes one byte, 0x7FF is the last code point that fits in
    // two, 0x20AC takes three and 0x1F600 four. The expected bytes are read up to their NUL, so
    // code point 0 cannot be added to this table as it stands.
    Case const cases[] = {
        {0x41, "\x41"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD800, "\xED\xA0\x80"}, // surrogates are not refused
        {0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (Case const& c : cases)
    {
        String out(u8"");
        AppendUtf8(out, c.codePoint);
        EXPECT_EQ(Text(out), std::string(c.bytes)) << std::hex << c.codePoint;
    }
}

TEST(StringOwnership, CopyConstructionTakesTheSourceAllocatorAndCopyAssignmentKeepsItsOwn)
{
    CountingAllocator first;
    CountingAllocator second;
    String source(u8"a text that is long enough for the heap", first);
    String copy(source);
    EXPECT_EQ(&copy.GetAllocator(), &first);
    EXPECT_EQ(Text(copy), Text(source));
    // Both strings use the same allocator, so different data pointers are what shows that the copy
    // owns a buffer of its own.
    EXPECT_NE(copy.Data(), source.Data());

    String target(u8"short", second);
    target = source;
    EXPECT_EQ(&target.GetAllocator(), &second);
    EXPECT_EQ(Text(target), Text(source));
    // "short" fits inline and costs nothing, so the single allocation is the one made for the
    // copied text.
    EXPECT_EQ(second.allocations, 1);
}

TEST(StringOwnership, MovedFromStringIsEmptyInlineTerminatedAndUsable)
{
    CountingAllocator first;
    CountingAllocator second;
    for (char8_t const* content : {u8"inline", u8"a text that is long enough for the heap"})
    {
        String source(content, first);
        // Inline units live inside the string object and cannot change owner, so there is a
        // pointer to compare only for the heap text.
        char8_t const* const heapData = source.IsInline() ? nullptr : source.Data();
        // The allocators outlive the loop iterations, so the count is taken afresh here, after the
        // source is built. Any later increase would mean that the move allocated.
        int const allocations = first.allocations;
        String target(u8"its own text, long enough to be on the heap", second);

        target = std::move(source);
        // Move assignment brings the allocator along with the text, unlike copy assignment. The
        // buffer has to go back to the allocator it came from, so the two must travel together.
        EXPECT_EQ(&target.GetAllocator(), &first);
        EXPECT_EQ(target, StringView(content));
        if (heapData != nullptr)
        {
            EXPECT_EQ(target.Data(), heapData) << "the heap buffer is handed over";
        }
        EXPECT_EQ(first.allocations, allocations);
        EXPECT_EQ(second.live, 0) << "the target's old buffer is freed";

        EXPECT_TRUE(source.IsEmpty());
        EXPECT_TRUE(source.IsInline());
        ExpectTerminated(source);
        // The emptied source keeps its allocator, so it can still grow later if it needs to.
        EXPECT_EQ(&source.GetAllocator(), &first);
        source.Append(u8"again", 5);
        EXPECT_EQ(Text(source), "again");

        String constructed(std::move(target));
        EXPECT_EQ(constructed, StringView(content));
        EXPECT_TRUE(target.IsEmpty());
        ExpectTerminated(target);
    }
    // The strings of each iteration are destroyed by now, so a remaining live block would be a
    // buffer that was lost or left without an owner during a move.
    EXPECT_EQ(first.live, 0);
}

// Swap leaves both strings as std::swap's three moves leave them (text,
// storage, allocator), inline and heap texts in every pairing; each takes
// the other's very buffer, and nothing is allocated or freed.
TEST(StringOwnership, SwapLeavesWhatThreeMovesLeave)
{
    char8_t const* const contents[] = {u8"", u8"inline", u8"twenty-three units here",
                                       u8"a text that is long enough for the heap",
                                       u8"another text, also long enough for the heap"};
    // A snapshot of what can be observed about a string. It copies the text, so it stays valid
    // after the string changes. The data pointer is recorded only for heap storage, because an
    // inline address belongs to the object and would differ after a swap even when everything is
    // right.
    struct Seen
    {
        std::string text;
        bool inlined;
        char8_t const* heapData;
        IAllocator const* allocator;
        usize capacity;

        bool operator==(Seen const&) const = default;
    };
    auto const see = [](String const& text) {
        return Seen{Text(text.View()), text.IsInline(), text.IsInline() ? nullptr : text.Data(), &text.GetAllocator(),
                    text.Capacity()};
    };
    for (char8_t const* left : contents)
    {
        for (char8_t const* right : contents)
        {
            SCOPED_TRACE(Text(StringView(left)) + " | " + Text(StringView(right)));
            CountingAllocator first;
            CountingAllocator second;
            String a(left, first);
            String b(right, second);
            // The reference: std::swap on equal strings.
            String movedA(left, first);
            String movedB(right, second);
            std::swap(movedA, movedB);
            Seen const beforeA = see(a);
            Seen const beforeB = see(b);
            // Taken after all four strings and the std::swap reference are finished, so the
            // difference measured below belongs to a.Swap(b) alone. The snapshots use std::string
            // and do not touch these counters.
            int const allocations = first.allocations + second.allocations;
            int const frees = first.frees + second.frees;
            a.Swap(b);
            EXPECT_EQ(first.allocations + second.allocations, allocations);
            EXPECT_EQ(first.frees + second.frees, frees);
            // Comparing whole snapshots also demands the same heap address and capacity, so
            // copying the text into a new buffer would not pass.
            EXPECT_EQ(see(a), beforeB);
            EXPECT_EQ(see(b), beforeA);
            // The reference strings are compared property by property and not by snapshot: they
            // were allocated separately, so their heap addresses can never match those of a and b.
            EXPECT_EQ(Text(a.View()), Text(movedA.View()));
            EXPECT_EQ(Text(b.View()), Text(movedB.View()));
            EXPECT_EQ(&a.GetAllocator(), &movedA.GetAllocator());
            EXPECT_EQ(&b.GetAllocator(), &movedB.GetAllocator());
            EXPECT_EQ(a.IsInline(), movedA.IsInline());
            EXPECT_EQ(b.IsInline(), movedB.IsInline());
            ExpectTerminated(a);
            ExpectTerminated(b);
            // Both go on working on what they now hold.
            a.Append(u8"+", 1);
            b.Append(u8"-", 1);
            // For the 23-unit text this append is the one that leaves the inline storage, so the
            // string has to allocate from the allocator it received in the swap.
            EXPECT_EQ(Text(a.View()), beforeB.text + "+");
            EXPECT_EQ(Text(b.View()), beforeA.text + "-");
        }
    }
}

TEST(StringOwnership, SelfAssignmentChangesNothing)
{
    String text(u8"a text that is long enough for the heap");
    String& alias = text;
    // Source and target are one object. Releasing the old buffer before reading the source, or
    // emptying the source after taking its text, would destroy the only copy.
    text = alias;
    text = std::move(alias);
    EXPECT_EQ(Text(text), "a text that is long enough for the heap");
}

TEST(StringComparison, ComparesSizeThenBytes)
{
    String const abc(u8"abc");
    EXPECT_TRUE(abc == StringView(u8"abc"));
    EXPECT_TRUE(StringView(u8"abc") == abc);
    EXPECT_FALSE(abc == StringView(u8"ab"));
    EXPECT_FALSE(abc == StringView(u8"abd"));
    EXPECT_TRUE(abc == String(u8"abc"));
    EXPECT_TRUE(abc != String(u8"abcd"));
    // The arrays differ only after an embedded NUL. A comparison that stopped at the NUL would see
    // "a" in both and call them equal, so the explicit length 3 matters here.
    char8_t const withNul[] = {u8'a', 0, u8'b'};
    char8_t const withOther[] = {u8'a', 0, u8'c'};
    EXPECT_FALSE(StringView(withNul, 3) == StringView(withOther, 3));
    EXPECT_TRUE(StringView() == StringView(u8""));
}

TEST(StringComparison, HashIsFnv1aOfTheBytesAndKeysMatchByText)
{
    // FNV-1a starts from the offset basis and folds in one byte at a time, so an empty string
    // leaves the basis unchanged. For "a" there is one round: XOR with 0x61, then multiply by the
    // FNV prime modulo 2^64.
    EXPECT_EQ(Hash<String>{}(String()), kFnv1a64OffsetBasis);
    EXPECT_EQ(Hash<String>{}(String(u8"a")), 0xaf63dc4c8601ec8cull);

    HashMap<String, int> map;
    map.InsertOrAssign(String(u8"alpha"), 1);
    map.InsertOrAssign(String(u8"a key long enough to live on the heap"), 2);
    // Builds the key by another route than the stored one, so the lookup can succeed only through
    // equal bytes and not through shared storage.
    String lookup(u8"alph");
    lookup.PushBack(u8'a');
    ASSERT_NE(map.Find(lookup), nullptr);
    EXPECT_EQ(*map.Find(lookup), 1);
    EXPECT_EQ(*map.Find(String(u8"a key long enough to live on the heap")), 2);
    EXPECT_EQ(map.Find(String(u8"alph")), nullptr);
}

TEST(StringMisuse, OutOfRangeIndexAndSubStrReportAndStayInside)
{
    String text(u8"abc");
    StringView const view = text.View();
    ScopedAssertCapture capture;

    // Index 3 equals the size, where the NUL sits. The assignment is reported but must not reach
    // the string, or the terminator would be overwritten; the checks below look at both text and
    // NUL.
    text[3] = u8'!';
    EXPECT_EQ(capture.Last().expression, "index < m_size");
    EXPECT_EQ(capture.Last().function, "operator[]");
    EXPECT_EQ(Text(text), "abc");
    ExpectTerminated(text);
    EXPECT_EQ(std::as_const(text)[7], u8'\0');
    EXPECT_EQ(view[3], u8'\0');
    // One report each for the write at 3, the const read at 7 and the view read at 3.
    EXPECT_EQ(capture.Count(), 3);

    // 2 + 5 is past the size 3, so the call reports and then cuts the count down to the one unit
    // left, "c". An offset past the end, such as 10, reports too and gives an empty view.
    StringView const tail = view.SubStr(2, 5);
    EXPECT_EQ(capture.Last().expression, "offset + count <= m_size");
    EXPECT_EQ(capture.Last().function, "SubStr");
    EXPECT_EQ(Text(tail), "c");
    EXPECT_TRUE(view.SubStr(10, 1).IsEmpty());
    EXPECT_EQ(capture.Count(), 5);
    EXPECT_EQ(Text(view.SubStr(1, 2)), "bc");
    // The count is still 5 because the valid range 1 to 3 adds no report, even though offset plus
    // count equals the size.
    EXPECT_EQ(capture.Count(), 5);
}

TEST(StringMisuse, FailedGrowthReportsAndLeavesTheTextAsItWas)
{
    CountingAllocator allocator;
    String text(u8"twenty-three units here", allocator);
    // Set once but expected to last: the three reports and the unchanged text below mean that
    // PushBack, Append and Insert each met a refused allocation.
    allocator.failNext = true;
    ScopedAssertCapture capture;
    text.PushBack(u8'!');
    EXPECT_EQ(capture.Last().expression, "newData != nullptr");
    EXPECT_EQ(capture.Last().message, "WideString allocation failed");
    // The failure is reported from Reserve, so PushBack gets its room through that method and has
    // to notice when the room did not appear.
    EXPECT_EQ(capture.Last().function, "Reserve");
    text.Append(u8"more", 4);
    text.Insert(0, u8"more");
    EXPECT_EQ(capture.Count(), 3);
    EXPECT_EQ(Text(text), "twenty-three units here");
    EXPECT_TRUE(text.IsInline());
    ExpectTerminated(text);
}

TEST(StringMisuse, LengthThatWouldWrapIsAnAllocationFailure)
{
    String text(u8"abc");
    ScopedAssertCapture capture;
    // With a 64-bit usize the length is 2^64 - 2, and adding the 3 existing units wraps to 1. A
    // plain check of the sum would find that this fits inline and start an enormous copy, so the
    // overflow must be caught before the sum is used.
    text.Append(text.Data(), ~usize(0) - 1);
    EXPECT_EQ(capture.Last().message, "WideString allocation failed");
    EXPECT_EQ(Text(text), "abc");
}

TEST(TextHelpers, TrimDropsAsciiWhitespaceAtBothEnds)
{
    struct Case
    {
        char8_t const* input;
        char const* expected;
    };
    // Vertical tab and form feed count as whitespace here, whereas ParseInt below refuses them.
    // The last row starts with the UTF-8 no-break space, whose two bytes must both stay.
    Case const cases[] = {
        {u8"  a b \t", "a b"},  {u8"   ", ""}, {u8"", ""},
        {u8"\v\f\r\nx\n", "x"}, {u8"x", "x"},  {u8"\xC2\xA0x", "\xC2\xA0x"}, // only ASCII whitespace
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(Trim(c.input)), c.expected) << reinterpret_cast<char const*>(c.input);

    StringView const spaces(u8"   ");
    // Text of nothing but whitespace is consumed from the front, so the empty result points 3
    // units in and still lies within the original range.
    EXPECT_EQ(Trim(spaces).Data(), spaces.Data() + 3) << "empty view at the end";
}

TEST(TextHelpers, ParseIntAcceptsOnlyPlainDecimalInRange)
{
    struct Case
    {
        char8_t const* input;
        bool valid;
        i64 value;
    };
    // The minimum has no positive counterpart in i64: magnitude 9223372036854775808 is valid only
    // behind a minus sign. 2^64, written 18446744073709551616, would wrap to 0 in 64-bit
    // arithmetic, so checking the final value alone would accept it. Spaces, tabs, CR and LF are
    // skipped at the ends, but not inside the number.
    Case const cases[] = {
        {u8" 42 ", true, 42},
        {u8"-0", true, 0},
        {u8"-9223372036854775808", true, INT64_MIN},
        {u8"9223372036854775807", true, INT64_MAX},
        {u8"\t\r\n 17\n", true, 17},
        {u8"007", true, 7},
        {u8"9223372036854775808", false, 0},
        {u8"-9223372036854775809", false, 0},
        {u8"18446744073709551616", false, 0}, // overflows the unsigned accumulation
        {u8"99999999999999999999999", false, 0},
        {u8"+1", false, 0},
        {u8"", false, 0},
        {u8"  ", false, 0},
        {u8"-", false, 0},
        {u8"4x2", false, 0},
        {u8"\v7", false, 0},
        {u8"7\f", false, 0},
        {u8"1 2", false, 0},
        {u8"--1", false, 0},
    };
    for (Case const& c : cases)
    {
        Optional<i64> const result = ParseInt(c.input);
        ASSERT_EQ(result.HasValue(), c.valid) << reinterpret_cast<char const*>(c.input);
        if (c.valid)
        {
            EXPECT_EQ(result.Value(), c.value) << reinterpret_cast<char const*>(c.input);
        }
    }
}

// FloatToChars returns a length and the result is used without relying on a NUL, so the string is
// built from pointer and length.
std::string ShortestText(double value)
{
    char buffer[48];
    usize const length = detail::FloatToChars(buffer, sizeof buffer, value);
    return std::string(buffer, length);
}

// A separate overload is needed because the shortest text depends on the type: 0.1f gives "0.1" as
// a float, but widened to double it needs "0.10000000149011612" to be told apart from its
// neighbours.
std::string ShortestText(float value)
{
    char buffer[48];
    usize const length = detail::FloatToChars(buffer, sizeof buffer, value);
    return std::string(buffer, length);
}

TEST(FloatText, ShortestFormInTheShorterNotation)
{
    EXPECT_EQ(ShortestText(0.1), "0.1");
    // Plain notation would take 21 characters against 5 here, while 100 is shorter written out
    // than as "1e+02". The exponent has at least two digits, hence "1e-07" below.
    EXPECT_EQ(ShortestText(1e20), "1e+20");
    EXPECT_EQ(ShortestText(0.1f), "0.1");
    EXPECT_EQ(ShortestText(static_cast<double>(0.1f)), "0.10000000149011612");
    EXPECT_EQ(ShortestText(-2.5), "-2.5");
    EXPECT_EQ(ShortestText(0.0), "0");
    EXPECT_EQ(ShortestText(100.0), "100");
    EXPECT_EQ(ShortestText(1e-7), "1e-07");
}

TEST(FloatText, TooSmallBufferWritesNothingAndGivesZero)
{
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(detail::FloatToChars(buffer, 2, 0.125), 0u);
    EXPECT_EQ(detail::FloatToChars(buffer, 4, 1.0f / 3.0f), 0u);
    EXPECT_EQ(detail::FloatToCharsFixed(buffer, 3, 3.14159, 3), 0u);
    // Three characters in a buffer of exactly three succeed, so the caller need not reserve space
    // for a NUL. The calls above need 5, 10 and 5 characters and report failure as length 0.
    EXPECT_EQ(detail::FloatToChars(buffer, 3, 0.5), 3u);
    EXPECT_EQ(std::string(buffer, 3), "0.5");
}

TEST(FloatText, FixedNotationRoundsToTheGivenDecimals)
{
    struct Case
    {
        double value;
        int decimals;
        char const* expected;
    };
    // A negative decimal count behaves like 0, so 2.7 with -1 gives "3". Rounding to zero keeps
    // the sign, as in "-0.0". Fixed notation grows with the magnitude: 1e20 with one decimal
    // already takes 23 characters.
    Case const cases[] = {
        {3.14159, 3, "3.142"}, {1.005, 2, "1.00"}, // 1.005 is stored just below
        {2.7, -1, "3"},        {2.7, 0, "3"},      {-0.04, 1, "-0.0"}, {1e20, 1, "100000000000000000000.0"},
        {0.5, 4, "0.5000"},
    };
    for (Case const& c : cases)
    {
        char buffer[64];
        usize const length = detail::FloatToCharsFixed(buffer, sizeof buffer, c.value, c.decimals);
        EXPECT_EQ(std::string(buffer, length), c.expected) << c.value << " to " << c.decimals;
    }
}

TEST(FloatText, ReadsOnlyWholeDecimalText)
{
    struct Case
    {
        char const* text;
        bool valid;
        double value;
    };
    // The whole range must be consumed. A reader that stopped at the first unusable character
    // would take 1 from "1e", 0 from "0x10" and 1.5 from "1.5 "; all three count as failures here.
    Case const cases[] = {
        {"1.5", true, 1.5},   {"-2e3", true, -2000.0}, {"1E-2", true, 0.01}, {"7", true, 7.0},
        {"1.5 ", false, 0.0}, {" 1.5", false, 0.0},    {"abc", false, 0.0},  {"+1", false, 0.0},
        {"", false, 0.0},     {"0x10", false, 0.0},    {"1e", false, 0.0},
    };
    for (Case const& c : cases)
    {
        double out = 0.0;
        bool const ok = detail::FloatFromChars(c.text, c.text + std::strlen(c.text), out);
        EXPECT_EQ(ok, c.valid) << '"' << c.text << '"';
        if (c.valid)
        {
            EXPECT_EQ(out, c.value) << c.text;
        }
    }
    // The table loop does not look at the output after a failure, so this separate case checks
    // that text with no number at its start leaves the caller's value alone.
    double untouched = 42.0;
    char const abc[] = "abc";
    EXPECT_FALSE(detail::FloatFromChars(abc, abc + 3, untouched));
    EXPECT_EQ(untouched, 42.0) << "nothing matched, nothing written";
}

// The edges of the double range, against the C library's strtod: a text reads
// when strtod takes all of it to a value it does not flag as out of range, or
// flags only because the value is subnormal; overflow to an infinity and
// underflow to zero read as nothing.
TEST(FloatText, ReadsTheEdgesOfTheRangeAsStrtodDoes)
{
    // Neighbouring entries lie on either side of a rounding boundary. The one ending in 58e308
    // still rounds to the largest double, while 59e308 overflows; 2.4703282292062328e-324 rounds
    // up to the smallest subnormal, while the one ending in 27 rounds to zero.
    char const* const texts[] = {
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e309", "-1e309",
        "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9e-324", "-4.9e-324", "2.4703282292062328e-324",
        "2.4703282292062327e-324", "1e-320", "1e-400", "0e999", "-0e-99999", "0.000e400", "00.5", "5.", "-.5",
        "1e+5", "inf", "-nan",
    };
    for (char const* text : texts)
    {
        // strtod sets errno on a range error but does not reset it on success, so a value left
        // from an earlier text would be mistaken for a new error.
        errno = 0;
        char* end = nullptr;
        double const reference = std::strtod(text, &end);
        // An infinity minus itself is NaN, which differs from 0.0, so the last term detects
        // overflow. A subnormal such as 1e-320 may raise ERANGE too, but it is finite and nonzero
        // and stays accepted. A literal zero such as "0e999" raises no error and also passes.
        bool const outOfRange = errno == ERANGE && (reference == 0.0 || reference - reference != 0.0);
        bool const expected = *end == '\0' && !outOfRange;
        double value = 0.0;
        bool const read = detail::FloatFromChars(text, text + std::strlen(text), value);
        EXPECT_EQ(read, expected) << text;
        if (read && expected)
        {
            // Compares bits because == would treat -0.0 and 0.0 as equal, hiding a lost sign in
            // "-0e-99999", and would fail for NaN, which is unequal to itself.
            EXPECT_EQ(std::memcmp(&value, &reference, sizeof value), 0) << text << " reads to the bits strtod gives";
        }
    }
}

TEST(FloatText, ShortestTextReadsBackToTheSameValue)
{
    // The shift and XOR steps below would map 0 to 0 for good, so the start value must not be
    // zero. Being fixed, it gives the same sequence on each run.
    u64 state = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < 20000; ++i)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double value;
        // Using the raw bits as a double spreads the samples over the whole exponent range, which
        // evenly drawn numeric values would hardly do.
        std::memcpy(&value, &state, sizeof value);
        if (value != value || value - value != 0.0)
            continue; // NaN and infinities are not decimal text
        char buffer[48];
        usize const length = detail::FloatToChars(buffer, sizeof buffer, value);
        ASSERT_GT(length, 0u);
        double back = 0.0;
        ASSERT_TRUE(detail::FloatFromChars(buffer, buffer + length, back)) << std::string(buffer, length);
        ASSERT_EQ(back, value) << std::string(buffer, length);

        float single;
        // Takes the upper half of the same state as a float. When the double was NaN or infinite,
        // the loop has already moved on and this half is not tested.
        u32 const singleBits = static_cast<u32>(state >> 32);
        std::memcpy(&single, &singleBits, sizeof single);
        if (single != single || single - single != 0.0f)
            continue;
        usize const singleLength = detail::FloatToChars(buffer, sizeof buffer, single);
        ASSERT_TRUE(detail::FloatFromChars(buffer, buffer + singleLength, back));
        // The reader produces a double, so the float's text goes through double and is narrowed
        // before the comparison.
        ASSERT_EQ(static_cast<float>(back), single) << std::string(buffer, singleLength);
    }
}

// Assign against Clear and then Append, for every length up to past the
// inline room, from inline and heap strings, short and long before.
TEST(StringEditing, AssignLeavesWhatClearAndAppendLeave)
{
    char8_t source[48];
    // Steps by 7 through 26 letters; since 7 and 26 share no factor, any 26 neighbouring units
    // differ and a copy from the wrong offset shows up.
    for (usize i = 0; i < sizeof(source); ++i)
        source[i] = static_cast<char8_t>(u8'a' + (i * 7) % 26);
    BasicStringView<char8_t> const befores[] = {
        BasicStringView<char8_t>(),
        BasicStringView<char8_t>(u8"x"),
        BasicStringView<char8_t>(u8"twenty-three units long"),
        BasicStringView<char8_t>(u8"a text past the inline room of any string"),
    };
    for (BasicStringView<char8_t> const before : befores)
    {
        // The source starts at unit 1, so length 40 reads up to unit 40 of 48. Lengths 23 and 24
        // straddle the move from inline to heap for the first three starting texts; the last, with
        // 41 units, is on the heap from the start.
        for (usize length = 0; length <= 40; ++length)
        {
            SCOPED_TRACE(std::string(reinterpret_cast<char const*>(before.Data()), before.Size()) + " then " + std::to_string(length));
            BasicString<char8_t> reference(before);
            BasicString<char8_t> tested(before);
            reference.Clear();
            reference.Append(source + 1, length);
            tested.Assign(source + 1, length);
            ASSERT_EQ(tested.Size(), reference.Size());
            // Clear keeps the buffer, so the reference grows from the old capacity. Assign has to
            // do the same and neither shrink nor allocate afresh for a short text.
            EXPECT_EQ(tested.Capacity(), reference.Capacity());
            EXPECT_EQ(tested.IsInline(), reference.IsInline());
            EXPECT_EQ(std::memcmp(tested.Data(), reference.Data(), length + 1), 0) << "the units and the NUL";
        }
    }
    // Its own text, moved to the front.
    BasicString<char8_t> own(BasicStringView<char8_t>(u8"abcdefgh"));
    // Source units 2 to 5 overlap destination units 0 to 3, so the copy has to tolerate
    // overlapping ranges.
    own.Assign(own.Data() + 2, 4);
    EXPECT_EQ(own.View(), BasicStringView<char8_t>(u8"cdef"));
}

// Any stretch of a string's own text, the front and the whole included, as
// std::string's assign of a copy of it leaves, inline and on the heap.
TEST(StringEditing, AssignOfItsOwnTextKeepsThatText)
{
    std::string const texts[] = {"abcdefgh", "a text past the inline room of any string"};
    // The offset may equal the size, which leaves an empty stretch starting at the NUL. A new
    // string is built for each stretch because Assign cuts the text down.
    for (std::string const& text : texts)
        for (usize offset = 0; offset <= text.size(); ++offset)
            for (usize length = 0; offset + length <= text.size(); ++length)
            {
                SCOPED_TRACE(text + " from " + std::to_string(offset) + " for " + std::to_string(length));
                BasicString<char8_t> own(
                    BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text.data()), text.size()));
                own.Assign(own.Data() + offset, length);
                std::string const expected = text.substr(offset, length);
                ASSERT_EQ(own.Size(), expected.size());
                EXPECT_EQ(std::memcmp(own.Data(), expected.data(), length), 0);
                EXPECT_EQ(own.Data()[length], u8'\0');
            }
}

} // namespace
} // namespace foundation::core

namespace foundation::core
{
namespace
{

// Random edits, own text as the source included, against std::string on the
// same edits, with the capacity the growth rule gives (inline 23; at least
// double, at least 48) and the NUL after the last unit at every step.
TEST(StringEditing, RandomEditsMatchStdStringAndTheGrowthRule)
{
    std::mt19937 random(2027);
    for (int round = 0; round < 400; ++round)
    {
        String tested;
        std::string expected;
        usize capacity = String::kInlineCapacity;
        // Models the expected capacity independently of the string. From 23, size 24 gives 48 and
        // size 62 gives 62, as the need then beats both 46 and 48; from 48, size 49 gives 96.
        auto const grow = [&](usize size)
        {
            if (size > capacity)
                capacity = std::max<usize>({size, 2 * capacity, 48});
        };
        for (int step = 0; step < 60; ++step)
        {
            // The own-text cases take their source from this copy, since expected is itself being
            // changed by the same edit.
            std::string const before = expected;
            unsigned const kind = random() % 7;
            // About a third of the draws allow up to 39 units and the others up to 5, mixing
            // sudden jumps over a capacity limit with slow approaches to it.
            usize const length = random() % 3 == 0 ? random() % 40 : random() % 6;
            std::string fresh;
            for (usize i = 0; i < length; ++i)
                fresh.push_back(static_cast<char>('a' + random() % 26));
            usize const offset = expected.empty() ? 0 : random() % (expected.size() + 1);
            // Offset plus length never exceeds the current size, so the pointers built from them
            // stay within the string's own text.
            usize const ownLength = expected.size() == offset ? 0 : random() % (expected.size() - offset + 1);
            // Can lie up to two units past the end to reach the clamping in Insert. std::string
            // throws for such a position, so the reference clamps it with std::min first.
            usize const position = random() % (expected.size() + 3);
            auto const* freshUnits = reinterpret_cast<char8_t const*>(fresh.data());
            switch (kind)
            {
            case 0:
                tested.Append(freshUnits, fresh.size());
                expected += fresh;
                break;
            case 1:
                tested.Append(tested.Data() + offset, ownLength);
                expected += before.substr(offset, ownLength);
                break;
            case 2:
                tested.PushBack(static_cast<char8_t>('A' + random() % 26));
                // Reads the unit back from the tested string so that both get the same random
                // letter; the push therefore has to come first.
                expected.push_back(static_cast<char>(tested.Data()[tested.Size() - 1]));
                break;
            case 3:
                tested.Insert(position, StringView(freshUnits, fresh.size()));
                expected.insert(std::min(position, before.size()), fresh);
                break;
            case 4:
                tested.Insert(position, StringView(tested.Data() + offset, ownLength));
                expected.insert(std::min(position, before.size()), before.substr(offset, ownLength));
                break;
            case 5:
                // The text may shrink but the buffer stays, so the modelled capacity is left alone
                // and must still match afterwards.
                tested.Assign(tested.Data() + offset, ownLength);
                expected = before.substr(offset, ownLength);
                break;
            default:
            {
                // Sends the text through copy construction, move construction and move assignment.
                // The expected text does not change, but the string may come back with another
                // buffer.
                String copy(tested);
                String moved(std::move(copy));
                tested = std::move(moved);
                break;
            }
            }
            // Assigning its own text never grows; a copy sizes its own buffer.
            if (kind < 5)
                grow(expected.size());
            ASSERT_EQ(Text(tested.View()), expected) << "round " << round << " step " << step << " kind " << kind;
            ASSERT_EQ(tested.Data()[tested.Size()], u8'\0');
            if (kind != 6)
            {
                ASSERT_EQ(tested.Capacity(), capacity) << "round " << round << " step " << step << " kind " << kind;
            }
            // Adopts the real capacity so that the model can continue after a copy, whose capacity
            // it does not predict. After the other kinds this changes nothing, as equality was
            // just asserted.
            capacity = tested.Capacity();
            // Capacity 23 must mean inline storage and any other value the heap, including after a
            // round trip through a copy.
            ASSERT_EQ(tested.IsInline(), capacity == String::kInlineCapacity);
        }
    }
}

} // namespace
} // namespace foundation::core
