#pragma once
// Flattened outlines to batch triangles: polygon triangulation (convex fans,
// ear clipping, hole bridging), path fills with an optional anti-aliasing
// fringe and gradient coordinates, and strokes with joins, caps and dashes.
// Everything works in the path's own units; callers convert tolerance, fringe
// and widths beforehand and transform the vertices afterwards.
#include "Foundation/Vg/Batch.h"

namespace foundation::vg
{

namespace detail
{

inline Span<Float2 const> SpanOf(Array<Float2> const& points) noexcept
{
    return {points.Data(), points.Size()};
}

} // namespace detail

class IVGFill;
class Path;

// How a fill reaches the vertices.
enum class VGGradientTess : u32
{
    VertexColor = 0,
    Lookup = 1,
    RadialCoord = 2,
    ConicCoord = 3,
};

class Triangulator
{
public:
    static f32 PolygonArea(Span<Float2 const> points) noexcept;
    static f32 Cross(Float2 a, Float2 b) noexcept { return a.x * b.y - a.y * b.x; }
    static f32 Sign(Float2 p1, Float2 p2, Float2 p3) noexcept
    {
        return (p1.x - p3.x) * (p2.y - p3.y) - (p2.x - p3.x) * (p1.y - p3.y);
    }
    // Points on an edge count as inside.
    static bool PointInTriangle(Float2 p, Float2 a, Float2 b, Float2 c) noexcept;
    static bool IsConvex(Float2 a, Float2 b, Float2 c) noexcept { return Cross(b - a, c - a) > 0.0f; }
    // Collinear runs are ignored.
    static bool IsConvexPolygon(Span<Float2 const> points) noexcept;
    static bool IsEarTip(Float2 a, Float2 b, Float2 c, Span<Float2 const> points, Array<i32> const& ring, i32 at);
    // Triangles of positive orientation, as indices offset by base. The rule
    // does not change the triangles: each outline is one simple polygon.
    static void Triangulate(Span<Float2 const> points, FillRule rule, Array<u32>& indices, u32 base);
    static void TriangulateWithHoles(Span<Float2 const> outline, Span<Span<Float2 const>> holes, FillRule rule,
                                     Array<u32>& indices, Array<Float2>& positions);
    static f32 MaxX(Span<Float2 const> points) noexcept;
    // Bridges the hole in at the polygon point nearest its rightmost point;
    // the bridge is not tested against the polygon's edges.
    static void MergeHole(Array<Float2>& polygon, Span<Float2 const> hole);
};

class FillTessellator
{
public:
    static void Tessellate(Path const& path, FillRule rule, Color color, bool antiAlias, Array<VGVertex>& vertices,
                           Array<u32>& indices, f32 tolerance, f32 fringe);
    static void TessellateWithAA(Span<Float2 const> points, FillRule rule, Color color, Array<VGVertex>& vertices,
                                 Array<u32>& indices, f32 fringe);
    static void TessellateWithFill(Path const& path, FillRule rule, IVGFill const& fill, bool antiAlias,
                                   Array<VGVertex>& vertices, Array<u32>& indices, f32 tolerance, f32 fringe,
                                   VGGradientTess mode);
    static void TessellateWithAAFill(Span<Float2 const> points, FillRule rule, IVGFill const& fill, Rectangle bounds,
                                     Array<VGVertex>& vertices, Array<u32>& indices, f32 fringe, VGGradientTess mode);
    static Float2 GradientTexCoord(VGGradientTess mode, IVGFill const& fill, Float2 p, Rectangle bounds);
    // The centre of texel round(t * 255) of a 256-texel row; 1/512 below 0.
    static f32 LutU(f32 t) noexcept;
    // Outward miter directions scaled to keep the fringe width, capped at 3.
    static void ComputeFringeNormals(Span<Float2 const> points, Array<Float2>& normals);
    static void EmitFringeRing(Span<Float2 const> points, FillRule rule, Array<Float2> const& normals,
                               Array<Color> const& innerColors, Array<Color> const& outerColors,
                               Array<VGVertex>& vertices, Array<u32>& indices, f32 fringe, Array<Float2> const* uvs);
};

enum class VGLineCap : u32
{
    Butt = 0,
    Round = 1,
    Square = 2,
};

enum class VGLineJoin : u32
{
    Miter = 0,
    Round = 1,
    Bevel = 2,
};

struct StrokeStyle
{
    f32 width = 1.0f;
    VGLineCap cap = VGLineCap::Butt;
    VGLineJoin join = VGLineJoin::Miter;
    f32 miterLimit = 4.0f;
    f32 dashOffset = 0.0f;
};

class StrokeTessellator
{
public:
    // With two or more dash values every dash is stroked as an open polyline.
    static void Tessellate(Span<Float2 const> points, bool closed, StrokeStyle style, Span<f32 const> dashes,
                           bool antiAlias, Color color, Array<VGVertex>& vertices, Array<u32>& indices, f32 fringe);
    static void TessellateSegment(Span<Float2 const> points, bool closed, StrokeStyle style, bool antiAlias,
                                  Color color, Array<VGVertex>& vertices, Array<u32>& indices, f32 fringe);
    // shortestSegment is the shorter of the two segments meeting at the corner.
    static void ComputeJoinNormal(Float2 normalBefore, Float2 normalAfter, StrokeStyle style, f32 halfWidth,
                                  f32 shortestSegment, Float2& offset, Float2& bisector);
    static void AddJoin(Float2 point, Float2 normalBefore, Float2 normalAfter, f32 radius, VGLineJoin join, Color color,
                        Array<VGVertex>& vertices, Array<u32>& indices);
    // direction points away from the stroke.
    static void AddCap(Float2 point, Float2 direction, Float2 normal, f32 innerRadius, f32 outerRadius, VGLineCap cap,
                       Color color, Array<VGVertex>& vertices, Array<u32>& indices);
};

} // namespace foundation::vg
