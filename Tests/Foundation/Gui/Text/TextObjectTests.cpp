/*
 * Checks a text object that keeps shaped glyphs and finished layouts while its settings change.
 * The tests drive it through its setters and LayoutAt, count the layouts built from the profiler's
 * scopes and the shaping calls through a forwarding shaper, and compare the result with a fresh
 * object given the same settings. That comparison flattens a layout into a list of numbers, so
 * reuse has to be exact and not merely close. The last tests cover measuring, placing in a box,
 * links under a point, icon loading and the decoding of SVG data URLs.
 */
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Svg/Types.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using TextObject = foundation::gui::Text;

// The full name is needed because with these using directives a bare Text would mean the class
// under test.
std::string ObjectText(core::StringView view)
{
    return foundation::gui::testing::Text(view);
}

// Holds just the run properties these tests compare; other differences between runs go unseen
// here.
struct ObjectRun
{
    std::string text;
    bool bold = false;
    bool underline = false;

    // The defaulted comparison is what lets whole vectors of runs go into EXPECT_EQ.
    bool operator==(ObjectRun const&) const = default;
};

// Reads the runs through Document(), after white space and underline have been applied to the
// source.
std::vector<ObjectRun> ObjectRuns(TextObject const& text)
{
    std::vector<ObjectRun> runs;
    for (TextRun const& run : text.Document().runs)
        runs.push_back({ObjectText(run.text.View()), run.bold, run.underline});
    return runs;
}

// Layouts built by the calls, counted from the profiler's scopes.
template <class F>
int ObjectLayoutsBuilt(F&& calls)
{
    // The profiler is shared by the whole process, so it is armed just around the calls. Layouts
    // made before or after them, such as those of a fresh object used for comparison, do not
    // count.
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    profiler.BeginFrame();
    calls();
    // The frame has to be closed before it is read back as the latest one.
    profiler.EndFrame();
    profiler.Disarm();
    int count = 0;
    // Without a recorded frame the count stays 0. Otherwise the matching scopes of every thread in
    // the frame are added up.
    if (profiler::FrameRecord const* record = profiler.LatestFrame())
        for (profiler::ThreadFrame const& thread : record->threads)
            for (profiler::ScopeEvent const& event : thread.events)
                count += ObjectText(profiler.NameOf(event.nameId)) == "GUI.TextLayout" ? 1 : 0;
    return count;
}

// Checks the runs an object derives from its source: white space collapsed across run borders, and
// the underlined range cut out as a run of its own.
TEST(TextObject, SyncCollapsesWhiteSpaceAndSplitsTheUnderline)
{
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        char const* source;
        bool markup;
        TextWhiteSpace whiteSpace;
        // Either empty, for no underline, or the first byte and the byte past the last.
        std::vector<core::u64> underline;
        std::vector<ObjectRun> runs;
    };
    // NoWrap and Normal fold spaces, tabs and line breaks into one space and drop them at both
    // ends, while Pre and PreWrap keep them. A bold run of spaces at the start vanishes
    // altogether. The range 1 to 3 of "Open" makes the runs O, pe and n. It is ignored for markup,
    // when it is empty, and when it reaches past the text, as 2 to 9 does, rather than being
    // shortened.
    Case const cases[] = {
        {"  a \t b  ", false, TextWhiteSpace::NoWrap, {}, {{"a b"}}},
        {"  a \t b  ", false, TextWhiteSpace::Normal, {}, {{"a b"}}},
        {"  a \t b  ", false, TextWhiteSpace::Pre, {}, {{"  a \t b  "}}},
        {"  a \t b  ", false, TextWhiteSpace::PreWrap, {}, {{"  a \t b  "}}},
        {"a\r\n\nb", false, TextWhiteSpace::NoWrap, {}, {{"a b"}}},
        // The space before b goes: the bold run ended with a kept space.
        {"[b] a [/b] b", true, TextWhiteSpace::Normal, {}, {{"a ", true}, {"b"}}},
        {"[b]   [/b]b", true, TextWhiteSpace::Normal, {}, {{"b"}}},
        // A space after an icon survives.
        {"[icon=x.png] a", true, TextWhiteSpace::Normal, {}, {{""}, {" a"}}},
        {"Open", false, TextWhiteSpace::NoWrap, {0, 1}, {{"O", false, true}, {"pen"}}},
        {"Open", false, TextWhiteSpace::NoWrap, {1, 3}, {{"O"}, {"pe", false, true}, {"n"}}},
        {"Open", true, TextWhiteSpace::NoWrap, {0, 1}, {{"Open"}}},
        {"Open", false, TextWhiteSpace::NoWrap, {2, 9}, {{"Open"}}},
        {"Open", false, TextWhiteSpace::NoWrap, {2, 2}, {{"Open"}}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.source);
        TextObject text(u8"", &block.cached, core::Color::White);
        std::string const source = c.source;
        if (c.markup)
            text.SetMarkup(foundation::gui::testing::View(source));
        else
            text.SetString(foundation::gui::testing::View(source));
        // White space and underline are set after the source, so the runs read below must reflect
        // settings that came later than the text.
        text.SetWhiteSpace(c.whiteSpace);
        if (!c.underline.empty())
            text.SetUnderline(c.underline[0], c.underline[1]);
        EXPECT_EQ(ObjectRuns(text), c.runs);
    }
}

