// The shaping pipeline that concrete shapers share: decoding, levels and
// reordering into runs, itemisation by font, mirroring, and the geometric
// queries over shaped glyphs.

#include "FakeFonts.h"
#include "Foundation/Fonts/ClusterTextShaper.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace foundation::fonts
{
namespace
{

using StringView = core::BasicStringView<char8_t>;

// The view borrows the string's storage, so the string has to outlive it. Taking plain bytes lets
// the tests pass malformed UTF-8.
StringView Bytes(std::string const& text)
{
    return StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// One glyph of 10 pixels per code point; records every run it is given.
class RecordingShaper final : public ClusterTextShaper
{
public:
    using ClusterTextShaper::Shape;

    // The three text overloads do no shaping. The tests go through Shape, which arrives at
    // ShapeRun below.
    core::Result<float, core::ErrorCode> ShapeText(IFont&, StringView, core::Array<GlyphPosition>&) override
    {
        return 0.0f;
    }
    core::Result<float, core::ErrorCode> ShapeText(IFont&, StringView, float, float,
                                                   core::Array<GlyphPosition>&) override
    {
        return 0.0f;
    }
    core::ErrorCode ShapeTextWrapped(IFont&, StringView, float, core::Array<GlyphPosition>&, float&) override
    {
        return core::ErrorCode::Ok;
    }
    void CollectReachableGlyphs(IFont const&, core::Span<int const>, core::Array<int>&) override {}

    // Shape calls this once per run with the same array, so glyphs are appended after those of
    // earlier runs and the array is not cleared. A run is first laid out left to right from x and
    // then, if it is right to left, mirrored within its own width.
    core::Result<float, core::ErrorCode> ShapeRun(ShapeRequest const&, core::Array<core::u32> const&,
                                                  core::Array<core::u64> const&, core::u64 start, core::u64 end,
                                                  RunDirection direction, float x, float y,
                                                  core::Array<GlyphPosition>& glyphs) override
    {
        runs.emplace_back(start, end, direction);
        // Marks where this run's glyphs begin, so that mirroring leaves the runs already placed
        // alone.
        core::u64 const first = glyphs.Size();
        for (core::u64 index = start; index < end; ++index)
        {
            GlyphPosition glyph;
            // The cluster is the code point's index in the whole text, not in the run, so it still
            // names the right character after reordering.
            glyph.cluster = static_cast<core::i32>(index);
            glyph.x = x + 10.0f * static_cast<float>(index - start);
            glyph.y = y;
            glyph.advance = 10.0f;
            glyph.rightToLeft = direction == RunDirection::RightToLeft;
            glyphs.PushBack(glyph);
        }
        float const width = 10.0f * static_cast<float>(end - start);
        // For the run 2 to 4 at x = 25, clusters 2 and 3 are placed at 25 and 35. Mirroring over
        // the width of 20 gives cluster 3 at 25 and cluster 2 at 35.
        if (direction == RunDirection::RightToLeft)
            MirrorLine(glyphs, first, x, width);
        // The width is what moves the next run along; the caller adds these up to get the line's
        // width.
        return width;
    }

    std::vector<std::tuple<core::u64, core::u64, RunDirection>> runs;
};

class FixedResolver final : public IBidiResolver
{
public:
    explicit FixedResolver(std::vector<core::u8> levels) : m_levels(std::move(levels)) {}
    // Gives the same levels whatever the text and direction, so a test can choose the runs exactly
    // or hand over a number of levels that does not fit the text.
    void Resolve(core::Span<core::u32 const>, TextDirection, BidiLevels& levels) override
    {
        ++calls;
        levels.levels.Clear();
        for (core::u8 level : m_levels)
            levels.levels.PushBack(level);
        levels.baseLevel = 0;
    }
    // Counts the calls, so a test can tell whether the resolver was asked at all.
    int calls = 0;

private:
    std::vector<core::u8> m_levels;
};

// Installs a resolver for one test.
struct ScopedResolver
{
    // The resolver is not owned and has to outlive this object. Because the destructor empties the
    // slot, a test that stops early at a failed ASSERT does not leave a dangling pointer for the
    // next one.
    explicit ScopedResolver(IBidiResolver* resolver) : resolver(resolver) { BidiResolverFactory::Install(resolver); }
    ~ScopedResolver() { BidiResolverFactory::Remove(resolver); }
    IBidiResolver* resolver;
};

TEST(ClusterTextShaperTests, DecodingGivesOneReplacementPerMalformedSequence)
{
    struct Case
    {
        std::string bytes;
        std::vector<core::u32> codepoints;
        // There is one more offset than there are code points: code point i covers the bytes from
        // offsets[i] up to offsets[i + 1], and the last entry is the length of the text. Even an
        // empty text therefore has the single offset 0.
        std::vector<core::u64> offsets;
    };
    // A lead byte followed by something that cannot continue it takes up just itself, so 'b' after
    // 0xC3 survives. A sequence cut off by the end of the text is one replacement over its
    // remaining bytes, as 0xE2 0x82 shows with offsets 0 and 2. A stray continuation byte and the
    // invalid lead 0xF8 count one each. 0xF4 0x8F 0xBF 0xBF is the highest valid code point, just
    // below the rejected 0xF4 0x90 form.
    Case const cases[] = {
        {"\x61\xC3\x62", {0x61, 0xFFFD, 0x62}, {0, 1, 2, 3}},
        {"\xE2\x28", {0xFFFD, 0x28}, {0, 1, 2}},
        {"\xE2\x82", {0xFFFD}, {0, 2}},
        {"\x80\xF8z", {0xFFFD, 0xFFFD, 'z'}, {0, 1, 2, 3}},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}, {0, 2, 5, 9}},
        // Overlong forms, surrogates and values beyond U+10FFFF name no
        // scalar value: one replacement each, over the whole sequence.
        {"\xC0\x80x", {0xFFFD, 'x'}, {0, 2, 3}},
        {"\xE0\x80\xAF", {0xFFFD}, {0, 3}},
        {"\xF0\x82\x82\xAC", {0xFFFD}, {0, 4}},
        {"\xED\xA0\x80", {0xFFFD}, {0, 3}},
        {"\xED\xBF\xBF", {0xFFFD}, {0, 3}},
        {"\xF4\x90\x80\x80", {0xFFFD}, {0, 4}},
        {"\xF7\xBF\xBF\xBF", {0xFFFD}, {0, 4}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}, {0, 4}},
        {"", {}, {0}},
    };
    for (Case const& entry : cases)
    {
        core::Array<core::u32> codepoints;
        core::Array<core::u64> offsets;
        ClusterTextShaper::DecodeWithOffsets(Bytes(entry.bytes), codepoints, offsets);
        EXPECT_EQ(std::vector<core::u32>(codepoints.begin(), codepoints.end()), entry.codepoints) << entry.bytes;
        EXPECT_EQ(std::vector<core::u64>(offsets.begin(), offsets.end()), entry.offsets) << entry.bytes;
    }
}

