/*
 * Feeds CSS text to the parsers for shadows, transforms, gradients, background layers, filters,
 * transitions, animations and easings, and compares the resulting values with expected ones. Most
 * tests walk a table: a row holds the text, whether or how much of it reads, and the values it
 * yields. Parsers that return an Optional separate refused text (no value) from text that reads as
 * an empty list, such as "none". The transform, gradient stop and easing tests also run the step
 * after parsing: composing a matrix, settling stop positions and writing text back. The tests
 * share no mutable state, so their order does not matter.
 */
#include "Foundation/Gui/Style/CssValues.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <cmath>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::NearColor;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// Gradient angles are compared in radians, so the tables write them as fractions of this value.
constexpr float kCompoundPi = 3.1415927f;

// Compares the number exactly and the unit as well, so 0px and 0% count as different. Expected
// values therefore have to be ones the parser yields without rounding; use a tolerance for
// computed results.
bool SameLength(LengthValue const& a, float value, LengthUnit unit)
{
    return a.value == value && a.unit == unit;
}

TEST(CompoundValues, ShadowsReadWordsInAnyOrder)
{
    struct Case
    {
        char const* text;
        bool reads;
        std::size_t count;
    };
    // Two to four lengths make a shadow, so one or five are refused. The third length, the blur,
    // may not be negative, while the fourth, the spread, may: "1px 1px 0 -3px" reads. A second
    // colour word or an unknown one refuses the text, and a comma starts another shadow. Empty
    // text reads as no shadows, just like "none".
    Case const cases[] = {
        {"2px 2px", true, 1},           {"inset 0 1px 2px red", true, 1}, {"red 0 1px 2px inset", true, 1},
        {"1px", false, 0},              {"1px 2px 3px 4px 5px", false, 0}, {"1px 1px -2px red", false, 0},
        {"1px 1px red blue", false, 0}, {"1px 1px, 2px 2px blue", true, 2}, {"none", true, 0},
        {"", true, 0},                  {"1px 1px 0 -3px", true, 1},      {"1px 1px nosuch", false, 0},
    };
    for (Case const& c : cases)
    {
        Optional<Array<ShadowValue>> const shadows = ParseShadows(View(c.text));
        // A failed ASSERT leaves the whole test, so later rows do not run; the streamed text tells
        // which row failed. It also has to come before the dereference below, which needs a value.
        ASSERT_EQ(shadows.HasValue(), c.reads) << c.text;
        if (c.reads)
        {
            EXPECT_EQ(shadows->Size(), c.count) << c.text;
        }
    }
    // Copied by value because the parsed list is a temporary that is gone after this statement; a
    // reference into it would dangle.
    ShadowValue const plain = (*ParseShadows(u8"2px 2px"))[0];
    EXPECT_TRUE(SameLength(plain.blur, 0, LengthUnit::Px));
    // With no colour written, the shadow is black at half opacity.
    EXPECT_TRUE(NearColor(plain.color, Color(0, 0, 0, 0.5f)));
    // Both texts hold the same words, with the colour and "inset" swapped around. The lengths keep
    // their own order in either text: 0 is the x offset, 1 the y offset and 2 the blur.
    ShadowValue const a = (*ParseShadows(u8"inset 0 1px 2px red"))[0];
    ShadowValue const b = (*ParseShadows(u8"red 0 1px 2px inset"))[0];
    EXPECT_TRUE(a.inset && b.inset);
    EXPECT_TRUE(SameLength(a.offsetY, 1, LengthUnit::Px) && SameLength(b.offsetY, 1, LengthUnit::Px));
    EXPECT_TRUE(SameLength(a.blur, 2, LengthUnit::Px) && SameLength(b.blur, 2, LengthUnit::Px));
    EXPECT_TRUE(NearColor(a.color, b.color));
}

