#include "Foundation/Gui/Style/CssValues.h"
#include "Foundation/Gui/Style/ResolvedStyle.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <cmath>
#include <limits>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::NearColor;
using foundation::gui::testing::View;

constexpr float kBlendPi = 3.1415927f;

StyleValue Parsed(StyleGrammar grammar, char const* text)
{
    StyleValue value;
    EXPECT_TRUE(ParseStyleValue(grammar, View(text), value)) << text;
    return value;
}

StyleInterpolationContext FontContext()
{
    StyleInterpolationContext context;
    context.lengths = LengthContext{16.0f, 16.0f, 800.0f, 600.0f};
    return context;
}

TEST(Interpolation, NumbersAndColoursBlendStraight)
{
    StyleValue zero = Parsed(StyleGrammar::Number, "0");
    StyleValue one = Parsed(StyleGrammar::Number, "1");
    EXPECT_FLOAT_EQ(InterpolateStyleValue(zero, one, 0.25f, nullptr).number, 0.25f);
    EXPECT_FLOAT_EQ(InterpolateStyleValue(zero, one, 1.5f, nullptr).number, 1.5f);
    EXPECT_TRUE(NearColor(InterpolateStyleValue(Parsed(StyleGrammar::Color, "red"), Parsed(StyleGrammar::Color, "blue"),
                                                0.5f, nullptr)
                              .color,
                          Color(0.5f, 0, 0.5f, 1)));
    EXPECT_TRUE(NearColor(InterpolateStyleValue(Parsed(StyleGrammar::Color, "transparent"),
                                                Parsed(StyleGrammar::Color, "white"), 0.5f, nullptr)
                              .color,
                          Color(0.5f, 0.5f, 0.5f, 0.5f)));
}

TEST(Interpolation, LengthsBlendInTheirUnitOrInPixels)
{
    StyleInterpolationContext const context = FontContext();
    struct Case
    {
        char const* from;
        char const* to;
        bool withContext;
        float t;
        bool blends;
        float value;
        LengthUnit unit;
    };
    Case const cases[] = {
        {"10px", "20px", false, 0.5f, true, 15, LengthUnit::Px},
        {"0", "2em", false, 0.5f, true, 1, LengthUnit::Em},
        {"2em", "0", false, 0.5f, true, 1, LengthUnit::Em},
        {"1em", "20px", true, 0.5f, true, 18, LengthUnit::Px},
        {"1em", "20px", false, 0.5f, false, 0, LengthUnit::Px},
        {"10%", "20px", true, 0.5f, false, 0, LengthUnit::Px},
        {"10vw", "2rem", true, 0.25f, true, 68, LengthUnit::Px},
    };
    for (Case const& c : cases)
    {
        LengthValue out;
        LengthValue const from = *ParseLengthValue(View(c.from));
        LengthValue const to = *ParseLengthValue(View(c.to));
        ASSERT_EQ(detail::MixLength(from, to, c.t, out, c.withContext ? &context : nullptr), c.blends) << c.from;
        if (!c.blends)
            continue;
        EXPECT_FLOAT_EQ(out.value, c.value) << c.from << " to " << c.to;
        EXPECT_EQ(out.unit, c.unit) << c.from << " to " << c.to;
    }
    LengthValue calc;
    ASSERT_TRUE(detail::MixLength(*ParseLengthValue(u8"calc(100% - 10px)"), *ParseLengthValue(u8"20px"), 0.5f, calc,
                                  nullptr));
    EXPECT_EQ(calc.unit, LengthUnit::Calc);
    EXPECT_FLOAT_EQ(calc.terms[static_cast<int>(LengthUnit::Percent)], 50.0f);
    EXPECT_FLOAT_EQ(calc.terms[static_cast<int>(LengthUnit::Px)], 5.0f);

    // A pair that cannot blend switches at one half.
    StyleValue const percent = Parsed(StyleGrammar::Length, "10%");
    StyleValue const pixels = Parsed(StyleGrammar::Length, "20px");
    EXPECT_EQ(InterpolateStyleValue(percent, pixels, 0.49f, &context).length.unit, LengthUnit::Percent);
    EXPECT_EQ(InterpolateStyleValue(percent, pixels, 0.5f, &context).length.unit, LengthUnit::Px);
    StyleValue const text = Parsed(StyleGrammar::Keyword, "auto");
    EXPECT_EQ(InterpolateStyleValue(text, pixels, 0.49f, nullptr).kind, StyleValueKind::Text);
    EXPECT_EQ(InterpolateStyleValue(text, pixels, 0.5f, nullptr).kind, StyleValueKind::Length);
}

