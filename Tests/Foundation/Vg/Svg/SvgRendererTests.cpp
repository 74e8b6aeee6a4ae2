// Drawing documents: the fit, transforms, opacity, tint, paint, gradients in
// bounding-box units and upright text. Expectations are batches drawn
// directly into a second context.
#include "../../Fonts/TrueType/TestFonts.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Svg/Loader.h"
#include "Foundation/Vg/Svg/Renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::vg::svg
{
namespace
{

// Turns SVG text into a document. A failed load is recorded with the text that caused it and gives
// an empty document, because a gtest ASSERT cannot be used in a function that returns a value.
SVGDocument RendererLoad(std::string const& text)
{
    Result<SVGDocument, ErrorCode> result =
        SVGLoader::Load(StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
    EXPECT_TRUE(result.HasValue()) << text;
    return result.HasValue() ? std::move(result).Value() : SVGDocument();
}

// Spans every vertex of the batch, the anti-aliasing fringe included, so the result is slightly
// larger than the drawn shape. A batch without vertices gives a position of 1e30 and a negative
// size, which no expectation here can match.
Rectangle VertexBounds(VGBatch& batch)
{
    // The bounds start inverted, so the first vertex replaces all four values.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (VGVertex const& v : batch.GetVertexData())
    {
        x0 = core::Min(x0, v.position.x);
        y0 = core::Min(y0, v.position.y);
        x1 = core::Max(x1, v.position.x);
        y1 = core::Max(y1, v.position.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Compares two batches vertex by vertex, so both must have drawn the same things in the same order
// and with the same context settings. Position, texture coordinate, red and alpha are compared.
// The ASSERTs leave only this function, and the calling test goes on.
void ExpectSameVertices(VGBatch& actual, VGBatch& expected, char const* what)
{
    Span<VGVertex> const a = actual.GetVertexData();
    Span<VGVertex> const e = expected.GetVertexData();
    ASSERT_EQ(a.Size(), e.Size()) << what;
    // Two empty batches would agree on everything, so a drawing that produced nothing must fail
    // here.
    ASSERT_GT(a.Size(), 0u) << what;
    for (usize i = 0; i < a.Size(); ++i)
    {
        EXPECT_NEAR(a[i].position.x, e[i].position.x, 1e-3f) << what << " " << i;
        EXPECT_NEAR(a[i].position.y, e[i].position.y, 1e-3f) << what << " " << i;
        EXPECT_NEAR(a[i].uv.x, e[i].uv.x, 1e-3f) << what << " " << i;
        EXPECT_NEAR(a[i].uv.y, e[i].uv.y, 1e-3f) << what << " " << i;
        EXPECT_NEAR(a[i].color.a, e[i].color.a, 1e-4f) << what << " " << i;
        EXPECT_NEAR(a[i].color.r, e[i].color.r, 1e-4f) << what << " " << i;
    }
}

// Each axis is scaled on its own and the aspect ratio is not kept: 24 x 24 into 48 x 24 is scaled
// by 2 across and 1 down. The second document gives no width, so x keeps scale 1 and the rectangle
// stays 10 wide from x = 5, while 20 / 10 doubles its height.
TEST(SvgRenderer, FitStretchesAndFallsBackToScaleOne)
{
    struct Case
    {
        char const* svg;
        Rectangle target;
        // Bounds the shape should cover in the target's coordinates, before the fringe is added.
        Rectangle drawn;
    };
    Case const cases[] = {
        {"<svg width='24' height='24'><rect width='24' height='24'/></svg>", {0, 0, 48, 24}, {0, 0, 48, 24}},
        {"<svg height='10'><rect width='10' height='10'/></svg>", {5, 0, 100, 20}, {5, 0, 10, 20}},
    };
    for (Case const& c : cases)
    {
        SVGDocument const doc = RendererLoad(c.svg);
        VGContext context;
        SVGRenderer::Render(context, doc, c.target, {});
        Rectangle const drawn = VertexBounds(context.GetBatch());
        // The fill's fringe reaches about half a pixel out.
        EXPECT_NEAR(drawn.x, c.drawn.x, 1.0f) << c.svg;
        // The fringe sticks out on both sides, so a size may differ by twice as much as an edge.
        EXPECT_NEAR(drawn.width, c.drawn.width, 2.0f) << c.svg;
        EXPECT_NEAR(drawn.height, c.drawn.height, 2.0f) << c.svg;
    }
    // A document without elements must draw nothing and must also put the transform back. The fit
    // here would be 50 / 10 = 5, so a scale left behind would show in the first matrix element.
    VGContext context;
    Float4x4 const before = context.GetTransform();
    SVGRenderer::Render(context, SVGDocument(10, 10), {0, 0, 50, 50}, {});
    EXPECT_TRUE(context.GetBatch().IsEmpty());
    EXPECT_EQ(context.GetTransform().m[0], before.m[0]);
}

// A point goes through the innermost transform first. The rect's corner (1, 1) becomes (3, 3) by
// its own scale, (13, 3) by the group's translation and (26, 6) by the document's scale of 2.
// Translating before scaling would put it at x = 66 instead.
TEST(SvgRenderer, ElementTransformAppliesFirst)
{
    SVGDocument const doc = RendererLoad(
        "<svg width='10' height='10'><g transform='translate(10 0)'><rect width='1' height='1' transform='scale(3)'/></g></svg>");
    VGContext svg;
    // Both contexts need the same fill mode, since a different one could yield other vertices for
    // the same shape.
    svg.SetStencilFills(true);
    SVGRenderer::Render(svg, doc, {0, 0, 20, 20}, {});
    VGContext direct;
    direct.SetStencilFills(true);
    // Document scale 2, then the group's translation, then the rect's scale.
    direct.Scale(2, 2);
    direct.Translate(10, 0);
    direct.Scale(3, 3);
    // The rect names no fill, so black is expected. The path comes from the loaded document, which
    // leaves the transforms as the only thing that can differ.
    direct.FillPath(*doc.elements[0].children[0].path, Color::Black, FillRule::EvenOdd, true);
    ExpectSameVertices(svg.GetBatch(), direct.GetBatch(), "nested transforms");
}

// Nested group opacities multiply: 0.5 * 0.5 leaves an alpha of 0.25 on the rect inside both
// groups.
TEST(SvgRenderer, OpacityMultipliesThroughGroups)
{
    SVGDocument const doc = RendererLoad("<svg width='10' height='10'>"
                                         "<g opacity='0.5'><g opacity='0.5'><rect width='5' height='5'/></g></g>"
                                         "<g opacity='0'><rect width='5' height='5' fill='red'/></g>"
                                         "</svg>");
    VGContext context;
    context.SetStencilFills(true);
    SVGRenderer::Render(context, doc, {0, 0, 10, 10}, {});
    VGBatch& batch = context.GetBatch();
    ASSERT_GT(batch.VertexCount(), 0u);
    for (VGVertex const& v : batch.GetVertexData())
    {
        // Red is used only inside the invisible group, so a red component in any vertex would
        // betray that the group was drawn.
        EXPECT_EQ(v.color.r, 0.0f) << "the opacity 0 group draws nothing";
        // This is just an upper limit for all vertices; the exact product is checked on the last
        // vertex below.
        EXPECT_LE(v.color.a, 0.25f + 1e-6f);
    }
    EXPECT_NEAR(batch.GetVertexData()[batch.VertexCount() - 1].color.a, 0.25f, 1e-6f);
    // The opacity pushed for the groups must be gone after drawing, or later drawing in the same
    // context would be faded.
    EXPECT_EQ(context.Opacity(), 1.0f);
}

// Covers which of the two paints an element gets. Without attributes it is filled black and not
// stroked, a stroke width of 0 counts as no stroke, and a fill that refers to an unknown id falls
// back to black.
TEST(SvgRenderer, FillAndStrokeChoices)
{
    struct Case
    {
        char const* element;
        bool filled;
        bool stroked;
    };
    Case const cases[] = {
        {"<rect width='5' height='5'/>", true, false},
        {"<rect width='5' height='5' fill='none' stroke='red'/>", false, true},
        {"<rect width='5' height='5' stroke='red' stroke-width='0'/>", true, false},
        {"<rect width='5' height='5' fill='url(#missing)' stroke='blue' stroke-linejoin='round'/>", true, true},
    };
    for (Case const& c : cases)
    {
        SVGDocument const doc = RendererLoad(std::string("<svg>") + c.element + "</svg>");
        SVGElement const& element = doc.elements[0];
        VGContext svg;
        // Neither the document nor the target has a size, so the drawing keeps its own units and
        // can be compared with a path drawn without a transform.
        SVGRenderer::Render(svg, doc, {0, 0, 0, 0}, {});
        VGContext direct;
        // The fill must come before the stroke here, because the comparison depends on the order
        // of the vertices.
        if (c.filled)
            direct.FillPath(*element.path, Color::Black, FillRule::EvenOdd, true);
        if (c.stroked)
        {
            // The width stays at the style's default: the stroked rows name no stroke-width, so
            // that default has to agree with the one the loader assumes.
            StrokeStyle style;
            style.cap = element.lineCap;
            style.join = element.lineJoin;
            direct.StrokePath(*element.path, *element.stroke, style, {}, true);
        }
        ExpectSameVertices(svg.GetBatch(), direct.GetBatch(), c.element);
    }
}

// In bounding-box units, the default, coordinates from 0 to 1 span the path's bounds: x1 = 0 and
// x2 = 1 become x = 10 and x = 110. With userSpaceOnUse the numbers are taken as they stand. A
// default radial gradient is centred at (60, 45), and its radius is half of sqrt((100² + 50²) /
// 2), which is 39.528.
TEST(SvgRenderer, GradientsInBoundingBoxAndUserUnits)
{
    struct Case
    {
        // Only the opening tag; the loop adds the same two stops and the matching end tag.
        char const* gradient;
        bool radial;
        Float2 a;   // start or centre
        Float2 b;   // end, or (radius, 0)
        VGGradientSpread spread;
    };
    // The path is the 100 x 50 rectangle at (10, 20).
    Case const cases[] = {
        {"<linearGradient id='g'>", false, {10, 20}, {110, 20}, VGGradientSpread::Pad},
        {"<linearGradient id='g' x1='0' y1='0' x2='0' y2='1' spreadMethod='repeat'>", false, {10, 20}, {10, 70},
         VGGradientSpread::Repeat},
        {"<linearGradient id='g' x1='5' y1='6' x2='7' y2='8' gradientUnits='userSpaceOnUse'>", false, {5, 6},
         {7, 8}, VGGradientSpread::Pad},
        {"<radialGradient id='g' spreadMethod='reflect'>", true, {60, 45}, {39.528470f, 0},
         VGGradientSpread::Reflect},
        {"<radialGradient id='g' cx='30' cy='40' r='20' gradientUnits='userSpaceOnUse'>", true, {30, 40}, {20, 0},
         VGGradientSpread::Pad},
    };
    for (Case const& c : cases)
    {
        std::string const closing = c.radial ? "</radialGradient>" : "</linearGradient>";
        // The rect stands before the gradient it refers to, so the reference has to resolve
        // whatever the order in the document.
        SVGDocument const doc = RendererLoad(std::string("<svg><rect x='10' y='20' width='100' height='50' fill='url(#g)'/>") +
                                             c.gradient + "<stop offset='0' stop-color='red'/>"
                                             "<stop offset='1' stop-color='blue'/>" + closing + "</svg>");
        VGContext svg;
        // With per-pixel gradients off in both contexts the ramp ends up in the vertex colours,
        // where the comparison can see it.
        svg.SetPerPixelGradients(false);
        SVGRenderer::Render(svg, doc, {0, 0, 0, 0}, {});
        VGContext direct;
        direct.SetPerPixelGradients(false);
        Path const& path = *doc.elements[0].path;
        if (c.radial)
        {
            // For radial rows the x of the second point holds the radius.
            VGRadialGradientFill fill(c.a, c.b.x);
            fill.AddStop(0, Color::Red);
            fill.AddStop(1, Color::Blue);
            fill.spread = c.spread;
            direct.FillPath(path, fill, FillRule::EvenOdd, true);
        }
        else
        {
            VGLinearGradientFill fill(c.a, c.b);
            fill.AddStop(0, Color::Red);
            fill.AddStop(1, Color::Blue);
            fill.spread = c.spread;
            direct.FillPath(path, fill, FillRule::EvenOdd, true);
        }
        ExpectSameVertices(svg.GetBatch(), direct.GetBatch(), c.gradient);
        VGBatch& batch = svg.GetBatch();
        ASSERT_GT(batch.CommandCount(), 0u);
        // The spread also travels on the draw command, which the vertex comparison does not look
        // at.
        EXPECT_EQ(batch.GetCommand(batch.CommandCount() - 1).spread, c.spread) << c.gradient;
    }
}

// Roboto through the TrueType service; the text tests skip without it.
struct RendererRoboto
{
    fonts::TrueTypeFontService service{core::DefaultAllocator(), nullptr};
    // Stays false when the font file cannot be read or the service refuses it, so tests must look
    // at it before they rely on text.
    bool ready = false;

    RendererRoboto()
    {
        std::vector<std::uint8_t> const bytes = fonts::testing::ReadFile(fonts::testing::kRobotoPath);
        if (bytes.empty())
            return;
        fonts::FontLoadOptions options = fonts::FontLoadOptions::ExtendedLatin();
        options.pixelHeight = 20.0f;
        ready = service.LoadFontFromMemory(u8"Roboto", Span<u8 const>(bytes.data(), bytes.size()), options) ==
                core::ErrorCode::Ok;
    }
};

// A tint replaces the colour of everything drawn: the red gradient, the blue stroke and the green
// text must all come out with the tint's red, green and blue.
TEST(SvgRenderer, TintRecoloursGradientsStrokesAndText)
{
    RendererRoboto roboto;
    SVGDocument const doc = RendererLoad("<svg width='100' height='100'>"
                                         "<linearGradient id='g'><stop offset='0' stop-color='red'/></linearGradient>"
                                         "<rect width='50' height='50' fill='url(#g)' stroke='blue' stroke-width='2'/>"
                                         "<text x='10' y='80' fill='green'>Ab</text></svg>");
    // Without the font the context gets no service, and the shapes are still drawn and checked.
    VGContext context(roboto.ready ? &roboto.service : nullptr);
    Color const tint{0.25f, 0.5f, 0.75f, 1.0f};
    SVGRenderer::Render(context, doc, {0, 0, 100, 100}, tint);
    VGBatch& batch = context.GetBatch();
    ASSERT_GT(batch.VertexCount(), 0u);
    for (VGVertex const& v : batch.GetVertexData())
    {
        EXPECT_FLOAT_EQ(v.color.r, 0.25f);
        EXPECT_FLOAT_EQ(v.color.g, 0.5f);
        EXPECT_FLOAT_EQ(v.color.b, 0.75f);
    }
    // The skip comes after the colour checks, so a machine without the font still tests the
    // shapes.
    if (!roboto.ready)
        GTEST_SKIP() << "Roboto is not installed: the text part is not checked";
    // The same document in a context without fonts draws the shapes alone, so the additional
    // vertices in the first batch can only come from the text.
    VGContext shapesOnly;
    SVGRenderer::Render(shapesOnly, doc, {0, 0, 100, 100}, tint);
    EXPECT_GT(batch.VertexCount(), shapesOnly.GetBatch().VertexCount()) << "the text was drawn too";
}

// The transform moves a text's anchor and scales its size, but the glyphs are not turned. Rotating
// (10, 20) by 90 degrees gives (-20, 10), and the expected text there is drawn level. A scale of 2
// moves the anchor to (20, 40) and asks for the font at 20 pixels instead of 10.
TEST(SvgRenderer, TextIsUprightAtTheTransformedAnchor)
{
    RendererRoboto roboto;
    if (!roboto.ready)
        GTEST_SKIP() << "Roboto is not installed";
    struct Case
    {
        char const* text;
        float pixelSize;
        Float2 anchor; // device point before the anchor shift
        // 0 starts the text at the anchor, 1 centres it there and 2 ends it there.
        u32 anchorKind;
    };
    Case const cases[] = {
        {"<text x='10' y='20' font-size='10' transform='rotate(90)'>Ab</text>", 10, {-20, 10}, 0},
        {"<text x='10' y='20' font-size='10' transform='scale(2)' text-anchor='middle'>Ab</text>", 20, {20, 40}, 1},
        {"<text x='10' y='20' font-size='10' text-anchor='end'>Ab</text>", 10, {10, 20}, 2},
    };
    for (Case const& c : cases)
    {
        SVGDocument const doc = RendererLoad(std::string("<svg>") + c.text + "</svg>");
        VGContext svg(&roboto.service);
        SVGRenderer::Render(svg, doc, {0, 0, 0, 0}, {});
        fonts::CachedFont* font = roboto.service.GetFont(c.pixelSize);
        ASSERT_NE(font, nullptr);
        float const width = font->font->MeasureString(u8"Ab");
        Float2 point = c.anchor;
        // The shift uses the width measured at the final pixel size, so it is applied after the
        // transform: half the width for a centred text, all of it for one that ends at the anchor.
        point.x -= c.anchorKind == 2 ? width : (c.anchorKind == 1 ? width * 0.5f : 0.0f);
        VGContext direct(&roboto.service);
        direct.DrawText(u8"Ab", font, point, Color::Black);
        ExpectSameVertices(svg.GetBatch(), direct.GetBatch(), c.text);
    }
    // Without a font service the shapes still draw.
    SVGDocument const doc = RendererLoad("<svg><rect width='5' height='5'/><text>Ab</text></svg>");
    // The text element must be passed over quietly and add no vertices, as the reference holds the
    // rectangle only.
    VGContext bare;
    SVGRenderer::Render(bare, doc, {0, 0, 0, 0}, {});
    VGContext reference;
    reference.FillPath(*doc.elements[0].path, Color::Black, FillRule::EvenOdd, true);
    ExpectSameVertices(bare.GetBatch(), reference.GetBatch(), "no font service");
}

} // namespace
} // namespace foundation::vg::svg