TEST(ClusterTextShaperTests, ShapeReordersByLevelsOrShapesOneRunWithoutThem)
{
    testing::FakeFont font;
    // The request refers to this array through a span, so the array has to live as long as the
    // request is used.
    IFont* const fonts[] = {&font};
    RecordingShaper shaper;
    core::Array<GlyphPosition> glyphs;
    ShapeRequest request;
    request.fonts = core::Span<IFont* const>(fonts, 1);
    request.x = 5.0f;
    request.y = 7.0f;

    FixedResolver resolver({0, 0, 1, 1, 0});
    {
        ScopedResolver installed(&resolver);
        request.text = u8"";
        // An empty text gives a width of 0 without asking the resolver, as the call count shows.
        core::Result<float, core::ErrorCode> const empty = shaper.Shape(request, glyphs);
        EXPECT_EQ(empty.Value(), 0.0f);
        EXPECT_TRUE(glyphs.IsEmpty());
        EXPECT_EQ(resolver.calls, 0);
        shaper.runs.clear();

        request.text = u8"abcde";
        // The result is a width and not an end position: three runs of 20, 20 and 10 make 50,
        // although the line starts at x = 5.
        EXPECT_EQ(shaper.Shape(request, glyphs).Value(), 50.0f);
        using enum ClusterTextShaper::RunDirection;
        EXPECT_EQ(shaper.runs, (std::vector<std::tuple<core::u64, core::u64, ClusterTextShaper::RunDirection>>{
                                   {0, 2, LeftToRight}, {2, 4, RightToLeft}, {4, 5, LeftToRight}}));
        std::vector<std::pair<core::i32, float>> placed;
        for (GlyphPosition const& glyph : glyphs)
        {
            placed.emplace_back(glyph.cluster, glyph.x);
            EXPECT_EQ(glyph.y, 7.0f);
        }
        // The first run takes x = 5 and 15. The right-to-left run starts at 25 with its last
        // character, so cluster 3 comes before cluster 2, and the final run follows at 45. The
        // glyphs are stored in this visual order.
        EXPECT_EQ(placed, (std::vector<std::pair<core::i32, float>>{{0, 5}, {1, 15}, {3, 25}, {2, 35}, {4, 45}}));

        // Too few levels count as none.
        shaper.runs.clear();
        // Seven code points meet five levels. Using them would leave the last two without a level,
        // so the text is shaped as one run in the direction of the request.
        request.text = u8"abcdefg";
        request.direction = TextDirection::RightToLeft;
        shaper.Shape(request, glyphs);
        EXPECT_EQ(shaper.runs.size(), 1u);
        EXPECT_EQ(std::get<2>(shaper.runs[0]), ClusterTextShaper::RunDirection::RightToLeft);
    }

    // No resolver: one run in the requested direction, Auto for Auto.
    shaper.runs.clear();
    // Two Arabic letters, a space and two Latin letters make five code points. Without levels the
    // Latin part is not split off, and the run has the right-to-left direction still set in the
    // request from above.
    request.text = u8"\u0645\u0631 ab";
    shaper.Shape(request, glyphs);
    ASSERT_EQ(shaper.runs.size(), 1u);
    EXPECT_EQ(shaper.runs[0],
              std::make_tuple(core::u64(0), core::u64(5), ClusterTextShaper::RunDirection::RightToLeft));
    request.direction = TextDirection::Auto;
    shaper.runs.clear();
    shaper.Shape(request, glyphs);
    EXPECT_EQ(std::get<2>(shaper.runs[0]), ClusterTextShaper::RunDirection::Auto);
}