// Walks one object through setter calls and counts the layouts each makes necessary. The rows
// depend on their order, as each starts from what the row before left.
TEST(TextObject, SettersInvalidateOnlyWhenTheyChangeSomething)
{
    foundation::gui::testing::BlockFace block;
    TextObject text(u8"ab cd", &block.cached, core::Color::White);
    // Fills the cache first; otherwise the rows that expect 0 would count this first layout.
    EXPECT_EQ(ObjectLayoutsBuilt([&] { text.LayoutAt(0.0f); }), 1);
    struct Case
    {
        char const* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(TextObject&);
        int built;
    };
    // A negative line height is stored as 0, which is already the setting, so nothing changes. The
    // same bytes as markup do count as a change, and so does going back to plain. A new colour is
    // painted onto the kept layout and builds none.
    Case const cases[] = {
        {"same string", [](TextObject& t) { t.SetString(u8"ab cd"); }, 0},
        {"same colour", [](TextObject& t) { t.SetColor(core::Color::White); }, 0},
        {"same line height", [](TextObject& t) { t.SetLineHeight(-3.0f); }, 0},
        {"same default selection", [](TextObject& t) { t.SetFontSelection(nullptr, u8"", FontSelection{}); }, 0},
        {"markup of the same bytes", [](TextObject& t) { t.SetMarkup(u8"ab cd"); }, 1},
        {"plain again", [](TextObject& t) { t.SetString(u8"ab cd"); }, 1},
        {"new colour", [](TextObject& t) { t.SetColor(core::Color::Black); }, 0},
        {"dirty", [](TextObject& t) { t.Dirty(); }, 1},
        {"resource provider", [](TextObject& t) { t.SetResourceProvider(nullptr); }, 0},
        {"spacing", [](TextObject& t) { t.SetLetterSpacing(1.0f); }, 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.change(text);
        EXPECT_EQ(ObjectLayoutsBuilt([&] { text.LayoutAt(0.0f); }), c.built);
    }
    // The row "plain again" left the object with a plain string, and no later row touches the
    // text.
    EXPECT_FALSE(text.IsRich());
}

// Forwards to the block face's shaper and counts the shaping calls.
class CountingShaper final : public fonts::ITextShaper
{
public:
    // The wrapped shaper is borrowed and has to outlive this object.
    explicit CountingShaper(fonts::ITextShaper& inner) : m_inner(inner) {}

    core::Result<float, core::ErrorCode> Shape(fonts::ShapeRequest const& request,
                                               core::Array<fonts::GlyphPosition>& glyphs) override
    {
        // Counts calls and not glyphs. The tests compare the count before and after a step, so
        // only whether it grew matters.
        ++calls;
        return m_inner.Shape(request, glyphs);
    }
    core::Result<float, core::ErrorCode> ShapeText(fonts::IFont& font, core::StringView text,
                                                   core::Array<fonts::GlyphPosition>& glyphs) override
    {
        ++calls;
        return m_inner.ShapeText(font, text, glyphs);
    }
    core::Result<float, core::ErrorCode> ShapeText(fonts::IFont& font, core::StringView text, float x, float y,
                                                   core::Array<fonts::GlyphPosition>& glyphs) override
    {
        ++calls;
        return m_inner.ShapeText(font, text, x, y, glyphs);
    }
    core::ErrorCode ShapeTextWrapped(fonts::IFont& font, core::StringView text, float maxWidth,
                                     core::Array<fonts::GlyphPosition>& glyphs, float& height) override
    {
        ++calls;
        return m_inner.ShapeTextWrapped(font, text, maxWidth, glyphs, height);
    }
    // This and the functions after it read glyphs that already exist or walk the font's tables, so
    // they are forwarded without counting.
    fonts::HitTestResult HitTest(fonts::IFont& font, core::Span<fonts::GlyphPosition const> glyphs, float x,
                                 float y) override
    {
        return m_inner.HitTest(font, glyphs, x, y);
    }
    fonts::HitTestResult HitTestWrapped(fonts::IFont& font, core::Span<fonts::GlyphPosition const> glyphs, float x,
                                        float y, float lineHeight) override
    {
        return m_inner.HitTestWrapped(font, glyphs, x, y, lineHeight);
    }
    float GetCursorPosition(fonts::IFont& font, core::Span<fonts::GlyphPosition const> glyphs, int index) override
    {
        return m_inner.GetCursorPosition(font, glyphs, index);
    }
    void GetSelectionRects(fonts::IFont& font, core::Span<fonts::GlyphPosition const> glyphs,
                           fonts::SelectionRange range, float lineHeight, core::Array<fonts::Rectangle>& rects) override
    {
        m_inner.GetSelectionRects(font, glyphs, range, lineHeight, rects);
    }
    void CollectReachableGlyphs(fonts::IFont const& font, core::Span<int const> codepoints,
                                core::Array<int>& glyphs) override
    {
        m_inner.CollectReachableGlyphs(font, codepoints, glyphs);
    }

    int calls = 0;

private:
    fonts::ITextShaper& m_inner;
};

// Lists the glyph positions of each run and puts the run's red value at the end, so a layout that
// kept an old colour differs too: white gives 1 and black 0.
std::vector<std::vector<float>> GlyphXs(TextLayout const& layout)
{
    std::vector<std::vector<float>> runs;
    for (LaidOutGlyphs const& run : layout.glyphRuns)
    {
        std::vector<float>& xs = runs.emplace_back();
        for (fonts::GlyphPosition const& glyph : run.glyphs)
            xs.push_back(glyph.x);
        xs.push_back(run.color.r);
    }
    return runs;
}

// A new colour or width lays the text out again without shaping it again,
// and the result is what a fresh object lays out; new text or a new font
// shapes again.
TEST(TextObject, LayingOutAgainReusesTheShapedPieces)
{
    foundation::gui::testing::BlockFace block;
    // Puts the counter between the font entry and its shaper. The fresh objects below use the same
    // entry and therefore add to the same count.
    CountingShaper counting(block.shaper);
    block.cached.shaper = &counting;
    TextObject text(u8"ab cd ef", &block.cached, core::Color::White);
    text.SetWhiteSpace(TextWhiteSpace::Normal);
    text.LayoutAt(0.0f);
    // Proves that the counter is really consulted. If it were bypassed, the rows that expect no
    // shaping would pass for the wrong reason.
    ASSERT_GT(counting.calls, 0);

    struct Case
    {
        char const* what;
        void (*change)(TextObject&);
        float width;
        bool shapesAgain;
        int built;
    };
    // A colour alone repaints the layouts kept.
    Case const cases[] = {
        {"new colour", [](TextObject& t) { t.SetColor(core::Color::Black); }, 0.0f, false, 0},
        {"a narrow width", [](TextObject&) {}, 30.0f, true, 1},
        {"that width after a colour", [](TextObject& t) { t.SetColor(core::Color::White); }, 30.0f, false, 0},
        {"new text", [](TextObject& t) { t.SetString(u8"gh ij"); }, 0.0f, true, 1},
        {"dirty", [](TextObject& t) { t.Dirty(); }, 0.0f, true, 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.change(text);
        int const before = counting.calls;
        EXPECT_EQ(ObjectLayoutsBuilt([&] { text.LayoutAt(c.width); }), c.built);
        // Has to be checked before the fresh object is laid out, since that object shapes through
        // the same counter.
        EXPECT_EQ(counting.calls > before, c.shapesAgain);

        TextObject fresh(text.GetString(), &block.cached, text.GetColor());
        fresh.SetWhiteSpace(TextWhiteSpace::Normal);
        EXPECT_EQ(GlyphXs(text.LayoutAt(c.width)), GlyphXs(fresh.LayoutAt(c.width)));
    }
    // The counter is declared after the block and so destroyed before it. Putting the real shaper
    // back keeps the entry from pointing at a dead object.
    block.cached.shaper = &block.shaper;
}

// Every laid-out value in a fixed order, floats by their bits.
std::vector<std::uint64_t> LayoutValues(TextLayout const& layout)
{
    // A flat list lets EXPECT_EQ compare two layouts as a whole, but a failure shows only a
    // position in the list, to be traced back through the order used here.
    std::vector<std::uint64_t> values;
    // Comparing bits demands identical results: 0 and -0 count as different, and a NaN equals
    // itself if its bits are the same.
    auto const bits = [&](float value) {
        std::uint32_t raw = 0;
        std::memcpy(&raw, &value, sizeof raw);
        values.push_back(raw);
    };
    // Icons, underlines and links share this box type, so one helper covers the three lists, with
    // the full colour and the run and line each box belongs to.
    auto const box = [&](LaidOutBox const& b) {
        for (float v : {b.x, b.y, b.width, b.height, b.color.r, b.color.g, b.color.b, b.color.a})
            bits(v);
        values.push_back(static_cast<std::uint64_t>(b.run));
        values.push_back(b.line);
    };
    for (LaidOutLine const& line : layout.lines)
    {
        for (float v : {line.top, line.height, line.baseline, line.x, line.width})
            bits(v);
        values.insert(values.end(), {line.start, line.end, line.ellipsized ? 1u : 0u, line.rtl ? 1u : 0u});
    }
    for (LaidOutGlyphs const& run : layout.glyphRuns)
    {
        // The font goes in by address, so two layouts can be equal only if both objects use the
        // same font entry.
        values.push_back(reinterpret_cast<std::uintptr_t>(run.font));
        for (fonts::GlyphPosition const& g : run.glyphs)
        {
            for (float v : {g.x, g.y, g.advance, g.offsetX, g.offsetY})
                bits(v);
            values.insert(values.end(), {static_cast<std::uint64_t>(g.glyphIndex), static_cast<std::uint64_t>(g.cluster),
                                         static_cast<std::uint64_t>(g.clusterLength), g.fontIndex});
        }
        values.insert(values.end(), run.clusterStarts.begin(), run.clusterStarts.end());
        values.insert(values.end(), run.clusterEnds.begin(), run.clusterEnds.end());
        // Of a run's colour only red and alpha are taken, so colours meant to be told apart by
        // this list have to differ in one of those.
        for (float v : {run.x, run.width, run.baseline, run.size, run.color.r, run.color.a})
            bits(v);
        values.insert(values.end(), {run.start, run.end, run.line, static_cast<std::uint64_t>(run.run),
                                     run.unshaped ? 1u : 0u});
    }
    for (core::Array<LaidOutBox> const* boxes : {&layout.icons, &layout.decorations, &layout.links})
    {
        // The length goes in front of each list, so a box that moved from one list to the next
        // cannot go unnoticed.
        values.push_back(boxes->Size());
        for (LaidOutBox const& b : *boxes)
            box(b);
    }
    bits(layout.size.x);
    bits(layout.size.y);
    values.push_back(layout.truncated ? 1u : 0u);
    // Just the length of the text is taken, not its bytes. A test that needs the bytes compares
    // them itself.
    values.push_back(layout.text.Size());
    return values;
}

// Text that does not wrap, laid out unbounded first and then at a width,
// lies exactly as a fresh object lays it out at that width alone; only a
// width that shortens or moves a line lays it out again.
TEST(TextObject, UnwrappedTextAtAWidthLiesAsAFreshObjectLaysItOut)
{
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        char const* what;
        char const* text;
        TextHAlign align;
        TextOverflow overflow;
        core::u32 maxLines;
        bool rtl;
        float width;
        // Layouts built at the given width once the unbounded one exists: 0 where that one serves,
        // 1 where it does not.
        int built;
    };
    // Block glyphs are 10 wide: "ab cd" is 50.
    Case const cases[] = {
        {"start, room to spare", "ab cd", TextHAlign::Start, TextOverflow::Clip, 0, false, 120.0f, 0},
        {"left", "ab cd", TextHAlign::Left, TextOverflow::Clip, 0, false, 120.0f, 0},
        {"clipped, narrower", "ab cd", TextHAlign::Start, TextOverflow::Clip, 0, false, 20.0f, 0},
        {"centred", "ab cd", TextHAlign::Center, TextOverflow::Clip, 0, false, 120.0f, 1},
        {"right", "ab cd", TextHAlign::Right, TextOverflow::Clip, 0, false, 120.0f, 1},
        {"end", "ab cd", TextHAlign::End, TextOverflow::Clip, 0, false, 120.0f, 1},
        {"start of a right-to-left line", "ab cd", TextHAlign::Start, TextOverflow::Clip, 0, true, 120.0f, 1},
        {"end of a right-to-left line", "ab cd", TextHAlign::End, TextOverflow::Clip, 0, true, 120.0f, 0},
        {"ellipsis that fits", "ab cd", TextHAlign::Start, TextOverflow::Ellipsis, 0, false, 50.0f, 0},
        {"ellipsis that cuts", "ab cd", TextHAlign::Start, TextOverflow::Ellipsis, 0, false, 30.0f, 1},
        {"ellipsis at the start", "ab cd", TextHAlign::Start, TextOverflow::EllipsisStart, 0, false, 30.0f, 1},
        {"clamped lines, clipped", "ab\ncd\nef", TextHAlign::Start, TextOverflow::Clip, 2, false, 120.0f, 0},
        {"clamped lines, ellipsis", "ab\ncd\nef", TextHAlign::Start, TextOverflow::Ellipsis, 2, false, 120.0f, 1},
        {"lines within the clamp", "ab\ncd", TextHAlign::Start, TextOverflow::Ellipsis, 2, false, 120.0f, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto const configure = [&](TextObject& t) {
            // Pre keeps the line feeds of the source and does not wrap, so the width can act only
            // through alignment and overflow.
            t.SetWhiteSpace(TextWhiteSpace::Pre);
            t.SetAlignment(c.align, TextVAlign::Top);
            t.SetOverflow(c.overflow);
            t.SetMaxLines(c.maxLines);
            ParagraphDirection direction;
            direction.mode = c.rtl ? 2 : 1;
            t.SetDirection(direction);
        };
        TextObject text(foundation::gui::testing::View(c.text), &block.cached, core::Color::White);
        configure(text);
        TextObject fresh(foundation::gui::testing::View(c.text), &block.cached, core::Color::White);
        configure(fresh);
        // Taken as a list of values, so it stays usable after the objects have been laid out at
        // other widths.
        std::vector<std::uint64_t> const unbounded = LayoutValues(fresh.LayoutAt(0.0f));
        EXPECT_EQ(LayoutValues(text.LayoutAt(0.0f)), unbounded);
        // Counted before the comparison below, which asks for the same width again and by then
        // finds it answered.
        EXPECT_EQ(ObjectLayoutsBuilt([&] { text.LayoutAt(c.width); }), c.built);
        // A third object that has never been laid out unbounded, so its answer at this width
        // cannot come from such a layout.
        TextObject alone(foundation::gui::testing::View(c.text), &block.cached, core::Color::White);
        configure(alone);
        EXPECT_EQ(LayoutValues(text.LayoutAt(c.width)), LayoutValues(alone.LayoutAt(c.width)));
        // And back: the unbounded layout is still what it was.
        EXPECT_EQ(LayoutValues(text.LayoutAt(0.0f)), unbounded);
    }
}

// Whether a layout at `width` lies as the unbounded one does, read off the
// unbounded layout's lines as the ellipsis and the alignment would move them.
bool ReferenceLiesAsUnbounded(TextLayout const& unbounded, float width, TextHAlign align, TextOverflow overflow)
{
    // One line that would move or be cut is enough to rule out the unbounded layout, since a
    // layout is taken as a whole.
    for (std::size_t k = 0; k < unbounded.lines.Size(); ++k)
    {
        LaidOutLine const& line = unbounded.lines[k];
        // The line limit has dropped text after this line, so an ellipsis would have to go here
        // even if the line itself is short enough.
        bool const lastCut = unbounded.truncated && k + 1 == unbounded.lines.Size();
        // The small tolerance keeps a line that just fits from counting as too wide: 80 at a width
        // of 80 is not past it.
        bool const pastTheWidth = line.width > width + 0.01f;
        // Left is also where a left-to-right line starts and a right-to-left line ends. The
        // unbounded layout puts lines there, and a width does not move them.
        bool const onTheLeft = align == TextHAlign::Left || (align == TextHAlign::Start && !line.rtl) ||
                               (align == TextHAlign::End && line.rtl);
        // When clipping, being too wide changes nothing: a line of 80 at 40 lies as before. With
        // an ellipsis the same line has to be cut.
        if (line.ellipsized || !onTheLeft || (overflow != TextOverflow::Clip && (lastCut || pastTheWidth)))
            return false;
    }
    return true;
}

// An object walked through texts, fonts, sizes, wrap modes and widths
// answers each width as a fresh object with the last settings does, and at
// the last width lays out again exactly when the unbounded layout would
// not lie there as it is: what it keeps of its layouts' lines, also through
// a text coming back, is what their lines say.
TEST(TextObject, KeptLinesAnswerAsFreshLinesAcrossChanges)
{
    // Two of the faces come from these fonts, and the result is dereferenced below.
    if (foundation::gui::testing::TextTestFonts() == nullptr)
        GTEST_SKIP() << "the test fonts are not installed";
    foundation::gui::testing::BlockFace block;
    // In the order of the Face enumerators, which index this array.
    fonts::CachedFont* const faces[] = {
        &block.cached,
        foundation::gui::testing::TextTestFonts()->GetFont(u8"Roboto", 13.0f),
        foundation::gui::testing::TextTestFonts()->GetFont(u8"Roboto", 20.0f),
    };
    enum Face
    {
        Block,
        Small,
        Large
    };
    // Everything that the walk changes about the object, so a fresh one can be brought to the same
    // point in one step.
    struct State
    {
        char const* text;
        Face face;
        TextWhiteSpace whiteSpace;
        TextOverflow overflow;
        TextHAlign align;
    };
    using WS = TextWhiteSpace;
    using TO = TextOverflow;
    using HA = TextHAlign;
    struct Case
    {
        char const* what;
        // The states are applied to one object in order. What it kept from an earlier state must
        // not show in a later answer.
        std::vector<State> walk;
        // Asked of the last state only; the states before are laid out
        // unbounded and at kEarlier.
        float width;
    };
    // Differs from the final width of every case, so the last request is for a width the object
    // has not seen.
    constexpr float kEarlier = 997.0f;
    // Block glyphs are 10 wide: "abcdefgh" is 80, "ab" 20.
    State const longCut{"abcdefgh", Block, WS::NoWrap, TO::Ellipsis, HA::Start};
    State const shortCut{"ab", Block, WS::NoWrap, TO::Ellipsis, HA::Start};
    // The pairs go both ways on purpose: long then short and short then long, a larger then a
    // smaller face, clipped then ellipsized and back. Reusing the widths of the wrong state would
    // give a wrong decision in at least one direction. With the block face at 40, "abcdefgh" has
    // to be cut and "ab" does not; at 80 the long text just fits.
    Case const cases[] = {
        {"short, room to spare", {shortCut}, 40.0f},
        {"long, ellipsized", {longCut}, 40.0f},
        {"long, clipped", {{"abcdefgh", Block, WS::NoWrap, TO::Clip, HA::Start}}, 40.0f},
        {"just fits", {longCut}, 80.0f},
        {"long comes back after short", {longCut, shortCut, longCut}, 40.0f},
        {"short comes back after long", {shortCut, longCut, shortCut}, 40.0f},
        {"long after short, not back", {shortCut, longCut}, 40.0f},
        {"short after long, not back", {longCut, shortCut}, 40.0f},
        {"comes back twice", {longCut, shortCut, longCut, shortCut, longCut}, 40.0f},
        {"a larger face cuts", {{"Loading 1", Small, WS::NoWrap, TO::Ellipsis, HA::Start},
                                {"Loading 1", Large, WS::NoWrap, TO::Ellipsis, HA::Start}}, 66.0f},
        {"a smaller face fits", {{"Loading 1", Large, WS::NoWrap, TO::Ellipsis, HA::Start},
                                 {"Loading 1", Small, WS::NoWrap, TO::Ellipsis, HA::Start}}, 66.0f},
        {"another face", {{"Loading 1", Small, WS::NoWrap, TO::Ellipsis, HA::Start}, longCut}, 66.0f},
        {"the face comes back with the text", {{"Loading 1", Large, WS::NoWrap, TO::Ellipsis, HA::Start}, shortCut,
                                               {"Loading 1", Large, WS::NoWrap, TO::Ellipsis, HA::Start}}, 66.0f},
        {"wrapping after not", {longCut, {"abcd efgh", Block, WS::Normal, TO::Ellipsis, HA::Start}}, 40.0f},
        {"not wrapping after wrapping", {{"abcd efgh", Block, WS::PreWrap, TO::Clip, HA::Start},
                                         {"abcd efgh", Block, WS::NoWrap, TO::Clip, HA::Start}}, 40.0f},
        {"preformatted lines, the second cut", {{"ab\nabcdef", Block, WS::Pre, TO::Ellipsis, HA::Start}}, 40.0f},
        {"clipped after ellipsized", {longCut, {"abcdefgh", Block, WS::NoWrap, TO::Clip, HA::Start}}, 40.0f},
        {"ellipsized after clipped", {{"abcdefgh", Block, WS::NoWrap, TO::Clip, HA::Start}, longCut}, 40.0f},
        {"centred after the start", {shortCut, {"ab", Block, WS::NoWrap, TO::Ellipsis, HA::Center}}, 40.0f},
        {"the start after centred", {{"ab", Block, WS::NoWrap, TO::Ellipsis, HA::Center}, shortCut}, 40.0f},
        {"the end after centred, back", {{"ab", Block, WS::NoWrap, TO::Clip, HA::Center}, longCut,
                                         {"ab", Block, WS::NoWrap, TO::Clip, HA::End}}, 40.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Sets every part of a state, so nothing of the state before is left in the settings, only
        // in what the object has kept.
        auto const configure = [&](TextObject& t, State const& state) {
            t.SetFont(faces[state.face]);
            t.SetWhiteSpace(state.whiteSpace);
            t.SetOverflow(state.overflow);
            t.SetAlignment(state.align, TextVAlign::Top);
            t.SetString(foundation::gui::testing::View(state.text));
        };
        // Builds the reference from nothing on each call, so it cannot have kept anything.
        auto const alone = [&](State const& state, float width) {
            TextObject fresh(u8"", nullptr, core::Color::White);
            configure(fresh, state);
            return LayoutValues(fresh.LayoutAt(width));
        };
        // Lives through the whole walk, unlike the fresh objects it is compared with.
        TextObject text(u8"", nullptr, core::Color::White);
        for (std::size_t k = 0; k < c.walk.size(); ++k)
        {
            SCOPED_TRACE(k);
            State const& state = c.walk[k];
            configure(text, state);
            // Also makes sure the unbounded layout exists before the count below, where a 0 means
            // that it was used.
            EXPECT_EQ(LayoutValues(text.LayoutAt(0.0f)), alone(state, 0.0f));
            float const width = k + 1 < c.walk.size() ? kEarlier : c.width;
            bool const wraps = state.whiteSpace == WS::Normal || state.whiteSpace == WS::PreWrap;
            TextObject fresh(u8"", nullptr, core::Color::White);
            configure(fresh, state);
            // A wrapped text is never taken to lie as the unbounded one, and the reference is then
            // not laid out at all.
            bool const lies =
                !wraps && ReferenceLiesAsUnbounded(fresh.LayoutAt(0.0f), width, state.align, state.overflow);
            // The last width is new to the object: it is laid out unless the
            // unbounded layout serves.
            if (k + 1 == c.walk.size())
            {
                // Has to come before the comparisons, as the next line asks for the same width and
                // would leave nothing to build.
                EXPECT_EQ(ObjectLayoutsBuilt([&] { text.LayoutAt(width); }), lies ? 0 : 1);
            }
            EXPECT_EQ(LayoutValues(text.LayoutAt(width)), alone(state, width));
            // Asking for the width must not have disturbed the unbounded layout.
            EXPECT_EQ(LayoutValues(text.LayoutAt(0.0f)), alone(state, 0.0f));
        }
    }
}

// A text set again after another keeps the glyphs shaped for it, and lays
// out as a fresh object does.
TEST(TextObject, TextThatComesBackIsNotShapedAgain)
{
    foundation::gui::testing::BlockFace block;
    CountingShaper counting(block.shaper);
    block.cached.shaper = &counting;
    // Starts with the first case's text but is not laid out yet, so that case still has to shape.
    TextObject text(u8"ab cd", &block.cached, core::Color::White);
    struct Case
    {
        char const* text;
        bool shapesAgain;
    };
    // The two texts alternate: each is shaped once and then found again. "gh" is new and shapes.
    Case const cases[] = {{"ab cd", true}, {"ab ef", true}, {"ab cd", false}, {"ab ef", false}, {"gh", true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        text.SetString(foundation::gui::testing::View(c.text));
        int const before = counting.calls;
        // The reference stays usable because nothing touches this object before it is read below.
        TextLayout const& laidOut = text.LayoutAt(0.0f);
        // Checked before the fresh object lays out, which shapes through the same counter.
        EXPECT_EQ(counting.calls > before, c.shapesAgain);
        TextObject fresh(foundation::gui::testing::View(c.text), &block.cached, core::Color::White);
        EXPECT_EQ(LayoutValues(laidOut), LayoutValues(fresh.LayoutAt(0.0f)));
    }
    // A new font forgets them.
    foundation::gui::testing::BlockFace other;
    // The font ends up the same as before, so the shaping counted below comes from the change
    // itself having dropped the kept glyphs.
    text.SetFont(&other.cached);
    text.SetFont(&block.cached);
    int const before = counting.calls;
    text.LayoutAt(0.0f);
    EXPECT_GT(counting.calls, before);
    // As above, the counter dies before the block, so the entry gets its real shaper back first.
    block.cached.shaper = &block.shaper;
}

// A text that comes back lays out again only when something besides the
// text changed while it was away, and whether or not, lies as a fresh
// object with the same settings lays it out.
TEST(TextObject, TextThatComesBackAfterAChangeLiesAsAFreshObjectLaysItOut)
{
    foundation::gui::testing::BlockFace block;
    foundation::gui::testing::BlockFace other;
    struct Case
    {
        char const* what;
        // The second argument is another block font, used by the font row alone.
        void (*change)(TextObject&, fonts::CachedFont*);
        bool markup;
        float width;
        int built;
    };
    // Settings that shape the layout cost one when the text returns. Colour costs none, as it is
    // painted on. The markup row returns the same bytes in the other mode, which counts as a
    // different text.
    Case const cases[] = {
        {"nothing", [](TextObject&, fonts::CachedFont*) {}, false, 0.0f, 0},
        {"nothing, at a width", [](TextObject&, fonts::CachedFont*) {}, false, 40.0f, 0},
        {"colour", [](TextObject& t, fonts::CachedFont*) { t.SetColor(core::Color::Black); }, false, 0.0f, 0},
        {"alignment",
         [](TextObject& t, fonts::CachedFont*) { t.SetAlignment(TextHAlign::Right, TextVAlign::Top); }, false, 120.0f,
         1},
        {"white space", [](TextObject& t, fonts::CachedFont*) { t.SetWhiteSpace(TextWhiteSpace::Pre); }, false, 0.0f,
         1},
        {"underline", [](TextObject& t, fonts::CachedFont*) { t.SetUnderline(1, 3); }, false, 0.0f, 1},
        {"letter spacing", [](TextObject& t, fonts::CachedFont*) { t.SetLetterSpacing(2.0f); }, false, 0.0f, 1},
        {"font", [](TextObject& t, fonts::CachedFont* font) { t.SetFont(font); }, false, 0.0f, 1},
        {"the same text as markup", [](TextObject&, fonts::CachedFont*) {}, true, 0.0f, 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The double space matters: the default mode folds it and Pre keeps it, so the white space
        // row yields different text.
        TextObject text(u8"ab  cd ef", &block.cached, core::Color::White);
        text.LayoutAt(c.width);
        // The first text is now the one kept aside. The change then happens while it is away, and
        // setting it again has to notice that.
        text.SetString(u8"ab  gh");
        text.LayoutAt(c.width);
        c.change(text, &other.cached);
        if (c.markup)
            text.SetMarkup(u8"ab  cd ef");
        else
            text.SetString(u8"ab  cd ef");
        // Counted before the comparisons, which would otherwise have built the layout already.
        EXPECT_EQ(ObjectLayoutsBuilt([&] { text.LayoutAt(c.width); }), c.built);

        // Gets the change before the text, the same settings by a shorter way.
        TextObject fresh(u8"", &block.cached, core::Color::White);
        c.change(fresh, &other.cached);
        if (c.markup)
            fresh.SetMarkup(u8"ab  cd ef");
        else
            fresh.SetString(u8"ab  cd ef");
        EXPECT_EQ(LayoutValues(text.LayoutAt(c.width)), LayoutValues(fresh.LayoutAt(c.width)));
        EXPECT_EQ(text.IsRich(), fresh.IsRich());
        EXPECT_TRUE(text.PlainText() == fresh.PlainText());
        EXPECT_EQ(text.Document().runs.Size(), fresh.Document().runs.Size());
        // And away again: the other text is what a fresh object lays out.
        text.SetString(u8"ab  gh");
        c.change(fresh, &other.cached);
        fresh.SetString(u8"ab  gh");
        EXPECT_EQ(LayoutValues(text.LayoutAt(c.width)), LayoutValues(fresh.LayoutAt(c.width)));
    }
}

// A text flipping between two kept states hands each state's layouts back
// whole, every member of them: flip after flip, without laying out, each is
// what a fresh object lays out for that text.
TEST(TextObject, TextFlippingBetweenTwoStatesLiesAsAFreshObjectLaysItOut)
{
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        char const* what;
        char const* first;
        char const* second;
        TextOverflow overflow;
        float width;
        core::u32 maxLines;
    };
    // The texts of a pair differ in what they contain: one has an icon, more lines, a cut or a
    // clamp that the other lacks. A member left out when states are swapped would then show up in
    // the wrong text. For example, at 40 the first text of the ellipsis row is cut and "ab" fits.
    Case const cases[] = {
        {"icons, links and underlines", "[icon=p.png]ab [u][link=L]cd[/link][/u]", "ef [link=M]gh[/link] ij",
         TextOverflow::Clip, 0.0f, 0},
        {"lines of their own", "ab\ncd\nef", "gh", TextOverflow::Clip, 0.0f, 0},
        {"cut one way only", "abcdefghij kl", "ab", TextOverflow::Ellipsis, 40.0f, 0},
        {"clamped one way only", "ab\ncd\nef", "gh", TextOverflow::Clip, 0.0f, 2},
        {"sizes that differ", "a", "abc [u]de[/u]\nf", TextOverflow::Clip, 0.0f, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto const configure = [&](TextObject& t) {
            t.SetWhiteSpace(TextWhiteSpace::Pre);
            t.SetOverflow(c.overflow);
            t.SetMaxLines(c.maxLines);
        };
        TextObject text(u8"", &block.cached, core::Color::White);
        configure(text);
        // Flips 0 and 1 build one layout each, and flips 2 to 5 build none.
        for (int flip = 0; flip < 6; ++flip)
        {
            SCOPED_TRACE(flip);
            char const* const source = flip % 2 == 0 ? c.first : c.second;
            text.SetMarkup(foundation::gui::testing::View(source));
            // Both states laid out once; every later flip takes a kept one back.
            EXPECT_EQ(ObjectLayoutsBuilt([&] { text.LayoutAt(c.width); }), flip < 2 ? 1 : 0);
            // Made anew on every flip, so the reference has no history of its own.
            TextObject fresh(u8"", &block.cached, core::Color::White);
            configure(fresh);
            fresh.SetMarkup(foundation::gui::testing::View(source));
            EXPECT_EQ(LayoutValues(text.LayoutAt(c.width)), LayoutValues(fresh.LayoutAt(c.width)));
            // Compares the bytes, of which the flattened values hold only the count.
            EXPECT_TRUE(text.LayoutAt(c.width).text.View() == fresh.LayoutAt(c.width).text.View());
        }
    }
}

// A new colour paints over every layout kept, both widths and those of the
// text last shown, without laying out: each is what a fresh object of that
// colour lays out. A run with a colour of its own lays the text out again.
TEST(TextObject, ANewColourLiesAsAFreshObjectLaysItOut)
{
    foundation::gui::testing::BlockFace block;
    // The two colours differ in every channel, alpha included, and their values are exact in
    // binary, so a channel left unpainted cannot pass.
    core::Color const first{0.25f, 0.5f, 0.75f, 1.0f};
    core::Color const second{0.875f, 0.125f, 0.375f, 0.5f};
    struct Case
    {
        char const* what;
        char const* text;
        bool markup;
        TextOverflow overflow;
        // The end of an underline that starts at 0, or 0 for none. On "gh" a range up to 3 reaches
        // past the text.
        core::u64 underline;
        int built;
    };
    // Laid out unbounded, at 30 (which cuts "ab cd ef") and, for the text
    // last shown, unbounded. Laid out again, the clipped text at 30 lies as
    // it does unbounded: two layouts.
    Case const cases[] = {
        {"plain", "ab cd ef", false, TextOverflow::Clip, 0, 0},
        {"underlined", "ab cd ef", false, TextOverflow::Clip, 3, 0},
        {"with an ellipsis", "ab cd ef", false, TextOverflow::Ellipsis, 0, 0},
        {"markup without colours", "[u]ab[/u] [b]cd[/b] ef", true, TextOverflow::Ellipsis, 0, 0},
        {"a run of its own colour", "ab [color=#00ff00]cd[/color] ef", true, TextOverflow::Clip, 0, 2},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Takes the colour and the source as arguments because the object goes through two texts
        // and two colours, with the rest of the settings held the same.
        auto const configure = [&](TextObject& t, char const* source, core::Color color) {
            t.SetColor(color);
            t.SetOverflow(c.overflow);
            t.SetWhiteSpace(TextWhiteSpace::Pre);
            if (c.markup)
                t.SetMarkup(foundation::gui::testing::View(source));
            else
                t.SetString(foundation::gui::testing::View(source));
            if (c.underline > 0)
                t.SetUnderline(0, c.underline);
        };
        TextObject text(u8"", &block.cached, first);
        // Leaves three layouts behind: this text unbounded, then the case's text unbounded and at
        // 30. The colour has to reach the kept text as well as the current one.
        configure(text, "gh", first);
        text.LayoutAt(0.0f);
        configure(text, c.text, first);
        text.LayoutAt(0.0f);
        text.LayoutAt(30.0f);
        // Spans the colour change, both widths and the return to the first text, so a layout
        // dropped at any of these points is counted.
        int const built = ObjectLayoutsBuilt([&] {
            text.SetColor(second);
            text.LayoutAt(0.0f);
            text.LayoutAt(30.0f);
            configure(text, "gh", second);
            text.LayoutAt(0.0f);
        });
        EXPECT_EQ(built, c.built);
        TextObject fresh(u8"", &block.cached, second);
        configure(fresh, "gh", second);
        // The text being shown is compared before the object is switched back to the case's text.
        EXPECT_EQ(LayoutValues(text.LayoutAt(0.0f)), LayoutValues(fresh.LayoutAt(0.0f)));
        configure(text, c.text, second);
        configure(fresh, c.text, second);
        for (float width : {0.0f, 30.0f})
            EXPECT_EQ(LayoutValues(text.LayoutAt(width)), LayoutValues(fresh.LayoutAt(width))) << width;
    }
}

// Checks that two widths are kept at a time, and which one gives way to a third.
TEST(TextObject, TwoWidthsStayCached)
{
    foundation::gui::testing::BlockFace block;
    TextObject text(u8"ab cd ef", &block.cached, core::Color::White);
    text.SetWhiteSpace(TextWhiteSpace::Normal);
    // The third call returns to the first width and finds it, so three calls build two layouts.
    EXPECT_EQ(ObjectLayoutsBuilt([&] {
                  text.LayoutAt(100.0f);
                  text.LayoutAt(200.0f);
                  text.LayoutAt(100.0f);
              }),
              2);
    // A third width replaces the entry made first.
    EXPECT_EQ(ObjectLayoutsBuilt([&] { text.LayoutAt(30.0f); }), 1);
    // 30 took the place of 100, the older entry. So 200 is still there and 100 has to be built
    // again.
    EXPECT_EQ(ObjectLayoutsBuilt([&] { text.LayoutAt(200.0f); }), 0);
    EXPECT_EQ(ObjectLayoutsBuilt([&] { text.LayoutAt(100.0f); }), 1);
    EXPECT_EQ(text.LayoutAt(30.0f).lines.Size(), 3u);
    // A NaN is not equal to itself, so no kept width can match it and both calls build.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ObjectLayoutsBuilt([&] {
                  text.LayoutAt(nan);
                  text.LayoutAt(nan);
              }),
              2);
}

// A text replaced after any history reads, lays out and caches as a fresh
// object with its settings does; its layouts even lie in the same slots of
// the object, in the same order.
TEST(TextObject, AReplacedTextLiesAsAFreshObject)
{
    foundation::gui::testing::BlockFace block;
    foundation::gui::testing::BlockFace other;
    struct Case
    {
        char const* what;
        // What happened to the text before it is replaced.
        void (*history)(TextObject&, fonts::CachedFont*);
        bool markup;
    };
    // The histories leave different things behind: nothing read, runs read, layouts made, more
    // widths than are kept, or markup. Changing the font and back restores the setting but not
    // what had been derived from it. Replacing the text must give the same result from each of
    // them.
    Case const cases[] = {
        {"never read", [](TextObject&, fonts::CachedFont*) {}, false},
        {"never read, then markup", [](TextObject&, fonts::CachedFont*) {}, true},
        {"document read, fonts changed and back",
         [](TextObject& t, fonts::CachedFont* font) {
             t.Document();
             fonts::CachedFont* const own = t.GetFont();
             t.SetFont(font);
             t.SetFont(own);
         },
         false},
        {"plain text read, then pre white space",
         [](TextObject& t, fonts::CachedFont*) {
             t.PlainText();
             t.SetWhiteSpace(TextWhiteSpace::Pre);
         },
         false},
        {"laid out once, fonts changed and back",
         [](TextObject& t, fonts::CachedFont* font) {
             t.LayoutAt(0.0f);
             fonts::CachedFont* const own = t.GetFont();
             t.SetFont(font);
             t.SetFont(own);
         },
         false},
        {"laid out at three widths, then an underline",
         [](TextObject& t, fonts::CachedFont*) {
             t.LayoutAt(0.0f);
             t.LayoutAt(25.0f);
             t.LayoutAt(35.0f);
             t.SetUnderline(0, 2);
         },
         false},
        {"laid out as markup, fonts changed and back",
         [](TextObject& t, fonts::CachedFont* font) {
             t.SetMarkup(u8"[b]ab[/b] cd");
             t.LayoutAt(25.0f);
             fonts::CachedFont* const own = t.GetFont();
             t.SetFont(font);
             t.SetFont(own);
         },
         true},
        // Still laid out when replaced: the state left is kept.
        {"laid out and current", [](TextObject& t, fonts::CachedFont*) { t.LayoutAt(25.0f); }, false},
        {"laid out twice and current",
         [](TextObject& t, fonts::CachedFont*) {
             t.LayoutAt(0.0f);
             t.LayoutAt(25.0f);
         },
         true},
    };
    // Repeats 0 and 25 and puts a third width between them, so both finding a kept layout and
    // replacing one are compared with the fresh object.
    float const widths[] = {0.0f, 25.0f, 0.0f, 45.0f, 25.0f};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextObject text(u8"ab cd ef", &block.cached, core::Color::White);
        text.SetWhiteSpace(TextWhiteSpace::Normal);
        c.history(text, &other.cached);
        // Some histories changed the white space or the underline. Both are put back, so the
        // settings equal the fresh object's; an empty range means no underline.
        text.SetWhiteSpace(TextWhiteSpace::Normal);
        text.SetUnderline(0, 0);
        if (c.markup)
            text.SetMarkup(u8"[b]gh[/b]  ij kl");
        else
            text.SetString(u8"gh  ij kl");

        // A string goes in through the constructor, so that object has never had another text.
        // Markup can only be set afterwards.
        TextObject fresh(c.markup ? u8"" : u8"gh  ij kl", &block.cached, core::Color::White);
        fresh.SetWhiteSpace(TextWhiteSpace::Normal);
        if (c.markup)
            fresh.SetMarkup(u8"[b]gh[/b]  ij kl");
        EXPECT_EQ(ObjectRuns(text), ObjectRuns(fresh));
        EXPECT_EQ(ObjectText(text.PlainText()), ObjectText(fresh.PlainText()));
        EXPECT_EQ(text.IsRich(), fresh.IsRich());
        for (float width : widths)
        {
            SCOPED_TRACE(width);
            TextLayout const* laidOut = nullptr;
            TextLayout const* expected = nullptr;
            // The layout is picked up inside the counted call. A second request would also do for
            // the values but could change which entry is replaced next.
            int const built = ObjectLayoutsBuilt([&] { laidOut = &text.LayoutAt(width); });
            EXPECT_EQ(built, ObjectLayoutsBuilt([&] { expected = &fresh.LayoutAt(width); }));
            EXPECT_EQ(LayoutValues(*laidOut), LayoutValues(*expected));
            // Layouts lie inside their object, so equal distances from its start mean that both
            // objects used the same slot.
            EXPECT_EQ(reinterpret_cast<char const*>(laidOut) - reinterpret_cast<char const*>(&text),
                      reinterpret_cast<char const*>(expected) - reinterpret_cast<char const*>(&fresh));
        }
    }
}

// Each text set in turn, short and past the inline room, plain and markup,
// read or laid out before the next, holds what a fresh object given it holds.
TEST(TextObject, EachReplacedTextReadsAsAFreshObject)
{
    foundation::gui::testing::BlockFace block;
    // One text in a chain set on a single object, with how it is given and whether it is laid out
    // before being read.
    struct Step
    {
        char const* text;
        bool markup;
        bool layOut;
    };
    // Lengths alternate between short and past the inline room, so the string's storage is reused
    // both ways, and an empty text is set in between. Plain and markup follow each other as well.
    Step const steps[] = {
        {"ab", false, false},
        {"a text well past the inline room of a string", false, false},
        {"cd", false, true},
        {"another text well past the inline room, laid out", false, true},
        {"[b]ef[/b] gh", true, true},
        {"ij", false, false},
        {"[b]a marked up text past the inline room[/b] kl", true, false},
        {"", false, true},
        {"mn op", false, true},
    };
    TextObject text(u8"", &block.cached, core::Color::White);
    // Takes the object as const, so reading and laying out have to work without a setter in
    // between. Only the bytes expected are passed, and the reference is built from those.
    auto const check = [&](TextObject const& got, char const* expected, bool markup)
    {
        TextObject fresh(u8"", &block.cached, core::Color::White);
        if (markup)
            fresh.SetMarkup(foundation::gui::testing::View(expected));
        else
            fresh.SetString(foundation::gui::testing::View(expected));
        EXPECT_EQ(ObjectText(got.GetString()), expected);
        EXPECT_EQ(got.IsRich(), fresh.IsRich());
        EXPECT_EQ(ObjectRuns(got), ObjectRuns(fresh));
        EXPECT_EQ(ObjectText(got.PlainText()), ObjectText(fresh.PlainText()));
        // Comes last, so in steps that did not lay out first, the runs and the plain text were
        // read without a layout.
        EXPECT_EQ(LayoutValues(got.LayoutAt(0.0f)), LayoutValues(fresh.LayoutAt(0.0f)));
    };
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.text);
        if (step.markup)
            text.SetMarkup(foundation::gui::testing::View(step.text));
        else
            text.SetString(foundation::gui::testing::View(step.text));
        // Makes the layout before anything else is read, the opposite order to the other steps.
        if (step.layOut)
            text.LayoutAt(0.0f);
        check(text, step.text, step.markup);
    }
}

