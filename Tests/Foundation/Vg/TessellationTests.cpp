// Polygon triangulation and path fills with anti-aliasing fringes.
#include "Foundation/Vg/Fills.h"
#include "Foundation/Vg/Shapes.h"
#include "Foundation/Vg/Tessellation.h"
#include "VgTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::vg
{
namespace
{

using testing::Points;
using testing::View;

// Sum of the triangles' areas; every triangle must have positive orientation.
float CoveredArea(Span<Float2 const> points, Array<u32> const& indices, u32 base = 0)
{
    // Indices may be offset by the number of vertices that stood before the polygon, so `base` is
    // taken off before a point is looked up. An index below `base` would wrap around, as both are
    // unsigned.
    float sum = 0.0f;
    for (usize i = 0; i + 2 < indices.Size(); i += 3)
    {
        float const area = testing::SignedTriangleArea(points[indices[i] - base], points[indices[i + 1] - base],
                                                       points[indices[i + 2] - base]);
        // Zero is allowed, so a degenerate triangle passes; only a flipped one fails.
        EXPECT_GE(area, 0.0f) << "triangle " << i / 3;
        sum += area;
    }
    return sum;
}

// The sign of the area tells the winding: the same square gives 100 one way round and -100 the
// other. Convexity must not depend on that sign.
TEST(Triangulator, AreasConvexityAndPointTests)
{
    Array<Float2> const counter = Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Array<Float2> const clockwise = Points({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    Array<Float2> const ell = Points({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}});
    Array<Float2> const collinear = Points({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(Triangulator::PolygonArea(View(counter)), 100.0f);
    EXPECT_EQ(Triangulator::PolygonArea(View(clockwise)), -100.0f);
    EXPECT_EQ(Triangulator::PolygonArea({}), 0.0f);
    EXPECT_TRUE(Triangulator::IsConvexPolygon(View(counter)));
    EXPECT_TRUE(Triangulator::IsConvexPolygon(View(clockwise)));
    EXPECT_TRUE(Triangulator::IsConvexPolygon(View(collinear))) << "collinear runs are ignored";
    // The corner at (10, 10) turns against the other five, which makes the L concave.
    EXPECT_FALSE(Triangulator::IsConvexPolygon(View(ell)));
    // Two points enclose nothing and so do not count as a convex polygon.
    EXPECT_FALSE(Triangulator::IsConvexPolygon(Span<Float2 const>(counter.Data(), 2)));
    EXPECT_TRUE(Triangulator::PointInTriangle({5, 0}, {0, 0}, {10, 0}, {0, 10})) << "edges count as inside";
    // The slanted edge runs along x + y = 10, and (6, 6) adds up to 12, so it lies beyond that
    // edge.
    EXPECT_FALSE(Triangulator::PointInTriangle({6, 6}, {0, 0}, {10, 0}, {0, 10}));
    EXPECT_TRUE(Triangulator::IsConvex({0, 0}, {10, 0}, {10, 10}));
    EXPECT_EQ(Triangulator::MaxX(View(ell)), 20.0f);
    // With no points the result is the lowest float, the neutral start for a maximum: any real x
    // replaces it.
    EXPECT_EQ(Triangulator::MaxX({}), -3.4028235e38f);
}

// A simple outline of n points needs n - 2 triangles: 2 for a square, 4 for the L and 12 for the
// star, whose 7 tips and 7 notches make 14 points. The clockwise rows check that the triangles
// come out with positive orientation whatever the winding of the input.
TEST(Triangulator, TrianglesHavePositiveOrientationAndCoverTheOutline)
{
    PathBuilder star;
    ShapeBuilder::BuildStar({0, 0}, 50, 20, 7, star);
    Array<FlattenedSubPath> starOutline;
    // The star has straight edges only, so flattening yields its corners and the tolerance plays
    // no part.
    PathFlattener::Flatten(star.ToPath(), 0.05f, starOutline);

    struct Row
    {
        Array<Float2> points;
        usize triangles;
    };
    Row const rows[] = {
        {Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 2},
        {Points({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), 2},                     // clockwise
        {Points({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}), 4}, // the L
        {Points({{0, 0}, {0, 20}, {10, 20}, {10, 10}, {20, 10}, {20, 0}}), 4}, // the L clockwise
        {starOutline[0].m_points, 12},
    };
    for (Row const& row : rows)
    {
        Array<u32> indices;
        // A base of 5 rather than 0 shows whether the offset is really added to every index.
        Triangulator::Triangulate(View(row.points), FillRule::EvenOdd, indices, 5);
        EXPECT_EQ(indices.Size(), 3 * row.triangles);
        // The triangles' areas are summed without a sign problem, since none is negative, while
        // the outline's area may be negative and needs Abs. Equal sums alone would not notice one
        // triangle outside the outline making up for a gap inside, hence the centroid check that
        // follows.
        EXPECT_NEAR(CoveredArea(View(row.points), indices, 5), core::Abs(Triangulator::PolygonArea(View(row.points))),
                    1e-2f);
        // No triangle lies outside: every centroid is inside the outline.
        Path const outline = [&]
        {
            // Rebuilds the row's points as a closed path, because the containment test belongs to
            // Path and not to the point array.
            PathBuilder builder;
            builder.MoveTo(row.points[0]);
            for (usize i = 1; i < row.points.Size(); ++i)
                builder.LineTo(row.points[i]);
            builder.Close();
            return builder.ToPath();
        }();
        for (usize i = 0; i < indices.Size(); i += 3)
        {
            Float2 const centroid =
                (row.points[indices[i] - 5] + row.points[indices[i + 1] - 5] + row.points[indices[i + 2] - 5]) / 3.0f;
            EXPECT_TRUE(outline.Contains(centroid, FillRule::NonZero)) << centroid.x << "," << centroid.y;
        }
    }
    // Fewer than three points must leave the index array untouched. The temporary point array
    // lives until the call is over, which is long enough for the view of it.
    Array<u32> none;
    Triangulator::Triangulate(View(Points({{0, 0}, {1, 1}})), FillRule::NonZero, none, 0);
    EXPECT_TRUE(none.IsEmpty());
}

// Four points allow two triangles at most, so there may be no more than 6 indices. The exact
// result is left open; what counts is that clipping ends, gives whole triangles and yields at
// least one.
TEST(Triangulator, RingWithoutAnEarEndsAsAFan)
{
    // A bow tie: turns of both signs, and no vertex is an ear of positive orientation.
    Array<Float2> const bowTie = Points({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    Array<u32> indices;
    Triangulator::Triangulate(View(bowTie), FillRule::NonZero, indices, 0);
    EXPECT_EQ(indices.Size() % 3, 0u);
    EXPECT_LE(indices.Size(), 6u) << "clipping stops instead of looping";
    EXPECT_GE(indices.Size(), 3u);
}

// A hole is joined to the outline by a bridge walked in both directions, which turns the two rings
// into one. The four outline points and four hole points grow by two, since both ends of the
// bridge appear twice: 4 + 4 + 2 = 10.
TEST(Triangulator, HolesAreBridgedFromTheirRightmostPoint)
{
    Array<Float2> const outline = Points({{0, 0}, {30, 0}, {30, 30}, {0, 30}});
    // The hole is wound against the outline. The expected ring keeps the hole's own order, so this
    // direction matters for the merged polygon.
    Array<Float2> const hole = Points({{10, 10}, {10, 20}, {20, 20}, {20, 10}});
    // MergeHole edits its first argument, so it works on a copy and the outline stays as it is for
    // the second half of the test.
    Array<Float2> polygon = outline;
    Triangulator::MergeHole(polygon, View(hole));
    // The nearest outline point to the hole's first rightmost point (20, 20) is (30, 30).
    std::vector<Float2> const merged(polygon.begin(), polygon.end());
    EXPECT_EQ(merged,
              (std::vector<Float2>{
                  {0, 0}, {30, 0}, {30, 30}, {20, 20}, {20, 10}, {10, 10}, {10, 20}, {20, 20}, {30, 30}, {0, 30}}));

    Span<Float2 const> holes[] = {View(hole)};
    Array<u32> indices;
    Array<Float2> positions;
    // An entry that is already there must be kept: the 10 merged points follow it, which makes 11
    // positions and moves the smallest valid index to 1.
    positions.PushBack({99, 99});
    Triangulator::TriangulateWithHoles(View(outline), Span<Span<Float2 const>>(holes, 1), FillRule::EvenOdd, indices,
                                       positions);
    EXPECT_EQ(positions.Size(), 11u);
    for (u32 const index : indices)
        EXPECT_GE(index, 1u) << "offset by the first new position";
}

// To keep the fringe one unit wide along both edges, a corner's normal needs the length 1 /
// sin(half the angle). For 90 degrees that is 1.414. For 20 degrees it would be 5.76 and is held
// at 3, and for 10 degrees, where it would be 11.5, the expected length drops to 1.
TEST(FillTessellator, FringeNormalsKeepTheWidthUpToACap)
{
    struct Row
    {
        float interiorDegrees;
        float length;
    };
    Row const rows[] = {{90, core::Sqrt(2.0f)}, {20, 3}, {10, 1}};
    for (Row const& row : rows)
        for (bool const flip : {false, true})
        {
            float const half = row.interiorDegrees * 0.5f * core::kDegToRad;
            // The apex sits at the origin and the triangle opens towards positive x, so an outward
            // normal there must have a negative x.
            Array<Float2> points = Points({{0, 0},
                                           {100 * core::Cos(half), -100 * core::Sin(half)},
                                           {100 * core::Cos(half), 100 * core::Sin(half)}});
            // Swapping the two far corners reverses the winding without moving the apex, so the
            // normal must stay the same.
            if (flip)
                std::swap(points[1], points[2]);
            Array<Float2> normals;
            FillTessellator::ComputeFringeNormals(View(points), normals);
            ASSERT_EQ(normals.Size(), 3u);
            EXPECT_NEAR(testing::Distance(normals[0], {0, 0}), row.length, 1e-4f) << row.interiorDegrees;
            EXPECT_LT(normals[0].x, 0.0f) << "outward at the apex, either orientation";
        }
    // The normal of a square's corner points away from its centre.
    Array<Float2> normals;
    FillTessellator::ComputeFringeNormals(View(Points({{0, 0}, {0, 10}, {10, 10}, {10, 0}})), normals);
    // The corner moves by one unit along both axes, which puts each of its edges exactly one unit
    // further out.
    testing::ExpectNear(normals[0], {-1, -1});
    testing::ExpectNear(normals[2], {1, 1});
}

// The fringe duplicates the outline: n inner vertices come first, then n outer ones in the same
// order. The inside is n - 2 triangles and every edge adds a quad of two, so a hexagon appended to
// one vertex gives 1 + 12 vertices and 3 * 4 + 6 * 6 = 48 indices.
TEST(FillTessellator, AntiAliasedConvexOutlinesAddARing)
{
    for (int const sides : {3, 6, 17})
    {
        PathBuilder builder;
        ShapeBuilder::BuildRegularPolygon({0, 0}, 20, sides, builder);
        Array<VGVertex> vertices;
        Array<u32> indices;
        // A vertex that was there before makes sure the new indices are counted from the end of
        // the array and not from zero.
        vertices.PushBack(VGVertex{});
        FillTessellator::Tessellate(builder.ToPath(), FillRule::NonZero, Color::Red, true, vertices, indices, 0.05f,
                                    1.0f);
        u32 const n = u32(sides);
        ASSERT_EQ(vertices.Size(), 1 + 2 * n);
        EXPECT_EQ(indices.Size(), 3 * (n - 2) + 6 * n);
        for (u32 i = 0; i < n; ++i)
        {
            VGVertex const& inner = vertices[1 + i];
            VGVertex const& outer = vertices[1 + n + i];
            // Coverage falls from 1 on the inner ring to 0 on the outer one; interpolating between
            // them gives the soft edge.
            EXPECT_EQ(inner.coverage, 1.0f);
            EXPECT_EQ(outer.coverage, 0.0f);
            EXPECT_EQ(inner.color, Color::Red);
            EXPECT_EQ(inner.uv, (Float2{0.5f, 0.5f}));
            EXPECT_GT(testing::Distance(outer.position, {0, 0}), testing::Distance(inner.position, {0, 0}));
        }
        for (u32 const index : indices)
            EXPECT_GE(index, 1u);
    }
}

// The first outline has just two points. The second has three, but its last lies 0.00001 from its
// first and counts as a repeat, so two remain there as well. Neither can form a triangle, with or
// without a fringe.
TEST(FillTessellator, ShortOrRepeatedOutlinesAddNothing)
{
    PathBuilder builder;
    builder.MoveTo(0, 0);
    builder.LineTo(10, 0);
    builder.MoveTo(0, 0);
    builder.LineTo(10, 0);
    builder.LineTo(0, 0.00001f);
    builder.Close();
    for (bool const antiAlias : {false, true})
    {
        Array<VGVertex> vertices;
        Array<u32> indices;
        FillTessellator::Tessellate(builder.ToPath(), FillRule::NonZero, Color::White, antiAlias, vertices, indices,
                                    0.05f, 0.75f);
        EXPECT_TRUE(vertices.IsEmpty());
        EXPECT_TRUE(indices.IsEmpty());
    }
}

// A solid fill must give the same geometry as a plain colour, although the call asks for the
// gradient lookup mode. The path joins a rounded rectangle and a star, so a convex and a concave
// outline are both covered.
TEST(FillTessellator, SolidFillsTessellateAsTheirColour)
{
    PathBuilder builder;
    ShapeBuilder::BuildRoundedRect({0, 0, 50, 30}, {8, 8, 0, 4}, builder);
    ShapeBuilder::BuildStar({100, 100}, 30, 10, 5, builder);
    Path const path = builder.ToPath();
    VGSolidFill const fill(Color{0.2f, 0.4f, 0.6f, 0.8f});
    for (bool const antiAlias : {false, true})
    {
        Array<VGVertex> expected;
        Array<u32> expectedIndices;
        FillTessellator::Tessellate(path, FillRule::EvenOdd, fill.color, antiAlias, expected, expectedIndices, 0.1f,
                                    0.75f);
        Array<VGVertex> vertices;
        Array<u32> indices;
        FillTessellator::TessellateWithFill(path, FillRule::EvenOdd, fill, antiAlias, vertices, indices, 0.1f, 0.75f,
                                            VGGradientTess::Lookup);
        ASSERT_EQ(vertices.Size(), expected.Size());
        ASSERT_GT(vertices.Size(), 0u);
        EXPECT_EQ(std::vector<u32>(indices.begin(), indices.end()),
                  std::vector<u32>(expectedIndices.begin(), expectedIndices.end()));
        for (usize i = 0; i < vertices.Size(); ++i)
        {
            EXPECT_EQ(vertices[i].position, expected[i].position);
            // In lookup mode gradients leave their vertices white, so a solid fill treated as a
            // gradient would lose its colour here.
            EXPECT_EQ(vertices[i].color, fill.color);
            EXPECT_EQ(vertices[i].coverage, expected[i].coverage);
        }
    }
}

// In VertexColor mode the gradient is evaluated at the vertex and the texture coordinate stays at
// a constant (0.5, 0.5). In the other modes the vertex is white and the coordinate tells the
// sampler where to read the ramp.
TEST(FillTessellator, GradientsReachTheVerticesByMode)
{
    Path const square = testing::Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    VGLinearGradientFill linear({0, 0}, {10, 0});
    linear.AddStop(0, Color::Black);
    linear.AddStop(1, Color::White);
    VGRadialGradientFill radial({0, 0}, 10);
    radial.AddStop(0, Color::Black);
    radial.AddStop(1, Color::White);
    struct Row
    {
        // Points at one of the fills above, which live as long as the table.
        IVGFill const* fill;
        VGGradientTess mode;
        bool antiAlias;
    };
    Row const rows[] = {
        {&linear, VGGradientTess::VertexColor, false}, {&linear, VGGradientTess::Lookup, false},
        {&linear, VGGradientTess::Lookup, true},       {&radial, VGGradientTess::RadialCoord, false},
        {&radial, VGGradientTess::RadialCoord, true},  {&linear, VGGradientTess::VertexColor, true},
    };
    for (Row const& row : rows)
    {
        Array<VGVertex> vertices;
        Array<u32> indices;
        FillTessellator::TessellateWithFill(square, FillRule::NonZero, *row.fill, row.antiAlias, vertices, indices,
                                            0.05f, 0.5f, row.mode);
        // The fringe doubles the 4 corners to 8. The loop below reads the first 4 in either case,
        // as the inner ring is stored first.
        ASSERT_EQ(vertices.Size(), row.antiAlias ? 8u : 4u);
        for (u32 i = 0; i < 4; ++i)
        {
            // The inner ring takes its colour and coordinate at the outline point.
            Float2 const corner = square.Points()[i];
            VGVertex const& vertex = vertices[i];
            if (row.mode == VGGradientTess::VertexColor)
            {
                EXPECT_EQ(vertex.color, row.fill->GetColorAt(corner, square.GetBounds()));
                EXPECT_EQ(vertex.uv, (Float2{0.5f, 0.5f}));
            }
            else
            {
                EXPECT_EQ(vertex.color, Color::White);
                // The bounds can stay empty, since these gradients are given by absolute points.
                EXPECT_EQ(vertex.uv, FillTessellator::GradientTexCoord(row.mode, *row.fill, corner, {}));
            }
        }
    }
}

// A parameter from 0 to 1 maps to (t * 255 + 0.5) / 256, the centre of a texel in a ramp 256 wide.
// So 0 gives 0.5 / 256 = 1 / 512, 1 gives 255.5 / 256 and 0.5 gives 128 / 256. LutU clamps its
// parameter first, so 7 reads like 1 and -0.5 like 0.
TEST(FillTessellator, LookupCoordinatesAddressTexelCentres)
{
    struct Row
    {
        float t;
        float u;
    };
    Row const rows[] = {
        {0, 1.0f / 512}, {1, 255.5f / 256}, {-0.5f, 1.0f / 512}, {7, 255.5f / 256}, {0.5f, 128.0f / 256}};
    for (Row const& row : rows)
        EXPECT_FLOAT_EQ(FillTessellator::LutU(row.t), row.u) << row.t;

    VGLinearGradientFill fill({0, 0}, {10, 0});
    // Pad lets the sampler clamp per pixel: past the end the coordinate goes
    // on beyond the last texel centre.
    EXPECT_FLOAT_EQ(FillTessellator::GradientTexCoord(VGGradientTess::Lookup, fill, {15, 0}, {}).x,
                    (1.5f * 255 + 0.5f) / 256);
    // Before the start it works the same way: x = -5 is t = -0.5, which gives -127 / 256, left of
    // the first texel centre.
    EXPECT_FLOAT_EQ(FillTessellator::GradientTexCoord(VGGradientTess::Lookup, fill, {-5, 0}, {}).x,
                    (-0.5f * 255 + 0.5f) / 256);
    // At the very end of the gradient the clamped and the unclamped form still agree.
    EXPECT_FLOAT_EQ(FillTessellator::GradientTexCoord(VGGradientTess::Lookup, fill, {10, 0}, {}).x,
                    FillTessellator::LutU(1));
    fill.spread = VGGradientSpread::Repeat;
    EXPECT_EQ(FillTessellator::GradientTexCoord(VGGradientTess::Lookup, fill, {15, 0}, {}), (Float2{1.5f, 0.5f}))
        << "the sampler repeats the raw parameter";
    // Vertex colours need no ramp, so the coordinate stays constant whatever the spread.
    EXPECT_EQ(FillTessellator::GradientTexCoord(VGGradientTess::VertexColor, fill, {15, 0}, {}), (Float2{0.5f, 0.5f}));
}

} // namespace
} // namespace foundation::vg