TEST(CompoundValues, TextEffectsTakeOneSizeAndOneColour)
{
    struct Case
    {
        char const* text;
        bool outline;
        bool reads;
        float size;
        Color color;
    };
    // The size is required and the colour optional: an outline falls back to opaque black, the
    // other effect to opaque white. A second length, a second colour or a negative size is
    // refused. In the short hex form each digit is doubled, so #fc0 is ff, cc, 00, or 1, 0.8, 0.
    // Size and colour in refused rows are placeholders that are not compared.
    Case const cases[] = {
        {"2px", true, true, 2, {0, 0, 0, 1}},
        {"4px", false, true, 4, {1, 1, 1, 1}},
        {"4px gold", false, false, 0, {}},
        {"4px #fc0", false, true, 4, {1, 0.8f, 0, 1}},
        {"red 3px", true, true, 3, {1, 0, 0, 1}},
        {"-1px", true, false, 0, {}},
        {"red", true, false, 0, {}},
        {"1px 2px", true, false, 0, {}},
        {"1px red blue", false, false, 0, {}},
    };
    for (Case const& c : cases)
    {
        Optional<Array<ShadowValue>> const effect = ParseTextEffectShadow(View(c.text), c.outline);
        ASSERT_EQ(effect.HasValue(), c.reads) << c.text;
        if (!c.reads)
            continue;
        ASSERT_EQ(effect->Size(), 1u);
        // An outline carries its size in the spread, the other effect in the blur. The reference
        // stays valid because the named list outlives it.
        LengthValue const& size = c.outline ? (*effect)[0].spread : (*effect)[0].blur;
        EXPECT_EQ(size.value, c.size) << c.text;
        EXPECT_TRUE(NearColor((*effect)[0].color, c.color)) << c.text;
    }
    EXPECT_TRUE(ParseTextEffectShadow(u8"none", true)->IsEmpty());
}

TEST(CompoundValues, TransformListsReadFunctionByFunction)
{
    struct Case
    {
        char const* text;
        bool reads;
        std::size_t count;
    };
    // Arguments need commas, so "translate(10px 20px)" is refused, while functions are separated
    // by blanks. Angles need a unit, function names are case-sensitive, and a wrong argument count
    // refuses the whole text. The count is the number of functions, not of arguments.
    Case const cases[] = {
        {"translate(10px)", true, 1},           {"translate(10px, 20%)", true, 1},
        {"translate(1px, 2px, 3px)", false, 0}, {"rotate(90deg) scale(2)", true, 2},
        {"rotate(45)", false, 0},               {"scale(2, 3)", true, 1},
        {"scaleY(2)", true, 1},                 {"matrix(1,0,0,1,5,5)", true, 1},
        {"matrix(1,0,0,1,5)", false, 0},        {"perspective(10px)", false, 0},
        {"none", true, 0},                      {"", true, 0},
        {"translate(10px 20px)", false, 0},     {"(10px)", false, 0},
        {"skew(10deg, 20deg) skewX(5deg)", true, 2}, {"Rotate(1deg)", false, 0},
    };
    for (Case const& c : cases)
    {
        Optional<Array<TransformFunction>> const list = ParseTransforms(View(c.text));
        ASSERT_EQ(list.HasValue(), c.reads) << c.text;
        if (c.reads)
        {
            EXPECT_EQ(list->Size(), c.count) << c.text;
        }
    }
    TransformFunction const translate = (*ParseTransforms(u8"translate(10px, 20%)"))[0];
    EXPECT_TRUE(SameLength(translate.x, 10, LengthUnit::Px));
    EXPECT_TRUE(SameLength(translate.y, 20, LengthUnit::Percent));
    // A single translate argument moves along x and leaves y at 0px; a single scale argument,
    // checked further down, applies to both axes.
    EXPECT_TRUE(SameLength((*ParseTransforms(u8"translate(10px)"))[0].y, 0, LengthUnit::Px));
    TransformFunction const scale = (*ParseTransforms(u8"scale(2, 3)"))[0];
    EXPECT_EQ(scale.scaleX, 2.0f);
    EXPECT_EQ(scale.scaleY, 3.0f);
    TransformFunction const scaleY = (*ParseTransforms(u8"scaleY(2)"))[0];
    // The axis that is not named keeps the neutral factor 1; a 0 here would flatten the element.
    EXPECT_EQ(scaleY.scaleX, 1.0f);
    EXPECT_EQ(scaleY.scaleY, 2.0f);
    EXPECT_EQ((*ParseTransforms(u8"scale(2)"))[0].scaleY, 2.0f);
    EXPECT_EQ((*ParseTransforms(u8"matrix(1,0,0,1,5,5)"))[0].matrix[5], 5.0f);
}