std::vector<std::tuple<core::u64, core::u64, int>> Itemized(std::vector<IFont*> const& fonts, std::string const& text)
{
    core::Array<core::u32> codepoints;
    core::Array<core::u64> offsets;
    ClusterTextShaper::DecodeWithOffsets(Bytes(text), codepoints, offsets);
    core::Array<ClusterTextShaper::FontRun> runs;
    ClusterTextShaper::ItemizeByFont(core::Span<IFont* const>(fonts.data(), fonts.size()), codepoints, offsets, runs);
    std::vector<std::tuple<core::u64, core::u64, int>> result;
    for (ClusterTextShaper::FontRun const& run : runs)
    {
        // The byte range has to match the code point range. Looking up run.end works for the last
        // run too, because the offsets end with the length of the text.
        EXPECT_EQ(run.byteStart, offsets[run.start]);
        EXPECT_EQ(run.byteEnd, offsets[run.end]);
        result.emplace_back(run.start, run.end, run.fontIndex);
    }
    return result;
}

TEST(ClusterTextShaperTests, ItemisationFallsBackFontByFont)
{
    using Items = std::vector<std::tuple<core::u64, core::u64, int>>;
    // A list names the code points a font has. The full stop is in both fonts on purpose, so that
    // the cases below can tell staying in the current font from going back to the first one.
    testing::FakeFont latin({'c', 'a', 'f', 'e', '.', ' '});
    testing::FakeFont accents({0xE9, '.'});
    testing::FakeFont full;
    // The fourth code point is missing from the first font, so a new run begins at index 3 with
    // font 1.
    EXPECT_EQ(Itemized({&latin, &accents}, "caf\u00E9"), (Items{{0, 3, 0}, {3, 4, 1}}));
    // A full stop stays with the accent font, which has it.
    EXPECT_EQ(Itemized({&latin, &accents}, "\u00E9."), (Items{{0, 2, 1}}));
    // A code point no font has stays in the current run's font.
    EXPECT_EQ(Itemized({&latin, &accents}, "ca\u4E00e"), (Items{{0, 4, 0}}));
    // The unknown code point comes first, when there is no current run to stay in, so it goes to
    // font 0. The 'e' is then found in font 1 and starts a new run.
    EXPECT_EQ(Itemized({&accents, &latin}, "\u4E00e"), (Items{{0, 1, 0}, {1, 2, 1}}));
    // A neutral the current font lacks is searched for.
    EXPECT_EQ(Itemized({&accents, &latin}, "\u00E9 "), (Items{{0, 1, 0}, {1, 2, 1}}));
    // A null entry is skipped but keeps its place: the index reported is the position in the list,
    // here 1.
    EXPECT_EQ(Itemized({nullptr, &full}, "ab"), (Items{{0, 2, 1}}));
    // Without fonts there is nothing to assign the text to, so no run is given even though the
    // text has code points.
    EXPECT_TRUE(Itemized({}, "ab").empty());
    EXPECT_TRUE(Itemized({&full}, "").empty());
}

