/*
 * Turns shape requests into geometry for the context's batch by one of three routes. With pixel
 * snapping on and an axis-aligned transform, plain rectangles and horizontal or vertical lines
 * become device-space quads rounded to whole pixels. With analytic boxes on, rounded and bordered
 * boxes become six vertices that carry the size, radii and borders of the box. Other shapes are
 * built as a Path and handed to FillPath or StrokePath, and box shadows write their own quads.
 * Code that writes vertices itself calls ApplyOpacity first, while the path routes pass the colour
 * on as given.
 */
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/ContextGeometry.h"
#include "Foundation/Vg/Vector2.h"

#include <initializer_list>

namespace foundation::vg
{

namespace
{

using detail::HasArea;
using detail::AllZero;
CornerRadii Uniform(float radius) noexcept
{
    return {radius, radius, radius, radius};
}

Path RectanglePath(Rectangle r)
{
    PathBuilder builder;
    builder.MoveTo(r.x, r.y);
    builder.LineTo(r.x + r.width, r.y);
    builder.LineTo(r.x + r.width, r.y + r.height);
    builder.LineTo(r.x, r.y + r.height);
    builder.Close();
    return builder.ToPath();
}

Path RoundedRectPath(Rectangle rect, CornerRadii radii)
{
    PathBuilder builder;
    ShapeBuilder::BuildRoundedRect(rect, radii, builder);
    return builder.ToPath();
}

Path QuadPath(Float2 a, Float2 b, Float2 c, Float2 d)
{
    PathBuilder builder;
    builder.MoveTo(a);
    builder.LineTo(b);
    builder.LineTo(c);
    builder.LineTo(d);
    builder.Close();
    return builder.ToPath();
}

// Compares the state two commands must share before EmitBox may join them. Draw mode and vertex
// adjacency are not covered here; the caller tests those itself.
bool SameClipAndTarget(VGCommand const& a, VGCommand const& b) noexcept
{
    return a.blendMode == b.blendMode && a.clipMode == b.clipMode && a.scissorWithStencil == b.scissorWithStencil &&
           a.clipRect == b.clipRect && a.stencilRef == b.stencilRef && a.layer == b.layer;
}

} // namespace

// Looks only at the two off-diagonal terms. A mirrored transform passes, since the signs of m[0]
// and m[5] play no part, but a quarter turn fails even though it maps rectangles to rectangles.
bool VGContext::TransformIsAxisAligned() const noexcept
{
    float const* m = m_state.transform.m;
    return core::Abs(m[1]) < 1e-4f && core::Abs(m[4]) < 1e-4f;
}

// Reads just the diagonal, so the result is the real scale only for an axis-aligned transform.
// Callers check SnapsToPixels before they use it. A mirrored axis gives a positive scale: -3
// becomes 3.
Float2 VGContext::DeviceScale() const noexcept
{
    float const* m = m_state.transform.m;
    return {core::Abs(m[0]), core::Abs(m[5])};
}

bool VGContext::SnapsToPixels() const noexcept
{
    return m_pixelSnap && TransformIsAxisAligned();
}

// Transforms two opposite corners, which is enough only when the transform is axis-aligned. Min
// and Max put the edges back in order under a mirror: with x scaled by -1, x = 10 and width 20
// give corners at -10 and -30, so left is -30 and width stays 20.
Rectangle VGContext::DeviceBounds(Rectangle rect) const noexcept
{
    Float2 const a = TransformPoint({rect.x, rect.y});
    Float2 const b = TransformPoint({rect.x + rect.width, rect.y + rect.height});
    float const left = core::Min(a.x, b.x);
    float const top = core::Min(a.y, b.y);
    return {left, top, core::Max(a.x, b.x) - left, core::Max(a.y, b.y) - top};
}

void VGContext::StrokeShape(Path const& path, Color color, float width)
{
    StrokeStyle style;
    style.width = width;
    StrokePath(path, color, style, {}, true);
}

// Even-odd filling leaves areas covered twice empty, so a five-pointed star drawn with crossing
// lines has a hole in its middle.
void VGContext::FillShape(PathBuilder const& builder, Color color)
{
    FillPath(builder.ToPath(), color, FillRule::EvenOdd, true);
}

// Expects device coordinates and a colour that already includes opacity, as neither is converted
// here. The caller must also have called SetupForSolidDraw.
void VGContext::EmitDeviceRect(float left, float top, float right, float bottom, Color color)
{
    // Rounding can collapse a thin shape: edges at 10.1 and 10.4 both become 10, and nothing is
    // emitted.
    if (left >= right || top >= bottom)
        return;
    // Taken before the vertices are added, because indices count from the start of the shared
    // vertex array. With 8 vertices present, the quad uses 8, 9, 10 and 8, 10, 11.
    u32 const base = u32(m_batch.m_vertices.Size());
    Float2 const corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (Float2 const corner : corners)
        m_batch.m_vertices.PushBack({corner, {0.5f, 0.5f}, color, 1.0f, {}});
    for (u32 const index : {0u, 1u, 2u, 0u, 2u, 3u})
        m_batch.m_indices.PushBack(base + index);
}

void VGContext::FillRect(Rectangle rect, Color color)
{
    if (!SnapsToPixels())
    {
        FillPath(RectanglePath(rect), color, FillRule::EvenOdd, true);
        return;
    }
    SetupForSolidDraw();
    Rectangle const d = DeviceBounds(rect);
    // Rounds the edges and not the size, so rectangles that meet at 10.4 both place that edge at
    // 10, with neither a gap nor an overlap.
    EmitDeviceRect(core::Round(d.x), core::Round(d.y), core::Round(d.x + d.width), core::Round(d.y + d.height),
                   ApplyOpacity(color));
}

void VGContext::FillRoundedRect(Rectangle rect, float radius, Color color)
{
    FillRoundedRect(rect, Uniform(radius), color);
}

void VGContext::FillRoundedRect(Rectangle rect, CornerRadii radii, Color color)
{
    // Square corners go through FillRect even when analytic boxes are on, so they take its snapped
    // quad or path.
    if (AllZero(radii))
    {
        FillRect(rect, color);
        return;
    }
    // TessellateBox also calls this method, but DrawBox enters TessellateBox only with the flag
    // off, so the calls cannot circle back to DrawBox.
    if (m_analyticBoxes)
    {
        DrawBox(rect, radii, color, BorderWidths{},
                BorderColors{Color::Transparent, Color::Transparent, Color::Transparent, Color::Transparent});
        return;
    }
    FillPath(RoundedRectPath(rect, radii), color, FillRule::EvenOdd, true);
}

void VGContext::DrawBox(Rectangle rect, CornerRadii radii, Color fill, BorderWidths widths, Color border)
{
    DrawBox(rect, radii, fill, widths, BorderColors{border, border, border, border});
}

// Collects the data shared by the whole box in base, then works out four corners in ring order
// from the top left. The local positions are relative to the box centre and must use the same unit
// as halfSize, radii and borders: device pixels when snapping, the caller's units otherwise.
void VGContext::DrawBox(Rectangle rect, CornerRadii radii, Color fill, BorderWidths widths, BorderColors colors)
{
    if (!HasArea(rect))
        return;
    if (!m_analyticBoxes)
    {
        TessellateBox(rect, radii, fill, widths, colors);
        return;
    }
    VGBoxVertex base;
    base.fill = ApplyOpacity(fill);
    base.borderColors[0] = ApplyOpacity(colors.top);
    base.borderColors[1] = ApplyOpacity(colors.right);
    base.borderColors[2] = ApplyOpacity(colors.bottom);
    base.borderColors[3] = ApplyOpacity(colors.left);
    // Caps each radius at half the shorter side so neighbouring corners cannot overlap. A 100 by
    // 20 box with radius 30 gets 10.
    float const half = core::Min(rect.width, rect.height) * 0.5f;
    float radius[4] = {core::Min(radii.topLeft, half), core::Min(radii.topRight, half),
                       core::Min(radii.bottomRight, half), core::Min(radii.bottomLeft, half)};
    float border[4] = {widths.top, widths.right, widths.bottom, widths.left};

    Float2 device[4];
    Float2 local[4];
    Float2 extent;
    if (SnapsToPixels())
    {
        Rectangle const d = DeviceBounds(rect);
        float const l = core::Round(d.x);
        float const t = core::Round(d.y);
        float const r = core::Round(d.x + d.width);
        float const b = core::Round(d.y + d.height);
        if (l >= r || t >= b)
            return;
        Float2 const scale = DeviceScale();
        float const k = (scale.x + scale.y) * 0.5f;
        // Order is top, right, bottom, left, matching border. Top and bottom borders are measured
        // vertically and so take the y scale.
        float const sideScale[4] = {scale.y, scale.x, scale.y, scale.x};
        for (int i = 0; i < 4; ++i)
        {
            // A border that was asked for keeps at least one pixel: width 1 at scale 0.4 rounds to
            // 0 and is raised to 1. A zero width stays zero.
            if (border[i] > 0.0f)
                border[i] = core::Max(core::Round(border[i] * sideScale[i]), 1.0f);
            // A corner has a single radius, so an uneven scale is averaged: 2 and 3 give 2.5.
            radius[i] *= k;
        }
        base.halfSize = {(r - l) * 0.5f, (b - t) * 0.5f};
        Float2 const centre{(l + r) * 0.5f, (t + b) * 0.5f};
        // The quad reaches one pixel past the box on each side while halfSize keeps the true size,
        // so the outline lies inside the quad and not on its edge.
        extent = base.halfSize + Float2{1.0f, 1.0f};
        local[0] = {-extent.x, -extent.y};
        local[1] = {extent.x, -extent.y};
        local[2] = {extent.x, extent.y};
        local[3] = {-extent.x, extent.y};
        for (int i = 0; i < 4; ++i)
            device[i] = centre + local[i];
    }
    else
    {
        base.halfSize = {rect.width * 0.5f, rect.height * 0.5f};
        Float2 const centre = Float2{rect.x, rect.y} + base.halfSize;
        float const* m = m_state.transform.m;
        // Uses the more strongly shrunk axis, so the margin is at least one device pixel along
        // both. Scales of 4 and 0.5 give a margin of 2 units, or 8 and 1 pixels. The lower bound
        // of 0.0001 keeps the division finite when an axis collapses.
        float const axis = core::Min(vg::detail::Length({m[0], m[1]}), vg::detail::Length({m[4], m[5]}));
        float const margin = 1.0f / core::Max(0.0001f, axis);
        extent = base.halfSize + Float2{margin, margin};
        local[0] = {-extent.x, -extent.y};
        local[1] = {extent.x, -extent.y};
        local[2] = {extent.x, extent.y};
        local[3] = {-extent.x, extent.y};
        for (int i = 0; i < 4; ++i)
            device[i] = TransformPoint(centre + local[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        base.radii[i] = radius[i];
        base.borders[i] = border[i];
    }
    EmitBox(base, device, local);
}

// Writes two unindexed triangles. The vertices differ only in position and local; the rest is
// copied from base. Both arrays must list the corners in the same ring order.
void VGContext::EmitBox(VGBoxVertex base, Float2 const (&devicePositions)[4], Float2 const (&localPositions)[4])
{
    // Runs before the last command is examined below, so anything it adds to the list is what the
    // merge test sees.
    FlushCurrentCommand();
    u32 const n = u32(m_batch.m_boxVertices.Size());
    // Written in place: a GUI frame draws thousands of boxes.
    VGBoxVertex* const to = m_batch.m_boxVertices.AppendUninitialized(6);
    // When no room is obtained the box is dropped before a command is made, so no command refers
    // to vertices that do not exist.
    if (to == nullptr)
        return;
    int const corners[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
    {
        VGBoxVertex& vertex = to[i];
        vertex = base;
        vertex.position = devicePositions[corners[i]];
        vertex.local = localPositions[corners[i]];
    }
    VGCommand command = MakeCommand(n, 6);
    command.drawMode = VGDrawMode::Box;
    command.spread = VGGradientSpread::Pad;
    if (!m_batch.m_commands.IsEmpty())
    {
        VGCommand& last = m_batch.m_commands.Back();
        // Joins boxes only if their vertices follow on directly. A last command with first 12 and
        // count 6 ends at 18, so a box starting at n = 18 extends it to count 12.
        if (last.drawMode == VGDrawMode::Box && last.first + last.count == n && SameClipAndTarget(last, command))
        {
            last.count += 6;
            return;
        }
    }
    m_batch.m_commands.PushBack(command);
}

// Path version of DrawBox. The fill goes down first and the border band is painted over it.
void VGContext::TessellateBox(Rectangle rect, CornerRadii radii, Color fill, BorderWidths widths, BorderColors colors)
{
    if (fill.a > 0.0f)
        FillRoundedRect(rect, radii, fill);
    if (widths.top == 0.0f && widths.right == 0.0f && widths.bottom == 0.0f && widths.left == 0.0f)
        return;
    Color const sides[4] = {colors.top, colors.right, colors.bottom, colors.left};
    if (!(sides[0].a > 0.0f || sides[1].a > 0.0f || sides[2].a > 0.0f || sides[3].a > 0.0f))
        return;

    float const x = rect.x;
    float const y = rect.y;
    float const w = rect.width;
    float const h = rect.height;
    PathBuilder ring;
    ShapeBuilder::BuildRoundedRect(rect, radii, ring);
    float const innerWidth = w - widths.left - widths.right;
    float const innerHeight = h - widths.top - widths.bottom;
    // If the borders meet, no inner loop is added and the border colour covers the whole box. A
    // width of 10 with side borders of 6 and 6 leaves -2.
    if (innerWidth > 0.0f && innerHeight > 0.0f)
    {
        // Each inner corner loses the thicker of its two adjacent borders: radius 8 with left 2
        // and top 3 becomes 5. At 0 the inner corner is square.
        CornerRadii const inner{core::Max(radii.topLeft - core::Max(widths.left, widths.top), 0.0f),
                                core::Max(radii.topRight - core::Max(widths.right, widths.top), 0.0f),
                                core::Max(radii.bottomRight - core::Max(widths.right, widths.bottom), 0.0f),
                                core::Max(radii.bottomLeft - core::Max(widths.left, widths.bottom), 0.0f)};
        // Both loops run the same way round; the even-odd rule makes the inner one a hole.
        ShapeBuilder::BuildRoundedRect({x + widths.left, y + widths.top, innerWidth, innerHeight}, inner, ring);
    }
    Path const ringPath = ring.ToPath();
    // One shared colour needs a single fill and no clipping.
    if (sides[0] == sides[1] && sides[1] == sides[2] && sides[2] == sides[3])
    {
        FillPath(ringPath, sides[0], FillRule::EvenOdd, true);
        return;
    }
    float const l = widths.left;
    float const t = widths.top;
    float const r = widths.right;
    float const b = widths.bottom;
    // Corners split along the line from the outer to the inner corner.
    Path const quads[4] = {
        QuadPath({x, y}, {x + w, y}, {x + w - r, y + t}, {x + l, y + t}),
        QuadPath({x + w, y}, {x + w, y + h}, {x + w - r, y + h - b}, {x + w - r, y + t}),
        QuadPath({x + w, y + h}, {x, y + h}, {x + l, y + h - b}, {x + w - r, y + h - b}),
        QuadPath({x, y + h}, {x, y}, {x + l, y + t}, {x + l, y + h - b}),
    };
    for (int side = 0; side < 4; ++side)
    {
        if (!(sides[side].a > 0.0f))
            continue;
        // The whole ring is filled for each side, and the clip quad keeps only that side's part.
        // Transparent sides are skipped before the push, so pushes and pops stay paired.
        PushClipPath(quads[side]);
        FillPath(ringPath, sides[side], FillRule::EvenOdd, true);
        PopClipPath();
    }
}

// Draws the shadow as four quads meeting at the centre, one per corner, so each can carry its own
// radius. The texture coordinates are distances from the centre of the corner arc, measured in
// sigmas.
void VGContext::FillBoxShadow(Rectangle rect, CornerRadii radii, float blur, Color color, bool inset)
{
    if (!HasArea(rect) || !(color.a > 0.0f))
        return;
    if (!(blur > 0.0f))
    {
        // Without blur an outer shadow is a plain filled shape and an inset one draws nothing. The
        // colour is passed before ApplyOpacity because FillRoundedRect's direct routes apply
        // opacity themselves.
        if (!inset)
            FillRoundedRect(rect, radii, color);
        return;
    }
    float const sigma = blur * 0.5f;
    // An outer shadow extends three sigmas past the rectangle, while an inset one stops at its
    // edge. Blur 10 gives sigma 5 and an extent of 15.
    float const e = inset ? 0.0f : 3.0f * sigma;
    color = ApplyOpacity(color);
    float const hw = rect.width * 0.5f;
    float const hh = rect.height * 0.5f;
    Float2 const centre{rect.x + hw, rect.y + hh};
    // Set only after the early returns and put back to Plain at the end, so no path through this
    // method leaves the shadow mode on.
    SetDrawMode(VGDrawMode::BoxShadow);
    SetupForSolidDraw();
    float const quadrantRadii[4] = {radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft};
    Float2 const signs[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        float const r = core::Min(core::Min(hw, hh), quadrantRadii[i]);
        float const rho = inset ? -r / sigma : r / sigma;
        Float2 const outer = centre + Float2{signs[i].x * (hw + e), signs[i].y * (hh + e)};
        // For half width 50, radius 10, sigma 5 and extent 15, the centre gets -(50 - 10) / 5 = -8
        // and the outer edge (15 + 10) / 5 = 5.
        float const inX = -(hw - r) / sigma;
        float const inY = -(hh - r) / sigma;
        float const out = (e + r) / sigma;
        Float2 const positions[4] = {centre, {outer.x, centre.y}, outer, {centre.x, outer.y}};
        Float2 const uvs[4] = {{inX, inY}, {out, inY}, {out, out}, {inX, out}};
        // The quadrants share no vertices, as even the common centre point has different
        // coordinates and rho for each corner.
        u32 const base = u32(m_batch.m_vertices.Size());
        for (int k = 0; k < 4; ++k)
            m_batch.m_vertices.PushBack({TransformPoint(positions[k]), uvs[k], color, rho, {}});
        for (u32 const index : {0u, 1u, 2u, 0u, 2u, 3u})
            m_batch.m_indices.PushBack(base + index);
    }
    SetDrawMode(VGDrawMode::Plain);
}

void VGContext::FillCircle(Float2 center, float radius, Color color)
{
    PathBuilder builder;
    ShapeBuilder::BuildCircle(center, radius, builder);
    FillShape(builder, color);
}

void VGContext::FillEllipse(Float2 center, float radiusX, float radiusY, Color color)
{
    PathBuilder builder;
    ShapeBuilder::BuildEllipse(center, radiusX, radiusY, builder);
    FillShape(builder, color);
}

void VGContext::FillRegularPolygon(Float2 center, float radius, int sides, Color color)
{
    PathBuilder builder;
    ShapeBuilder::BuildRegularPolygon(center, radius, sides, builder);
    FillShape(builder, color);
}

void VGContext::FillStar(Float2 center, float outerRadius, float innerRadius, int points, Color color)
{
    PathBuilder builder;
    ShapeBuilder::BuildStar(center, outerRadius, innerRadius, points, builder);
    FillShape(builder, color);
}

void VGContext::FillPolygon(Span<Float2 const> points, Color color)
{
    if (points.Size() < 3)
        return;
    // Builds in the context's own m_path, so any path being assembled there is discarded.
    m_path.Clear();
    m_path.MoveTo(points[0]);
    for (usize i = 1; i < points.Size(); ++i)
        m_path.LineTo(points[i]);
    m_path.Close();
    FillShape(m_path, color);
}

void VGContext::StrokeRect(Rectangle rect, Color color, float width)
{
    if (!SnapsToPixels())
    {
        StrokeShape(RectanglePath(rect), color, width);
        return;
    }
    Rectangle const d = DeviceBounds(rect);
    Float2 const scale = DeviceScale();
    float const wx = width * scale.x;
    float const wy = width * scale.y;
    // Rounds the near edge of each band and adds a whole thickness later, so opposite sides come
    // out equally thick. Edges at 10 and 30 with width 2 at scale 1 cover 9 to 11 and 29 to 31.
    float const left = core::Round(d.x - wx * 0.5f);
    float const right = core::Round(d.x + d.width - wx * 0.5f);
    float const top = core::Round(d.y - wy * 0.5f);
    float const bottom = core::Round(d.y + d.height - wy * 0.5f);
    float const bx = core::Max(core::Round(wx), 1.0f);
    float const by = core::Max(core::Round(wy), 1.0f);
    SetupForSolidDraw();
    color = ApplyOpacity(color);
    // The top and bottom bars span the full width and the side bars fit between them, so a
    // translucent colour is not blended twice at the corners. If top and bottom touch,
    // EmitDeviceRect drops the side bars.
    EmitDeviceRect(left, top, right + bx, top + by, color);
    EmitDeviceRect(left, bottom, right + bx, bottom + by, color);
    EmitDeviceRect(left, top + by, left + bx, bottom, color);
    EmitDeviceRect(right, top + by, right + bx, bottom, color);
}

void VGContext::StrokeRoundedRect(Rectangle rect, float radius, Color color, float width)
{
    StrokeRoundedRect(rect, Uniform(radius), color, width);
}

void VGContext::StrokeRoundedRect(Rectangle rect, CornerRadii radii, Color color, float width)
{
    if (width > 0.0f && m_analyticBoxes)
    {
        float const h = width * 0.5f;
        auto const grow = [h](float r) { return r > 0.0f ? r + h : r; };
        // A box border lies inside its rectangle, so the box grows by half the width to centre the
        // stroke on the edge. An edge at 10 with width 4 starts the box at 8, and its border
        // covers 8 to 12. Rounded corners grow as well; square ones stay square.
        DrawBox({rect.x - h, rect.y - h, rect.width + width, rect.height + width},
                {grow(radii.topLeft), grow(radii.topRight), grow(radii.bottomRight), grow(radii.bottomLeft)},
                Color::Transparent, {width, width, width, width}, BorderColors{color, color, color, color});
        return;
    }
    Rectangle const d = DeviceBounds(rect);
    // The area test also guards the divisions below: an axis scaled to 0 leaves d without area,
    // and m[0] or m[5] would be the zero divisor.
    if (SnapsToPixels() && HasArea(d))
    {
        Float2 const scale = DeviceScale();
        float const wx = core::Max(core::Round(width * scale.x), 1.0f);
        float const wy = core::Max(core::Round(width * scale.y), 1.0f);
        // Centre lines on round(edge - w / 2) + w / 2, so the band covers whole pixels.
        float const left = core::Round(d.x - wx * 0.5f) + wx * 0.5f;
        float const right = core::Round(d.x + d.width - wx * 0.5f) + wx * 0.5f;
        float const top = core::Round(d.y - wy * 0.5f) + wy * 0.5f;
        float const bottom = core::Round(d.y + d.height - wy * 0.5f) + wy * 0.5f;
        // Back to local units through the axis-aligned transform.
        float const* m = m_state.transform.m;
        // Undoes device = m[0] * x + m[12]. With scale 2 and offset 5, device 25 goes back to 10.
        float const x0 = (left - m[12]) / m[0];
        float const x1 = (right - m[12]) / m[0];
        float const y0 = (top - m[13]) / m[5];
        float const y1 = (bottom - m[13]) / m[5];
        // A mirrored transform swaps the two edges, so they are put in order again here.
        Rectangle const moved{core::Min(x0, x1), core::Min(y0, y1), core::Abs(x1 - x0), core::Abs(y1 - y0)};
        StrokeShape(RoundedRectPath(moved, radii), color, wx / scale.x);
        return;
    }
    StrokeShape(RoundedRectPath(rect, radii), color, width);
}

void VGContext::StrokeCircle(Float2 center, float radius, Color color, float width)
{
    PathBuilder builder;
    ShapeBuilder::BuildCircle(center, radius, builder);
    StrokeShape(builder.ToPath(), color, width);
}

void VGContext::StrokeEllipse(Float2 center, float radiusX, float radiusY, Color color, float width)
{
    PathBuilder builder;
    ShapeBuilder::BuildEllipse(center, radiusX, radiusY, builder);
    StrokeShape(builder.ToPath(), color, width);
}

void VGContext::DrawLine(Float2 from, Float2 to, Color color, float width)
{
    if (SnapsToPixels())
    {
        Float2 const a = TransformPoint(from);
        Float2 const b = TransformPoint(to);
        Float2 const scale = DeviceScale();
        // Tests the transformed points, so what counts is the direction on screen. Thickness then
        // uses the scale across the line, here y, and is at least one pixel. Two equal points land
        // in this branch and give an empty rectangle, which draws nothing.
        if (core::Abs(a.y - b.y) < 0.001f)
        {
            float const wd = width * scale.y;
            float const top = core::Round(a.y - wd * 0.5f);
            float const thickness = core::Max(core::Round(wd), 1.0f);
            SetupForSolidDraw();
            EmitDeviceRect(core::Round(core::Min(a.x, b.x)), top, core::Round(core::Max(a.x, b.x)), top + thickness,
                           ApplyOpacity(color));
            return;
        }
        if (core::Abs(a.x - b.x) < 0.001f)
        {
            float const wd = width * scale.x;
            float const left = core::Round(a.x - wd * 0.5f);
            float const thickness = core::Max(core::Round(wd), 1.0f);
            SetupForSolidDraw();
            EmitDeviceRect(left, core::Round(core::Min(a.y, b.y)), left + thickness, core::Round(core::Max(a.y, b.y)),
                           ApplyOpacity(color));
            return;
        }
    }
    PathBuilder builder;
    builder.MoveTo(from);
    builder.LineTo(to);
    StrokeShape(builder.ToPath(), color, width);
}

// StrokeRect centres its line on the edge, so moving in by half the width keeps the border within
// rect. From 0 to 100 with width 4 the line runs at 2 and 98, covering 0 to 4 and 96 to 100.
void VGContext::DrawBorderRect(Rectangle rect, Color color, float width)
{
    float const h = width * 0.5f;
    StrokeRect({rect.x + h, rect.y + h, rect.width - width, rect.height - width}, color, width);
}

void VGContext::DrawBorderRoundedRect(Rectangle rect, float radius, Color color, float width)
{
    DrawBorderRoundedRect(rect, Uniform(radius), color, width);
}

void VGContext::DrawBorderRoundedRect(Rectangle rect, CornerRadii radii, Color color, float width)
{
    float const h = width * 0.5f;
    // The radius follows the centre line inwards: 8 with width 4 becomes 6. The analytic route in
    // StrokeRoundedRect adds the 2 back, so the outer corner has radius 8 again.
    auto const shrink = [h](float r) { return core::Max(r - h, 0.0f); };
    StrokeRoundedRect(
        {rect.x + h, rect.y + h, rect.width - width, rect.height - width},
        {shrink(radii.topLeft), shrink(radii.topRight), shrink(radii.bottomRight), shrink(radii.bottomLeft)}, color,
        width);
}

} // namespace foundation::vg
