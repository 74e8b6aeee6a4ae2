#pragma once
// Standard shapes appended to a path builder, and dash patterns cut out of
// polylines.
#include "Foundation/Vg/Path.h"

namespace foundation::vg
{

struct CornerRadii
{
    f32 topLeft = 0.0f;
    f32 topRight = 0.0f;
    f32 bottomRight = 0.0f;
    f32 bottomLeft = 0.0f;
};

// Top, right, bottom, left.
struct BorderWidths
{
    f32 top = 0.0f;
    f32 right = 0.0f;
    f32 bottom = 0.0f;
    f32 left = 0.0f;
};

// Top, right, bottom, left.
struct BorderColors
{
    Color top;
    Color right;
    Color bottom;
    Color left;
};

class ShapeBuilder
{
public:
    // Each radius is clamped to half the smaller side on its own.
    static void BuildRoundedRect(Rectangle rect, CornerRadii radii, PathBuilder& builder);
    // One cubic for the circular arc from angle1 to angle2.
    static void ArcCorner(PathBuilder& builder, float cx, float cy, float radius, float angle1, float angle2);
    // Clockwise on screen from the rightmost point.
    static void BuildCircle(Float2 centre, float radius, PathBuilder& builder);
    static void BuildEllipse(Float2 centre, float rx, float ry, PathBuilder& builder);
    // First vertex straight above the centre; nothing below 3 sides.
    static void BuildRegularPolygon(Float2 centre, float radius, int sides, PathBuilder& builder);
    static void BuildStar(Float2 centre, float outerRadius, float innerRadius, int points, PathBuilder& builder);
};

class DashGenerator
{
public:
    // Appends one polyline per dash; an odd pattern is read twice so that its
    // dashes and gaps swap on the second pass.
    static void GenerateDashes(Span<Float2 const> points, bool closed, Span<float const> pattern, float offset,
                               Array<Array<Float2>>& out);
};

} // namespace foundation::vg