// Checks the composed matrix by mapping a point through it, which shows the order of the functions
// without fixing every matrix entry.
TEST(CompoundValues, TransformsComposeInListOrder)
{
    struct Case
    {
        char const* text;
        Float2 box;
        Float2 point;
        Float2 mapped;
    };
    // The last function in the list acts on the point first. For "translate(10px) scale(2)", (1,
    // 1) becomes (2, 2) and then (12, 2); the other order would give (22, 2). Percentages are
    // taken from the box, x from its width and y from its height: in a 200 by 50 box, calc(50% +
    // 5px) is 105 and 10% is 5. Pixel lengths ignore the box, as the 500 by 500 row shows.
    Case const cases[] = {
        {"translate(10px) scale(2)", {0, 0}, {1, 1}, {12, 2}},
        {"translate(10px) scale(2)", {500, 500}, {1, 1}, {12, 2}},
        {"translate(50%)", {200, 50}, {0, 0}, {100, 0}},
        {"translate(calc(50% + 5px), 10%)", {200, 50}, {0, 0}, {105, 5}},
        {"rotate(90deg)", {0, 0}, {1, 0}, {0, 1}},
        {"scale(2) translate(5px, 0)", {0, 0}, {0, 0}, {10, 0}},
        {"matrix(1, 0, 0, 1, 5, 6) scale(3)", {0, 0}, {1, 1}, {8, 9}},
        {"skewX(45deg)", {0, 0}, {0, 1}, {1, 1}},
        {"skewY(45deg)", {0, 0}, {1, 0}, {1, 1}},
    };
    for (Case const& c : cases)
    {
        // The parse result is dereferenced unchecked, so a row in this table must hold text that
        // ParseTransforms reads.
        Transform2D const m = ComposeTransforms(*ParseTransforms(View(c.text)), c.box);
        // Column-vector form: a and b are the image of the x axis, c and d that of the y axis, and
        // e and f the translation. The tolerance absorbs rounding from the sine, cosine and
        // tangent.
        EXPECT_NEAR(m.a * c.point.x + m.c * c.point.y + m.e, c.mapped.x, 1e-5f) << c.text;
        EXPECT_NEAR(m.b * c.point.x + m.d * c.point.y + m.f, c.mapped.y, 1e-5f) << c.text;
    }
    // The box is not square, so the result shows which side is used: half the width is 100, half
    // the height would be 50.
    EXPECT_FLOAT_EQ(ComposeTransforms(*ParseTransforms(u8"translate(50%)"), Float2(200, 100)).e, 100.0f);
}

TEST(CompoundValues, TransformOriginsTakeKeywordsAndLengths)
{
    struct Case
    {
        char const* text;
        bool reads;
        float x;
        LengthUnit xUnit;
        float y;
        LengthUnit yUnit;
    };
    // Keywords become percentages: left and top 0, center 50, right and bottom 100. A missing
    // second word centres y, so "10px" is 10px and 50%. Two keywords may come in either order, but
    // a vertical keyword before a length is refused. Empty text is refused too, unlike in the
    // shadow and transform lists.
    Case const cases[] = {
        {"left top", true, 0, LengthUnit::Percent, 0, LengthUnit::Percent},
        {"center", true, 50, LengthUnit::Percent, 50, LengthUnit::Percent},
        {"10px", true, 10, LengthUnit::Px, 50, LengthUnit::Percent},
        {"bottom right", true, 100, LengthUnit::Percent, 100, LengthUnit::Percent},
        {"10px top", true, 10, LengthUnit::Px, 0, LengthUnit::Percent},
        {"left 20px", true, 0, LengthUnit::Percent, 20, LengthUnit::Px},
        {"top 10px", false, 0, LengthUnit::Px, 0, LengthUnit::Px},
        {"10px 20px 30px", false, 0, LengthUnit::Px, 0, LengthUnit::Px},
        {"middle", false, 0, LengthUnit::Px, 0, LengthUnit::Px},
        {"", false, 0, LengthUnit::Px, 0, LengthUnit::Px},
    };
    for (Case const& c : cases)
    {
        Optional<LengthPair> const origin = ParseTransformOrigin(View(c.text));
        ASSERT_EQ(origin.HasValue(), c.reads) << c.text;
        if (!c.reads)
            continue;
        EXPECT_TRUE(SameLength(origin->x, c.x, c.xUnit)) << c.text;
        EXPECT_TRUE(SameLength(origin->y, c.y, c.yUnit)) << c.text;
    }
}

