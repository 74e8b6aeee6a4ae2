/*
 * Draws small scenes through the fixture and checks chosen pixels against values worked out by
 * hand, against the fill evaluated on the CPU, or against a second frame drawn by another route.
 * Tests with paths filled through the stencil, clip paths, layers or backdrop blur ask
 * MakeRenderer for the 4-sample pass, while tests of exact edges, gradients, text and images use
 * the single-sampled one. Where two frames are compared, the first one's `pixels` are copied
 * before the second replaces them. The last test stops after Prepare, because a whole frame would
 * wait for the GPU and hide what it looks for.
 */
#include "../../Fonts/TrueType/TestFonts.h"
#include "Foundation/Fonts/DistanceField/DistanceFieldFontAtlas.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "VgGpuFixture.h"

#include <iterator>
#include <limits>

namespace foundation::vg::renderer::testing
{
namespace
{

TEST_F(VgGpuTest, SnappedRectangleHasExactPixelsAndGreyReadsBackAuthored)
{
    MakeRenderer(false);
    VGContext context;
    Configure(context);
    Frame(
        context,
        [](VGContext& c)
        {
            // Each edge rounds by itself: 10.3 to 10, 10.3 + 30 = 40.3 to 40, 20.6 to 21 and 20.6
            // + 15 = 35.6 to 36. The result keeps its 30 x 15 size with no partly covered pixels.
            c.FillRect({10.3f, 20.6f, 30.0f, 15.0f}, Color{1, 0, 0, 1});
            c.FillRect({100, 100, 40, 40}, Color{0.5f, 0.5f, 0.5f, 1});
        },
        "snapped-rect");
    // Left 10, right 40, top 21, bottom 36.
    for (u32 y = 18; y < 40; ++y)
        for (u32 x = 6; x < 44; ++x)
        {
            // Half-open ranges, so column 40 and row 36 must already be black. The scan reaches a
            // few pixels past each side to catch an edge that spills over.
            bool const inside = x >= 10 && x < 40 && y >= 21 && y < 36;
            Rgba const p = At(x, y);
            ASSERT_EQ(p.r, inside ? 255 : 0) << x << "," << y;
            ASSERT_EQ(p.g, 0) << x << "," << y;
        }
    // The authored 0.5 is an sRGB value. It has to be decoded to about 0.214 before the sRGB view
    // encodes it again; passed through undecoded, it would read back near 188.
    ExpectNear(At(120, 120), {128, 128, 128, 255}, 1, "grey, blend space 0");
}

TEST_F(VgGpuTest, GreyReadsBackAuthoredOnTheUnormViewInBlendSpaceOne)
{
    // No conversion happens on this view, so 0.5 is stored as it is. It falls on 127.5, and the
    // tolerance of 1 accepts either rounding.
    MakeRenderer(false, VGBlendSpace::Encoded);
    VGContext context;
    Configure(context);
    Frame(context, [](VGContext& c) { c.FillRect({100, 100, 40, 40}, Color{0.5f, 0.5f, 0.5f, 1}); }, "grey-unorm");
    ExpectNear(At(120, 120), {128, 128, 128, 255}, 1, "grey, blend space 1");
}

TEST_F(VgGpuTest, AnalyticBoxWithFourBordersAndShadowMatchesTessellated)
{
    MakeRenderer(true);
    auto const draw = [](VGContext& c)
    {
        // Covers x 48 to 208 and y 48 to 168. The four radii differ, one being a square corner, so
        // corners that trade places would show in the comparison.
        Rectangle const box{48, 48, 160, 120};
        CornerRadii const radii{24, 8, 32, 0};
        // Offset by 6 and 8, the shadow's rectangle spans x 54 to 214 and y 56 to 176. It is drawn
        // first, so the box covers all but the part that sticks out.
        c.FillBoxShadow({box.x + 6, box.y + 8, box.width, box.height}, radii, 12, Color{0, 0, 0, 0.6f}, false);
        // Widths and colours run top, right, bottom, left. The top border is then rows 48 to 53,
        // the right one columns 198 to 207, the bottom one rows 164 to 167 and the left one
        // columns 48 to 55; the samples below sit inside these bands, clear of the corners.
        c.DrawBox(box, radii, Color{0.9f, 0.9f, 0.8f, 1}, BorderWidths{6, 10, 4, 8},
                  BorderColors{Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, Color{0, 0, 1, 1}, Color{1, 1, 0, 1}});
    };
    VGContext analytic;
    Configure(analytic);
    Frame(analytic, draw, "box-analytic", {1, 1, 1, 1});
    // Kept here because the tessellated frame overwrites `pixels`.
    std::vector<u8> const first = pixels;
    // Sides in their own colours, the fill inside, the shadow below right.
    ExpectNear(At(128, 50), {255, 0, 0, 255}, 2, "top border");
    ExpectNear(At(202, 100), {0, 255, 0, 255}, 2, "right border");
    ExpectNear(At(128, 166), {0, 0, 255, 255}, 2, "bottom border");
    ExpectNear(At(51, 100), {255, 255, 0, 255}, 2, "left border");
    ExpectNear(At(128, 100), {ToByte(0.9f), ToByte(0.9f), ToByte(0.8f), 255}, 2, "fill");
    // The shadow darkens the white below the box, fading outwards.
    EXPECT_LT(At(128, 172).r, 200);
    // Row 172 is 4 pixels inside the shadow's lower edge at 176, row 190 is 14 below it and row
    // 250 is 74 below. The first must be clearly dark, the second lighter and the last untouched
    // white.
    EXPECT_GT(At(128, 172).r, 60);
    EXPECT_GT(At(128, 190).r, At(128, 172).r);
    EXPECT_EQ(At(128, 250).r, 255);

    VGContext tessellated;
    Configure(tessellated);
    // Set after Configure, which turns analytic boxes on. Everything else stays equal, so
    // differences come from how the box and its shadow are drawn.
    tessellated.SetAnalyticBoxes(false);
    Frame(tessellated, draw, "box-tessellated", {1, 1, 1, 1});
    usize far = 0;
    double sum = 0;
    for (usize i = 0; i < pixels.size(); ++i)
    {
        int const d = std::abs(int(pixels[i]) - int(first[i]));
        sum += d;
        // Counts bytes rather than pixels: a pixel that is off in three channels adds three. Of
        // the 262144 bytes in the picture, fewer than 800, about 0.3 percent, may differ by more
        // than 48.
        far += d > 48 ? 1 : 0;
    }
    // Edges differ in their anti-aliasing only.
    EXPECT_LT(sum / double(pixels.size()), 1.0);
    EXPECT_LT(far, 800u);
}

TEST_F(VgGpuTest, PerPixelGradientsMatchTheirFillsAndThePerVertexForm)
{
    MakeRenderer(false);
    // `spread` goes to the radial fill alone, so its value in the conic case has no effect.
    struct Case
    {
        bool conic;
        VGGradientSpread spread;
        char const* name;
    };
    Case const cases[] = {{false, VGGradientSpread::Pad, "radial-pad"},
                          {false, VGGradientSpread::Repeat, "radial-repeat"},
                          {false, VGGradientSpread::Reflect, "radial-reflect"},
                          {true, VGGradientSpread::Pad, "conic"}};
    for (Case const& c : cases)
    {
        VGRadialGradientFill radial({128, 128}, 60);
        radial.spread = c.spread;
        VGConicGradientFill conic({128, 128}, 0.5f);
        Color const from{1, 0.2f, 0, 1};
        Color const to{0, 0.3f, 1, 1};
        radial.AddStop(0, from);
        radial.AddStop(1, to);
        conic.AddStop(0, from);
        conic.AddStop(1, to);
        // The two fills are unrelated classes, so one arm is cast to the interface to give the
        // conditional a common type. The reference stays valid because both fills live until the
        // end of the loop body.
        IVGFill const& fill = c.conic ? static_cast<IVGFill const&>(conic) : radial;
        // Cells of 15 pixels, so that per-vertex parameters can follow the gradient.
        auto const draw = [&](VGContext& context)
        {
            // 16 cells of 15 pixels cover 8 to 248 on both axes, which leaves a border of 8 pixels
            // in the clear colour.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                {
                    PathBuilder builder;
                    ShapeBuilder::BuildRoundedRect({8.0f + 15 * x, 8.0f + 15 * y, 15, 15}, CornerRadii{}, builder);
                    context.FillPath(builder.ToPath(), fill, FillRule::NonZero, false);
                }
        };
        VGContext perPixel;
        Configure(perPixel);
        Frame(perPixel, draw, (std::string(c.name) + "-pixel").c_str());
        // The per-pixel frame is the reference for the per-vertex one below.
        std::vector<u8> const exact = pixels;
        // Away from the seams of repeat and reflect.
        for (Float2 const p : {Float2{128 + 20, 128}, Float2{128, 128 + 45}, Float2{128 - 100, 128 + 30},
                               Float2{128 + 70, 128 - 70}, Float2{40, 200}})
        {
            // The CPU's own parameter decides whether a point is usable. A fraction such as 0.33
            // is kept, while 0.97 or 1.02 is skipped: next to a whole number a repeated gradient
            // jumps from the last stop to the first, and a shift of half a pixel could pick the
            // other end.
            f32 const t = fill.GetParameterAt(p, {});
            f32 const frac = t - std::floor(t);
            if (frac < 0.06f || frac > 0.94f)
                continue;
            Color const expected = fill.GetColorAt(p, {});
            SCOPED_TRACE(c.name);
            // The GPU shades at the pixel's centre, half a pixel from the point given to the CPU
            // fill. With a radius of 60, half a pixel along the radius is about 2 of 255 levels,
            // which the tolerance of 4 takes in along with rounding.
            ExpectNear(At(u32(p.x), u32(p.y)), {ToByte(expected.r), ToByte(expected.g), ToByte(expected.b), 255}, 4,
                       "per-pixel gradient");
        }
        VGContext perVertex;
        Configure(perVertex);
        // The same cells, now with colours worked out at the vertices and interpolated between
        // them, so a small error is expected.
        perVertex.SetPerPixelGradients(false);
        Frame(perVertex, draw, (std::string(c.name) + "-vertex").c_str());
        double sum = 0;
        for (usize i = 0; i < pixels.size(); ++i)
            sum += std::abs(int(pixels[i]) - int(exact[i]));
        std::printf("%s: mean per-vertex difference %.2f\n", c.name, sum / double(pixels.size()));
        // The mean runs over the whole picture, the untouched border included.
        EXPECT_LT(sum / double(pixels.size()), c.conic ? 3.0 : 2.0) << c.name;
    }
}

// Five points on a circle of radius 100, joined by stepping two fifths of a turn each time, so the
// outline crosses itself and winds twice round the middle.
Path Pentagram()
{
    PathBuilder builder;
    for (int i = 0; i < 5; ++i)
    {
        // Starts at -90 degrees, which is the top because y grows downwards, and adds 144 degrees
        // a step: (128, 28) first, then 54 degrees, about (186.8, 208.9).
        f32 const angle = -1.5707963f + f32(i * 2) * 1.2566371f;
        Float2 const p{128 + 100 * std::cos(angle), 128 + 100 * std::sin(angle)};
        if (i == 0)
            builder.MoveTo(p);
        else
            builder.LineTo(p);
    }
    builder.Close();
    return builder.ToPath();
}

TEST_F(VgGpuTest, StarsByStencilAndCoverFollowTheirFillRule)
{
    MakeRenderer(true);
    for (FillRule const rule : {FillRule::EvenOdd, FillRule::NonZero})
    {
        VGContext context;
        Configure(context);
        Frame(context, [&](VGContext& c) { c.FillPath(Pentagram(), Color{1, 1, 1, 1}, rule, false); },
              rule == FillRule::EvenOdd ? "star-evenodd" : "star-nonzero");
        // The outline winds twice round the centre. Two is even, so EvenOdd leaves a hole there,
        // while NonZero fills it. The tip sampled next is wound once and is filled under both
        // rules.
        EXPECT_EQ(At(128, 128).r, rule == FillRule::EvenOdd ? 0 : 255);
        EXPECT_EQ(At(128, 40).r, 255) << "top point";
        EXPECT_EQ(At(10, 10).r, 0);
        // Four samples resolved: an unsmoothed slanted edge has partial pixels.
        usize partial = 0;
        // Row 100 crosses slanted edges of the star. With one sample a pixel would be either 0 or
        // 255; four samples leave some at a quarter, a half or three quarters covered, and those
        // fall between the two limits.
        for (u32 x = 0; x < kSize; ++x)
        {
            int const v = At(x, 100).r;
            partial += v > 10 && v < 245 ? 1 : 0;
        }
        EXPECT_GE(partial, 2u);
    }
}

TEST_F(VgGpuTest, NestedClipPathsShowTheirIntersection)
{
    MakeRenderer(true);
    VGContext context;
    Configure(context);
    Frame(
        context,
        [](VGContext& c)
        {
            PathBuilder a;
            ShapeBuilder::BuildCircle({100, 128}, 70, a);
            PathBuilder b;
            ShapeBuilder::BuildCircle({156, 128}, 70, b);
            // On the middle row the first circle spans x 30 to 170 and the second 86 to 226, so
            // both contain 86 to 170. Of the samples, 128 lies in that stretch, 45 in the first
            // circle alone and 211 in the second alone.
            c.PushClipPath(a.ToPath());
            c.PushClipPath(b.ToPath());
            // Covers the whole target, so any shape in the result comes from the clips.
            c.FillRect({0, 0, 256, 256}, Color{0, 1, 0, 1});
            c.PopClipPath();
            c.PopClipPath();
            // Drawn after both pops, in a corner that neither circle reaches: it shows up only if
            // the clips are really gone.
            c.FillRect({0, 240, 16, 16}, Color{1, 1, 1, 1});
        },
        "clip-intersection");
    EXPECT_EQ(At(128, 128).g, 255) << "both circles";
    EXPECT_EQ(At(45, 128).g, 0) << "first circle only";
    EXPECT_EQ(At(211, 128).g, 0) << "second circle only";
    EXPECT_EQ(At(8, 248).r, 255) << "drawing after the clips is unclipped";
}

TEST_F(VgGpuTest, HalfOpaqueLayerHidesOverlapsOfItsChildren)
{
    MakeRenderer(true);
    VGContext context;
    Configure(context);
    Frame(
        context,
        [](VGContext& c)
        {
            // The children are drawn at full strength into the layer, which is then blended once
            // at 0.5. Blended one by one, the overlap would reach 0.75 red in linear light and
            // read back near 225 instead of 188.
            c.PushLayer(0.5f);
            c.FillRect({40, 40, 100, 100}, Color{1, 0, 0, 1});
            c.FillRect({90, 90, 100, 100}, Color{1, 0, 0, 1});
            c.PopLayer();
        },
        "layer-opacity");
    // Confirms that the group went through a layer of its own.
    EXPECT_EQ(renderer.LastLayerStats().layers, 1u);
    Rgba const single = At(60, 60);
    // Lies in the 90 to 140 square that both rectangles cover, while (60, 60) is in the first one
    // alone.
    Rgba const overlap = At(115, 115);
    EXPECT_NEAR(single.r, 188, 2); // half red over black, encoded
    EXPECT_NEAR(overlap.r, single.r, 1);
    EXPECT_EQ(At(20, 20).r, 0);
}

TEST_F(VgGpuTest, NotANumberOpacityDrawsNothing)
{
    // As CSS takes a calculation that comes out NaN: as 0, so nothing shows
    // and no NaN reaches the GPU.
    MakeRenderer(true);
    f32 const nan = std::numeric_limits<f32>::quiet_NaN();
    // Two routes for the same value: PushOpacity applies to the drawing that follows, while
    // PushLayer hands the opacity to a whole group. Each is popped again, so the green square that
    // comes next must be unaffected.
    std::function<void(VGContext&)> const draws[] = {
        [nan](VGContext& c)
        {
            c.PushOpacity(nan);
            c.FillRect({40, 40, 100, 100}, Color{1, 0, 0, 1});
            c.PopOpacity();
        },
        [nan](VGContext& c)
        {
            c.PushLayer(nan);
            c.FillRect({40, 40, 100, 100}, Color{1, 0, 0, 1});
            c.PopLayer();
        },
    };
    for (auto const& draw : draws)
    {
        VGContext context;
        Configure(context);
        Frame(
            context,
            [&draw](VGContext& c)
            {
                draw(c);
                c.FillRect({200, 200, 20, 20}, Color{0, 1, 0, 1});
            },
            "nan-opacity");
        // Looks at the recorded batch as well as the picture, since a NaN could reach the GPU and
        // still happen to leave black. isfinite is false for NaN and for both infinities.
        for (VGVertex const& vertex : context.GetBatch().m_vertices)
            EXPECT_TRUE(std::isfinite(vertex.color.a));
        for (VGLayer const& layer : context.GetBatch().m_layers)
            EXPECT_TRUE(std::isfinite(layer.opacity));
        Rgba const inside = At(90, 90);
        EXPECT_EQ(inside.r, 0);
        // The frame is cleared to opaque black, so an alpha of 255 shows that the rectangle did
        // not disturb that channel either.
        EXPECT_EQ(inside.a, 255) << "the clear colour stays";
        EXPECT_EQ(At(210, 210).g, 255) << "drawing after it is whole";
    }
}

TEST_F(VgGpuTest, BackdropBlurSoftensWhatIsBehindIt)
{
    MakeRenderer(true);
    VGContext context;
    Configure(context);
    Frame(
        context,
        [](VGContext& c)
        {
            c.FillRect({0, 0, 128, 256}, Color{1, 1, 1, 1});
            c.FillRect({128, 0, 128, 256}, Color{0, 0, 0, 1});
            // Covers 64 to 192 on both axes, across the black and white edge. It must come after
            // the two fills, as it blurs what has been drawn so far.
            c.DrawBackdropBlur({64, 64, 128, 128}, CornerRadii{}, 6);
        },
        "backdrop-blur");
    // Inside the rectangle the edge at x = 128 is a ramp; outside it stays sharp.
    int const left = At(124, 128).r;
    // The samples sit 4 pixels either side of the edge. White has to lose some brightness, black
    // has to gain some and their order must hold, which leaves the exact blur curve open. Row 20
    // is above the rectangle, where both must stay pure.
    int const right = At(132, 128).r;
    EXPECT_LT(left, 250);
    EXPECT_GT(right, 5);
    EXPECT_GT(left, right);
    EXPECT_EQ(At(124, 20).r, 255);
    EXPECT_EQ(At(132, 20).r, 0);
}

TEST_F(VgGpuTest, RobotoTextDrawsInsideItsLine)
{
    fonts::TrueTypeFontService service{core::DefaultAllocator(), nullptr};
    std::vector<std::uint8_t> const bytes = fonts::testing::ReadFile(fonts::testing::kRobotoPath);
    if (bytes.empty())
        GTEST_SKIP() << "Roboto is not installed";
    fonts::FontLoadOptions options = fonts::FontLoadOptions::ExtendedLatin();
    options.pixelHeight = 32.0f;
    ASSERT_EQ(service.LoadFontFromMemory(u8"Roboto", Span<u8 const>(bytes.data(), bytes.size()), options),
              core::ErrorCode::Ok);
    fonts::CachedFont* font = service.GetFont(32.0f);
    ASSERT_NE(font, nullptr);
    MakeRenderer(false);
    // Takes the service that the font came from, so the service has to outlive the context; it is
    // declared first for that.
    VGContext context(&service);
    Configure(context);
    Frame(context, [&](VGContext& c) { c.DrawText(u8"Quoravel", font, Float2{20, 140}, Color{1, 1, 1, 1}); },
          "roboto");
    usize lit = 0;
    usize outside = 0;
    for (u32 y = 0; y < kSize; ++y)
        for (u32 x = 0; x < kSize; ++x)
        {
            // The text is placed at (20, 140). The window reaches 40 pixels above that line and 10
            // below, room for 32-pixel letters and the tail of the Q.
            bool const line = y >= 100 && y < 150 && x >= 15 && x < 200;
            // The conditional picks which counter to raise. The threshold of 128 leaves out the
            // faint pixels at the edges of letters.
            if (At(x, y).r > 128)
                (line ? lit : outside) += 1;
        }
    // Both checks are needed: the first fails if no text appears, the second if glyphs land in the
    // wrong place.
    EXPECT_GT(lit, 300u);
    EXPECT_EQ(outside, 0u);
}

} // namespace
} // namespace foundation::vg::renderer::testing

