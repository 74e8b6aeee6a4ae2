#include "Foundation/Vg/Shapes.h"
#include "Foundation/Vg/Tessellation.h"
#include "Foundation/Vg/Vector2.h"

namespace foundation::vg
{

namespace
{

constexpr f32 kJoinCrossThreshold = 0.001f;
constexpr f32 kMaxMiterRatio = 600.0f;
// Round joins and caps take their segment counts from the stroke width,
// which style sheets and pictures set: a huge width must not ask for
// billions of vertices (below a radius of about 300 nothing is capped).
constexpr f32 kMaxRoundSegments = 1024.0f;

u32 RoundSegments(f32 wanted, f32 minimum) noexcept
{
    if (!(wanted > minimum))
        return u32(minimum);
    if (wanted > kMaxRoundSegments)
        return u32(kMaxRoundSegments);
    return u32(wanted);
}

using detail::SpanOf;
VGVertex StrokeVertex(Float2 position, Color color, f32 coverage) noexcept
{
    return {position, {0.5f, 0.5f}, color, coverage, {}};
}

void PushTriangle(Array<u32>& indices, u32 a, u32 b, u32 c)
{
    indices.PushBack(a);
    indices.PushBack(b);
    indices.PushBack(c);
}

// Per-polyline working arrays, shared by all dashes of one stroke: a dashed
// stroke tessellates thousands of short polylines, and allocating these for
// each one cost more than the triangles.
struct StrokeScratch
{
    Array<Float2> normals;
    Array<f32> lengths;
    Array<Float2> offsets;
    Array<Float2> outerOffsets;
    Array<Float2> before;
    Array<Float2> after;
    Array<f32> openSide;
    Array<f32> outerSide;
    Array<VGLineJoin> joins;
    Array<u32> ends;
    Array<u32> starts;
};

} // namespace

void StrokeTessellator::ComputeJoinNormal(Float2 normalBefore, Float2 normalAfter, StrokeStyle style, f32 halfWidth,
                                          f32 shortestSegment, Float2& offset, Float2& bisector)
{
    Float2 const a = (normalBefore + normalAfter) * 0.5f;
    f32 const aLength = vg::detail::Length(a);
    if (aLength < 1e-4f)
    {
        offset = bisector = normalBefore;
        return;
    }
    bisector = a / aLength;
    f32 const k = vg::detail::Dot(normalBefore, bisector);
    if (k <= 1e-4f)
    {
        offset = normalBefore;
        return;
    }
    f32 s = core::Min(1.0f / k, kMaxMiterRatio);
    if (shortestSegment > 1e-4f)
        s = core::Min(s, core::Max(shortestSegment / halfWidth, 1.01f));
    if (style.join == VGLineJoin::Miter && s > style.miterLimit)
        offset = bisector;
    else
        offset = bisector * s;
}

void StrokeTessellator::AddJoin(Float2 point, Float2 normalBefore, Float2 normalAfter, f32 radius, VGLineJoin join,
                                Color color, Array<VGVertex>& vertices, Array<u32>& indices)
{
    f32 const c = vg::detail::Cross(normalBefore, normalAfter);
    if (core::Abs(c) < kJoinCrossThreshold)
        return;
    // The piece fills the wedge on the outer side of the turn, where the two
    // segment ends leave a gap; a turn with c > 0 bends towards +normal.
    f32 const side = c > 0.0f ? -1.0f : 1.0f;
    Float2 const from = normalBefore * side;
    Float2 const to = normalAfter * side;
    u32 const centre = u32(vertices.Size());
    if (join == VGLineJoin::Bevel)
    {
        vertices.PushBack(StrokeVertex(point, color, 1.0f));
        vertices.PushBack(StrokeVertex(point + from * radius, color, 1.0f));
        vertices.PushBack(StrokeVertex(point + to * radius, color, 1.0f));
        PushTriangle(indices, centre, centre + 1, centre + 2);
        return;
    }
    if (join != VGLineJoin::Round)
        return;
    // The turn from one normal to the other, signed like c; the rim is
    // stepped by rotation and ends exactly on the outgoing normal.
    f32 const sweep = core::Atan2(vg::detail::Cross(from, to), vg::detail::Dot(from, to));
    u32 const steps = RoundSegments(core::Abs(sweep) * radius * 0.5f, 3.0f);
    f32 const stepCos = core::Cos(sweep / f32(steps));
    f32 const stepSin = core::Sin(sweep / f32(steps));
    vertices.PushBack(StrokeVertex(point, color, 1.0f));
    Float2 rim = from;
    for (u32 i = 0; i < steps; ++i)
    {
        vertices.PushBack(StrokeVertex(point + rim * radius, color, 1.0f));
        rim = {rim.x * stepCos - rim.y * stepSin, rim.x * stepSin + rim.y * stepCos};
    }
    vertices.PushBack(StrokeVertex(point + to * radius, color, 1.0f));
    for (u32 i = 0; i < steps; ++i)
        PushTriangle(indices, centre, centre + 1 + i, centre + 2 + i);
}

void StrokeTessellator::AddCap(Float2 point, Float2 direction, Float2 normal, f32 innerRadius, f32 outerRadius,
                               VGLineCap cap, Color color, Array<VGVertex>& vertices, Array<u32>& indices)
{
    Array<Float2> profile;
    if (cap == VGLineCap::Round)
    {
        u32 const k = RoundSegments(core::Floor(outerRadius * 0.5f), 4.0f);
        profile.Reserve(k + 1);
        for (u32 i = 0; i <= k; ++i)
        {
            f32 const angle = core::kPi * f32(i) / f32(k);
            profile.PushBack(normal * core::Cos(angle) + direction * core::Sin(angle));
        }
    }
    else if (cap == VGLineCap::Square)
    {
        profile.PushBack(normal);
        profile.PushBack(direction + normal);
        profile.PushBack(direction - normal);
        profile.PushBack(-normal);
    }
    else
    {
        return;
    }
    u32 const count = u32(profile.Size());
    u32 const centre = u32(vertices.Size());
    vertices.PushBack(StrokeVertex(point, color, 1.0f));
    u32 const first = centre + 1;
    for (Float2 const u : profile)
        vertices.PushBack(StrokeVertex(point + u * innerRadius, color, 1.0f));
    for (u32 j = 0; j + 1 < count; ++j)
        PushTriangle(indices, centre, first + j, first + j + 1);
    if (!(innerRadius < outerRadius))
        return;
    u32 const outer = u32(vertices.Size());
    for (Float2 const u : profile)
        vertices.PushBack(StrokeVertex(point + u * outerRadius, color, 0.0f));
    for (u32 j = 0; j + 1 < count; ++j)
    {
        PushTriangle(indices, first + j, outer + j, outer + j + 1);
        PushTriangle(indices, first + j, outer + j + 1, first + j + 1);
    }
}

namespace
{

void StrokePolyline(StrokeScratch& scratch, Span<Float2 const> points, bool closed, StrokeStyle style, bool antiAlias,
                    Color color, Array<VGVertex>& vertices, Array<u32>& indices, f32 fringe)
{
    usize const n = points.Size();
    if (n < 2)
        return;
    if (!antiAlias)
        fringe = 0.0f;
    usize const segments = closed ? n : n - 1;

    Array<Float2>& normals = scratch.normals;
    Array<f32>& lengths = scratch.lengths;
    normals.Clear();
    lengths.Clear();
    normals.ReserveForGrowth(segments);
    lengths.ReserveForGrowth(segments);
    for (usize s = 0; s < segments; ++s)
    {
        Float2 const delta = points[(s + 1) % n] - points[s];
        f32 const length = vg::detail::Length(delta);
        lengths.PushBack(length);
        if (length <= 1e-4f)
        {
            normals.PushBack({0.0f, 1.0f});
            continue;
        }
        Float2 const d = delta / length;
        normals.PushBack({-d.y, d.x});
    }

    f32 const halfWidth = style.width * 0.5f;
    f32 const inner = core::Max(halfWidth - fringe * 0.5f, 0.0f);
    f32 const outer = halfWidth + fringe * 0.5f;
    if (antiAlias && halfWidth < fringe * 0.5f && outer > 0.0f)
        color.a *= 2.0f * halfWidth / outer;

    // Per point: its offset on the inner and on the outer side of the turn,
    // and for a corner that gets a join piece (round, bevel, or a miter past
    // its limit, which bevels) the side of the stroke (+1 or -1 along the
    // offset) that is open at the outside of the turn; there each segment
    // ends square at its own normal and the piece fills the wedge between
    // them. The inner offset stops short of the shorter segment's far end;
    // the outer one is the full miter whatever the segments' lengths, so a
    // corner between two flattened curves keeps its point.
    StrokeStyle cornerStyle = style;
    cornerStyle.join = VGLineJoin::Bevel;
    Array<Float2>& offsets = scratch.offsets;
    Array<Float2>& outerOffsets = scratch.outerOffsets;
    Array<Float2>& before = scratch.before;
    Array<Float2>& after = scratch.after;
    Array<f32>& openSide = scratch.openSide;
    Array<f32>& outerSide = scratch.outerSide;
    Array<VGLineJoin>& joins = scratch.joins;
    offsets.Clear();
    outerOffsets.Clear();
    before.Clear();
    after.Clear();
    openSide.Clear();
    outerSide.Clear();
    joins.Clear();
    for (usize i = 0; i < n; ++i)
    {
        bool const corner = closed || (i != 0 && i != n - 1);
        if (!corner)
        {
            Float2 const normal = i == 0 ? normals[0] : normals[segments - 1];
            offsets.PushBack(normal);
            outerOffsets.PushBack(normal);
            before.PushBack(normal);
            after.PushBack(normal);
            openSide.PushBack(0.0f);
            outerSide.PushBack(0.0f);
            joins.PushBack(style.join);
            continue;
        }
        usize const previous = (i + segments - 1) % segments;
        usize const next = i % segments;
        Float2 const q0 = normals[previous];
        Float2 const q1 = normals[next];
        Float2 offset;
        Float2 outerOffset;
        Float2 bisector;
        StrokeTessellator::ComputeJoinNormal(q0, q1, cornerStyle, halfWidth,
                                             core::Min(lengths[previous], lengths[next]), offset, bisector);
        StrokeTessellator::ComputeJoinNormal(q0, q1, cornerStyle, halfWidth, 0.0f, outerOffset, bisector);
        // The offset's length is the miter ratio the limit bounds.
        VGLineJoin join = style.join;
        if (join == VGLineJoin::Miter && !(vg::detail::Length(outerOffset) <= style.miterLimit))
            join = VGLineJoin::Bevel;
        offsets.PushBack(offset);
        outerOffsets.PushBack(outerOffset);
        before.PushBack(q0);
        after.PushBack(q1);
        joins.PushBack(join);
        f32 const cross = vg::detail::Cross(q0, q1);
        // A turn with cross > 0 bends towards +normal.
        f32 const outer = core::Abs(cross) >= kJoinCrossThreshold ? (cross > 0.0f ? -1.0f : 1.0f) : 0.0f;
        outerSide.PushBack(outer);
        bool const pieces = join == VGLineJoin::Round || join == VGLineJoin::Bevel;
        openSide.PushBack(pieces ? outer : 0.0f);
    }

    // Rings from the +offset edge to the -offset edge; the outer two of four
    // carry the fringe.
    struct Ring
    {
        f32 side;
        f32 radius;
        f32 coverage;
    };
    Ring const plain[2] = {{1.0f, halfWidth, 1.0f}, {-1.0f, halfWidth, 1.0f}};
    Ring const fringed[4] = {{1.0f, outer, 0.0f}, {1.0f, inner, 1.0f}, {-1.0f, inner, 1.0f}, {-1.0f, outer, 0.0f}};
    Span<Ring const> const rings = antiAlias ? Span<Ring const>(fringed, 4) : Span<Ring const>(plain, 2);

    // Index of each point's vertex as the end of the segment before it and as
    // the start of the segment after it, per ring.
    Array<u32>& ends = scratch.ends;
    Array<u32>& starts = scratch.starts;
    ends.Resize(n * rings.Size());
    starts.Resize(n * rings.Size());
    vertices.ReserveForGrowth(vertices.Size() + n * rings.Size());
    for (usize k = 0; k < rings.Size(); ++k)
    {
        Ring const ring = rings[k];
        for (usize i = 0; i < n; ++i)
        {
            Float2 const p = points[i];
            u32 const index = u32(vertices.Size());
            if (openSide[i] != 0.0f && openSide[i] == ring.side)
            {
                vertices.PushBack(StrokeVertex(p + before[i] * (ring.side * ring.radius), color, ring.coverage));
                vertices.PushBack(StrokeVertex(p + after[i] * (ring.side * ring.radius), color, ring.coverage));
                ends[k * n + i] = index;
                starts[k * n + i] = index + 1;
                continue;
            }
            Float2 const offset = outerSide[i] == ring.side ? outerOffsets[i] : offsets[i];
            vertices.PushBack(StrokeVertex(p + offset * (ring.side * ring.radius), color, ring.coverage));
            ends[k * n + i] = starts[k * n + i] = index;
        }
    }
    for (usize s = 0; s < segments; ++s)
    {
        usize const i = s;
        usize const j = (s + 1) % n;
        for (usize k = 0; k + 1 < rings.Size(); ++k)
        {
            u32 const a = starts[k * n + i];
            u32 const b = ends[k * n + j];
            u32 const c = starts[(k + 1) * n + i];
            u32 const d = ends[(k + 1) * n + j];
            if (antiAlias)
            {
                PushTriangle(indices, a, b, d);
                PushTriangle(indices, a, d, c);
            }
            else
            {
                PushTriangle(indices, a, b, c);
                PushTriangle(indices, c, b, d);
            }
        }
    }

    // The rings of full coverage at radius `inner` on either side.
    usize const plusRing = antiAlias ? 1 : 0;
    usize const minusRing = antiAlias ? 2 : 1;
    for (usize i = 0; i < n; ++i)
    {
        if (openSide[i] == 0.0f)
            continue;
        u32 const centre = u32(vertices.Size());
        StrokeTessellator::AddJoin(points[i], before[i], after[i], inner, joins[i], color, vertices, indices);
        if (vertices.Size() == centre)
            continue;
        // The piece ends at the inner radius; its rim fades out over the
        // fringe like the segments' edges. A round rim grows to the outer
        // radius, meeting the segments' outer rings; a bevel's cut moves out
        // square to itself, and two slivers reach those rings.
        u32 const rimEnd = u32(vertices.Size());
        if (antiAlias && inner > 0.0f && inner < outer)
        {
            Float2 const p = points[i];
            if (joins[i] == VGLineJoin::Round)
            {
                f32 const grow = outer / inner;
                for (u32 v = centre + 1; v < rimEnd; ++v)
                    vertices.PushBack(StrokeVertex(p + (vertices[v].position - p) * grow, color, 0.0f));
                for (u32 v = centre + 1; v + 1 < rimEnd; ++v)
                {
                    u32 const out = rimEnd + (v - centre - 1);
                    PushTriangle(indices, v, out, out + 1);
                    PushTriangle(indices, v, out + 1, v + 1);
                }
            }
            else
            {
                Float2 const from = vertices[centre + 1].position;
                Float2 const to = vertices[centre + 2].position;
                Float2 const middle = (from + to) * 0.5f - p;
                f32 const reach = vg::detail::Length(middle);
                if (reach > 1e-6f)
                {
                    // The cut lies at inner·k of the point (k = reach / inner),
                    // the full width's cut at half width·k: the band ends half
                    // a fringe beyond that, so that it fades about the true cut.
                    f32 const k = reach / inner;
                    Float2 const shift = middle * ((outer - inner) * 0.5f * (1.0f + k) / reach);
                    f32 const grow = outer / inner;
                    vertices.PushBack(StrokeVertex(from + shift, color, 0.0f));
                    vertices.PushBack(StrokeVertex(to + shift, color, 0.0f));
                    vertices.PushBack(StrokeVertex(p + (from - p) * grow, color, 0.0f));
                    vertices.PushBack(StrokeVertex(p + (to - p) * grow, color, 0.0f));
                    PushTriangle(indices, centre + 1, rimEnd, rimEnd + 1);
                    PushTriangle(indices, centre + 1, rimEnd + 1, centre + 2);
                    PushTriangle(indices, centre + 1, rimEnd + 2, rimEnd);
                    PushTriangle(indices, centre + 2, rimEnd + 1, rimEnd + 3);
                }
            }
        }
        // The piece is centred on the point; between it and the inner corner,
        // where the two segments' square ends meet, lie two more triangles.
        usize const open = openSide[i] > 0.0f ? plusRing : minusRing;
        usize const closed = openSide[i] > 0.0f ? minusRing : plusRing;
        u32 const innerCorner = starts[closed * n + i];
        PushTriangle(indices, innerCorner, ends[open * n + i], centre);
        PushTriangle(indices, innerCorner, centre, starts[open * n + i]);
    }

    if (closed || style.cap == VGLineCap::Butt)
        return;
    f32 const capOuter = antiAlias ? outer : inner;
    Float2 const startDelta = points[1] - points[0];
    f32 const startLength = vg::detail::Length(startDelta);
    if (startLength > 1e-4f)
        StrokeTessellator::AddCap(points[0], -startDelta / startLength, normals[0], inner, capOuter, style.cap, color,
                                  vertices, indices);
    Float2 const endDelta = points[n - 1] - points[n - 2];
    f32 const endLength = vg::detail::Length(endDelta);
    if (endLength > 1e-4f)
        StrokeTessellator::AddCap(points[n - 1], endDelta / endLength, normals[segments - 1], inner, capOuter,
                                  style.cap, color, vertices, indices);
}

} // namespace

void StrokeTessellator::TessellateSegment(Span<Float2 const> points, bool closed, StrokeStyle style, bool antiAlias,
                                          Color color, Array<VGVertex>& vertices, Array<u32>& indices, f32 fringe)
{
    StrokeScratch scratch;
    StrokePolyline(scratch, points, closed, style, antiAlias, color, vertices, indices, fringe);
}

void StrokeTessellator::Tessellate(Span<Float2 const> points, bool closed, StrokeStyle style, Span<f32 const> dashes,
                                   bool antiAlias, Color color, Array<VGVertex>& vertices, Array<u32>& indices,
                                   f32 fringe)
{
    if (points.Size() < 2)
        return;
    if (dashes.Size() < 2)
    {
        TessellateSegment(points, closed, style, antiAlias, color, vertices, indices, fringe);
        return;
    }
    Array<Array<Float2>> dashPolylines;
    DashGenerator::GenerateDashes(points, closed, dashes, style.dashOffset, dashPolylines);
    StrokeScratch scratch;
    for (Array<Float2> const& dash : dashPolylines)
        if (dash.Size() >= 2)
            StrokePolyline(scratch, SpanOf(dash), false, style, antiAlias, color, vertices, indices, fringe);
}

} // namespace foundation::vg