TEST(CompoundValues, GradientsReadDirectionsAndStops)
{
    struct Case
    {
        char const* text;
        bool reads;
        GradientShape shape;
        float angle;
        std::vector<float> positions;
    };
    // An angle of 0 points up and grows clockwise, so "to right" is a quarter turn, and "to left"
    // is written as minus a quarter turn. Without a direction, linear gradients point down (pi)
    // and conic ones start at 0. A position of -1 marks a stop written without one; percentages
    // become fractions, 10% being 0.1. Stops in pixels, two positions on one stop and a lone stop
    // are refused.
    Case const cases[] = {
        {"linear-gradient(red, blue)", true, GradientShape::Linear, kCompoundPi, {-1, -1}},
        {"linear-gradient(to right, red, blue)", true, GradientShape::Linear, kCompoundPi / 2, {-1, -1}},
        {"linear-gradient(to top right, red, blue)", true, GradientShape::Linear, kCompoundPi / 4, {-1, -1}},
        {"linear-gradient(to top, red, blue)", true, GradientShape::Linear, 0, {-1, -1}},
        {"linear-gradient(to left, red, blue)", true, GradientShape::Linear, -kCompoundPi / 2, {-1, -1}},
        {"linear-gradient(45deg, red 10%, blue)", true, GradientShape::Linear, kCompoundPi / 4, {0.1f, -1}},
        {"linear-gradient(to middle, red, blue)", false, GradientShape::Linear, 0, {}},
        {"linear-gradient(to, red, blue)", false, GradientShape::Linear, 0, {}},
        {"linear-gradient(to top bottom, red, blue)", true, GradientShape::Linear, kCompoundPi, {-1, -1}},
        {"linear-gradient(red)", false, GradientShape::Linear, 0, {}},
        {"radial-gradient(circle at center, red, blue)", true, GradientShape::Radial, kCompoundPi, {-1, -1}},
        {"conic-gradient(from 90deg, red, blue)", true, GradientShape::Conic, kCompoundPi / 2, {-1, -1}},
        {"conic-gradient(red, blue)", true, GradientShape::Conic, 0, {-1, -1}},
        {"conic-gradient(at 90deg, red, blue)", false, GradientShape::Conic, 0, {}},
        {"repeating-linear-gradient(red, blue 10%)", true, GradientShape::Linear, kCompoundPi, {-1, 0.1f}},
        {"linear-gradient(red, blue 10px)", false, GradientShape::Linear, 0, {}},
        {"linear-gradient(red, blue 10% 20%)", false, GradientShape::Linear, 0, {}},
        {"square-gradient(red, blue)", false, GradientShape::Linear, 0, {}},
    };
    for (Case const& c : cases)
    {
        Optional<GradientValue> const gradient = ParseGradient(View(c.text));
        ASSERT_EQ(gradient.HasValue(), c.reads) << c.text;
        if (!c.reads)
            continue;
        EXPECT_EQ(gradient->shape, c.shape) << c.text;
        EXPECT_NEAR(gradient->angle, c.angle, 1e-6f) << c.text;
        // Must precede the loop, which indexes the parsed stops by the length of the expected
        // list.
        ASSERT_EQ(gradient->stops.Size(), c.positions.size()) << c.text;
        for (usize i = 0; i < c.positions.size(); ++i)
            EXPECT_FLOAT_EQ(gradient->stops[i].position, c.positions[i]) << c.text;
    }
    EXPECT_TRUE(ParseGradient(u8"repeating-linear-gradient(red, blue 10%)")->repeating);
}

