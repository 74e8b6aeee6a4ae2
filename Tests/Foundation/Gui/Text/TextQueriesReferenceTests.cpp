// Caret places and clicks of text shaped by HarfBuzz in real faces, held
// against the grapheme boundaries of ICU's character break iterator (through
// Python): walking the caret across a line visits exactly those boundaries,
// through the layout and through the edit model a text field drives with
// it, and a click at each boundary's caret answers that boundary. The texts
// hold marks, joiners and regional indicators that the shaper gives glyphs
// of their own, so a glyph's cluster edge is not always a caret place. On
// wrapped mixed-direction lines a click at every caret place answers a
// caret drawn at the same x.

#include "Foundation/Gui/Text/TextBreakReference.h"
#include "Foundation/Gui/Text/TextEditModel.h"
#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextTestFonts.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Described;
using foundation::gui::testing::ReferenceBreaks;
using foundation::gui::testing::View;

// What a text field gives its edit model: the caret places of its layout.
struct LayoutCaretPlaces final : ITextCaretPlaces
{
    explicit LayoutCaretPlaces(TextLayout const& layout) : layout(layout) {}
    bool OffsetVisually(core::u64 offset, bool upstream, int direction, core::u64& outOffset,
                        bool& outUpstream) const override
    {
        return layout.OffsetVisually(offset, upstream, direction, outOffset, outUpstream);
    }
    bool IsRightToLeftAt(core::u64 offset) const override { return layout.lines[layout.LineOf(offset)].rtl; }
    TextLayout const& layout;
};

struct CaretCase
{
    char const* name;
    std::string text;
    bool rtl;
};