// A laid-out text's own string or plain text, whole or in part, set to it
// again (the string the other way, markup after plain and back), holds what
// a fresh object given a copy of those bytes holds, with a kept state to
// swap with or none: the state kept for the way back must not take them.
TEST(TextObject, ItsOwnTextSetBackReadsAsAFreshObject)
{
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        char const* text;
        bool plain; // the view is of the plain text, else of the string
        // Offset and length in bytes of the view chosen above: in "ab [b]cd[/b]", 3 and 9 select
        // "[b]cd[/b]", while in its plain text "ab cd", 1 and 3 select "b c".
        core::usize from;
        core::usize size;
    };
    // The short texts fit the inline room and the long ones do not, so a view into either kind of
    // storage is covered, both in whole and in part.
    Case const cases[] = {
        {"ab [b]cd[/b]", false, 0, 12},
        {"ab [b]cd[/b]", false, 3, 9},
        {"a text well past the [b]inline room[/b] of a string", false, 0, 51},
        {"a text well past the [b]inline room[/b] of a string", false, 21, 18},
        {"ab [b]cd[/b]", true, 0, 5},
        {"ab [b]cd[/b]", true, 1, 3},
        {"a text well past the [b]inline room[/b] of a string", true, 0, 44},
        {"a text well past the [b]inline room[/b] of a string", true, 21, 11},
    };
    for (Case const& c : cases)
    {
        for (bool toMarkup : {true, false})
        {
            for (bool kept : {false, true})
            {
                SCOPED_TRACE(std::string(c.text) + (c.plain ? " plain" : "") + (toMarkup ? " to markup" : " to plain") +
                             (kept ? " after a flip" : ""));
                TextObject text(u8"", &block.cached, core::Color::White);
                // Leaves a laid-out state behind, so that setting the next text has something to
                // swap with.
                if (kept)
                {
                    text.SetMarkup(u8"[i]xy[/i]");
                    text.LayoutAt(0.0f);
                }
                // Starts in the mode opposite to the one set later. A view of the plain text
                // always starts from markup, where plain text and source differ.
                if (c.plain || !toMarkup)
                    text.SetMarkup(foundation::gui::testing::View(c.text));
                else
                    text.SetString(foundation::gui::testing::View(c.text));
                text.LayoutAt(0.0f);
                // Points into the object's own storage, which the setter below is about to
                // replace.
                core::StringView const own = (c.plain ? text.PlainText() : text.GetString()).SubStr(c.from, c.size);
                // Copied before the setter runs, because the view may no longer be readable
                // afterwards.
                std::string const expected = ObjectText(own);
                TextObject fresh(u8"", &block.cached, core::Color::White);
                if (toMarkup)
                {
                    // The argument and the object's storage overlap here, so the setter has to
                    // take the bytes before it lets go of them.
                    text.SetMarkup(own);
                    fresh.SetMarkup(foundation::gui::testing::View(expected.c_str()));
                }
                else
                {
                    text.SetString(own);
                    fresh.SetString(foundation::gui::testing::View(expected.c_str()));
                }
                EXPECT_EQ(ObjectText(text.GetString()), expected);
                EXPECT_EQ(text.IsRich(), fresh.IsRich());
                EXPECT_EQ(ObjectRuns(text), ObjectRuns(fresh));
                EXPECT_EQ(ObjectText(text.PlainText()), ObjectText(fresh.PlainText()));
                EXPECT_EQ(LayoutValues(text.LayoutAt(0.0f)), LayoutValues(fresh.LayoutAt(0.0f)));
            }
        }
    }
}

