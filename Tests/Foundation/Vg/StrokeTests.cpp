// Strokes of polylines: bands, joins, caps, dashes and fringes.
#include "Foundation/Vg/Tessellation.h"
#include "Foundation/Vg/Vector2.h"
#include "VgTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::vg
{
namespace
{

using testing::Distance;
using testing::Points;
using testing::View;

struct Stroked
{
    Array<VGVertex> vertices;
    Array<u32> indices;
};

Stroked Stroke(Array<Float2> const& points, bool closed, StrokeStyle style, bool antiAlias = false,
               Span<f32 const> dashes = {}, float fringe = 0.75f, Color color = Color::White)
{
    Stroked out;
    StrokeTessellator::Tessellate(View(points), closed, style, dashes, antiAlias, color, out.vertices, out.indices,
                                  fringe);
    return out;
}

StrokeStyle Style(float width, VGLineCap cap = VGLineCap::Butt, VGLineJoin join = VGLineJoin::Miter)
{
    StrokeStyle style;
    style.width = width;
    style.cap = cap;
    style.join = join;
    return style;
}

TEST(StrokeTessellator, StraightStrokesAreBands)
{
    Array<Float2> const line = Points({{0, 0}, {10, 0}});
    Stroked const plain = Stroke(line, false, Style(2));
    EXPECT_EQ(plain.vertices.Size(), 4u);
    EXPECT_EQ(plain.indices.Size(), 6u);
    for (VGVertex const& vertex : plain.vertices)
    {
        EXPECT_EQ(core::Abs(vertex.position.y), 1.0f);
        EXPECT_EQ(vertex.coverage, 1.0f);
        EXPECT_EQ(vertex.uv, (Float2{0.5f, 0.5f}));
    }
    Stroked const smooth = Stroke(line, false, Style(2), true);
    EXPECT_EQ(smooth.vertices.Size(), 8u);
    EXPECT_EQ(smooth.indices.Size(), 18u);
    // Rings at +R, +r, -r, -R with R = hw + fringe / 2 and r = hw - fringe / 2.
    float const expected[] = {1.375f, 0.625f, -0.625f, -1.375f};
    for (usize ring = 0; ring < 4; ++ring)
    {
        EXPECT_FLOAT_EQ(smooth.vertices[ring * 2].position.y, expected[ring]);
        EXPECT_EQ(smooth.vertices[ring * 2].coverage, ring == 0 || ring == 3 ? 0.0f : 1.0f);
    }

    EXPECT_TRUE(Stroke(Points({{3, 3}}), false, Style(2)).vertices.IsEmpty());
    f32 const single[] = {5};
    Stroked const solid = Stroke(line, false, Style(2), false, Span<f32 const>(single, 1));
    EXPECT_EQ(solid.vertices.Size(), 4u) << "one dash value strokes solid";
}

TEST(StrokeTessellator, ThinStrokesSpreadTheirInkOverTheFringe)
{
    Stroked const thin = Stroke(Points({{0, 0}, {10, 0}}), false, Style(0.5f), true, {}, 0.75f, Color{1, 1, 1, 1});
    ASSERT_EQ(thin.vertices.Size(), 8u);
    EXPECT_EQ(thin.vertices[2].position, (Float2{0, 0})) << "r is 0";
    for (VGVertex const& vertex : thin.vertices)
        EXPECT_FLOAT_EQ(vertex.color.a, 0.8f);
}

TEST(StrokeTessellator, MiterJoinsFollowTheLimit)
{
    // How far the stroke reaches past the corner point along the corner's
    // bisector, outwards and inwards, in half widths: a miter within the
    // limit reaches 1 / sin(half the corner's angle) on both sides; past the
    // limit the outer side is bevelled (it reaches sin(half the angle)), as
    // SVG draws it.
    struct Row
    {
        float turnDegrees;
        float miterLimit;
        float armLength;
        float outerReach;
        float innerReach; // 0: not checked
    };
    float const tenDegrees = 1 / core::Sin(5 * core::kDegToRad);
    Row const rows[] = {
        {90, 4, 1000, core::Sqrt(2.0f), core::Sqrt(2.0f)},
        {170, 4, 1000, core::Sin(5 * core::kDegToRad), tenDegrees}, // s is about 11.5, past the limit
        {170, 100, 1000, tenDegrees, tenDegrees},
        // Segments shorter than the half width, as a flattened curve has
        // them: the outer point is the full miter all the same.
        {90, 4, 0.5f, core::Sqrt(2.0f), 0},
    };
    for (Row const& row : rows)
    {
        float const turn = row.turnDegrees * core::kDegToRad;
        float const arm = row.armLength;
        Array<Float2> const corner =
            Points({{-arm, 0}, {0, 0}, {arm * core::Cos(turn), arm * core::Sin(turn)}});
        StrokeStyle style = Style(2);
        style.miterLimit = row.miterLimit;
        Stroked const stroke = Stroke(corner, false, style);
        // The turn bends towards +y: the inner side lies along the bisector
        // of the two normals (0, 1) and (-sin, cos).
        Float2 const sum{-core::Sin(turn), 1 + core::Cos(turn)};
        Float2 const inward = sum / vg::detail::Length(sum);
        float outer = 0;
        float inner = 0;
        for (VGVertex const& vertex : stroke.vertices)
            if (Distance(vertex.position, {0, 0}) < 50)
            {
                outer = core::Max(outer, -vg::detail::Dot(vertex.position, inward));
                inner = core::Max(inner, vg::detail::Dot(vertex.position, inward));
            }
        EXPECT_NEAR(outer, row.outerReach, 1e-3f) << row.turnDegrees << " " << row.armLength;
        if (row.innerReach > 0)
        {
            EXPECT_NEAR(inner, row.innerReach, 1e-3f) << row.turnDegrees;
        }
    }
}

TEST(StrokeTessellator, JoinOffsetsAreBoundedByRatioAndShortSegments)
{
    float const turn = 179.9f * core::kDegToRad;
    Float2 const q0{0, 1};
    Float2 const q1{-core::Sin(turn), core::Cos(turn)};
    struct Row
    {
        float shortest;
        float length;
    };
    Row const rows[] = {{1e9f, 600}, {0, 600}, {5, 5}, {0.5f, 1.01f}};
    for (Row const& row : rows)
    {
        StrokeStyle style = Style(2);
        style.miterLimit = 1e6f;
        Float2 offset;
        Float2 bisector;
        StrokeTessellator::ComputeJoinNormal(q0, q1, style, 1, row.shortest, offset, bisector);
        EXPECT_NEAR(Distance(offset, {0, 0}), row.length, 1e-3f) << row.shortest;
        EXPECT_NEAR(Distance(bisector, {0, 0}), 1.0f, 1e-5f);
    }
    Float2 offset;
    Float2 bisector;
    StrokeTessellator::ComputeJoinNormal(q0, -q0, Style(2), 1, 10, offset, bisector);
    EXPECT_EQ(offset, q0) << "a reversal keeps the incoming normal";
}

TEST(StrokeTessellator, RoundAndBevelJoinsCloseTheOuterSideOfTheTurn)
{
    // Left turn on screen (towards +y): the outer side is the -y / +x side.
    Array<Float2> const corner = Points({{-50, 0}, {0, 0}, {0, 50}});
    for (VGLineJoin const join : {VGLineJoin::Round, VGLineJoin::Bevel})
    {
        Stroked const stroke = Stroke(corner, false, Style(10, VGLineCap::Butt, join));
        float farthest = 0;
        for (VGVertex const& vertex : stroke.vertices)
            if (vertex.position.x >= 0 && vertex.position.y <= 0)
                farthest = core::Max(farthest, Distance(vertex.position, {0, 0}));
        EXPECT_NEAR(farthest, 5.0f, 1e-4f) << "no miter tip on the outer side";
        // The outer quarter at radius 5 is covered: sample points are inside some triangle.
        int covered = 0;
        for (float const angle : {-0.1f, -0.5f, -0.8f, -1.2f, -1.5f})
        {
            Float2 const p{4.0f * core::Cos(angle), 4.0f * core::Sin(angle)};
            for (usize i = 0; i < stroke.indices.Size(); i += 3)
                if (Triangulator::PointInTriangle(p, stroke.vertices[stroke.indices[i]].position,
                                                  stroke.vertices[stroke.indices[i + 1]].position,
                                                  stroke.vertices[stroke.indices[i + 2]].position))
                {
                    ++covered;
                    break;
                }
        }
        EXPECT_EQ(covered, join == VGLineJoin::Round ? 5 : 2) << "a bevel cuts the corner straight";
        // Between the corner point and the inner corner (-5, 5), where
        // neither segment's square end reaches, the stroke is whole too.
        for (Float2 const p : {Float2{-1, 1.5f}, Float2{-2, 2.5f}, Float2{-0.5f, 2}, Float2{-1.5f, 0.5f}})
        {
            bool inside = false;
            for (usize i = 0; i < stroke.indices.Size() && !inside; i += 3)
                inside = Triangulator::PointInTriangle(p, stroke.vertices[stroke.indices[i]].position,
                                                       stroke.vertices[stroke.indices[i + 1]].position,
                                                       stroke.vertices[stroke.indices[i + 2]].position);
            EXPECT_TRUE(inside) << p.x << ", " << p.y;
        }
    }
    // A collinear corner gets no piece.
    EXPECT_EQ(
        Stroke(Points({{0, 0}, {5, 0}, {10, 0}}), false, Style(4, VGLineCap::Butt, VGLineJoin::Round)).vertices.Size(),
        6u);
}

TEST(StrokeTessellator, CapsExtendOpenEndsOnly)
{
    Array<Float2> const line = Points({{0, 0}, {10, 0}});
    struct Row
    {
        VGLineCap cap;
        bool antiAlias;
        usize vertices;
        float reach; // beyond the end points
    };
    Row const rows[] = {
        {VGLineCap::Butt, false, 4, 0},
        {VGLineCap::Square, false, 4 + 2 * 5, 2},
        {VGLineCap::Round, false, 4 + 2 * 6, 2},      // R below 10: 4 segments
        {VGLineCap::Round, true, 8 + 2 * 11, 2.375f}, // inner and outer profile
    };
    for (Row const& row : rows)
    {
        Stroked const stroke = Stroke(line, false, Style(4, row.cap), row.antiAlias);
        EXPECT_EQ(stroke.vertices.Size(), row.vertices) << u32(row.cap);
        float minX = 0;
        float maxX = 0;
        for (VGVertex const& vertex : stroke.vertices)
        {
            minX = core::Min(minX, vertex.position.x);
            maxX = core::Max(maxX, vertex.position.x);
        }
        EXPECT_NEAR(-minX, row.reach, 1e-4f);
        EXPECT_NEAR(maxX - 10, row.reach, 1e-4f);
    }
    Array<Float2> const square = Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(Stroke(square, true, Style(2, VGLineCap::Round)).vertices.Size(), 8u) << "closed: no caps";
    // Every point of a closed polyline is a corner, point 0 included.
    Stroked const beveled = Stroke(square, true, Style(2, VGLineCap::Round, VGLineJoin::Bevel));
    EXPECT_EQ(beveled.vertices.Size(), 4 * 3 + 4 * 3u);
    // Per corner: the band, the bevel and two triangles to the inner corner.
    EXPECT_EQ(beveled.indices.Size(), 4 * 6 + 4 * 3 + 4 * 6u);
}

TEST(StrokeTessellator, DashesAreStrokedWithCaps)
{
    Array<Float2> const line = Points({{0, 0}, {50, 0}});
    f32 const pattern[] = {10, 10};
    Stroked const butt = Stroke(line, false, Style(2), false, Span<f32 const>(pattern, 2));
    EXPECT_EQ(butt.vertices.Size(), 3 * 4u);
    Stroked const square = Stroke(line, false, Style(2, VGLineCap::Square), false, Span<f32 const>(pattern, 2));
    EXPECT_EQ(square.vertices.Size(), 3 * (4 + 10u));
    StrokeStyle shifted = Style(2);
    shifted.dashOffset = 5;
    EXPECT_EQ(Stroke(line, false, shifted, false, Span<f32 const>(pattern, 2)).vertices.Size(), 3 * 4u);
}

TEST(StrokeTessellator, HugeRoundStrokesStayWithinTheSegmentCap)
{
    for (float const width : {1e30f, 1e38f, INFINITY})
    {
        Stroked const stroke =
            Stroke(Points({{0, 0}, {10, 0}, {10, 10}}), false, Style(width, VGLineCap::Round, VGLineJoin::Round));
        // Two caps of at most 1025 profile points, one join of at most 1025 rim points.
        EXPECT_LE(stroke.vertices.Size(), 6u + 2 * 1026 + 2 * 1026) << width;
        EXPECT_GE(stroke.vertices.Size(), 6u + 2 * 5 + 4) << width;
    }
    // Below a radius of 300 the counts follow the width.
    Stroked const wide = Stroke(Points({{0, 0}, {1000, 0}}), false, Style(600, VGLineCap::Round));
    EXPECT_EQ(wide.vertices.Size(), 4u + 2 * (1 + 151));
}

} // namespace
} // namespace foundation::vg