std::vector<CaretCase> const& CaretCases()
{
    static std::vector<CaretCase> const cases = {
        {"a decomposed e acute", "e\xCC\x81x", false},
        {"decomposed accents inside words",
         "cafe\xCC\x81 na\xC3\xAFve a\xCC\x88\xCC\xA3"
         "b",
         false},
        {"a woman, a joiner and a laptop", "x\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBBy", false},
        {"two flags", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", false},
        {"a thumb with a skin tone", "ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", false},
        {"a variation selector",
         "\xE2\x9D\xA4\xEF\xB8\x8F"
         "a",
         false},
        {"Hangul syllables", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 ok", false},
        {"ideographs and full stops",
         "\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82"
         "ab",
         false},
        {"Hebrew letters with points", "\xD7\xA9\xD7\x81\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D", true},
    };
    return cases;
}

// Every stop walking right from the line's left edge, until the caret would
// leave the line.
std::vector<core::u64> WalkRight(TextLayout const& layout)
{
    bool upstream = false;
    core::u64 offset = layout.OffsetAt({-1000.0f, 1.0f}, &upstream);
    std::vector<core::u64> visited{offset};
    for (std::size_t step = 0; step < 64; ++step)
    {
        core::u64 next = 0;
        bool nextUpstream = false;
        if (!layout.OffsetVisually(offset, upstream, 1, next, nextUpstream))
            break;
        offset = next;
        upstream = nextUpstream;
        visited.push_back(offset);
    }
    return visited;
}

TEST(TextQueriesReference, CaretStepsVisitExactlyTheReferenceGraphemeBoundaries)
{
    fonts::TrueTypeFontService* const service = foundation::gui::testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing";
    if (!foundation::testing::HasPythonPeer())
        GTEST_SKIP() << "python3 is missing";
    std::vector<std::string> texts;
    for (CaretCase const& c : CaretCases())
        texts.push_back(c.text);
    std::vector<std::vector<core::u64>> const expected = ReferenceBreaks("grapheme", texts);
    ASSERT_EQ(expected.size(), texts.size()) << "python3-icu is missing";

    TextLayoutStyle style;
    style.font = service->GetFont(u8"DejaVu Sans", 16.0f);
    // The first strong letter decides each line's direction.
    style.direction.mode = 0;
    ASSERT_NE(style.font, nullptr);
    for (std::size_t index = 0; index < texts.size(); ++index)
    {
        CaretCase const& c = CaretCases()[index];
        SCOPED_TRACE(c.name);
        TextLayout const layout = LayOutText(TextDocument::Plain(View(c.text)), style);
        ASSERT_EQ(layout.lines.Size(), 1u);
        ASSERT_EQ(layout.lines[0].rtl, c.rtl);

        std::vector<core::u64> walked = WalkRight(layout);
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(Described(walked), Described(expected[index])) << "the caret walked right";

        // A text field's caret keys run the same steps through the model.
        LayoutCaretPlaces const places(layout);
        TextEditModel model;
        model.SetText(View(c.text));
        model.SetCaretPlaces(&places);
        model.SetCaret(c.rtl ? c.text.size() : 0, false, false);
        std::vector<core::u64> typed{model.GetCaret()};
        for (std::size_t step = 0; step < expected[index].size() + 2; ++step)
        {
            model.Run(TextEditCommand::MoveRight, nullptr);
            if (model.GetCaret() != typed.back())
                typed.push_back(model.GetCaret());
        }
        std::sort(typed.begin(), typed.end());
        EXPECT_EQ(Described(typed), Described(expected[index])) << "the right arrow in a text field";

        // A click on each boundary's caret answers it (left-to-right lines,
        // where no two boundaries share a caret x).
        if (c.rtl)
            continue;
        for (core::u64 boundary : expected[index])
        {
            float const x = layout.CaretX(boundary, false);
            EXPECT_EQ(layout.OffsetAt({x, layout.lines[0].height * 0.5f}, nullptr), boundary)
                << "a click at the caret of " << boundary << " (x " << x << ")";
        }
    }
}

constexpr char const* kRoundTripWords[] = {"one",
                                           "Two",
                                           "\xD7\x90\xD7\x91\xD7\x92",
                                           "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                                           "42",
                                           "3.5",
                                           "(x)",
                                           "[\xD7\x94\xD7\x95]",
                                           "!",
                                           "e\xCC\x81t\xC3\xA9",
                                           "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                                           "\xD7\x96\xD7\x97 12"};

// A click at any caret place of a line answers a caret drawn at the same x:
// the same offset, or the other side of a direction boundary drawn there.
TEST(TextQueriesReference, ClicksAtEveryCaretPlaceAnswerACaretDrawnThere)
{
    fonts::TrueTypeFontService* const service = foundation::gui::testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing";
    std::mt19937 random(5150);
    int mismatches = 0;
    for (int round = 0; round < 120 && mismatches < 5; ++round)
    {
        std::string text;
        std::size_t const count = 2 + random() % 8;
        for (std::size_t index = 0; index < count; ++index)
            text += (index != 0 ? " " : "") + std::string(kRoundTripWords[random() % std::size(kRoundTripWords)]);
        TextLayoutStyle style;
        style.font = service->GetFont(u8"DejaVu Sans", 16.0f);
        style.direction.mode = static_cast<core::u8>(round % 3);
        style.maxWidth = round % 4 == 0 ? 0.0f : static_cast<float>(50 + random() % 150);
        style.align = TextHAlign::Start;
        TextLayout const layout = LayOutText(TextDocument::Plain(View(text)), style);
        for (core::u64 k = 0; k < layout.lines.Size(); ++k)
        {
            LaidOutLine const& line = layout.lines[k];
            bool const wrappedEnd = k + 1 < layout.lines.Size() && layout.lines[k + 1].start == line.end;
            float const y = line.top + line.height * 0.5f;
            bool upstream = false;
            core::u64 offset = layout.OffsetOnLine(k, -1000.0f, &upstream);
            for (int step = 0; step < 80; ++step)
            {
                // A click past a wrapped line's end stays before its last
                // character, so the end's own caret is not asked.
                if (!(wrappedEnd && offset == line.end))
                {
                    float const x = layout.CaretXOnLine(offset, k, upstream);
                    bool hitUpstream = false;
                    core::u64 const hit = layout.OffsetAt({x, y}, &hitUpstream);
                    float const back = layout.CaretXOnLine(hit, k, hitUpstream);
                    if (std::abs(back - x) > 0.01f && ++mismatches <= 5)
                        ADD_FAILURE() << "text \"" << text << "\" mode " << int(style.direction.mode) << " width "
                                      << style.maxWidth << ", line " << k << ": the caret of " << offset
                                      << (upstream ? " upstream" : "") << " at x " << x << " is clicked as " << hit
                                      << (hitUpstream ? " upstream" : "") << " at x " << back;
                }
                core::u64 next = 0;
                bool nextUpstream = false;
                if (!layout.OffsetVisually(offset, upstream, 1, next, nextUpstream) || layout.LineOf(next) != k ||
                    layout.CaretXOnLine(next, k, nextUpstream) <= layout.CaretXOnLine(offset, k, upstream))
                    break;
                offset = next;
                upstream = nextUpstream;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
