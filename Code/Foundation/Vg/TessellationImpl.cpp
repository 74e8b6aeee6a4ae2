/*
 * Turns paths into vertices and triangle indices, appended to the caller's arrays. A path is
 * flattened into outlines, and each is triangulated on its own as a fan or by ear clipping. With
 * anti-aliasing, outward normals are computed first; the outline is then pulled in by half the
 * fringe, triangulated, and surrounded by a strip whose fourth vertex value falls from 1 to 0.
 * Gradients travel either as vertex colours or as texture coordinates. Indices are absolute, so
 * the vertex count has to be read before an outline's vertices are added.
 */
#include "Foundation/Vg/Fills.h"
#include "Foundation/Vg/Path.h"
#include "Foundation/Vg/Tessellation.h"
#include "Foundation/Vg/Vector2.h"

namespace foundation::vg
{

namespace
{

constexpr f32 kTurnEpsilon = 1e-4f;

// Whether turns of both signs occur (collinear runs ignored).
bool HasTurnsOfBothSigns(Span<Float2 const> points) noexcept
{
    usize const n = points.Size();
    bool left = false;
    bool right = false;
    // The indices wrap round, so the corners at the last and the first point are tested too.
    for (usize i = 0; i < n; ++i)
    {
        Float2 const a = points[i];
        Float2 const b = points[(i + 1) % n];
        Float2 const c = points[(i + 2) % n];
        f32 const turn = Triangulator::Cross(b - a, c - b);
        left = left || turn > kTurnEpsilon;
        right = right || turn < -kTurnEpsilon;
        if (left && right)
            return true;
    }
    return false;
}

using detail::SpanOf;
// Drops a repeated closing point; false when too little is left to fill.
bool CleanOutline(Array<Float2>& points) noexcept
{
    // Has to come before the access to the last point, which an empty array does not have.
    if (points.Size() < 3)
        return false;
    // The limit is a squared distance: points up to 0.0001 apart count as the same. A triangle
    // that arrives as four points leaves with three.
    if (vg::detail::LengthSquared(points.Back() - points[0]) <= 1e-8f)
        points.PopBack();
    return points.Size() >= 3;
}

// Each sub-path that has an area, flattened and without its repeated closing point.
template <typename Visit>
void ForEachOutline(Path const& path, f32 tolerance, Visit&& visit)
{
    // The visitor gets a view into this local array, valid only during the call.
    Array<FlattenedSubPath> subPaths;
    PathFlattener::Flatten(path, tolerance, subPaths);
    for (FlattenedSubPath& subPath : subPaths)
        if (CleanOutline(subPath.m_points))
            visit(SpanOf(subPath.m_points));
}

} // namespace

// Shoelace sum, whose sign gives the direction of the outline. The points (0,0), (1,0), (1,1),
// (0,1) give +1 and the reverse order gives -1; callers use the sign to bring triangles and
// normals to one orientation.
f32 Triangulator::PolygonArea(Span<Float2 const> points) noexcept
{
    usize const n = points.Size();
    f32 sum = 0.0f;
    for (usize i = 0; i < n; ++i)
    {
        Float2 const a = points[i];
        Float2 const b = points[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum * 0.5f;
}

// The three signs tell on which side of each edge the point lies. Accepting all non-negative or
// all non-positive makes the test work for both directions of the triangle.
bool Triangulator::PointInTriangle(Float2 p, Float2 a, Float2 b, Float2 c) noexcept
{
    f32 const d1 = Sign(p, a, b);
    f32 const d2 = Sign(p, b, c);
    f32 const d3 = Sign(p, c, a);
    return (d1 >= 0.0f && d2 >= 0.0f && d3 >= 0.0f) || (d1 <= 0.0f && d2 <= 0.0f && d3 <= 0.0f);
}

bool Triangulator::IsConvexPolygon(Span<Float2 const> points) noexcept
{
    return points.Size() >= 3 && !HasTurnsOfBothSigns(points);
}

// The points a, b and c must be the ring entries before, at and after the given position, and the
// ring must run in positive orientation, or the corner test below is reversed.
bool Triangulator::IsEarTip(Float2 a, Float2 b, Float2 c, Span<Float2 const> points, Array<i32> const& ring, i32 at)
{
    // Rejects reflex corners and also flat ones, whose triangle would have no area.
    if (!(Cross(b - a, c - a) > 0.0f))
        return false;
    i32 const size = i32(ring.Size());
    i32 const before = (at - 1 + size) % size;
    i32 const after = (at + 1) % size;
    for (i32 k = 0; k < size; ++k)
    {
        if (k == at || k == before || k == after)
            continue;
        Float2 const p = points[usize(ring[usize(k)])];
        // Bridging a hole puts the same position into the ring twice. The twin of a corner would
        // count as inside the triangle and block a valid ear, so equal positions are passed over.
        if (p == a || p == b || p == c)
            continue;
        if (PointInTriangle(p, a, b, c))
            return false;
    }
    return true;
}

// Adds n - 2 triangles whichever way it takes, and nothing for fewer than three points. The
// indices refer to the order of the given points, so the caller's vertices must start at base in
// that same order.
void Triangulator::Triangulate(Span<Float2 const> points, FillRule, Array<u32>& indices, u32 base)
{
    usize const n = points.Size();
    if (n < 3)
        return;
    f32 const area = PolygonArea(points);
    if (!HasTurnsOfBothSigns(points))
    {
        // Fan around the first point; the last two indices are swapped when the area is not
        // positive. A square with base 4 gives 4 5 6 and 4 6 7, or 4 6 5 and 4 7 6 if it runs the
        // other way.
        for (u32 j = 2; j < n; ++j)
        {
            indices.PushBack(base);
            indices.PushBack(base + (area > 0.0f ? j - 1 : j));
            indices.PushBack(base + (area > 0.0f ? j : j - 1));
        }
        return;
    }

    Array<i32> ring;
    ring.Reserve(n);
    // The ring holds point indices, reversed for a negative area, since the ear test relies on
    // positive turns.
    for (usize i = 0; i < n; ++i)
        ring.PushBack(i32(area > 0.0f ? i : n - 1 - i));
    usize position = 0;
    usize failed = 0;
    while (ring.Size() >= 3)
    {
        usize const size = ring.Size();
        // A whole round without an ear, as a self-crossing outline can cause, would otherwise loop
        // for ever. The rest is closed with a fan.
        if (failed >= size)
        {
            for (usize k = 1; k + 1 < size; ++k)
            {
                indices.PushBack(base + u32(ring[0]));
                indices.PushBack(base + u32(ring[k]));
                indices.PushBack(base + u32(ring[k + 1]));
            }
            return;
        }
        i32 const previous = ring[(position + size - 1) % size];
        i32 const current = ring[position];
        i32 const next = ring[(position + 1) % size];
        if (IsEarTip(points[usize(previous)], points[usize(current)], points[usize(next)], points, ring, i32(position)))
        {
            indices.PushBack(base + u32(previous));
            indices.PushBack(base + u32(current));
            indices.PushBack(base + u32(next));
            ring.RemoveAt(position);
            // Removing a corner changes its neighbours, so corners that failed before may now be
            // ears and the count starts again.
            failed = 0;
            // After the removal the position already names the following corner; only when the
            // last entry went must it wrap to the start.
            if (position >= ring.Size())
                position = 0;
        }
        else
        {
            ++failed;
            position = (position + 1) % size;
        }
    }
}

// An empty span gives the lowest float, so an empty hole sorts behind the others and is then
// ignored by MergeHole.
f32 Triangulator::MaxX(Span<Float2 const> points) noexcept
{
    f32 best = -core::kFloatMax;
    for (Float2 const p : points)
        best = core::Max(best, p.x);
    return best;
}

// Replaces the polygon by a single outline that runs to the hole, round it and back. The hole is
// walked in its given order, so it must run opposite to the polygon for its area to be subtracted:
// +100 and -4 then leave 96.
void Triangulator::MergeHole(Array<Float2>& polygon, Span<Float2 const> hole)
{
    if (hole.IsEmpty() || polygon.IsEmpty())
        return;
    usize h = 0;
    for (usize i = 1; i < hole.Size(); ++i)
        if (hole[i].x > hole[h].x)
            h = i;
    usize v = 0;
    f32 nearest = vg::detail::LengthSquared(polygon[0] - hole[h]);
    for (usize i = 1; i < polygon.Size(); ++i)
    {
        f32 const d = vg::detail::LengthSquared(polygon[i] - hole[h]);
        if (d < nearest)
        {
            nearest = d;
            v = i;
        }
    }
    Array<Float2> merged;
    // Two extra points, because both ends of the bridge occur twice. Polygon P0 to P3 and hole H0
    // to H2, joined at v = 1 and h = 2, give P0 P1 H2 H0 H1 H2 P1 P2 P3, nine in all.
    merged.Reserve(polygon.Size() + hole.Size() + 2);
    for (usize i = 0; i <= v; ++i)
        merged.PushBack(polygon[i]);
    // The inclusive bound repeats the hole's starting point, which closes the hole before the way
    // back.
    for (usize k = 0; k <= hole.Size(); ++k)
        merged.PushBack(hole[(h + k) % hole.Size()]);
    merged.PushBack(polygon[v]);
    for (usize i = v + 1; i < polygon.Size(); ++i)
        merged.PushBack(polygon[i]);
    polygon = std::move(merged);
}

// The merged polygon, with its doubled bridge points, is appended to positions, and the indices
// refer to that array and not to the outline passed in.
void Triangulator::TriangulateWithHoles(Span<Float2 const> outline, Span<Span<Float2 const>> holes, FillRule rule,
                                        Array<u32>& indices, Array<Float2>& positions)
{
    if (outline.Size() < 3)
        return;
    Array<Float2> polygon;
    polygon.Reserve(outline.Size());
    for (Float2 const p : outline)
        polygon.PushBack(p);
    if (!holes.IsEmpty())
    {
        // Rightmost holes first, stable among equals.
        Array<usize> order;
        for (usize i = 0; i < holes.Size(); ++i)
        {
            // Insertion sort on the largest x: holes with 3, 9 and 5 are merged in the order 1, 2,
            // 0. Each merge works on the polygon left by the one before, so a later hole can be
            // bridged to an earlier one.
            usize at = order.Size();
            while (at > 0 && MaxX(holes[order[at - 1]]) < MaxX(holes[i]))
                --at;
            order.Insert(at, i);
        }
        for (usize const i : order)
            MergeHole(polygon, holes[i]);
    }
    // Read before the points are added, so the indices skip what the array already holds.
    u32 const base = u32(positions.Size());
    for (Float2 const p : polygon)
        positions.PushBack(p);
    Triangulate(SpanOf(polygon), rule, indices, base);
}

f32 FillTessellator::LutU(f32 t) noexcept
{
    if (t < 0.0f)
        return 1.0f / 512.0f;
    // Linear between the centres of the first and last texel: 0 gives 1/512, 0.5 gives 0.5 and 1
    // gives 511/512. Values above 1 stay at the last centre.
    return (core::Min(t, 1.0f) * 255.0f + 0.5f) / 256.0f;
}

Float2 FillTessellator::GradientTexCoord(VGGradientTess mode, IVGFill const& fill, Float2 p, Rectangle bounds)
{
    switch (mode)
    {
    case VGGradientTess::RadialCoord:
    case VGGradientTess::ConicCoord:
        return fill.GradientCoord(p, bounds);
    case VGGradientTess::Lookup:
    {
        f32 const t = fill.GetParameterAt(p, bounds);
        // Repeat and reflect are the sampler's work, so the raw parameter goes
        // through. Pad maps the parameter onto the texel centres unclamped:
        // the coordinate stays linear across a triangle and the clamp-to-edge
        // sampler holds the end colours per pixel (clamped here, at the
        // corners, the ramp would stretch over the whole triangle).
        if (fill.Spread() != VGGradientSpread::Pad)
            return {t, 0.5f};
        return {(t * 255.0f + 0.5f) / 256.0f, 0.5f};
    }
    // Vertex colours need no lookup, so the coordinate is the same fixed centre that solid fills
    // use.
    default:
        return {0.5f, 0.5f};
    }
}

// Appends one normal for each point, in the same order, which EmitFringeRing relies on when it
// pairs them by index.
void FillTessellator::ComputeFringeNormals(Span<Float2 const> points, Array<Float2>& normals)
{
    usize const n = points.Size();
    // Turning an edge by a right angle points outward for one direction of the outline only; this
    // sign corrects the other.
    f32 const sigma = Triangulator::PolygonArea(points) > 0.0f ? 1.0f : -1.0f;
    normals.ReserveForGrowth(normals.Size() + n);
    for (usize i = 0; i < n; ++i)
    {
        Float2 const previous = points[(i + n - 1) % n];
        Float2 const next = points[(i + 1) % n];
        Float2 d0 = points[i] - previous;
        Float2 d1 = next - points[i];
        f32 const l0 = vg::detail::Length(d0);
        // Edges of 0.0001 or shorter are left undivided, which avoids dividing by zero.
        f32 const l1 = vg::detail::Length(d1);
        if (l0 > 1e-4f)
            d0 = d0 / l0;
        if (l1 > 1e-4f)
            d1 = d1 / l1;
        Float2 const m0 = Float2{d0.y, -d0.x} * sigma;
        Float2 const m1 = Float2{d1.y, -d1.x} * sigma;
        Float2 const a = (m0 + m1) * 0.5f;
        f32 const aLength = vg::detail::Length(a);
        // The outline doubles back on itself here and the two edge normals cancel, so there is no
        // mean direction. The normal of the incoming edge stands in.
        if (aLength <= 1e-4f)
        {
            normals.PushBack(m0);
            continue;
        }
        Float2 const u = a / aLength;
        // The cosine of half the turn, so 1 / k keeps the fringe at full width along both edges. A
        // square corner has k = 0.707 and a length of 1.414. The cap takes effect below k = 1/3,
        // and from 0.1 down the length is simply 1.
        f32 const k = vg::detail::Dot(m0, u);
        normals.PushBack(k > 0.1f ? u * core::Min(1.0f / k, 3.0f) : u);
    }
}

// Adds n inner vertices followed by n outer ones. Normals, both colour arrays and, if given, uvs
// must have an entry for each point.
void FillTessellator::EmitFringeRing(Span<Float2 const> points, FillRule rule, Array<Float2> const& normals,
                                     Array<Color> const& innerColors, Array<Color> const& outerColors,
                                     Array<VGVertex>& vertices, Array<u32>& indices, f32 fringe,
                                     Array<Float2> const* uvs)
{
    usize const n = points.Size();
    f32 const half = fringe * 0.5f;
    u32 const inner = u32(vertices.Size());
    Array<Float2> innerPoints;
    innerPoints.Reserve(n);
    vertices.ReserveForGrowth(vertices.Size() + 2 * n);
    for (usize i = 0; i < n; ++i)
    {
        // One ring moves inward and the other outward by half the fringe, so the true edge runs
        // through the middle of the fade.
        Float2 const q = points[i] - normals[i] * half;
        innerPoints.PushBack(q);
        vertices.PushBack({q, uvs != nullptr ? (*uvs)[i] : Float2{0.5f, 0.5f}, innerColors[i], 1.0f, {}});
    }
    // The inner points match the vertices just added one to one, so their first index serves as
    // base.
    Triangulator::Triangulate(SpanOf(innerPoints), rule, indices, inner);
    u32 const outer = u32(vertices.Size());
    for (usize i = 0; i < n; ++i)
        vertices.PushBack(
            {points[i] + normals[i] * half, uvs != nullptr ? (*uvs)[i] : Float2{0.5f, 0.5f}, outerColors[i], 0.0f, {}});
    for (u32 i = 0; i < n; ++i)
    {
        // Two triangles for each edge, the last edge wrapping to the first point. With four
        // points, inner = 0 and outer = 4, edge 3 gives 3 0 4 and 3 4 7.
        u32 const j = (i + 1) % u32(n);
        u32 const ring[6] = {inner + i, inner + j, outer + j, inner + i, outer + j, outer + i};
        for (u32 const index : ring)
            indices.PushBack(index);
    }
}

void FillTessellator::TessellateWithAA(Span<Float2 const> points, FillRule rule, Color color, Array<VGVertex>& vertices,
                                       Array<u32>& indices, f32 fringe)
{
    Array<Float2> normals;
    ComputeFringeNormals(points, normals);
    Array<Color> colors;
    colors.Resize(points.Size(), color);
    // Both rings get the same colours, as the fade is carried by the fourth vertex value and not
    // by the colour.
    EmitFringeRing(points, rule, normals, colors, colors, vertices, indices, fringe, nullptr);
}

void FillTessellator::Tessellate(Path const& path, FillRule rule, Color color, bool antiAlias,
                                 Array<VGVertex>& vertices, Array<u32>& indices, f32 tolerance, f32 fringe)
{
    ForEachOutline(path, tolerance,
                   [&](Span<Float2 const> points)
                   {
                       if (antiAlias)
                       {
                           TessellateWithAA(points, rule, color, vertices, indices, fringe);
                           return;
                       }
                       // Read anew for each outline, since earlier sub-paths have already added
                       // vertices.
                       u32 const base = u32(vertices.Size());
                       for (Float2 const p : points)
                           vertices.PushBack({p, {0.5f, 0.5f}, color, 1.0f, {}});
                       Triangulator::Triangulate(points, rule, indices, base);
                   });
}

void FillTessellator::TessellateWithAAFill(Span<Float2 const> points, FillRule rule, IVGFill const& fill,
                                           Rectangle bounds, Array<VGVertex>& vertices, Array<u32>& indices, f32 fringe,
                                           VGGradientTess mode)
{
    Array<Float2> normals;
    ComputeFringeNormals(points, normals);
    Array<Color> colors;
    colors.Reserve(points.Size());
    if (mode == VGGradientTess::VertexColor)
    {
        // Sampled on the true outline and not on the shifted rings, so inner and outer vertices of
        // a point share one colour.
        for (Float2 const p : points)
            colors.PushBack(fill.GetColorAt(p, bounds));
        EmitFringeRing(points, rule, normals, colors, colors, vertices, indices, fringe, nullptr);
        return;
    }
    Array<Float2> uvs;
    uvs.Reserve(points.Size());
    for (Float2 const p : points)
    {
        // The gradient travels in the coordinates here, so the vertex colour stays white.
        colors.PushBack(Color::White);
        uvs.PushBack(GradientTexCoord(mode, fill, p, bounds));
    }
    EmitFringeRing(points, rule, normals, colors, colors, vertices, indices, fringe, &uvs);
}

void FillTessellator::TessellateWithFill(Path const& path, FillRule rule, IVGFill const& fill, bool antiAlias,
                                         Array<VGVertex>& vertices, Array<u32>& indices, f32 tolerance, f32 fringe,
                                         VGGradientTess mode)
{
    // A fill that is one colour throughout takes the solid way, and the mode is not used.
    if (!fill.RequiresInterpolation())
    {
        Tessellate(path, rule, fill.BaseColor(), antiAlias, vertices, indices, tolerance, fringe);
        return;
    }
    // Taken from the whole path and not from each outline, so that one gradient runs across all
    // sub-paths.
    Rectangle const bounds = path.GetBounds();
    ForEachOutline(path, tolerance,
                   [&](Span<Float2 const> points)
                   {
                       if (antiAlias)
                       {
                           TessellateWithAAFill(points, rule, fill, bounds, vertices, indices, fringe, mode);
                           return;
                       }
                       u32 const base = u32(vertices.Size());
                       for (Float2 const p : points)
                       {
                           // Same choice as in TessellateWithAAFill, but without a fringe: the
                           // points stay in place with the fourth value at 1.
                           if (mode == VGGradientTess::VertexColor)
                               vertices.PushBack({p, {0.5f, 0.5f}, fill.GetColorAt(p, bounds), 1.0f, {}});
                           else
                               vertices.PushBack({p, GradientTexCoord(mode, fill, p, bounds), Color::White, 1.0f, {}});
                       }
                       Triangulator::Triangulate(points, rule, indices, base);
                   });
}

} // namespace foundation::vg