namespace foundation::vg::renderer::testing
{
namespace
{

// A distance-field disc of radius 20.25 atlas pixels (range 8) drawn twice
// as large: its edge passes 40.5 device pixels from the centre, through the
// centre of pixel 164 of the row, and an outline of 4 local units (clamped
// to 0.49 of the range) widens it by about 7.8.
TEST_F(VgGpuTest, DistanceFieldGlyphEdgeAndOutline)
{
    constexpr u32 kAtlas = 64;
    constexpr f32 kRange = 8.0f;
    core::Array<u8> field;
    field.Resize(kAtlas * kAtlas * 4);
    for (u32 y = 0; y < kAtlas; ++y)
        for (u32 x = 0; x < kAtlas; ++x)
        {
            // Signed distance from the texel's centre to the circle, positive inside.
            f32 const d = 20.25f - std::hypot(f32(x) + 0.5f - 32.0f, f32(y) + 0.5f - 32.0f);
            // The edge maps to 0.5 and the range of 8 spans 4 pixels either way. A texel 2 pixels
            // inside gives 0.5 + 2 / 8 = 0.75, stored as 191; from 4 pixels on, the value stays at
            // 0 or 255.
            u8 const v = u8(std::lround(core::Clamp(0.5f + d / kRange, 0.0f, 1.0f) * 255.0f));
            // All four channels hold the same value, so a median over them gives the plain
            // distance back.
            for (u32 c = 0; c < 4; ++c)
                field[(y * kAtlas + x) * 4 + c] = v;
        }
    // Built before `field` is moved into the atlas, which leaves the array without its data. It is
    // marked linear because these are distances, not colours: decoding them as sRGB would move the
    // 0.5 edge.
    image::OwnedImageData const picture(kAtlas, kAtlas, image::PixelFormat::RGBA8, {field.Data(), field.Size()},
                                        image::ImageColorSpace::Linear);
    fonts::DistanceFieldFontAtlas atlas;
    atlas.SetPixels(kAtlas, kAtlas, std::move(field));
    atlas.SetPixelRange(kRange);
    fonts::AtlasRegion region;
    region.width = kAtlas;
    region.height = kAtlas;
    // Lifts the region by its whole height above the pen. Drawn at (30, 94), the glyph then covers
    // 30 to 94 on both axes, its centre is (62, 62), and the scale of 2 puts that at (124, 124).
    region.offsetY = -f32(kAtlas);
    region.advanceX = f32(kAtlas);
    atlas.SetRegion(1, region);
    atlas.SetGlyphFor('O', 1);
    MakeRenderer(false);
    for (bool const outline : {false, true})
    {
        VGContext context;
        Configure(context);
        Frame(
            context,
            [&](VGContext& c)
            {
                c.Scale(2, 2);
                if (outline)
                {
                    TextEffects effects;
                    effects.outlineWidth = 4.0f;
                    effects.outlineColor = Color{1, 0, 0, 1};
                    c.SetTextEffects(effects);
                }
                c.DrawText(u8"O", &atlas, &picture, Float2{30, 94}, Color{1, 1, 1, 1});
            },
            outline ? "distance-field-outline" : "distance-field");
        // Centre (124, 124); sample along the row to the right.
        ExpectNear(At(124, 124), {255, 255, 255, 255}, 1, "inside");
        // This pixel's centre is 37.5 from the middle, 3 inside the edge at 40.5, so it must be
        // solid with or without the outline.
        ExpectNear(At(124 + 37, 124), {255, 255, 255, 255}, 2, "inside the edge");
        // Half covered: 0.5 of white, sRGB-encoded.
        if (!outline)
        {
            EXPECT_NEAR(At(124 + 40, 124).g, 188, 12) << "at the edge";
        }
        if (outline)
        {
            // The clamp allows 0.49 * 8 = 3.92 atlas pixels, 7.84 on screen, so the outline ends
            // near 48.3. A distance of 44.5 is well inside the red band and 51.5 is past it.
            ExpectNear(At(124 + 44, 124), {255, 0, 0, 255}, 2, "outline");
            EXPECT_EQ(At(124 + 51, 124).r, 0) << "past the outline";
        }
        else
        {
            // 42.5 from the centre, 2 pixels beyond the plain edge, where nothing of the glyph may
            // remain.
            EXPECT_EQ(At(124 + 42, 124).g, 0) << "outside";
        }
    }
}

// Texels of an image, distinct per seed, opaque.
std::vector<u8> ImageTexels(u32 width, u32 height, u32 seed)
{
    std::vector<u8> texels(usize(width) * height * 4);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
        {
            u8* const t = texels.data() + (usize(y) * width + x) * 4;
            // The sums wrap at 256: x 100, y 50, seed 1 gives 700 + 150 + 50 = 900, stored as 132.
            // Each channel changes with x and y in its own way, so a shifted region, a swapped
            // channel or another image's texels would not match.
            t[0] = u8(x * 7 + y * 3 + seed * 50);
            t[1] = u8(x * 5 + y * 11 + seed * 90);
            t[2] = u8((x ^ y) + seed * 30);
            // Opaque, so blending leaves the other channels as they are.
            t[3] = 255;
        }
    return texels;
}

// New images' uploads go to the queue without a wait, one after another:
// the frame that draws them reads each one's own texels (a 1 MiB one, staged
// on the job system, among them), and a second frame over the same textures
// reads them again.
TEST_F(VgGpuTest, ImagesUploadedInTheirFrameDrawTheirOwnTexels)
{
    MakeRenderer(false);
    struct Picture
    {
        u32 width;
        u32 height;
        // The 128 x 128 region drawn, and where.
        u32 srcX;
        u32 srcY;
        u32 destX;
        u32 destY;
    };
    // Three quadrants of the target, one picture each. The second is 512 * 512 * 4 bytes, the 1
    // MiB one, with a region well inside it; the third's region, 32 + 128 = 160, ends exactly at
    // the picture's right edge.
    Picture const pictures[] = {{128, 128, 0, 0, 0, 0}, {512, 512, 300, 200, 128, 0}, {160, 128, 32, 0, 0, 128}};
    std::vector<std::vector<u8>> texels;
    // Held by pointer so that each image keeps its address while the vector grows and through both
    // frames, since the draws refer to the images by address.
    std::vector<std::unique_ptr<image::OwnedImageData>> images;
    for (u32 i = 0; i < std::size(pictures); ++i)
    {
        texels.push_back(ImageTexels(pictures[i].width, pictures[i].height, i + 1));
        images.push_back(std::make_unique<image::OwnedImageData>(
            pictures[i].width, pictures[i].height, image::PixelFormat::RGBA8,
            core::Span<u8 const>(texels.back().data(), texels.back().size()), image::ImageColorSpace::Srgb));
    }
    auto const draw = [&](VGContext& c)
    {
        for (u32 i = 0; i < std::size(pictures); ++i)
        {
            Picture const& p = pictures[i];
            // 128 source texels go to 128 pixels, so each pixel shows one texel and can be
            // compared directly.
            c.DrawImageSnapped(images[i].get(), {f32(p.destX), f32(p.destY), 128, 128},
                               {f32(p.srcX), f32(p.srcY), 128, 128}, Color{1, 1, 1, 1});
        }
    };
    VGContext context;
    Configure(context);
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame(context, draw, frame == 0 ? "uploaded-images" : "uploaded-images-again");
        // Finished uploads give their staging back at the next frame.
        if (frame == 1)
        {
            // The second frame brings no new images, and ReadBack already waited for the first
            // one, so no upload may still be listed.
            EXPECT_EQ(renderer.PendingUploadCount(), 0u);
        }
        for (u32 i = 0; i < std::size(pictures); ++i)
        {
            Picture const& p = pictures[i];
            // Steps of 5 and 3 thin the check to 26 * 43 = 1118 points a picture.
            for (u32 y = 0; y < 128; y += 5)
                for (u32 x = 0; x < 128; x += 3)
                {
                    // Indexes the source by its own width, not by the 128 drawn. For the second
                    // picture, x 3 and y 5 are column 303 of row 205, byte (205 * 512 + 303) * 4 =
                    // 421052.
                    u8 const* t = texels[i].data() + (usize(p.srcY + y) * p.width + p.srcX + x) * 4;
                    Rgba const got = At(p.destX + x, p.destY + y);
                    // One level of slack for decoding the sRGB texel and encoding it again on the
                    // way out.
                    ASSERT_NEAR(got.r, t[0], 1) << i << ": " << x << "," << y << " frame " << frame;
                    ASSERT_NEAR(got.g, t[1], 1) << i << ": " << x << "," << y << " frame " << frame;
                    ASSERT_NEAR(got.b, t[2], 1) << i << ": " << x << "," << y << " frame " << frame;
                }
        }
    }
}

// Textures dropped while their uploads may still run wait for them first
// (the Khronos layer would report an image destroyed in use).
TEST_F(VgGpuTest, TexturesClearedRightAfterTheirUploadsWaitForThem)
{
    MakeRenderer(false);
    std::vector<u8> const texels = ImageTexels(512, 512, 4);
    image::OwnedImageData const picture(512, 512, image::PixelFormat::RGBA8,
                                        core::Span<u8 const>(texels.data(), texels.size()),
                                        image::ImageColorSpace::Srgb);
    VGContext context;
    Configure(context);
    // Recorded directly rather than through Frame, whose read back waits for the GPU and would
    // give the upload time to finish.
    context.DrawImageSnapped(&picture, {0, 0, 128, 128}, {0, 0, 128, 128}, Color{1, 1, 1, 1});
    renderer.BeginFrame(0);
    VGRenderSlice const slice = renderer.Prepare(context.GetBatch(), 0, kSize, kSize);
    ASSERT_TRUE(slice.valid);
    // The picture's upload at least; one made before it may be running too,
    // or may have finished, as the queue went.
    ASSERT_GE(renderer.PendingUploadCount(), 1u);
    // Called with the upload possibly still running, so it has to wait before it destroys the
    // texture. Afterwards neither an upload nor a texture may be left, which the two counts
    // confirm.
    renderer.ClearTextureCache();
    EXPECT_EQ(renderer.PendingUploadCount(), 0u);
    EXPECT_EQ(renderer.CachedTextureCount(), 0u);
}

} // namespace
} // namespace foundation::vg::renderer::testing
