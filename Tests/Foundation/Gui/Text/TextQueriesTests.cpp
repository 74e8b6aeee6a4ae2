#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextTestFonts.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

TextLayout QueriesLayout(foundation::gui::testing::BlockFace& block, std::string const& source, float maxWidth,
                         core::u8 mode = 1)
{
    TextLayoutStyle style = block.Style();
    style.maxWidth = maxWidth;
    style.direction.mode = mode;
    style.align = TextHAlign::Start;
    return LayOutText(detail::TextMarkupParser(foundation::gui::testing::View(source), nullptr).Parse(), style);
}

TEST(TextQueries, CaretsAndLinesOfOffsets)
{
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        char const* source;
        float maxWidth;
        core::u8 mode;
        core::u64 offset;
        bool upstream;
        core::u64 line;
        float x;
    };
    // "ab אב": a 0-10, b 10-20, space 20-30, then the Hebrew word reversed:
    // ב (bytes 5-7) at 30-40, א (bytes 3-5) at 40-50.
    char const* const mixed = "ab \u05d0\u05d1";
    Case const cases[] = {
        {"abc", 0.0f, 1, 0, false, 0, 0.0f},
        {"abc", 0.0f, 1, 1, false, 0, 10.0f},
        {"abc", 0.0f, 1, 3, false, 0, 30.0f},
        {"abc", 0.0f, 1, 9, false, 0, 30.0f},
        // Empty lines: the start edge, the right end when right to left.
        {"", 0.0f, 1, 0, false, 0, 0.0f},
        {"", 100.0f, 2, 0, false, 0, 100.0f},
        {"a\n", 0.0f, 1, 2, false, 1, 0.0f},
        // The line feed's offset stays on its line.
        {"a\nb", 0.0f, 1, 1, false, 0, 10.0f},
        // Wrapped: the end offset of the first line belongs to the next.
        {"ab cd", 35.0f, 1, 3, false, 1, 0.0f},
        {"ab cd", 35.0f, 1, 2, false, 0, 20.0f},
        // Across a direction boundary the two affinities differ.
        {mixed, 0.0f, 1, 3, true, 0, 30.0f},
        {mixed, 0.0f, 1, 3, false, 0, 50.0f},
        {mixed, 0.0f, 1, 5, false, 0, 40.0f},
        {mixed, 0.0f, 1, 7, false, 0, 30.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.source << " @" << c.offset << (c.upstream ? " upstream" : ""));
        TextLayout const layout = QueriesLayout(block, c.source, c.maxWidth, c.mode);
        EXPECT_EQ(layout.LineOf(c.offset), c.line);
        EXPECT_FLOAT_EQ(layout.CaretX(c.offset, c.upstream), c.x);
    }
}

TEST(TextQueries, ClicksAnswerOffsets)
{
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        char const* source;
        float maxWidth;
        core::Float2 point;
        core::u64 offset;
        bool upstream;
    };
    char const* const mixed = "ab \u05d0\u05d1";
    Case const cases[] = {
        {"abc", 0.0f, {14.0f, 5.0f}, 1, false},
        {"abc", 0.0f, {16.0f, 5.0f}, 2, false},
        {"abc", 0.0f, {-50.0f, 5.0f}, 0, false},
        {"abc", 0.0f, {500.0f, 5.0f}, 3, false},
        {"", 0.0f, {40.0f, 5.0f}, 0, false},
        // Above the first line and below the last.
        {"ab cd", 35.0f, {500.0f, -10.0f}, 2, false},
        {"ab cd", 35.0f, {500.0f, 500.0f}, 5, false},
        // Far right on a wrapped line: its last character, not the wrap.
        {"ab cd", 35.0f, {500.0f, 5.0f}, 2, false},
        {"ab cd", 35.0f, {1.0f, 20.0f}, 3, false},
        // The boundary edge belongs to the left word: upstream.
        {mixed, 0.0f, {30.0f, 5.0f}, 3, true},
        {mixed, 0.0f, {49.0f, 5.0f}, 3, false},
        {mixed, 0.0f, {36.0f, 5.0f}, 5, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.source << " at " << c.point.x << ", " << c.point.y);
        TextLayout const layout = QueriesLayout(block, c.source, c.maxWidth);
        bool upstream = !c.upstream;
        EXPECT_EQ(layout.OffsetAt(c.point, &upstream), c.offset);
        EXPECT_EQ(upstream, c.upstream);
    }
}

TEST(TextQueries, VisualCaretSteps)
{
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        char const* source;
        core::u64 offset;
        bool upstream;
        int direction;
        bool moved;
        core::u64 outOffset;
        bool outUpstream;
    };
    char const* const mixed = "ab \u05d0\u05d1";
    Case const cases[] = {
        {"a\nb", 0, false, 1, true, 1, true},
        // Past the last stop of a left-to-right line: the next line's start.
        {"a\nb", 1, false, 1, true, 2, false},
        {"a\nb", 0, false, -1, false, 0, false},
        {"a\nb", 2, false, -1, true, 1, true},
        {"a\nb", 3, false, 1, false, 0, false},
        // Into the Hebrew word from its visual left, where its logical end
        // (7) stands on the same x as 3 upstream and is no stop of its own.
        {mixed, 3, true, 1, true, 5, false},
        {mixed, 7, false, 1, true, 5, false},
        {mixed, 5, false, 1, true, 3, false},
        {mixed, 3, false, -1, true, 5, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.source << " @" << c.offset << " " << c.direction);
        TextLayout const layout = QueriesLayout(block, c.source, 0.0f);
        core::u64 offset = 99;
        bool upstream = false;
        ASSERT_EQ(layout.OffsetVisually(c.offset, c.upstream, c.direction, offset, upstream), c.moved);
        if (!c.moved)
            continue;
        EXPECT_EQ(offset, c.outOffset);
        EXPECT_EQ(upstream, c.outUpstream);
    }
}