GlyphPosition Glyph(core::i32 cluster, float x, float advance, bool rightToLeft = false, core::i32 length = 1,
                    float y = 0.0f)
{
    GlyphPosition glyph;
    glyph.cluster = cluster;
    glyph.x = x;
    glyph.advance = advance;
    glyph.rightToLeft = rightToLeft;
    glyph.clusterLength = length;
    glyph.y = y;
    return glyph;
}

TEST(ClusterTextShaperTests, MirrorLineTurnsALeftToRightLayoutAround)
{
    core::Array<GlyphPosition> glyphs;
    glyphs.PushBack(Glyph(0, 0, 10));
    glyphs.PushBack(Glyph(1, 10, 10));
    glyphs.PushBack(Glyph(2, 20, 10));
    // A glyph's distance from the left edge becomes its distance from the right edge: the one at 0
    // with advance 10 moves to 30 - 0 - 10 = 20. The array is reversed as well, so it stays
    // ordered from left to right.
    ClusterTextShaper::MirrorLine(glyphs, 0, 0.0f, 30.0f);
    std::vector<std::pair<core::i32, float>> placed;
    for (GlyphPosition const& glyph : glyphs)
        placed.emplace_back(glyph.cluster, glyph.x);
    EXPECT_EQ(placed, (std::vector<std::pair<core::i32, float>>{{2, 0}, {1, 10}, {0, 20}}));
}

TEST(ClusterTextShaperTests, HitTestsNameTheGlyphUnderAPoint)
{
    testing::FakeFont font;
    RecordingShaper shaper;
    // The middle glyph covers two code points, 1 and 2, which is why the next cluster is 3. The
    // last glyph is right to left and spans x from 20 to 30.
    std::vector<GlyphPosition> const line = {Glyph(0, 0, 10), Glyph(1, 10, 10, false, 2), Glyph(3, 20, 10, true)};
    core::Span<GlyphPosition const> const glyphs(line.data(), line.size());

    HitTestResult const empty = shaper.HitTest(font, {}, 5, 0);
    EXPECT_EQ(std::make_tuple(empty.position, empty.trailing, empty.inside, empty.after),
              std::make_tuple(0, false, false, 1));
    // A point beyond either end still names the nearest glyph, but with inside false: the leading
    // side of the first on the left, the trailing side of the last on the right. The latter
    // inserts at 3 + 1 = 4.
    HitTestResult const left = shaper.HitTest(font, glyphs, -1, 0);
    EXPECT_EQ(std::make_tuple(left.position, left.trailing, left.inside), std::make_tuple(0, false, false));
    HitTestResult const right = shaper.HitTest(font, glyphs, 100, 0);
    EXPECT_EQ(std::make_tuple(right.position, right.trailing, right.inside), std::make_tuple(3, true, false));
    EXPECT_EQ(right.InsertionIndex(), 4);
    // The midpoint is trailing left to right, leading right to left.
    HitTestResult const middle = shaper.HitTest(font, glyphs, 15, 0);
    // x = 15 is exactly the middle of the glyph from 10 to 20 and counts as its second half. The
    // position after it is 1 + 2 = 3, because the whole cluster is passed.
    EXPECT_EQ(std::make_tuple(middle.position, middle.trailing, middle.inside, middle.after),
              std::make_tuple(1, true, true, 3));
    // In the right-to-left glyph the leading edge is on the right. Its middle at 25 still belongs
    // to that half, and 24.9 falls in the trailing one.
    EXPECT_FALSE(shaper.HitTest(font, glyphs, 25, 0).trailing);
    EXPECT_TRUE(shaper.HitTest(font, glyphs, 24.9f, 0).trailing);
}