TEST(CompoundValues, StopsSettleInOrder)
{
    struct Case
    {
        std::vector<float> given;
        std::vector<float> settled;
    };
    // A missing first position becomes 0 and a missing last one 1; a lone stop gets 0. Missing
    // ones in between are spread evenly: from 0.5 to 1 with two gaps the step is 1/6, giving 2/3
    // and 5/6. A stop directly after a larger one is raised to it, so 0.8, 0.2 settles as 0.8,
    // 0.8.
    Case const cases[] = {
        {{-1, 0.5f, -1, -1, 1}, {0, 0.5f, 2.0f / 3.0f, 5.0f / 6.0f, 1}},
        {{0.8f, 0.2f}, {0.8f, 0.8f}},
        {{-1, -1}, {0, 1}},
        {{-1}, {0}},
        {{}, {}},
        // A stop after one without a position is not raised.
        {{0.2f, -1, 0.1f}, {0.2f, 0.15f, 0.1f}},
        {{0.5f, 0.2f, -1, 0.1f}, {0.5f, 0.5f, 0.3f, 0.1f}},
        {{-1, -1, -1, -1}, {0, 1.0f / 3.0f, 2.0f / 3.0f, 1}},
    };
    for (Case const& c : cases)
    {
        Array<GradientStopValue> stops;
        for (float position : c.given)
            stops.PushBack(GradientStopValue{Color::Red, position});
        Array<GradientStopValue> const settled = SettleStops(stops);
        ASSERT_EQ(settled.Size(), c.settled.size());
        for (usize i = 0; i < settled.Size(); ++i)
            EXPECT_NEAR(settled[i].position, c.settled[i], 1e-6f) << "stop " << i;
        // The input must keep its unset positions, since settling returns a new list. The guard is
        // needed because the empty row has no first stop to look at.
        if (!c.given.empty())
        {
            EXPECT_EQ(stops[0].position, c.given[0]);
        }
    }
}

TEST(CompoundValues, BackgroundLayersAndFilters)
{
    Optional<Array<BackgroundLayer>> const layers = ParseBackgroundLayers(u8"url('a.png'), linear-gradient(red, blue), red");
    ASSERT_TRUE(layers);
    ASSERT_EQ(layers->Size(), 3u);
    EXPECT_EQ((*layers)[0].kind, BackgroundLayerKind::Image);
    // The image name is stored without its quotes, so the quoted and the bare url forms give the
    // same text.
    EXPECT_EQ(Text((*layers)[0].image.View()), "a.png");
    EXPECT_EQ((*layers)[1].kind, BackgroundLayerKind::Gradient);
    EXPECT_EQ((*layers)[1].stops.Size(), 2u);
    EXPECT_EQ((*layers)[2].kind, BackgroundLayerKind::Color);
    EXPECT_EQ(Text((*ParseBackgroundLayers(u8"url(a.png)"))[0].image.View()), "a.png");
    EXPECT_FALSE(ParseBackgroundLayers(u8"foo(1)"));
    EXPECT_TRUE(ParseBackgroundLayers(u8"none")->IsEmpty());

    struct Case
    {
        char const* text;
        bool reads;
        std::size_t count;
    };
    // Only "none" gives an empty filter list here; empty text is refused. The blur radius may be
    // left out, which means 0px, but may not be negative or a percentage.
    Case const filters[] = {
        {"blur(4px)", true, 1},  {"blur()", true, 1},      {"blur(50%)", false, 0}, {"blur(-1px)", false, 0},
        {"brightness(2)", false, 0}, {"", false, 0},       {"none", true, 0},       {"blur(1px) blur(2em)", true, 2},
    };
    for (Case const& c : filters)
    {
        Optional<Array<FilterFunction>> const list = ParseFilters(View(c.text));
        ASSERT_EQ(list.HasValue(), c.reads) << c.text;
        if (c.reads)
        {
            EXPECT_EQ(list->Size(), c.count) << c.text;
        }
    }
    EXPECT_TRUE(SameLength((*ParseFilters(u8"blur()"))[0].radius, 0, LengthUnit::Px));
}