TEST(Interpolation, NotANumberSwitchesEveryKind)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        StyleGrammar grammar;
        char const* from;
        char const* to;
    };
    Case const cases[] = {
        {StyleGrammar::Number, "0", "1"},
        {StyleGrammar::Length, "1px", "3px"},
        {StyleGrammar::Color, "red", "blue"},
        {StyleGrammar::Shadows, "1px 1px", "3px 3px"},
        {StyleGrammar::Transforms, "rotate(10deg)", "rotate(20deg)"},
        {StyleGrammar::Filters, "blur(1px)", "blur(3px)"},
    };
    for (Case const& c : cases)
    {
        StyleValue const to = Parsed(c.grammar, c.to);
        StyleValue const mixed = InterpolateStyleValue(Parsed(c.grammar, c.from), to, nan, nullptr);
        EXPECT_EQ(mixed.number, to.number) << c.from;
        EXPECT_EQ(mixed.length.value, to.length.value) << c.from;
        EXPECT_EQ(mixed.color.r, to.color.r) << c.from;
        ASSERT_EQ(mixed.shadows.Size(), to.shadows.Size()) << c.from;
        if (!to.shadows.IsEmpty())
        {
            EXPECT_EQ(mixed.shadows[0].offsetX.value, 3.0f);
        }
        ASSERT_EQ(mixed.transforms.Size(), to.transforms.Size()) << c.from;
        if (!to.transforms.IsEmpty())
        {
            EXPECT_EQ(mixed.transforms[0].angleX, to.transforms[0].angleX);
        }
        ASSERT_EQ(mixed.filters.Size(), to.filters.Size()) << c.from;
        if (!to.filters.IsEmpty())
        {
            EXPECT_EQ(mixed.filters[0].radius.value, 3.0f);
        }
    }
}

TEST(Interpolation, ShadowsFadeInTheirOwnHue)
{
    StyleValue const none = Parsed(StyleGrammar::Shadows, "none");
    StyleValue const red = Parsed(StyleGrammar::Shadows, "2px 2px 4px red");
    StyleValue const mixed = InterpolateStyleValue(none, red, 0.5f, nullptr);
    ASSERT_EQ(mixed.shadows.Size(), 1u);
    EXPECT_FLOAT_EQ(mixed.shadows[0].offsetX.value, 1.0f);
    EXPECT_FLOAT_EQ(mixed.shadows[0].blur.value, 2.0f);
    EXPECT_TRUE(NearColor(mixed.shadows[0].color, Color(1, 0, 0, 0.5f)));

    StyleValue const inset = Parsed(StyleGrammar::Shadows, "inset 1px 1px");
    StyleValue const outer = Parsed(StyleGrammar::Shadows, "3px 3px");
    EXPECT_TRUE(InterpolateStyleValue(inset, outer, 0.4f, nullptr).shadows[0].inset);
    EXPECT_FALSE(InterpolateStyleValue(inset, outer, 0.5f, nullptr).shadows[0].inset);

    StyleValue const two = Parsed(StyleGrammar::Shadows, "1px 1px blue, 4px 4px 2px green");
    StyleValue const one = Parsed(StyleGrammar::Shadows, "3px 3px blue");
    StyleValue const fading = InterpolateStyleValue(two, one, 0.5f, nullptr);
    ASSERT_EQ(fading.shadows.Size(), 2u);
    EXPECT_FLOAT_EQ(fading.shadows[1].offsetX.value, 2.0f);
    EXPECT_TRUE(NearColor(fading.shadows[1].color, Color(0, 1, 0, 0.5f)));

    // Past the end of an overshooting easing the blur stops at zero; the
    // spread may shrink below it.
    StyleValue const sharp = Parsed(StyleGrammar::Shadows, "1px 1px 0 0 red");
    StyleValue const soft = Parsed(StyleGrammar::Shadows, "1px 1px 10px 4px red");
    StyleValue const back = InterpolateStyleValue(sharp, soft, -0.5f, nullptr);
    EXPECT_FLOAT_EQ(back.shadows[0].blur.value, 0.0f);
    EXPECT_FLOAT_EQ(back.shadows[0].spread.value, -2.0f);
}

