// Rectangles, boxes, shadows, shapes and lines: snapped, analytic or as paths.
#include "Foundation/Vg/Context.h"
#include "VgTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::vg
{
namespace
{

using testing::ExpectNear;

// The device rectangles of a batch's snapped quads, as (left, top, right, bottom).
std::vector<Rectangle> QuadEdges(VGBatch const& batch, usize firstVertex = 0)
{
    std::vector<Rectangle> quads;
    // Vertices i and i + 2 are opposite corners of a quad. The index is added to instead of
    // subtracting from the unsigned size, so an empty batch yields no quads and an incomplete
    // group at the end is left out.
    for (usize i = firstVertex; i + 3 < batch.m_vertices.Size(); i += 4)
        quads.push_back({batch.m_vertices[i].position.x, batch.m_vertices[i].position.y,
                         batch.m_vertices[i + 2].position.x, batch.m_vertices[i + 2].position.y});
    return quads;
}

TEST(VGContextShapes, SnappedRectanglesRoundToWholePixels)
{
    struct Row
    {
        Rectangle rect;
        float scale;
        std::vector<Rectangle> quads;
    };
    // Edges are rounded, not sizes, so rectangles that share an edge still meet after snapping. In
    // the scaled row 1.3 * 2 = 2.6 goes to 3 and 3.3 * 2 = 6.6 to 7, which makes it 4 pixels wide.
    Row const rows[] = {
        {{10.2f, 10.2f, 0.2f, 5}, 1, {}},                 // both x edges round to 10
        {{10.2f, 10.2f, 0.4f, 5}, 1, {{10, 10, 11, 15}}}, // 10.6 rounds to 11
        {{10.4f, 10.6f, 20, 20}, 1, {{10, 11, 30, 31}}},
        {{-2.5f, 0, 5, 1}, 1, {{-3, 0, 3, 1}}}, // halves away from zero
        {{1.3f, 1, 2, 2}, 2, {{3, 2, 7, 6}}},
    };
    for (Row const& row : rows)
    {
        VGContext context;
        context.Scale(row.scale, row.scale);
        context.FillRect(row.rect, Color::Red);
        EXPECT_EQ(QuadEdges(context.GetBatch()), row.quads) << row.rect.x;
        EXPECT_EQ(context.GetBatch().IndexCount(), 6 * row.quads.size());
    }
    VGContext rotated;
    // The rectangle is no longer aligned with the pixels, so snapping does not apply. Its four
    // corners get an inner and an outer fringe vertex each.
    rotated.Rotate(0.3f);
    rotated.FillRect({10.2f, 10.2f, 0.4f, 5}, Color::Red);
    EXPECT_EQ(rotated.GetBatch().VertexCount(), 8u) << "an anti-aliased path under a rotation";
    VGContext unsnapped;
    unsnapped.SetPixelSnapEnabled(false);
    unsnapped.FillRoundedRect({10.2f, 10.2f, 0.4f, 5}, 0.0f, Color::Red);
    EXPECT_EQ(unsnapped.GetBatch().VertexCount(), 8u) << "radii 0 are FillRect, snapping off";
}

TEST(VGContextShapes, StrokeRectBandsStraddleTheEdges)
{
    VGContext context;
    context.StrokeRect({0, 0, 10, 10}, Color::Red, 1);
    // Half of the width is 0.5, so the bands begin at -0.5 and 9.5. Halves round away from zero,
    // to -1 and 10, and each band is one pixel thick. The top and bottom bands take the corners
    // and the side bands run between them, so a translucent colour is not painted twice anywhere.
    EXPECT_EQ(QuadEdges(context.GetBatch()),
              (std::vector<Rectangle>{{-1, -1, 11, 0}, {-1, 10, 11, 11}, {-1, 0, 0, 10}, {10, 0, 11, 10}}));

    VGContext inside;
    inside.DrawBorderRect({0, 0, 10, 10}, Color::Red, 2);
    // The top and bottom bands again span the full width, and the sides fill only what remains,
    // from 2 to 8.
    EXPECT_EQ(QuadEdges(inside.GetBatch()),
              (std::vector<Rectangle>{{0, 0, 10, 2}, {0, 8, 10, 10}, {0, 2, 2, 8}, {8, 2, 10, 8}}))
        << "a border lies inside its rectangle";
}

TEST(VGContextShapes, AxisLinesSnapAndOthersStroke)
{
    struct Row
    {
        Float2 from;
        Float2 to;
        std::vector<Rectangle> quads;
    };
    // A line of width 1 at y = 5 begins at 4.5, which rounds to 5, so it covers 5 to 6. In the
    // second row the end points are swapped and the quad comes out the same.
    Row const rows[] = {
        {{0, 5}, {10, 5.0005f}, {{0, 5, 10, 6}}}, // treated as horizontal
        {{10, 5}, {0, 5}, {{0, 5, 10, 6}}},
        {{3, 0}, {3, 8}, {{3, 0, 4, 8}}},
    };
    for (Row const& row : rows)
    {
        VGContext context;
        context.DrawLine(row.from, row.to, Color::Red, 1);
        EXPECT_EQ(QuadEdges(context.GetBatch()), row.quads);
    }
    VGContext diagonal;
    diagonal.DrawLine({0, 0}, {10, 10}, Color::Red, 1);
    EXPECT_EQ(diagonal.GetBatch().VertexCount(), 8u) << "an anti-aliased stroke";
}

TEST(VGContextShapes, AnalyticBoxesMergeAndSnap)
{
    VGContext context;
    context.SetAnalyticBoxes(true);
    context.PushOpacity(0.5f);
    context.DrawBox({0, 0, 40, 20}, {100, 100, 0, 5}, Color::Red, {0.3f, 0, 2.4f, 1}, Color::Blue);
    context.DrawBox({50, 0, 40, 20}, {}, Color::Red, {}, Color::Blue);
    VGBatch& batch = context.GetBatch();
    // The boxes differ in radii and borders but share one command, because those values travel in
    // the vertices.
    ASSERT_EQ(batch.CommandCount(), 1u);
    VGCommand const boxes = batch.GetCommand(0);
    EXPECT_EQ(boxes.drawMode, VGDrawMode::Box);
    EXPECT_EQ(boxes.count, 12u);
    EXPECT_EQ(context.DrawMode(), VGDrawMode::Plain) << "the context's own draw mode is unchanged";
    VGBoxVertex const& first = batch.m_boxVertices[0];
    // The box is 20 high, so a radius of 100 is cut to 10.
    EXPECT_EQ(first.radii[0], 10.0f) << "clamped to half the smaller side";
    EXPECT_EQ(first.radii[2], 0.0f);
    EXPECT_EQ(first.borders[0], 1.0f) << "a snapped 0.3 border is one pixel";
    EXPECT_EQ(first.borders[1], 0.0f);
    EXPECT_EQ(first.borders[2], 2.0f);
    EXPECT_EQ(first.halfSize, (Float2{20, 10}));
    EXPECT_EQ(first.position, (Float2{-1, -1})) << "one pixel of margin";
    // Local coordinates count from the box's centre at (20, 10): -1 - 20 = -21 and -1 - 10 = -11.
    EXPECT_EQ(first.local, (Float2{-21, -11}));
    EXPECT_EQ(batch.m_boxVertices[2].position, (Float2{41, 21}));
    // The opacity has to reach the fill and the border colours alike, since both are stored in the
    // vertex.
    EXPECT_FLOAT_EQ(first.fill.a, 0.5f);
    EXPECT_FLOAT_EQ(first.borderColors[3].a, 0.5f);

    context.FillRect({0, 30, 5, 5}, Color::Red);
    context.DrawBox({0, 40, 10, 10}, {}, Color::Red, {}, Color::Blue);
    context.DrawBox({0, 60, 0, 10}, {}, Color::Red, {}, Color::Blue); // empty: nothing
    context.GetBatch();
    ASSERT_EQ(batch.CommandCount(), 3u) << "a rectangle between boxes splits them";
    EXPECT_EQ(batch.GetCommand(1).drawMode, VGDrawMode::Plain);
    // Box vertices are counted by themselves, six per box. The third command therefore starts at
    // 12, whatever the rectangle in between added to the ordinary buffers.
    EXPECT_EQ(batch.GetCommand(2).first, 12u);
    EXPECT_EQ(batch.GetCommand(2).count, 6u);
}

TEST(VGContextShapes, UnsnappedBoxesCarryLocalUnits)
{
    VGContext context;
    context.SetAnalyticBoxes(true);
    // The transform called last acts first on a point: it is scaled, then turned, then moved.
    context.Translate(100, 0);
    context.Rotate(core::kHalfPi);
    context.Scale(2, 2);
    context.DrawBox({0, 0, 10, 4}, {1, 1, 1, 1}, Color::Red, {0.3f, 0, 0, 0}, Color::Blue);
    VGBatch& batch = context.GetBatch();
    ASSERT_EQ(batch.m_boxVertices.Size(), 6u);
    VGBoxVertex const& corner = batch.m_boxVertices[0];
    EXPECT_EQ(corner.borders[0], 0.3f) << "not snapped under a rotation";
    EXPECT_EQ(corner.halfSize, (Float2{5, 2}));
    ExpectNear(corner.local, {-5.5f, -2.5f}); // half a local unit is one device pixel
    // The corner (0, 0) with its margin is (-0.5, -0.5). Scaling gives (-1, -1), the quarter turn
    // (1, -1) and the translation (101, -1).
    ExpectNear(corner.position, {100 + 2 * 0.5f, -2 * 0.5f}, 1e-4f);
}

TEST(VGContextShapes, TessellatedBoxesFillTheRingOncePerColour)
{
    Rectangle const rect{0, 0, 40, 30};
    // The widths run top, right, bottom, left: the 2 shows in the height of the first side's clip
    // and the 5 in the width of the last one's.
    BorderWidths const widths{2, 3, 4, 5};
    struct Row
    {
        BorderColors colors;
        u64 commands;
    };
    // With one colour the ring is filled in one go and joins the fill. With different colours each
    // visible side needs its own clip, and with it a command.
    Row const rows[] = {
        {{Color::Red, Color::Red, Color::Red, Color::Red}, 1},                  // fill and ring share a command
        {{Color::Red, Color::Green, Color::Blue, Color::Black}, 5},             // fill, four clipped rings
        {{Color::Red, Color::Transparent, Color::Blue, Color::Transparent}, 3}, // transparent sides skipped
        {{Color::Transparent, Color::Transparent, Color::Transparent, Color::Transparent}, 1},
    };
    for (Row const& row : rows)
    {
        VGContext context;
        context.DrawBox(rect, {6, 6, 6, 6}, Color::White, widths, row.colors);
        VGBatch& batch = context.GetBatch();
        EXPECT_EQ(batch.CommandCount(), row.commands);
        if (row.commands == 5)
        {
            // Without stencil fills each side's clip falls back to its quadrilateral's bounds.
            EXPECT_EQ(batch.GetCommand(1).clipMode, 1u);
            EXPECT_EQ(batch.GetCommand(1).clipRect, (Rectangle{0, 0, 40, 2}));
            EXPECT_EQ(batch.GetCommand(4).clipRect, (Rectangle{0, 0, 5, 30}));
        }
    }
}

TEST(VGContextShapes, BoxShadowsAreFourQuadrants)
{
    VGContext context;
    context.FillBoxShadow({0, 0, 40, 20}, {4, 4, 30, 0}, 4, Color{0, 0, 0, 0.5f}, false);
    VGBatch& batch = context.GetBatch();
    ASSERT_EQ(batch.VertexCount(), 16u);
    EXPECT_EQ(batch.IndexCount(), 24u);
    ASSERT_EQ(batch.CommandCount(), 1u);
    EXPECT_EQ(batch.GetCommand(0).drawMode, VGDrawMode::BoxShadow);
    EXPECT_EQ(context.DrawMode(), VGDrawMode::Plain);
    // Top-left quadrant: sigma 2, extent 6, radius 4.
    EXPECT_EQ(batch.m_vertices[0].position, (Float2{20, 10}));
    // The blur of 4 gives sigma 2, and the coordinate counts sigmas outward from the centre of the
    // corner's circle at (4, 4). At the box's centre that is (4 - 20) / 2 = -8 and (4 - 10) / 2 =
    // -3, at the outer vertex (4 + 6) / 2 = 5.
    EXPECT_EQ(batch.m_vertices[0].uv, (Float2{-8, -3}));
    EXPECT_EQ(batch.m_vertices[2].position, (Float2{-6, -6}));
    EXPECT_EQ(batch.m_vertices[2].uv, (Float2{5, 5}));
    // Coverage carries the radius in sigmas, 4 / 2 = 2. The bottom-right quadrant starts at vertex
    // 8, where 30 is cut to 10 and gives 5.
    EXPECT_EQ(batch.m_vertices[0].coverage, 2.0f);
    EXPECT_EQ(batch.m_vertices[8].coverage, 5.0f) << "a radius past the half size is cut to it";
    EXPECT_EQ(batch.m_vertices[0].color.a, 0.5f);

    VGContext inset;
    inset.FillBoxShadow({0, 0, 40, 20}, {4, 4, 4, 4}, 4, Color::Black, true);
    VGBatch& insetBatch = inset.GetBatch();
    EXPECT_EQ(insetBatch.m_vertices[2].position, (Float2{0, 0})) << "an inset shadow covers the box";
    // The sign marks an inset shadow, and the magnitude is still the radius in sigmas.
    EXPECT_EQ(insetBatch.m_vertices[0].coverage, -2.0f);

    VGContext none;
    // Without blur an inset shadow has nothing to show inside the box, while the outer one below
    // is simply the rectangle.
    none.FillBoxShadow({0, 0, 40, 20}, {}, 0, Color::Black, true);
    none.FillBoxShadow({0, 0, 40, 20}, {}, 4, Color::Transparent, false);
    EXPECT_EQ(none.GetBatch().VertexCount(), 0u);
    none.FillBoxShadow({0, 0, 40, 20}, {}, 0, Color::Black, false);
    EXPECT_EQ(QuadEdges(none.GetBatch()), (std::vector<Rectangle>{{0, 0, 40, 20}})) << "a plain fill";
}

TEST(VGContextShapes, ShapesAndPolygonsFillAsPaths)
{
    VGContext context;
    context.FillCircle({0, 0}, 10, Color::Red);
    context.FillRegularPolygon({0, 0}, 10, 2, Color::Red);
    context.FillStar({0, 0}, 10, 4, 5, Color::Red);
    VGBatch& batch = context.GetBatch();
    // Five points make ten corners, and two vertices per corner give the star's 20. The circle's
    // arc has to supply the rest.
    EXPECT_GT(batch.VertexCount(), 20u + 20u);
    EXPECT_EQ(batch.CommandCount(), 1u);

    Float2 const triangle[] = {{0, 0}, {10, 0}, {0, 10}};
    // Two points enclose no area. The same array with all three follows below.
    context.FillPolygon(Span<Float2 const>(triangle, 2), Color::Red);
    context.BeginPath();
    // An unfinished path that the polygon has to replace. If it were kept, the current point and
    // the later fill would show it.
    context.MoveTo(50, 50);
    context.FillPolygon(Span<Float2 const>(triangle, 3), Color::Red);
    EXPECT_EQ(context.CurrentPoint(), (Float2{0, 0})) << "the current path holds the polygon";
    usize const before = context.GetBatch().VertexCount();
    context.Fill(Color::Red, FillRule::EvenOdd, true);
    EXPECT_EQ(context.GetBatch().VertexCount(), before + 6) << "the polygon again, with its fringe";
}

TEST(VGContextShapes, RoundedStrokesSnapTheirCentreLine)
{
    VGContext context;
    context.StrokeRoundedRect({0.3f, 0.3f, 10, 10}, 0.0f, Color::Red, 1);
    VGBatch& batch = context.GetBatch();
    // Four corners with four vertices each: the band has an inner and an outer edge, and both have
    // a fringe.
    ASSERT_EQ(batch.VertexCount(), 16u);
    float minX = 100;
    float maxX = -100;
    for (VGVertex const& vertex : batch.m_vertices)
    {
        minX = core::Min(minX, vertex.position.x);
        maxX = core::Max(maxX, vertex.position.x);
    }
    // The centre line snaps to 0.5 and 10.5, so the stroke's outer edges are at 0 and 11. Half of
    // the 0.75 fringe reaches 0.375 past them.
    EXPECT_NEAR(minX, -0.375f, 1e-4f) << "band 0..1 with its fringe";
    EXPECT_NEAR(maxX, 11.375f, 1e-4f);

    VGContext analytic;
    analytic.SetAnalyticBoxes(true);
    analytic.StrokeRoundedRect({0, 0, 10, 10}, {2, 0, 2, 2}, Color::Red, 2);
    VGBoxVertex const& box = analytic.GetBatch().m_boxVertices[0];
    // The stroke is drawn as a box with a border and no fill. Its outer edge lies half the width
    // further out, so the half size is 5 + 1 and a radius of 2 grows to 3, but a sharp corner
    // stays sharp at 0.
    EXPECT_EQ(box.halfSize, (Float2{6, 6}));
    EXPECT_EQ(box.radii[0], 3.0f);
    EXPECT_EQ(box.radii[1], 0.0f);
    EXPECT_EQ(box.borders[0], 2.0f);
    EXPECT_EQ(box.fill, Color::Transparent);
}

} // namespace
} // namespace foundation::vg