TEST(CompoundValues, TransitionAndAnimationListsPlaceTheirWords)
{
    // In an entry the first time is the duration and the second the delay. An entry without a
    // property name applies to "all", and of two names the first is kept, so "a b" yields "a".
    Array<TransitionSpec> const transitions = ParseTransitionList(u8"opacity 0.3s ease-in 0.1s, 0.3s, a b");
    ASSERT_EQ(transitions.Size(), 3u);
    EXPECT_EQ(Text(transitions[0].m_property.View()), "opacity");
    EXPECT_FLOAT_EQ(transitions[0].m_duration, 0.3f);
    EXPECT_FLOAT_EQ(transitions[0].m_delay, 0.1f);
    // 0.42 is the first control point's x in the standard CSS ease-in curve.
    EXPECT_FLOAT_EQ(transitions[0].m_easing.m_x1, 0.42f);
    EXPECT_EQ(Text(transitions[1].m_property.View()), "all");
    EXPECT_EQ(Text(transitions[2].m_property.View()), "a");
    EXPECT_TRUE(ParseTransitionList(u8" none ").IsEmpty());

    struct Case
    {
        char const* text;
        std::size_t count;
        char const* name;
        float duration;
        float delay;
        float iterations;
        int direction;
        int fill;
        int playState;
    };
    // Infinite repetition is stored as -1, and without a count the animation runs once. The first
    // time is the duration and the last one the delay, so "0.5s 1s 2s" gives 0.5 and 2. A bare
    // number is the iteration count, but a negative one leaves it at 1. An entry without a name is
    // dropped. Direction, fill and play state are compared as plain integers, 0 being the default.
    Case const cases[] = {
        {"spin 2s infinite linear", 1, "spin", 2, 0, -1, 0, 0, 0},
        {"2s", 0, "", 0, 0, 0, 0, 0, 0},
        {"spin 3", 1, "spin", 0, 0, 3, 0, 0, 0},
        {"spin 0.5s 1s 2s", 1, "spin", 0.5f, 2, 1, 0, 0, 0},
        {"spin alternate-reverse both paused", 1, "spin", 0, 0, 1, 3, 3, 1},
        {"spin -2", 1, "spin", 0, 0, 1, 0, 0, 0},
        {"spin .5", 1, "spin", 0, 0, 0.5f, 0, 0, 0},
        {"none", 0, "", 0, 0, 0, 0, 0, 0},
        {"a, none", 2, "a", 0, 0, 1, 0, 0, 0},
    };
    for (Case const& c : cases)
    {
        Array<AnimationSpec> const list = ParseAnimationList(View(c.text));
        ASSERT_EQ(list.Size(), c.count) << c.text;
        if (c.count == 0)
            continue;
        AnimationSpec const& timing = list[0];
        EXPECT_EQ(Text(timing.m_name.View()), c.name) << c.text;
        EXPECT_FLOAT_EQ(timing.m_duration, c.duration) << c.text;
        EXPECT_FLOAT_EQ(timing.m_delay, c.delay) << c.text;
        EXPECT_FLOAT_EQ(timing.m_iterations, c.iterations) << c.text;
        EXPECT_EQ(timing.m_direction, c.direction) << c.text;
        EXPECT_EQ(timing.m_fill, c.fill) << c.text;
        EXPECT_EQ(timing.m_playState, c.playState) << c.text;
    }
    // Alone, "none" empties the list; as one entry among others it is taken as an animation name.
    EXPECT_EQ(Text(ParseAnimationList(u8"a, none")[1].m_name.View()), "none");
}

TEST(CompoundValues, EasingsWriteBackAsText)
{
    struct Case
    {
        char const* easing;
        char const* text;
    };
    // The output is a normal form, not always the input: "ease" becomes its curve, "start" becomes
    // "jump-start", and "step-end" becomes a single step. Named easings such as "ease-in-quad"
    // come back under their name.
    Case const cases[] = {
        {"ease", "cubic-bezier(0.25, 0.1, 0.25, 1)"},
        {"steps(4, jump-both)", "steps(4, jump-both)"},
        {"steps(2, start)", "steps(2, jump-start)"},
        {"step-end", "steps(1, jump-end)"},
        {"ease-in-quad", "ease-in-quad"},
        {"ease-in-out-bounce", "ease-in-out-bounce"},
        {"linear", "linear"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(detail::EasingText(*ParseEasing(View(c.easing))).View()), c.text) << c.easing;
    Easing odd;
    // Values outside the known range must still produce usable text: an unknown kind writes as
    // "ease".
    odd.m_kind = 7;
    EXPECT_EQ(Text(detail::EasingText(odd).View()), "ease");
    // Kind 2 is the stepped easing. Its unknown jump value falls back to "jump-both", and the step
    // count, never set here, writes as 1.
    odd.m_kind = 2;
    odd.m_jump = 9;
    EXPECT_EQ(Text(detail::EasingText(odd).View()), "steps(1, jump-both)");
}

} // namespace
