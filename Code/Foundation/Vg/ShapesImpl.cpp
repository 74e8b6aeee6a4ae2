/*
 * Writes rounded rectangles, ellipses, polygons and stars into a path builder as one closed
 * contour each, and cuts polylines into dashes. Angles are in radians with y pointing down, so a
 * growing angle turns clockwise on screen and minus a quarter turn points straight up. The shape
 * functions keep no state between calls. The dash generator walks the edges and the pattern side
 * by side, carrying the unused part of a pattern entry from one edge to the next.
 */
#include "Foundation/Vg/Shapes.h"
#include "Foundation/Vg/Vector2.h"

#include <cmath>

namespace foundation::vg
{

namespace
{

// Control distance of a quarter circle as four cubics.
constexpr float kCircleKappa = 0.5522848f;
// Edges no longer than this are skipped, and a pattern entry with no more than this left counts as
// used up, so rounding leftovers make no tiny dashes.
constexpr float kDashEpsilon = 1e-4f;

// Four quarter arcs, through the bottom, left and top points and back to the right. Each control
// point lies on the tangent at its end point, so the quarters meet without a kink; with rx = 100
// the horizontal handles are about 55.2 long.
void BuildEllipseCubics(Float2 c, float rx, float ry, PathBuilder& builder)
{
    float const kx = kCircleKappa * rx;
    float const ky = kCircleKappa * ry;
    builder.MoveTo(c.x + rx, c.y);
    builder.CubicTo(c.x + rx, c.y + ky, c.x + kx, c.y + ry, c.x, c.y + ry);
    builder.CubicTo(c.x - kx, c.y + ry, c.x - rx, c.y + ky, c.x - rx, c.y);
    builder.CubicTo(c.x - rx, c.y - ky, c.x - kx, c.y - ry, c.x, c.y - ry);
    builder.CubicTo(c.x + kx, c.y - ry, c.x + rx, c.y - ky, c.x + rx, c.y);
    builder.Close();
}

} // namespace

void ShapeBuilder::ArcCorner(PathBuilder& builder, float cx, float cy, float radius, float angle1, float angle2)
{
    float const sweep = angle2 - angle1;
    float const tanHalf = core::Tan(sweep * 0.5f);
    // Handle length as a fraction of the radius. For a quarter turn tanHalf is 1 and the result is
    // (sqrt(7) - 1) / 3, about 0.549. A negative sweep makes it negative, which turns both handles
    // round to suit the other direction.
    float const alpha = core::Sin(sweep) * (core::Sqrt(4.0f + 3.0f * tanHalf * tanHalf) - 1.0f) / 3.0f;
    float const c1 = core::Cos(angle1);
    float const s1 = core::Sin(angle1);
    float const c2 = core::Cos(angle2);
    float const s2 = core::Sin(angle2);
    builder.CubicTo(cx + radius * c1 - alpha * radius * s1, cy + radius * s1 + alpha * radius * c1,
                    cx + radius * c2 + alpha * radius * s2, cy + radius * s2 - alpha * radius * c2, cx + radius * c2,
                    cy + radius * s2);
}

void ShapeBuilder::BuildRoundedRect(Rectangle rect, CornerRadii radii, PathBuilder& builder)
{
    // A 100 by 40 rectangle allows radii up to 20, so two corners on one side can meet but never
    // overlap.
    float const half = core::Min(rect.width, rect.height) * 0.5f;
    float const tl = core::Min(radii.topLeft, half);
    float const tr = core::Min(radii.topRight, half);
    float const br = core::Min(radii.bottomRight, half);
    float const bl = core::Min(radii.bottomLeft, half);
    float const x = rect.x;
    float const y = rect.y;
    float const w = rect.width;
    float const h = rect.height;
    float const quarter = core::kHalfPi;
    builder.MoveTo(x + tl, y);
    builder.LineTo(x + w - tr, y);
    // A corner with radius 0 needs no arc, because the lines before and after it already meet at
    // the rectangle's corner.
    if (tr > 0.0f)
        ArcCorner(builder, x + w - tr, y + tr, tr, -quarter, 0.0f);
    builder.LineTo(x + w, y + h - br);
    if (br > 0.0f)
        ArcCorner(builder, x + w - br, y + h - br, br, 0.0f, quarter);
    builder.LineTo(x + bl, y + h);
    if (bl > 0.0f)
        ArcCorner(builder, x + bl, y + h - bl, bl, quarter, core::kPi);
    builder.LineTo(x, y + tl);
    if (tl > 0.0f)
        ArcCorner(builder, x + tl, y + tl, tl, core::kPi, 3.0f * quarter);
    builder.Close();
}

void ShapeBuilder::BuildCircle(Float2 centre, float radius, PathBuilder& builder)
{
    BuildEllipseCubics(centre, radius, radius, builder);
}

void ShapeBuilder::BuildEllipse(Float2 centre, float rx, float ry, PathBuilder& builder)
{
    BuildEllipseCubics(centre, rx, ry, builder);
}

void ShapeBuilder::BuildRegularPolygon(Float2 centre, float radius, int sides, PathBuilder& builder)
{
    if (sides <= 2)
        return;
    float const step = core::kTwoPi / float(sides);
    for (int i = 0; i < sides; ++i)
    {
        float const angle = float(i) * step - core::kHalfPi;
        Float2 const p{centre.x + radius * core::Cos(angle), centre.y + radius * core::Sin(angle)};
        if (i == 0)
            builder.MoveTo(p);
        else
            builder.LineTo(p);
    }
    builder.Close();
}

void ShapeBuilder::BuildStar(Float2 centre, float outerRadius, float innerRadius, int points, PathBuilder& builder)
{
    if (points <= 2)
        return;
    // Half the angle between two tips, as outer and inner vertices alternate: 5 points give 10
    // vertices 36 degrees apart, starting with a tip at the top.
    float const step = core::kPi / float(points);
    for (int i = 0; i < 2 * points; ++i)
    {
        float const angle = float(i) * step - core::kHalfPi;
        float const radius = (i % 2 == 0) ? outerRadius : innerRadius;
        Float2 const p{centre.x + radius * core::Cos(angle), centre.y + radius * core::Sin(angle)};
        if (i == 0)
            builder.MoveTo(p);
        else
            builder.LineTo(p);
    }
    builder.Close();
}

void DashGenerator::GenerateDashes(Span<Float2 const> points, bool closed, Span<float const> pattern, float offset,
                                   Array<Array<Float2>>& out)
{
    if (points.Size() < 2 || pattern.IsEmpty())
        return;
    usize const m = pattern.Size();
    // Even entries of the cycle are dashes and odd ones gaps, so the cycle needs an even length.
    // The pattern 4, 2, 1 becomes 4, 2, 1, 4, 2, 1 with a total of 14.
    usize const cycle = (m % 2 == 0) ? m : 2 * m;
    auto const entryLength = [&](usize j) { return pattern[j % m]; };
    float total = 0.0f;
    for (usize j = 0; j < cycle; ++j)
        total += entryLength(j);
    // Written as a negation so that a NaN total is turned away as well.
    if (!(total > 0.0f))
        return;
    // Reduced in one step: adding or subtracting the cycle until the offset
    // fits never ends for huge or infinite offsets.
    if (!vg::detail::IsFinite(offset))
        offset = 0.0f;
    if (vg::detail::IsFinite(total))
    {
        offset = std::fmod(offset, total);
        // fmod keeps the sign of the offset: -3 in a cycle of 10 stays -3 and becomes 7 here. A
        // tiny negative value can round up to the total itself, which the next test wraps to 0.
        if (offset < 0.0f)
            offset += total;
        if (offset >= total)
            offset = 0.0f;
    }
    else if (offset < 0.0f)
    {
        offset = 0.0f;
    }

    // Finds the entry that the offset falls in and how much of it is left. With the pattern 4, 2
    // and an offset of 5, entry 0 ends at 4, so the walk starts in the gap with 2 - (5 - 4) = 1
    // remaining.
    usize entry = 0;
    float remaining = 0.0f;
    {
        float sum = 0.0f;
        bool found = false;
        for (usize j = 0; j < cycle; ++j)
        {
            if (sum + entryLength(j) > offset)
            {
                entry = j;
                remaining = entryLength(j) - (offset - sum);
                found = true;
                break;
            }
            sum += entryLength(j);
        }
        if (!found)
        {
            entry = 0;
            remaining = 0.0f;
        }
    }

    // The dash being written, or null when none is under way. It points into out, whose elements
    // may move when it grows, so each EmplaceBack has to replace it.
    Array<Float2>* open = nullptr;
    if (entry % 2 == 0)
        open = &out.EmplaceBack();

    usize const count = points.Size();
    usize const edges = closed ? count : count - 1;
    for (usize i = 0; i < edges; ++i)
    {
        Float2 const a = points[i];
        Float2 const b = points[(i + 1) % count];
        float const edgeLength = vg::detail::Length(b - a);
        if (!(edgeLength > kDashEpsilon))
            continue;
        Float2 const direction = (b - a) / edgeLength;
        Float2 cursor = a;
        float edgeLeft = edgeLength;
        do
        {
            // Goes to whichever comes first, the end of the entry or the end of the edge. On an
            // edge of 10 with the pattern 4, 2, the steps are 4, 2 and 4.
            float const step = core::Min(remaining, edgeLeft);
            Float2 const p = cursor + direction * step;
            if (entry % 2 == 0)
            {
                if (open == nullptr)
                    open = &out.EmplaceBack();
                // Only a new dash needs its starting point. One that continues from the previous
                // edge already ends at this corner, so it bends round it as a single polyline.
                if (open->IsEmpty())
                    open->PushBack(cursor);
                open->PushBack(p);
            }
            cursor = p;
            remaining -= step;
            if (remaining <= kDashEpsilon)
            {
                entry = (entry + 1) % cycle;
                remaining = entryLength(entry);
                open = nullptr;
            }
            float const left = edgeLeft - step;
            // Entries too short to move the cursor in float would loop for
            // ever on a long edge; the rest of such an edge is given up.
            if (step > 0.0f && !(left < edgeLeft))
                break;
            edgeLeft = left;
        } while (edgeLeft > kDashEpsilon);
    }
}

} // namespace foundation::vg
