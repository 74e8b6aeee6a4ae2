/*
 * Checks what DebugDraw records, without a device: a draw call appends to lists, and the tests
 * read those lists back through the accessors. Lines and triangles are stored as finished
 * vertices, in separate lists for depth-tested and overlay drawing. Screen shapes and texts are
 * stored as commands, and the texts point into one shared byte array by offset and count. Expected
 * points are small numbers worked out by hand, and their order in the list is part of what is
 * checked. Tests that draw several shapes into one object call Clear in between, because their
 * line indices count from the start of the list.
 */
#include "Foundation/Render/Debug/DebugDraw.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace foundation::render::debug
{
namespace
{

// An absolute tolerance, sized for the small coordinates used here. Points on circles come from
// sines and cosines and are not exact.
constexpr float kEpsilon = 1e-5f;
// For tests in which the colour does not matter.
Color const kGrey{0.5f, 0.5f, 0.5f, 1.0f};

// Compares by axis, so a failure shows which coordinate is off; `what` tells the points of a loop
// apart.
void ExpectNear(Float3 actual, Float3 expected, std::string const& what)
{
    EXPECT_NEAR(actual.x, expected.x, kEpsilon) << what;
    EXPECT_NEAR(actual.y, expected.y, kEpsilon) << what;
    EXPECT_NEAR(actual.z, expected.z, kEpsilon) << what;
}

// The two ends of line `index` of a vertex list.
void ExpectLine(core::Array<DebugVertex> const& list, usize index, Float3 from, Float3 to)
{
    ASSERT_GE(list.Size(), 2 * index + 2);
    ExpectNear(list[2 * index].position, from, "line " + std::to_string(index) + " start");
    ExpectNear(list[2 * index + 1].position, to, "line " + std::to_string(index) + " end");
}

TEST(DebugDrawRecords, LayoutsAreTheGpuAndCommandFormats)
{
    // Three floats and one packed colour, without padding.
    EXPECT_EQ(sizeof(DebugVertex), 16u);
    EXPECT_EQ(offsetof(DebugVertex, position), 0u);
    EXPECT_EQ(offsetof(DebugVertex, color), 12u);

    EXPECT_EQ(offsetof(Debug2DCommand, kind), 0u);
    EXPECT_EQ(offsetof(Debug2DCommand, x0), 4u);
    EXPECT_EQ(offsetof(Debug2DCommand, y0), 8u);
    EXPECT_EQ(offsetof(Debug2DCommand, x1), 12u);
    EXPECT_EQ(offsetof(Debug2DCommand, y1), 16u);
    // The colour takes bytes 20 to 36, four floats. Commands keep it unpacked, unlike vertices, so
    // the text test can compare it exactly.
    EXPECT_EQ(offsetof(Debug2DCommand, color), 20u);
    EXPECT_EQ(offsetof(Debug2DCommand, firstChar), 36u);
    EXPECT_EQ(offsetof(Debug2DCommand, charCount), 40u);
    EXPECT_EQ(offsetof(Debug2DCommand, scale), 44u);
    EXPECT_EQ(sizeof(Debug2DCommand), 48u);

    EXPECT_EQ(offsetof(Debug3DTextCommand, position), 0u);
    EXPECT_EQ(offsetof(Debug3DTextCommand, color), 12u);
    EXPECT_EQ(offsetof(Debug3DTextCommand, firstChar), 28u);
    EXPECT_EQ(offsetof(Debug3DTextCommand, charCount), 32u);
    EXPECT_EQ(sizeof(GridPlaneDesc), 64u);

    // A recorded vertex as the GPU reads it: three floats, then R, G, B, A bytes.
    DebugDraw draw;
    draw.DrawLine({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, Color{1.0f, 0.0f, 0.5f, 1.0f});
    // Little-endian floats: 1.0 is 0x3f800000 and is stored as 00 00 80 3f. In the colour, 0.5
    // becomes 0x80.
    u8 const expected[16] = {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40,
                             0x00, 0x00, 0x40, 0x40, 0xff, 0x00, 0x80, 0xff};
    ASSERT_EQ(draw.LineVertices().Size(), 2u);
    // Compares the first vertex alone, as `expected` holds 16 bytes.
    EXPECT_EQ(std::memcmp(&draw.LineVertices()[0], expected, sizeof expected), 0);
}

TEST(DebugDrawRecords, ChannelsClampRoundHalfUpAndPutRedLowest)
{
    struct Row
    {
        float channel;
        u32 byte;
    };
    // 0.5 x 255 = 127.5 rounds up to 128, and 0.25 x 255 = 63.75 to 64. The NaN row matters
    // because converting a NaN to an integer is undefined, so it has to be turned into 0
    // beforehand.
    for (Row const row : {Row{1.5f, 255}, Row{-0.2f, 0}, Row{1.0f, 255}, Row{0.0f, 0}, Row{0.5f, 128}, Row{0.25f, 64},
                          Row{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(PackDebugColor({row.channel, 0.0f, 0.0f, 0.0f}), row.byte) << row.channel;
    // With red in the lowest byte, a little-endian machine stores the bytes in the order R, G, B,
    // A.
    EXPECT_EQ(PackDebugColor({1.0f, 0.0f, 0.0f, 0.0f}), 0x000000FFu);
    EXPECT_EQ(PackDebugColor({0.0f, 1.0f, 0.0f, 0.0f}), 0x0000FF00u);
    EXPECT_EQ(PackDebugColor({0.0f, 0.0f, 1.0f, 0.0f}), 0x00FF0000u);
    EXPECT_EQ(PackDebugColor({0.0f, 0.0f, 0.0f, 1.0f}), 0xFF000000u);
}

// What each shape records into which of the four vertex lists.
TEST(DebugDrawShapes, VertexCountsAndListsOfEveryShape)
{
    // The values index the `lists` array in the loop below, so both must keep the same order.
    enum List
    {
        kLines,
        kOverlayLines,
        kTris,
        kOverlayTris
    };
    // One call and the single list it may touch; the other three must stay empty.
    struct Row
    {
        char const* name;
        std::function<void(DebugDraw&)> draw;
        List list;
        usize vertices;
    };
    Float3 const o{1.0f, 2.0f, 3.0f};
    Float4x4 const identity = Float4x4::Identity();
    // Counts are vertices, two to a line. A sphere is three circles: 3 x 24 x 2 = 144. A cylinder
    // has three lines to a segment, 8 x 3 x 2 = 48, and a cone two, 8 x 2 x 2 = 32. A grid of 4
    // divisions has 5 lines each way, 10 x 2 = 20. Zero or negative segment counts record nothing,
    // while an arrow of no length still records its five lines.
    Row const rows[] = {
        {"line", [&](DebugDraw& d) { d.DrawLine(o, o + Float3::One, kGrey); }, kLines, 2},
        {"overlay line", [&](DebugDraw& d) { d.DrawLine(o, o + Float3::One, kGrey, true); }, kOverlayLines, 2},
        {"line overlay", [&](DebugDraw& d) { d.DrawLineOverlay(o, o + Float3::One, kGrey); }, kOverlayLines, 2},
        {"triangle", [&](DebugDraw& d) { d.DrawTriangle(o, o, o, kGrey); }, kTris, 3},
        {"overlay quad", [&](DebugDraw& d) { d.DrawQuad(o, o, o, o, kGrey, true); }, kOverlayTris, 6},
        {"filled box", [&](DebugDraw& d) { d.DrawFilledBox(-Float3::One, Float3::One, kGrey); }, kTris, 36},
        {"filled box centre", [&](DebugDraw& d) { d.DrawFilledBoxCenter(o, Float3::One, kGrey); }, kTris, 36},
        {"wire box", [&](DebugDraw& d) { d.DrawWireBox(-Float3::One, Float3::One, kGrey); }, kLines, 24},
        {"transformed box",
         [&](DebugDraw& d) { d.DrawTransformedBox(-Float3::One, Float3::One, identity, kGrey, true); }, kOverlayLines,
         24},
        {"circle 24", [&](DebugDraw& d) { d.DrawCircle(o, Float3::UnitX, Float3::UnitY, 1.0f, kGrey); }, kLines, 48},
        {"circle 0", [&](DebugDraw& d) { d.DrawCircle(o, Float3::UnitX, Float3::UnitY, 1.0f, kGrey, 0); }, kLines, 0},
        {"circle overlay -2",
         [&](DebugDraw& d) { d.DrawCircleOverlay(o, Float3::UnitX, Float3::UnitY, 1.0f, kGrey, -2); }, kOverlayLines,
         0},
        {"wire sphere 24", [&](DebugDraw& d) { d.DrawWireSphere(o, 1.0f, kGrey); }, kLines, 144},
        {"wire sphere 0", [&](DebugDraw& d) { d.DrawWireSphere(o, 1.0f, kGrey, 0); }, kLines, 0},
        {"sphere record overlay",
         [&](DebugDraw& d) {
             d.DrawWireSphere(core::BoundingSphere{o, 2.0f}, kGrey, 8, true);
         },
         kOverlayLines, 48},
        {"wire sphere overlay", [&](DebugDraw& d) { d.DrawWireSphereOverlay(o, 1.0f, kGrey, 8); }, kOverlayLines, 48},
        {"cylinder 8", [&](DebugDraw& d) { d.DrawCylinder(o, 1.0f, 2.0f, kGrey, 8); }, kLines, 48},
        {"cylinder 0", [&](DebugDraw& d) { d.DrawCylinder(o, 1.0f, 2.0f, kGrey, 0); }, kLines, 0},
        {"capsule 1", [&](DebugDraw& d) { d.DrawCapsule(o, 1.0f, 4.0f, kGrey, 1); }, kLines, 6},
        // 3 × 3 straight lines, then 3 / 2 = 1 arc step of four pieces.
        {"capsule 3", [&](DebugDraw& d) { d.DrawCapsule(o, 1.0f, 4.0f, kGrey, 3); }, kLines, 26},
        {"capsule 24", [&](DebugDraw& d) { d.DrawCapsule(o, 1.0f, 4.0f, kGrey); }, kLines, 2 * (72 + 48)},
        {"capsule -1", [&](DebugDraw& d) { d.DrawCapsule(o, 1.0f, 4.0f, kGrey, -1); }, kLines, 0},
        {"cone 8", [&](DebugDraw& d) { d.DrawCone(o, Float3::UnitZ, 2.0f, 0.5f, kGrey, 8); }, kLines, 32},
        {"cone 0", [&](DebugDraw& d) { d.DrawCone(o, Float3::UnitZ, 2.0f, 0.5f, kGrey, 0); }, kLines, 0},
        {"axis", [&](DebugDraw& d) { d.DrawAxis(identity, 1.0f, true); }, kOverlayLines, 6},
        {"cross", [&](DebugDraw& d) { d.DrawCross(o, 1.0f, kGrey); }, kLines, 6},
        {"arrow", [&](DebugDraw& d) { d.DrawArrow(o, o + Float3::UnitX, kGrey); }, kLines, 10},
        {"arrow of no length", [&](DebugDraw& d) { d.DrawArrow(o, o, kGrey); }, kLines, 10},
        {"grid 4", [&](DebugDraw& d) { d.DrawGrid(o, 8.0f, 4, kGrey); }, kLines, 20},
        {"grid 0", [&](DebugDraw& d) { d.DrawGrid(o, 8.0f, 0, kGrey); }, kLines, 0},
        {"grid -1", [&](DebugDraw& d) { d.DrawGrid(o, 8.0f, -1, kGrey); }, kLines, 0},
        {"frustum", [&](DebugDraw& d) { d.DrawFrustum(identity, kGrey); }, kLines, 24},
    };
    for (Row const& row : rows)
    {
        // A new object for each row, so that counts do not add up across shapes.
        DebugDraw draw;
        row.draw(draw);
        core::Array<DebugVertex> const* lists[] = {&draw.LineVertices(), &draw.OverlayLineVertices(),
                                                   &draw.TriVertices(), &draw.OverlayTriVertices()};
        for (int list = 0; list < 4; ++list)
            EXPECT_EQ(lists[list]->Size(), list == row.list ? row.vertices : 0u) << row.name << ", list " << list;
        // A shape that recorded nothing must not make the whole list look worth drawing.
        EXPECT_EQ(draw.HasAnyDraws(), row.vertices > 0) << row.name;
    }
}

TEST(DebugDrawShapes, LinesRaysTrianglesAndQuadsKeepTheirPointsAndColour)
{
    DebugDraw draw;
    // The second argument is an offset from the origin and not an end point: (1, 0, 0) + (0, 3, 0)
    // = (1, 3, 0).
    draw.DrawRay({1, 0, 0}, {0, 3, 0}, kGrey);
    ExpectLine(draw.LineVertices(), 0, {1, 0, 0}, {1, 3, 0});
    EXPECT_EQ(draw.LineVertices()[1].color, PackDebugColor(kGrey));

    Float3 const a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
    draw.DrawQuad(a, b, c, d, Color::Red);
    // The quad is split along its diagonal from a to c into the triangles a b c and a c d.
    Float3 const order[] = {a, b, c, a, c, d};
    for (usize i = 0; i < 6; ++i)
    {
        ExpectNear(draw.TriVertices()[i].position, order[i], "quad vertex " + std::to_string(i));
        EXPECT_EQ(draw.TriVertices()[i].color, 0xFF0000FFu);
    }
}

TEST(DebugDrawShapes, BoxesRunTheLowLoopTheHighLoopThenTheUprights)
{
    DebugDraw draw;
    // Centre and half extents: the box reaches from (0, -1, -2) to (2, 3, 4).
    draw.DrawWireBoxCenter({1, 1, 1}, {1, 2, 3}, kGrey);
    auto const& lines = draw.LineVertices();
    ExpectLine(lines, 0, {0, -1, -2}, {2, -1, -2});
    ExpectLine(lines, 3, {0, -1, 4}, {0, -1, -2});
    ExpectLine(lines, 4, {0, 3, -2}, {2, 3, -2});
    ExpectLine(lines, 8, {0, -1, -2}, {0, 3, -2});
    ExpectLine(lines, 10, {2, -1, 4}, {2, 3, 4});

    // The first face is y = min, the last x = max.
    draw.DrawFilledBox({0, 0, 0}, {1, 1, 1}, kGrey);
    auto const& tris = draw.TriVertices();
    ExpectNear(tris[1].position, {1, 0, 0}, "first face, second corner");
    ExpectNear(tris[2].position, {1, 0, 1}, "first face, third corner");
    // A face takes six vertices, so the sixth face starts at 30 and 31 is its second corner.
    ExpectNear(tris[31].position, {1, 1, 0}, "last face, second corner");
    for (usize i = 30; i < 36; ++i)
        EXPECT_EQ(tris[i].position.x, 1.0f) << i;
}

TEST(DebugDrawShapes, TransformedCornersAreDividedByWUnlessItIsZero)
{
    Float4x4 matrix = Float4x4::Identity();
    matrix.m[12] = 10.0f; // translation x
    matrix.m[15] = 2.0f;  // w of every point
    DebugDraw draw;
    draw.DrawTransformedBox({0, 0, 0}, {2, 2, 2}, matrix, kGrey);
    // (0 + 10) / 2 = 5 and (2 + 10) / 2 = 6.
    ExpectLine(draw.LineVertices(), 0, {5, 0, 0}, {6, 0, 0});

    matrix.m[15] = 0.0f; // w = 0 for the origin corner, 2 for the (2, 0, 0) corner
    // Element 3 adds x to w. The origin corner gets w = 0 and keeps its undivided x of 10, where a
    // division would give infinity; the other corner has x 12 and w 2, which gives 6.
    matrix.m[3] = 1.0f;
    draw.Clear();
    draw.DrawTransformedBox({0, 0, 0}, {2, 2, 2}, matrix, kGrey);
    ExpectLine(draw.LineVertices(), 0, {10, 0, 0}, {6, 0, 0});

    // The inverse view-projection takes the unit depth box to the world.
    Float4x4 scale = Float4x4::Identity();
    scale.m[0] = 2.0f;
    draw.Clear();
    draw.DrawFrustum(scale, kGrey);
    ExpectLine(draw.LineVertices(), 0, {-2, -1, 0}, {2, -1, 0});
    ExpectLine(draw.LineVertices(), 4, {-2, -1, 1}, {2, -1, 1});
    ExpectLine(draw.LineVertices(), 11, {-2, 1, 0}, {-2, 1, 1});
}

TEST(DebugDrawShapes, CirclesSpanNormalisedAxesAndClose)
{
    DebugDraw draw;
    Float3 const center{1, 2, 3};
    // The axes have lengths 5 and 2, yet the points lie 2 from the centre: just the directions
    // count. Four segments give steps of 90 degrees from the first axis towards the second.
    draw.DrawCircle(center, {5, 0, 0}, {0, 0, 2}, 2.0f, kGrey, 4);
    auto const& lines = draw.LineVertices();
    ExpectLine(lines, 0, {3, 2, 3}, {1, 2, 5});
    ExpectLine(lines, 1, {1, 2, 5}, {-1, 2, 3});
    ExpectNear(lines[7].position, {3, 2, 3}, "closing point");

    // Around a normal: every point at the radius, perpendicular to the normal.
    for (Float3 const normal : {Float3{0, 3, 0}, Float3{1, 1, 0}, Float3{0, 0, -2}})
    {
        // None of the three normals has unit length. Two lie along coordinate axes, where a
        // tangent found by a cross product with that same axis would vanish.
        draw.Clear();
        draw.DrawCircleNormal(center, 1.5f, normal, kGrey, 16);
        // An ASSERT, because the loop below would pass on an empty list without checking a point.
        ASSERT_EQ(draw.LineVertices().Size(), 32u);
        for (DebugVertex const& vertex : draw.LineVertices())
        {
            Float3 const offset = vertex.position - center;
            EXPECT_NEAR(core::Length(offset), 1.5f, 1e-4f);
            EXPECT_NEAR(core::Dot(offset, core::Normalized(normal)), 0.0f, 1e-4f);
        }
    }

    // A sphere's circles in the XY, YZ and XZ planes, in that order.
    draw.Clear();
    draw.DrawWireSphere(center, 1.0f, kGrey, 4);
    ExpectLine(draw.LineVertices(), 0, {2, 2, 3}, {1, 3, 3});
    ExpectLine(draw.LineVertices(), 4, {1, 3, 3}, {1, 2, 4});
    ExpectLine(draw.LineVertices(), 8, {2, 2, 3}, {1, 2, 4});
}

TEST(DebugDrawShapes, CylindersAndCapsulesStandOnY)
{
    DebugDraw draw;
    Float3 const center{0, 1, 0};
    // The centre is the middle of the height: 1 + 2 = 3 at the top and 1 - 2 = -1 at the bottom.
    // Each segment adds its upright, then its piece of the top ring, then of the bottom ring.
    draw.DrawCylinder(center, 2.0f, 4.0f, kGrey, 4);
    // This refers to the list itself and not to its contents, so it also reads the capsule
    // recorded after the Clear.
    auto const& lines = draw.LineVertices();
    ExpectLine(lines, 0, {2, 3, 0}, {2, -1, 0});  // upright at angle 0
    ExpectLine(lines, 1, {2, 3, 0}, {0, 3, 2});   // top ring
    ExpectLine(lines, 2, {2, -1, 0}, {0, -1, 2}); // bottom ring

    // Height 6 with radius 1: straight part +-2, caps from the poles at +-3.
    draw.Clear();
    // The height includes the caps: 6 / 2 - 1 = 2 is left for the straight half. Around y = 1 that
    // puts the rings at 3 and -1 and the poles at 4 and -2.
    draw.DrawCapsule(center, 1.0f, 6.0f, kGrey, 4);
    ExpectLine(lines, 0, {1, 3, 0}, {1, -1, 0});
    ExpectLine(lines, 12, {0, 4, 0}, {1, 3, 0});   // top XY arc
    ExpectLine(lines, 13, {0, 4, 0}, {0, 3, 1});   // top YZ arc
    ExpectLine(lines, 14, {0, -2, 0}, {1, -1, 0}); // bottom XY arc
    ExpectLine(lines, 15, {0, -2, 0}, {0, -1, 1}); // bottom YZ arc
    ExpectLine(lines, 16, {1, 3, 0}, {0, 2, 0});   // the top XY arc's second half
}

TEST(DebugDrawShapes, ConesArrowsAxesCrossesAndGrids)
{
    DebugDraw draw;
    Float3 const apex{0, 0, 0};
    float const angle = 0.5f;
    // The direction has length 4 but the ring must lie at z 2: the height comes from its own
    // argument and the direction is normalised.
    draw.DrawCone(apex, {0, 0, 4}, 2.0f, angle, kGrey, 6);
    // The angle is measured from the axis to the side, so the ring's radius is tan(0.5) x 2, about
    // 1.09.
    float const baseRadius = std::tan(angle) * 2.0f;
    // A segment records a ring line and then a side line, four vertices in all: ring start, ring
    // end, apex, ring start.
    for (usize i = 0; i < draw.LineVertices().Size(); i += 4)
    {
        Float3 const ring = draw.LineVertices()[i].position;
        EXPECT_NEAR(ring.z, 2.0f, kEpsilon);
        EXPECT_NEAR(core::Length({ring.x, ring.y, 0}), baseRadius, 1e-4f);
        ExpectNear(draw.LineVertices()[i + 2].position, apex, "side line start");
        ExpectNear(draw.LineVertices()[i + 3].position, ring, "side line end");
    }

    draw.Clear();
    // The head size is a length and not a share of the arrow: the head lines go back 0.5 from the
    // tip, to x = 1.5, and half as far sideways.
    draw.DrawArrow({0, 0, 0}, {2, 0, 0}, kGrey, 0.5f);
    ExpectLine(draw.LineVertices(), 0, {0, 0, 0}, {2, 0, 0});
    for (usize line = 1; line < 5; ++line)
    {
        Float3 const end = draw.LineVertices()[2 * line + 1].position;
        ExpectNear(draw.LineVertices()[2 * line].position, {2, 0, 0}, "head line start");
        EXPECT_NEAR(end.x, 1.5f, kEpsilon);
        // Checks the distance from the shaft alone, which leaves open the directions in which the
        // head lines spread.
        EXPECT_NEAR(core::Length({0, end.y, end.z}), 0.25f, kEpsilon);
    }

    // Axis lengths follow the matrix's scale; colours are fixed.
    Float4x4 matrix = Float4x4::Identity();
    matrix.m[0] = 2.0f;
    matrix.m[12] = 1.0f;
    draw.Clear();
    draw.DrawAxis(matrix, 3.0f);
    // The x axis is scaled by 2, so its length of 3 becomes 6, and it runs from 1 to 7. The other
    // two keep length 3.
    ExpectLine(draw.LineVertices(), 0, {1, 0, 0}, {7, 0, 0});
    ExpectLine(draw.LineVertices(), 1, {1, 0, 0}, {1, 3, 0});
    ExpectLine(draw.LineVertices(), 2, {1, 0, 0}, {1, 0, 3});
    // Vertices 0, 2 and 4 start the three axes: red for x, green for y, blue for z, with red in
    // the lowest byte.
    EXPECT_EQ(draw.LineVertices()[0].color, 0xFF0000FFu);
    EXPECT_EQ(draw.LineVertices()[2].color, 0xFF00FF00u);
    EXPECT_EQ(draw.LineVertices()[4].color, 0xFFFF0000u);

    draw.Clear();
    // The size is the full length of an arm: 1 to either side of the centre.
    draw.DrawCross({1, 1, 1}, 2.0f, kGrey);
    ExpectLine(draw.LineVertices(), 0, {0, 1, 1}, {2, 1, 1});
    ExpectLine(draw.LineVertices(), 2, {1, 1, 0}, {1, 1, 2});

    draw.Clear();
    draw.DrawGrid({0, 5, 0}, 4.0f, 2, kGrey);
    ExpectLine(draw.LineVertices(), 0, {-2, 5, -2}, {2, 5, -2});
    ExpectLine(draw.LineVertices(), 1, {-2, 5, -2}, {-2, 5, 2});
    ExpectLine(draw.LineVertices(), 4, {-2, 5, 2}, {2, 5, 2});
}

TEST(DebugDrawText, CommandsIndexTheSharedBytesAndEmptyTextsRecordNothing)
{
    DebugDraw draw;
    Color const colour{0.1f, 0.2f, 0.3f, 0.4f};
    draw.DrawText3D({1, 2, 3}, u8"", colour);
    draw.DrawScreenText(1, 2, u8"", colour);
    draw.DrawScreenTextRight(1, 2, u8"", colour);
    // An empty text must leave no command behind either, or HasAnyDraws would report work that
    // draws nothing.
    EXPECT_TRUE(draw.TextChars().IsEmpty());
    EXPECT_FALSE(draw.HasAnyDraws());

    // The é takes two bytes in UTF-8, so this text is six bytes long and the next one starts at
    // offset 6, the third at 8. Offsets and counts are in bytes, not characters.
    draw.DrawText3D({1, 2, 3}, u8"héllo", colour);
    draw.DrawScreenText(10, 20, u8"ab", colour, 2.0f);
    draw.DrawScreenTextRight(5, 30, u8"xyz", colour);
    draw.DrawScreenRect(1, 2, 30, 40, colour);
    draw.DrawScreenLine(1, 2, 3, 4, colour, 3.0f);

    std::string const chars(draw.TextChars().Data(), draw.TextChars().Data() + draw.TextChars().Size());
    EXPECT_EQ(chars, "h\xc3\xa9lloabxyz");
    ASSERT_EQ(draw.TextCommands3D().Size(), 1u);
    Debug3DTextCommand const& text3D = draw.TextCommands3D()[0];
    EXPECT_EQ(text3D.firstChar, 0u);
    EXPECT_EQ(text3D.charCount, 6u);
    EXPECT_TRUE(text3D.color == colour);

    struct Row
    {
        u8 kind;
        float x0, y0, x1, y1;
        u32 firstChar, charCount;
        float scale;
    };
    // Right alignment is stored as a negative x0: a margin of 5 becomes -5 - 1 = -6. The extra 1
    // keeps a margin of 0 apart from x = 0 at the left edge. For a rectangle x1 and y1 are the
    // size, for a line the second end, and a line keeps its width in `scale`.
    Row const rows[] = {{kDebug2DText, 10, 20, 0, 0, 6, 2, 2.0f},
                        {kDebug2DText, -6, 30, 0, 0, 8, 3, 1.0f},
                        {kDebug2DRect, 1, 2, 30, 40, 0, 0, 1.0f},
                        {kDebug2DLine, 1, 2, 3, 4, 0, 0, 3.0f}};
    ASSERT_EQ(draw.Commands2D().Size(), 4u);
    for (usize i = 0; i < 4; ++i)
    {
        Debug2DCommand const& command = draw.Commands2D()[i];
        Row const& row = rows[i];
        EXPECT_EQ(command.kind, row.kind) << i;
        EXPECT_EQ(command.x0, row.x0) << i;
        EXPECT_EQ(command.y0, row.y0) << i;
        EXPECT_EQ(command.x1, row.x1) << i;
        EXPECT_EQ(command.y1, row.y1) << i;
        EXPECT_EQ(command.firstChar, row.firstChar) << i;
        EXPECT_EQ(command.charCount, row.charCount) << i;
        EXPECT_EQ(command.scale, row.scale) << i;
        EXPECT_TRUE(command.color == colour) << i;
    }
}

TEST(DebugDrawLists, CharactersAloneDrawNothingAndClearKeepsCapacityButDropsTheGridPlane)
{
    DebugDraw draw;
    // Bytes draw nothing until a command refers to them.
    draw.AppendChars(u8"abc");
    EXPECT_EQ(draw.TextChars().Size(), 3u);
    EXPECT_FALSE(draw.HasAnyDraws());

    GridPlaneDesc desc;
    // Marking the first and the last of the 64 bytes shows that the record is kept whole.
    desc.bytes[0] = 7;
    desc.bytes[63] = 9;
    draw.DrawGridPlane(desc);
    EXPECT_TRUE(draw.HasAnyDraws());
    // A null pointer means no plane was recorded, so this has to hold before the memcmp reads
    // through it.
    ASSERT_NE(draw.GridPlane(), nullptr);
    EXPECT_EQ(std::memcmp(draw.GridPlane(), &desc, sizeof desc), 0);

    draw.DrawWireSphere(Float3::Zero, 1.0f, kGrey);
    draw.DrawFilledBox(-Float3::One, Float3::One, kGrey, true);
    draw.DrawText3D(Float3::Zero, u8"t", kGrey);
    draw.DrawScreenRect(0, 0, 1, 1, kGrey);
    // Taken after the sphere's 144 vertices are in, to show below that Clear empties the list
    // without giving its memory back.
    usize const lineCapacity = draw.LineVertices().Capacity();
    draw.Clear();
    EXPECT_FALSE(draw.HasAnyDraws());
    // The plane is dropped like the lists, so a caller has to record it again after each Clear.
    EXPECT_EQ(draw.GridPlane(), nullptr);
    for (usize size : {draw.LineVertices().Size(), draw.OverlayTriVertices().Size(), draw.TextChars().Size(),
                       draw.TextCommands3D().Size(), draw.Commands2D().Size()})
        EXPECT_EQ(size, 0u);
    EXPECT_EQ(draw.LineVertices().Capacity(), lineCapacity);

    // A steady frame records into the kept capacity.
    draw.DrawWireSphere(Float3::Zero, 1.0f, kGrey);
    EXPECT_EQ(draw.LineVertices().Capacity(), lineCapacity);
}

} // namespace
} // namespace foundation::render::debug