TEST(TextQueries, RangesAndLinks)
{
    foundation::gui::testing::BlockFace block;
    char const* const mixed = "ab \u05d0\u05d1";
    struct RangeCase
    {
        char const* source;
        core::u64 from;
        core::u64 to;
        std::vector<float> edges;
    };
    RangeCase const ranges[] = {
        {"abc", 1, 3, {10.0f, 30.0f}},
        {"abc", 2, 2, {}},
        {"abc", 3, 1, {}},
        // b, the space and א: two pieces apart on screen.
        {mixed, 1, 5, {10.0f, 30.0f, 40.0f, 50.0f}},
        // The whole Hebrew word as well: they touch, one interval.
        {mixed, 1, 7, {10.0f, 50.0f}},
    };
    for (RangeCase const& c : ranges)
    {
        SCOPED_TRACE(::testing::Message() << c.source << " [" << c.from << ", " << c.to << ")");
        TextLayout const layout = QueriesLayout(block, c.source, 0.0f);
        core::Array<core::Float2> out;
        out.PushBack(core::Float2(-1.0f, -1.0f));
        layout.RangeOnLine(c.from, c.to, 0, out);
        std::vector<float> edges;
        for (core::Float2 const& interval : out)
        {
            edges.push_back(interval.x);
            edges.push_back(interval.y);
        }
        EXPECT_EQ(edges, c.edges);
    }
    core::Array<core::Float2> out;
    QueriesLayout(block, "abc", 0.0f).RangeOnLine(0, 3, 7, out);
    EXPECT_TRUE(out.IsEmpty());

    // Link boxes: "ab" 0-20 run 0, a plain space 20-30, "cd" 30-50 run 2.
    TextLayout const links = QueriesLayout(block, "[link=a]ab[/link] [link=b]cd[/link]", 0.0f);
    struct LinkCase
    {
        core::Float2 point;
        core::i32 run;
    };
    LinkCase const points[] = {{{5.0f, 5.0f}, 0}, {{25.0f, 5.0f}, -1}, {{30.0f, 5.0f}, 2}, {{50.0f, 5.0f}, -1},
                               {{20.0f, 5.0f}, -1}, {{5.0f, 16.0f}, -1}};
    for (LinkCase const& c : points)
        EXPECT_EQ(links.LinkAt(c.point), c.run) << c.point.x << ", " << c.point.y;
}

TEST(TextQueries, EllipsisIsNoCaretPlace)
{
    foundation::gui::testing::BlockFace block;
    TextLayoutStyle style = block.Style();
    style.wrap = false;
    style.maxWidth = 60.0f;
    style.overflow = TextOverflow::Ellipsis;
    TextLayout const layout = LayOutText(TextDocument::Plain(u8"abcdefghij"), style);
    ASSERT_TRUE(layout.lines[0].ellipsized);
    EXPECT_FLOAT_EQ(layout.CaretX(10, false), 50.0f);
    EXPECT_EQ(layout.OffsetAt(core::Float2(58.0f, 5.0f), nullptr), 5u);
}

TEST(TextQueries, CaretInsideALigatureIsInterpolated)
{
    if (foundation::gui::testing::TextTestFonts() == nullptr)
        GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing";
    fonts::CachedFont* face = foundation::gui::testing::TextTestFonts()->GetFont(u8"Roboto", 16.0f);
    ASSERT_NE(face, nullptr);
    TextLayoutStyle style;
    style.font = face;
    TextLayout const layout = LayOutText(TextDocument::Plain(u8"fi"), style);
    ASSERT_EQ(layout.glyphRuns.Size(), 1u);
    ASSERT_EQ(layout.glyphRuns[0].glyphs.Size(), 1u) << "HarfBuzz makes Roboto's fi ligature";
    fonts::GlyphPosition const& glyph = layout.glyphRuns[0].glyphs[0];
    EXPECT_FLOAT_EQ(layout.CaretX(1, false), glyph.x + glyph.advance * 0.5f);
    core::Array<core::Float2> out;
    layout.RangeOnLine(0, 1, 0, out);
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_FLOAT_EQ(out[0].y, glyph.x + glyph.advance * 0.5f);
    // The middle of the ligature is a caret stop of its own.
    core::u64 offset = 0;
    bool upstream = false;
    ASSERT_TRUE(layout.OffsetVisually(0, false, 1, offset, upstream));
    EXPECT_EQ(offset, 1u);
}

} // namespace