// Checks sizes and positions with the block font, then the same calls on an object without a font.
TEST(TextObject, MeasuringAndPlacing)
{
    foundation::gui::testing::BlockFace block;
    // Zero stands for no limit. It is the answer for widths of zero and below, and from 1e8 up,
    // that value included.
    for (float width : {0.0f, -5.0f, 2e8f, 1e8f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(TextObject::BoundedWidth(width), 0.0f) << width;
    EXPECT_EQ(TextObject::BoundedWidth(50.0f), 50.0f);

    TextObject text(u8"ab cd", &block.cached, core::Color::White);
    // Five glyphs of 10, on one line of 16.
    EXPECT_EQ(text.Measure().x, 50.0f);
    EXPECT_EQ(text.Measure().y, 16.0f);
    EXPECT_EQ(text.GetWidth(), 50.0f);
    // NoWrap lays out unbounded; wrapping text at 0 gets 0.01, a word a line.
    EXPECT_EQ(text.MeasureWrapped(0.0f).y, 16.0f);
    text.SetWhiteSpace(TextWhiteSpace::Normal);
    // Two words on a line each: 2 * 16 = 32.
    EXPECT_EQ(text.MeasureWrapped(0.0f).y, 32.0f);
    // Past the bound the width counts as no limit, so the text is one line again although it may
    // wrap.
    EXPECT_EQ(text.MeasureWrapped(2e8f).y, 16.0f);

    // Stored as 0, which means the face's own height, so the getter below answers 16.
    text.SetLineHeight(-2.0f);
    EXPECT_EQ(text.GetLineHeightSetting(), 0.0f);
    EXPECT_EQ(text.GetLineHeight(), 16.0f);
    text.SetLineHeight(30.0f);
    EXPECT_EQ(text.GetLineHeight(), 30.0f);

    // One line 30 high in a box 100 high.
    core::Rectangle const box(5.0f, 10.0f, 200.0f, 100.0f);
    struct Case
    {
        TextVAlign align;
        float originY;
    };
    // The 70 units left over go below, are halved or go above: 10, 10 + 35 = 45 and 10 + 70 = 80.
    Case const cases[] = {{TextVAlign::Top, 10.0f}, {TextVAlign::Middle, 45.0f}, {TextVAlign::Bottom, 80.0f}};
    for (Case const& c : cases)
    {
        text.SetAlignment(TextHAlign::Start, c.align);
        EXPECT_EQ(text.Origin(box).x, 5.0f);
        EXPECT_EQ(text.Origin(box).y, c.originY) << int(c.align);
        // Baseline 12 + (30 - 16) / 2 below the line's top.
        EXPECT_EQ(text.FirstBaseline(box), c.originY + 19.0f);
    }

    // Without a font the sizes are 0 and nothing fails. The first baseline then lies on the box's
    // bottom edge, 10 + 100.
    TextObject fontless(u8"ab", nullptr, core::Color::White);
    EXPECT_EQ(fontless.Measure().x, 0.0f);
    EXPECT_EQ(fontless.MeasureWrapped(40.0f).y, 0.0f);
    EXPECT_EQ(fontless.GetLineHeight(), 0.0f);
    EXPECT_EQ(fontless.FirstBaseline(box), 110.0f);
}

// Checks that a point is mapped through the box to the glyphs of a link.
TEST(TextObject, LinksUnderThePoint)
{
    foundation::gui::testing::BlockFace block;
    TextObject text(u8"", &block.cached, core::Color::White);
    core::Rectangle const box(100.0f, 50.0f, 300.0f, 40.0f);
    text.SetMarkup(u8"go [link=home]ab[/link]");
    // "go " takes 30 from the box's left edge at 100, so the link covers 130 to 150. 135 hits it,
    // 105 is on the word before it and 15 lies outside the box.
    EXPECT_EQ(ObjectText(text.LinkAt(box, core::Float2(135.0f, 55.0f))), "home");
    EXPECT_EQ(ObjectText(text.LinkAt(box, core::Float2(15.0f, 55.0f))), "");
    EXPECT_EQ(ObjectText(text.LinkAt(box, core::Float2(105.0f, 55.0f))), "");
    // The same bytes as a plain string hold no link; the brackets are ordinary text.
    text.SetString(u8"go [link=home]ab[/link]");
    EXPECT_EQ(ObjectText(text.LinkAt(box, core::Float2(135.0f, 55.0f))), "");
}

// Records which loader each icon reached.
class ObjectIconProvider final : public IResourceProvider
{
public:
    ObjectIconProvider() : IResourceProvider(core::DefaultAllocator()) {}

    // Null after recording, so the test needs no image data and sees just the name asked for.
    image::ImageData const* LoadImage(core::StringView name) override
    {
        images.push_back(ObjectText(name));
        return nullptr;
    }
    bool LoadText(core::StringView, core::String&) override { return false; }
    vg::svg::SVGDocument const* LoadSvg(core::StringView name) override
    {
        svgs.push_back(ObjectText(name));
        return nullptr;
    }

    std::vector<std::string> images;
    std::vector<std::string> svgs;
};

// Checks which loader an icon's name selects, in the order the icons stand in the text.
TEST(TextObject, IconsGoToTheLoaderTheirPathNames)
{
    foundation::gui::testing::BlockFace block;
    TextObject text(u8"", &block.cached, core::Color::White);
    text.SetMarkup(u8"[icon=a.svg][icon=b.SVG][icon=c.Svg][icon=d.png][icon=.svg]");
    vg::VGContext vg;
    DrawContext context(vg, 1.0f);
    // Without a provider nothing is looked up.
    text.Draw(context, core::Float2());
    // Made after the first draw, so its lists hold the requests of the second one alone.
    ObjectIconProvider provider;
    text.SetResourceProvider(&provider);
    text.Draw(context, core::Float2());
    // The ending counts as SVG in all lower or all upper case. Mixed case goes to the image
    // loader, and so does a name that is nothing but the ending.
    EXPECT_EQ(provider.svgs, (std::vector<std::string>{"a.svg", "b.SVG"}));
    EXPECT_EQ(provider.images, (std::vector<std::string>{"c.Svg", "d.png", ".svg"}));
}

// Checks the decoder on its own first, then the provider, which keeps the parsed document and
// passes other names on.
TEST(ResourceProvider, SvgDataUrlsDecodeOnce)
{
    struct Case
    {
        char const* url;
        bool decodes;
        // What the output holds afterwards, on failure too: the bytes decoded up to the bad
        // character remain, so "PHN*" leaves "<s".
        char const* text;
    };
    // The scheme, type and base64 marker match in any case. White space and padding in base64 are
    // skipped, and - is read as +. A percent sign without two hex digits stays as it is. A missing
    // comma or another type fails.
    Case const cases[] = {
        {"data:image/svg+xml,%3Csvg%2F%3E", true, "<svg/>"},
        {"DATA:IMAGE/SVG+XML;BASE64,PHN2Zy8+", true, "<svg/>"},
        {"data:image/svg+xml;charset=utf-8;base64,PHN2\nZy8+==", true, "<svg/>"},
        {"data:image/svg+xml;base64,PH N2Zy8-", true, "<svg/>"},
        {"data:image/svg+xml;utf8,<svg/>", true, "<svg/>"},
        {"data:image/svg+xml,a%4", true, "a%4"},
        {"data:image/svg+xml,%zz%41", true, "%zzA"},
        {"data:image/svg+xml,", true, ""},
        {"data:image/svg+xml;base64,PHN*Zy8+", false, "<s"},
        {"data:image/svg+xml;base64", false, ""},
        {"data:image/png;base64,PHN2Zy8+", false, ""},
        {"", false, ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.url);
        // Filled beforehand, so a call that leaves the output untouched is caught, in particular
        // where an empty result is expected.
        core::String out(u8"stale");
        std::string const url = c.url;
        EXPECT_EQ(DecodeSvgDataUrl(foundation::gui::testing::View(url), out), c.decodes);
        EXPECT_EQ(ObjectText(out.View()), c.text);
    }

    ObjectIconProvider provider;
    core::StringView const good = u8"data:image/svg+xml,%3Csvg width='4' height='2'%2F%3E";
    vg::svg::SVGDocument const* document = provider.Svg(good);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->width, 4.0f);
    // The same address the second time: the document is kept and not parsed again.
    EXPECT_EQ(provider.Svg(good), document);
    core::StringView const bad = u8"data:image/svg+xml;base64,*";
    EXPECT_EQ(provider.Svg(bad), nullptr);
    // Asked again because a failure has to give the same answer when repeated.
    EXPECT_EQ(provider.Svg(bad), nullptr);
    EXPECT_EQ(provider.Svg(u8"data:image/svg+xml,not svg"), nullptr);
    // Names that are no SVG data URL go to the host's loader.
    EXPECT_EQ(provider.Svg(u8"data:image/png;base64,AAAA"), nullptr);
    EXPECT_EQ(provider.Svg(u8"icons/x.svg"), nullptr);
    // Exactly these two names reached the host. The SVG data URLs did not, not even those that
    // failed to decode or parse.
    EXPECT_EQ(provider.svgs, (std::vector<std::string>{"data:image/png;base64,AAAA", "icons/x.svg"}));
}

} // namespace
