#include "Foundation/Gui/Style/MediaQuery.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <limits>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::View;

MediaContext Sized(float width, float height)
{
    MediaContext context;
    context.width = width;
    context.height = height;
    return context;
}

TEST(MediaQuery, QueriesEvaluateAgainstTheContext)
{
    MediaContext pad = Sized(600, 400);
    pad.inputKind = InputKind::Pad;
    MediaContext scaled = Sized(1000, 800);
    scaled.resolution = 192.0f;
    MediaContext dark = Sized(100, 100);
    dark.darkScheme = true;
    dark.contrast = ContrastPreference::More;
    dark.reducedMotion = true;
    MediaContext less = Sized(100, 100);
    less.contrast = ContrastPreference::Less;
    struct Case
    {
        char const* text;
        MediaContext context;
        bool result;
    };
    Case const cases[] = {
        {"", Sized(1, 1), true},
        {"   ", Sized(1, 1), true},
        {"screen and (min-width: 600px)", Sized(600, 10), true},
        {"screen and (min-width: 600px)", Sized(599.5f, 10), false},
        {"(max-width: 800px)", Sized(800, 10), true},
        {"(max-width: 800px)", Sized(800.5f, 10), false},
        {"(min-width: 600px), (orientation: portrait)", Sized(100, 200), true},
        {"(min-width: 600px), (orientation: portrait)", Sized(700, 200), true},
        {"(min-width: 600px), (orientation: portrait)", Sized(500, 600), true},
        {"(min-width: 600px), (orientation: portrait)", Sized(500, 100), false},
        {"print", Sized(100, 100), false},
        {"not print", Sized(100, 100), false},
        {"not screen", Sized(100, 100), false},
        {"not (min-width: 100px)", Sized(50, 10), true},
        {"not (min-width: 100px)", Sized(150, 10), false},
        {"(min-width)", Sized(100, 100), false},
        {"(prefers-contrast)", dark, true},
        {"(prefers-contrast)", less, true},
        {"(prefers-contrast)", Sized(1, 1), false},
        {"(prefers-contrast: more)", dark, true},
        {"(prefers-contrast: less)", less, true},
        {"(prefers-contrast: no-preference)", Sized(1, 1), true},
        {"(orientation: portrait)", Sized(300, 300), true},
        {"(orientation: landscape)", Sized(300, 300), false},
        {"(orientation: landscape)", Sized(301, 300), true},
        {"(min-resolution: 2dppx)", scaled, true},
        {"(resolution: 2x)", scaled, true},
        {"(resolution: 192dpi)", scaled, true},
        {"(max-resolution: 1.5x)", scaled, false},
        {"(min-width: 40em)", Sized(40, 1), true},
        {"(min-width: 40em)", Sized(39, 1), false},
        {"screen and(min-width:100px)", Sized(100, 1), true},
        {"(input: pad)", pad, true},
        {"(input: pad)", Sized(1, 1), false},
        {"(input: pointer)", Sized(1, 1), true},
        {"(input)", pad, false},
        {"(prefers-color-scheme: dark)", dark, true},
        {"(prefers-color-scheme: light)", dark, false},
        {"(prefers-reduced-motion)", dark, true},
        {"(prefers-reduced-motion: reduce)", dark, true},
        {"(prefers-reduced-motion: no-preference)", dark, false},
        {"(width: 600px) and (height: 400px)", pad, true},
        {"only screen and (max-height: 399px)", pad, false},
        {"(width >= 600px)", pad, false},
        {"(orientation: sideways)", pad, false},
        {"(min-width: wide)", pad, false},
        {"(min-width: 100px", Sized(200, 1), true},
        {"Screen", pad, false},
        {"all and (min-width: 10px), print", pad, true},
    };
    for (Case const& c : cases)
        EXPECT_EQ(MediaQuery(View(c.text)).Evaluate(c.context), c.result) << c.text;
    EXPECT_TRUE(MediaQuery(u8"").IsEmpty());
    EXPECT_EQ(MediaQuery(u8"(min-width: 600px), (orientation: portrait)").Queries().Size(), 2u);
}

TEST(MediaQuery, ResolutionsReadInDotsPerInch)
{
    struct Case
    {
        char const* text;
        bool reads;
        float dpi;
    };
    Case const cases[] = {
        {"2dppx", true, 192}, {"192dpi", true, 192}, {"2x", true, 192}, {"1.5x", true, 144},
        {"2dpcm", false, 0},  {"x", false, 0},       {"2DPI", false, 0}, {"dppx", false, 0},
        {"2 dppx", true, 192},
    };
    for (Case const& c : cases)
    {
        Optional<f32> const dpi = MediaQuery::ParseResolution(View(c.text));
        ASSERT_EQ(dpi.HasValue(), c.reads) << c.text;
        if (c.reads)
        {
            EXPECT_FLOAT_EQ(*dpi, c.dpi) << c.text;
        }
    }
}

TEST(MediaQuery, FeatureCountSumsTheQueries)
{
    EXPECT_EQ(MediaQuery(u8"(min-width: 1px) and (max-width: 9px), (orientation: portrait)").FeatureCount(), 3u);
    EXPECT_EQ(MediaQuery(u8"screen, all").FeatureCount(), 0u);
    MediaFeature const unknown{99, 0.0f};
    EXPECT_TRUE(MediaQuery::EvaluateFeature(unknown, MediaContext()));
    MediaContext nan = Sized(std::numeric_limits<float>::quiet_NaN(), 1);
    EXPECT_FALSE(MediaQuery(u8"(min-width: 0)").Evaluate(nan));
    EXPECT_FALSE(MediaQuery(u8"(max-width: 0)").Evaluate(nan));
}

} // namespace