TEST(ClusterTextShaperTests, WrappedHitTestsFindTheLineFirst)
{
    testing::FakeFont font;
    RecordingShaper shaper;
    std::vector<GlyphPosition> const lines = {Glyph(0, 0, 10, false, 1, 0), Glyph(1, 10, 10, false, 1, 0),
                                              Glyph(2, 0, 10, false, 1, 20), Glyph(3, 10, 10, false, 1, 20)};
    core::Span<GlyphPosition const> const glyphs(lines.data(), lines.size());
    HitTestResult const second = shaper.HitTestWrapped(font, glyphs, 12, 25, 20);
    EXPECT_EQ(std::make_tuple(second.position, second.inside, second.line), std::make_tuple(3, true, 1));
    HitTestResult const below = shaper.HitTestWrapped(font, glyphs, 5, 95, 20);
    EXPECT_EQ(std::make_tuple(below.position, below.trailing, below.inside, below.line),
              std::make_tuple(3, true, false, 4));
    // A line height or a point that gives no line number means line 0.
    for (float height : {0.0f, -20.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(shaper.HitTestWrapped(font, glyphs, 5, 25, height).line, 0) << height;
    EXPECT_EQ(shaper.HitTestWrapped(font, glyphs, 5, -30, 20).position, 0);
    // The quotient is beyond the range of a float, let alone an int. Converting it directly would
    // be undefined behaviour, so the line is held at the largest int.
    EXPECT_EQ(shaper.HitTestWrapped(font, glyphs, 5, 3e38f, 1e-30f).line, 2147483647);
}

TEST(ClusterTextShaperTests, CaretsStandAtLeadingOrTrailingEdges)
{
    testing::FakeFont font;
    RecordingShaper shaper;
    EXPECT_EQ(shaper.GetCursorPosition(font, {}, 0), 0.0f);
    // "a", an "fi" ligature, "b".
    std::vector<GlyphPosition> const line = {Glyph(0, 0, 10), Glyph(1, 10, 12, false, 2), Glyph(3, 22, 10)};
    core::Span<GlyphPosition const> const glyphs(line.data(), line.size());
    EXPECT_EQ(shaper.GetCursorPosition(font, glyphs, 0), 0.0f);
    // Position 2 lies inside the ligature, which has no edge there, so the caret stays at the
    // glyph's leading edge, 10, and does not go halfway.
    EXPECT_EQ(shaper.GetCursorPosition(font, glyphs, 2), 10.0f);
    EXPECT_EQ(shaper.GetCursorPosition(font, glyphs, 3), 22.0f);
    // A position past the last cluster stands at the trailing edge of the last glyph, 22 + 10 =
    // 32, and a negative one at the start of the line.
    EXPECT_EQ(shaper.GetCursorPosition(font, glyphs, 4), 32.0f);
    EXPECT_EQ(shaper.GetCursorPosition(font, glyphs, -5), 0.0f);

    // The glyphs are in visual order, so the first character is the rightmost. The caret before it
    // is at its right edge, 10 + 10 = 20, and the caret after the last character is at the left
    // end, 0.
    std::vector<GlyphPosition> const rightToLeft = {Glyph(1, 0, 10, true), Glyph(0, 10, 10, true)};
    core::Span<GlyphPosition const> const mirrored(rightToLeft.data(), rightToLeft.size());
    EXPECT_EQ(shaper.GetCursorPosition(font, mirrored, 0), 20.0f);
    EXPECT_EQ(shaper.GetCursorPosition(font, mirrored, 2), 0.0f);
}

TEST(ClusterTextShaperTests, SelectionGivesOneRectanglePerLine)
{
    testing::FakeFont font;
    RecordingShaper shaper;
    std::vector<GlyphPosition> const lines = {Glyph(0, 0, 10, false, 1, 0), Glyph(1, 10, 10, false, 1, 0),
                                              Glyph(2, 20, 10, false, 1, 0), Glyph(3, 0, 10, false, 1, 20),
                                              Glyph(4, 10, 10, false, 1, 20)};
    core::Span<GlyphPosition const> const glyphs(lines.data(), lines.size());
    core::Array<Rectangle> rects;
    // The range is given backwards and is put in order first, with its end exclusive: clusters 1,
    // 2 and 3. The first line gives x = 10 and a width of 20, the second x = 0 and a width of 10,
    // and both are as high as the line. Cluster 4 is left out.
    shaper.GetSelectionRects(font, glyphs, SelectionRange(4, 1), 20, rects);
    ASSERT_EQ(rects.Size(), 2u);
    EXPECT_EQ(std::make_tuple(rects[0].x, rects[0].y, rects[0].width, rects[0].height),
              std::make_tuple(10.0f, 0.0f, 20.0f, 20.0f));
    EXPECT_EQ(std::make_tuple(rects[1].x, rects[1].y, rects[1].width, rects[1].height),
              std::make_tuple(0.0f, 20.0f, 10.0f, 20.0f));
    // The array still holds the two rectangles from above, so this also shows that an empty
    // selection clears it.
    shaper.GetSelectionRects(font, glyphs, SelectionRange(2, 2), 20, rects);
    EXPECT_TRUE(rects.IsEmpty());
}

// The caller owns the shaper and has to delete it through the same allocator.
ITextShaper* MakeFirst(core::IAllocator& allocator)
{
    return allocator.New<RecordingShaper>();
}

// Returns null so that the result of Create tells which of the two functions was called.
ITextShaper* MakeSecond(core::IAllocator&)
{
    return nullptr;
}

TEST(ClusterTextShaperTests, TheShaperRegisteredLastIsMade)
{
    core::IAllocator& allocator = core::DefaultAllocator();
    // The registry is shared by the whole process. The test needs it to be empty here and
    // therefore unregisters both functions before it ends.
    EXPECT_EQ(TextShaperFactory::Create(allocator), nullptr);
    TextShaperFactory::Register(nullptr);
    EXPECT_EQ(TextShaperFactory::Count(), 0u);
    TextShaperFactory::Register(&MakeFirst);
    TextShaperFactory::Register(&MakeSecond);
    // Registering a function again moves it to the end and does not add it twice: First, Second,
    // First leaves Second, First.
    TextShaperFactory::Register(&MakeFirst);
    ASSERT_EQ(TextShaperFactory::Count(), 2u);
    EXPECT_EQ(TextShaperFactory::Store()[0], &MakeSecond);
    ITextShaper* made = TextShaperFactory::Create(allocator);
    EXPECT_NE(made, nullptr);
    allocator.Delete(made);
    TextShaperFactory::Unregister(&MakeFirst);
    // With the first function gone the second is the last one registered, and the null is its own
    // result, not a sign of an empty registry; the count is still 1.
    EXPECT_EQ(TextShaperFactory::Create(allocator), nullptr);
    EXPECT_EQ(TextShaperFactory::Count(), 1u);
    TextShaperFactory::Unregister(&MakeSecond);
    // Unregistering a function that is no longer there changes nothing.
    TextShaperFactory::Unregister(&MakeSecond);
    EXPECT_EQ(TextShaperFactory::Count(), 0u);
}

} // namespace
} // namespace foundation::fonts