TEST(Interpolation, TransformsPairUpOrBlendAsMatrices)
{
    StyleValue const from = Parsed(StyleGrammar::Transforms, "rotate(0deg)");
    StyleValue const to = Parsed(StyleGrammar::Transforms, "rotate(90deg)");
    StyleValue const mixed = InterpolateStyleValue(from, to, 0.5f, nullptr);
    ASSERT_EQ(mixed.transforms.Size(), 1u);
    EXPECT_EQ(mixed.transforms[0].kind, TransformKind::Rotate);
    EXPECT_NEAR(mixed.transforms[0].angleX, kBlendPi / 4, 1e-6f);
    StyleValue const fromNone = InterpolateStyleValue(Parsed(StyleGrammar::Transforms, "none"), to, 0.5f, nullptr);
    ASSERT_EQ(fromNone.transforms.Size(), 1u);
    EXPECT_NEAR(fromNone.transforms[0].angleX, kBlendPi / 4, 1e-6f);
    StyleValue const matrix = InterpolateStyleValue(Parsed(StyleGrammar::Transforms, "translate(10px)"),
                                                    Parsed(StyleGrammar::Transforms, "scale(2)"), 0.5f, nullptr);
    ASSERT_EQ(matrix.transforms.Size(), 1u);
    EXPECT_EQ(matrix.transforms[0].kind, TransformKind::Matrix);

    // The short way round: +20 degrees, not -340.
    Array<TransformFunction> const a = *ParseTransforms(u8"rotate(170deg)");
    Array<TransformFunction> const b = *ParseTransforms(u8"translate(0px) rotate(-170deg)");
    TransformFunction const quarter = detail::MixMatrices(a, b, 0.25f, Float2());
    float const angle = std::atan2(quarter.matrix[1], quarter.matrix[0]);
    EXPECT_NEAR(angle, 175.0f * kBlendPi / 180.0f, 1e-5f);

    // A zero first column: rotation 0, x scale 0, y scale the second column.
    Array<TransformFunction> flat;
    TransformFunction squash;
    squash.kind = TransformKind::Matrix;
    float const entries[6] = {0, 0, 0, 3, 0, 0};
    for (int i = 0; i < 6; ++i)
        squash.matrix[i] = entries[i];
    flat.PushBack(squash);
    TransformFunction const same = detail::MixMatrices(flat, flat, 0.5f, Float2());
    float const expected[6] = {0, 0, 0, 3, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(same.matrix[i], expected[i], 1e-6f) << i;
}

// CSS Transforms Level 1's decomposition, interpolation and recomposition,
// run once by Fixtures/make_matrix_blends.py.
TEST(Interpolation, MatrixBlendsAgreeWithTheCssTransformsAlgorithm)
{
    struct Row
    {
        char8_t const* from;
        char8_t const* to;
        float t;
        float width;
        float height;
        float matrix[6];
    };
    static constexpr Row kRows[] = {
#include "Foundation/Gui/Style/Fixtures/MatrixBlends.inc"
    };
    for (Row const& row : kRows)
    {
        TransformFunction const mixed = detail::MixMatrices(*ParseTransforms(row.from), *ParseTransforms(row.to), row.t,
                                                            Float2(row.width, row.height));
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(mixed.matrix[i], row.matrix[i], 1e-5f) << reinterpret_cast<char const*>(row.from) << " entry " << i;
    }
}

TEST(Interpolation, LayersAndFilters)
{
    StyleValue const red = Parsed(StyleGrammar::BackgroundLayers, "red");
    StyleValue const blue = Parsed(StyleGrammar::BackgroundLayers, "blue");
    EXPECT_TRUE(NearColor(InterpolateStyleValue(red, blue, 0.5f, nullptr).layers[0].color, Color(0.5f, 0, 0.5f, 1)));
    StyleValue const gradient = Parsed(StyleGrammar::BackgroundLayers, "linear-gradient(red, blue)");
    EXPECT_EQ(InterpolateStyleValue(red, gradient, 0.4f, nullptr).layers[0].kind, BackgroundLayerKind::Color);
    EXPECT_EQ(InterpolateStyleValue(red, gradient, 0.5f, nullptr).layers[0].kind, BackgroundLayerKind::Gradient);
    StyleValue const three = Parsed(StyleGrammar::BackgroundLayers, "linear-gradient(red, green, blue)");
    EXPECT_EQ(InterpolateStyleValue(gradient, three, 0.4f, nullptr).layers[0].stops.Size(), 2u);
    StyleValue const shifted = Parsed(StyleGrammar::BackgroundLayers, "linear-gradient(90deg, red 50%, blue)");
    StyleValue const blended = InterpolateStyleValue(gradient, shifted, 0.5f, nullptr);
    ASSERT_EQ(blended.layers[0].stops.Size(), 2u);
    EXPECT_FLOAT_EQ(blended.layers[0].stops[0].position, 0.25f);
    EXPECT_FLOAT_EQ(blended.layers[0].angle, 3.0f * kBlendPi / 4.0f);
    StyleValue const a = Parsed(StyleGrammar::BackgroundLayers, "url(a.png)");
    StyleValue const b = Parsed(StyleGrammar::BackgroundLayers, "url(b.png)");
    EXPECT_EQ(InterpolateStyleValue(a, b, 0.4f, nullptr).layers[0].image.View(), StringView(u8"a.png"));
    EXPECT_EQ(InterpolateStyleValue(a, b, 0.6f, nullptr).layers[0].image.View(), StringView(u8"b.png"));

    StyleValue const none = Parsed(StyleGrammar::Filters, "none");
    StyleValue const blur = Parsed(StyleGrammar::Filters, "blur(10px)");
    EXPECT_FLOAT_EQ(InterpolateStyleValue(none, blur, 0.5f, nullptr).filters[0].radius.value, 5.0f);
    EXPECT_FLOAT_EQ(InterpolateStyleValue(none, blur, -1.0f, nullptr).filters[0].radius.value, 0.0f);

    StyleValue const left = Parsed(StyleGrammar::TransformOrigin, "left top");
    StyleValue const right = Parsed(StyleGrammar::TransformOrigin, "right 10px");
    StyleValue const origin = InterpolateStyleValue(left, right, 0.5f, nullptr);
    EXPECT_FLOAT_EQ(origin.originX.value, 50.0f);
    // 0% takes the unit of the other side.
    EXPECT_EQ(origin.originY.unit, LengthUnit::Px);
    EXPECT_FLOAT_EQ(origin.originY.value, 5.0f);
}

} // namespace
