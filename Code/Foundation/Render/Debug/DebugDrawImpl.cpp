/*
 * Turns debug shapes into coloured vertices on the CPU and collects screen and text commands
 * beside them. Lines go through one helper that appends two vertices, triangles append three, and
 * the overlay flag selects which of two parallel lists receives them. Text bytes share one array,
 * and commands refer to it by offset and count, so bytes and commands have to be cleared together.
 * A consumer reads the lists after recording and before Clear, which starts the next round.
 */
#include "Foundation/Render/Debug/DebugDraw.h"

#include <cstring>

namespace foundation::render::debug
{

namespace
{

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// A stable axis not parallel to d.
Float3 Reference(Float3 d) noexcept
{
    // The 0.99 limit assumes a unit vector. For d = (0, 1, 0) the result is UnitX, because a cross
    // product with UnitY would be zero and give no direction.
    return core::Abs(d.y) < 0.99f ? Float3::UnitY : Float3::UnitX;
}

// As a row vector: translation in elements 12..14, divided by w unless w is 0.
Float3 TransformPoint(Float4x4 const& matrix, Float3 p) noexcept
{
    float const* e = matrix.m;
    Float3 out{p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
               p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
    float const w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
    // Perspective matrices give w values other than 1, so the division is what brings the point
    // back to ordinary space. A w of 0 has no finite result and the undivided point is returned.
    if (w != 0.0f)
        out = out / w;
    return out;
}

// The y = min loop, then the y = max loop, in the same x/z order.
void BoxCorners(Float3 m, Float3 M, Float3 (&corners)[8]) noexcept
{
    // The first four corners walk around the bottom face, so neighbours in the sequence share an
    // edge. BoxEdges depends on this order.
    corners[0] = {m.x, m.y, m.z};
    corners[1] = {M.x, m.y, m.z};
    corners[2] = {M.x, m.y, M.z};
    corners[3] = {m.x, m.y, M.z};
    // Corner 4 + i sits directly across from corner i in y, which gives the four joining edges.
    for (int i = 0; i < 4; ++i)
        corners[4 + i] = {corners[i].x, M.y, corners[i].z};
}

} // namespace

u32 PackDebugColor(Color const& color) noexcept
{
    // ToRGBA8 has red in the highest byte while the vertex format wants it in the lowest, so the
    // bytes are taken apart and packed again. Opaque green goes from 0x00FF00FF to 0xFF00FF00.
    u32 const rgba = color.ToRGBA8();
    return core::Color32{u8(rgba >> 24), u8(rgba >> 16), u8(rgba >> 8), u8(rgba)}.Value();
}

DebugDraw::DebugDraw(core::IAllocator& allocator) noexcept
    : m_lineVertices(allocator), m_overlayLineVertices(allocator), m_triVertices(allocator),
      m_overlayTriVertices(allocator), m_commands2D(allocator), m_textCommands3D(allocator), m_textChars(allocator)
{
}

void DebugDraw::Line(core::Array<DebugVertex>& list, Float3 from, Float3 to, u32 color)
{
    // Each segment stores both of its ends, so a line list always has an even length and connected
    // segments repeat their shared point.
    list.PushBack({from, color});
    list.PushBack({to, color});
}

void DebugDraw::DrawLine(Float3 from, Float3 to, Color color, bool overlay)
{
    Line(Lines(overlay), from, to, PackDebugColor(color));
}

void DebugDraw::DrawLineOverlay(Float3 from, Float3 to, Color color)
{
    DrawLine(from, to, color, true);
}

void DebugDraw::DrawRay(Float3 origin, Float3 direction, Color color, bool overlay)
{
    DrawLine(origin, origin + direction, color, overlay);
}

void DebugDraw::DrawTriangle(Float3 a, Float3 b, Float3 c, Color color, bool overlay)
{
    // Three vertices are appended per triangle with no index list, so the list length stays a
    // multiple of three.
    core::Array<DebugVertex>& list = overlay ? m_overlayTriVertices : m_triVertices;
    u32 const packed = PackDebugColor(color);
    list.PushBack({a, packed});
    list.PushBack({b, packed});
    list.PushBack({c, packed});
}

void DebugDraw::DrawQuad(Float3 a, Float3 b, Float3 c, Float3 d, Color color, bool overlay)
{
    // Both triangles share the diagonal from a to c, so the corners must be given in order around
    // the outline. Swapping two neighbours would make the halves overlap.
    DrawTriangle(a, b, c, color, overlay);
    DrawTriangle(a, c, d, color, overlay);
}

void DebugDraw::DrawFilledBox(Float3 min, Float3 max, Color color, bool overlay)
{
    Float3 const m = min;
    Float3 const M = max;
    // Faces follow in the order low y, high y, low z, high z, low x, high x: 12 triangles or 36
    // vertices. With min below max on each axis, (b - a) x (c - a) points out of the box for every
    // face, so keep the corner order when editing.
    DrawQuad({m.x, m.y, m.z}, {M.x, m.y, m.z}, {M.x, m.y, M.z}, {m.x, m.y, M.z}, color, overlay);
    DrawQuad({m.x, M.y, m.z}, {m.x, M.y, M.z}, {M.x, M.y, M.z}, {M.x, M.y, m.z}, color, overlay);
    DrawQuad({m.x, m.y, m.z}, {m.x, M.y, m.z}, {M.x, M.y, m.z}, {M.x, m.y, m.z}, color, overlay);
    DrawQuad({M.x, m.y, M.z}, {M.x, M.y, M.z}, {m.x, M.y, M.z}, {m.x, m.y, M.z}, color, overlay);
    DrawQuad({m.x, m.y, m.z}, {m.x, m.y, M.z}, {m.x, M.y, M.z}, {m.x, M.y, m.z}, color, overlay);
    DrawQuad({M.x, m.y, m.z}, {M.x, M.y, m.z}, {M.x, M.y, M.z}, {M.x, m.y, M.z}, color, overlay);
}

void DebugDraw::DrawFilledBoxCenter(Float3 center, Float3 halfExtents, Color color, bool overlay)
{
    DrawFilledBox(center - halfExtents, center + halfExtents, color, overlay);
}

void DebugDraw::BoxEdges(Float3 const (&corners)[8], u32 color, bool overlay)
{
    core::Array<DebugVertex>& list = Lines(overlay);
    // The modulo closes each loop: i = 3 joins corner 3 to corner 0, and corner 7 to corner 4 in
    // the second loop. With the four joining edges below this makes 12 lines, or 24 vertices.
    for (int loop = 0; loop < 8; loop += 4)
        for (int i = 0; i < 4; ++i)
            Line(list, corners[loop + i], corners[loop + (i + 1) % 4], color);
    for (int i = 0; i < 4; ++i)
        Line(list, corners[i], corners[4 + i], color);
}

void DebugDraw::DrawWireBox(Float3 min, Float3 max, Color color, bool overlay)
{
    Float3 corners[8];
    BoxCorners(min, max, corners);
    BoxEdges(corners, PackDebugColor(color), overlay);
}

void DebugDraw::DrawWireBoxCenter(Float3 center, Float3 halfExtents, Color color, bool overlay)
{
    DrawWireBox(center - halfExtents, center + halfExtents, color, overlay);
}

void DebugDraw::DrawTransformedBox(Float3 min, Float3 max, Float4x4 const& matrix, Color color, bool overlay)
{
    Float3 corners[8];
    BoxCorners(min, max, corners);
    // The corners are changed in place after the box is built, so rotation, shear and perspective
    // all carry through to the edges. Transforming just min and max would give another
    // axis-aligned box.
    for (Float3& corner : corners)
        corner = TransformPoint(matrix, corner);
    BoxEdges(corners, PackDebugColor(color), overlay);
}

void DebugDraw::Circle(Float3 center, Float3 axisA, Float3 axisB, float radius, u32 color, int segments, bool overlay)
{
    // Also keeps the division by segments below from seeing 0.
    if (segments < 1)
        return;
    core::Array<DebugVertex>& list = Lines(overlay);
    // Unit axes make radius the only thing that sets the size. They are not made perpendicular
    // here, so slanted axes draw an ellipse.
    Float3 const a = core::Normalized(axisA);
    Float3 const b = core::Normalized(axisB);
    Float3 previous = center + a * radius;
    for (int i = 1; i <= segments; ++i)
    {
        // The fraction is taken first, so the last step is exactly one full turn before scaling by
        // pi. With 24 segments, i = 6 gives 0.25 and an angle of half pi, which lands on axisB.
        float const angle = 2.0f * (float(i) / float(segments) * kPi);
        Float3 const point = center + a * (core::Cos(angle) * radius) + b * (core::Sin(angle) * radius);
        Line(list, previous, point, color);
        previous = point;
    }
}

void DebugDraw::DrawCircle(Float3 center, Float3 axisA, Float3 axisB, float radius, Color color, int segments,
                           bool overlay)
{
    Circle(center, axisA, axisB, radius, PackDebugColor(color), segments, overlay);
}

void DebugDraw::DrawCircleNormal(Float3 center, float radius, Float3 normal, Color color, int segments, bool overlay)
{
    // The cross product with a reference axis gives one direction in the circle's plane, and a
    // second cross product gives the other. The normal should have unit length, because Reference
    // judges its y against a fixed limit.
    Float3 const axisA = core::Normalized(core::Cross(Reference(normal), normal));
    Float3 const axisB = core::Cross(normal, axisA);
    DrawCircle(center, axisA, axisB, radius, color, segments, overlay);
}

void DebugDraw::DrawCircleOverlay(Float3 center, Float3 axisA, Float3 axisB, float radius, Color color, int segments)
{
    DrawCircle(center, axisA, axisB, radius, color, segments, true);
}

void DebugDraw::DrawWireSphere(Float3 center, float radius, Color color, int segments, bool overlay)
{
    // The colour is packed once for three circles in the XY, YZ and XZ planes. At 24 segments that
    // is 72 lines, or 144 vertices.
    u32 const packed = PackDebugColor(color);
    Circle(center, Float3::UnitX, Float3::UnitY, radius, packed, segments, overlay);
    Circle(center, Float3::UnitY, Float3::UnitZ, radius, packed, segments, overlay);
    Circle(center, Float3::UnitX, Float3::UnitZ, radius, packed, segments, overlay);
}

void DebugDraw::DrawWireSphere(core::BoundingSphere const& sphere, Color color, int segments, bool overlay)
{
    DrawWireSphere(sphere.center, sphere.radius, color, segments, overlay);
}

void DebugDraw::DrawWireSphereOverlay(Float3 center, float radius, Color color, int segments)
{
    DrawWireSphere(center, radius, color, segments, true);
}

void DebugDraw::YRings(Float3 center, float radius, float halfHeight, u32 color, int segments, bool overlay)
{
    core::Array<DebugVertex>& list = Lines(overlay);
    // Callers must reject segment counts below 1 before coming here, since this divides by the
    // count.
    float const step = kTwoPi / float(segments);
    auto ring = [&](float angle, float y) {
        return Float3{center.x + radius * core::Cos(angle), y, center.z + radius * core::Sin(angle)};
    };
    float const top = center.y + halfHeight;
    float const bottom = center.y - halfHeight;
    for (int i = 0; i < segments; ++i)
    {
        // Both angles come from the index instead of a running sum, so rounding errors do not
        // build up and neighbouring segments meet at the same point.
        float const a0 = float(i) * step;
        float const a1 = float(i + 1) * step;
        // Each step adds one upright, one piece of the top ring and one piece of the bottom ring,
        // so 24 segments append 144 vertices.
        Line(list, ring(a0, top), ring(a0, bottom), color);
        Line(list, ring(a0, top), ring(a1, top), color);
        Line(list, ring(a0, bottom), ring(a1, bottom), color);
    }
}

void DebugDraw::DrawCylinder(Float3 center, float radius, float height, Color color, int segments, bool overlay)
{
    if (segments < 1)
        return;
    YRings(center, radius, height * 0.5f, PackDebugColor(color), segments, overlay);
}

void DebugDraw::DrawCapsule(Float3 center, float radius, float height, Color color, int segments, bool overlay)
{
    if (segments < 1)
        return;
    u32 const packed = PackDebugColor(color);
    // Half the height of the straight part, with the caps taken off. Height 2 and radius 0.5 give
    // h = 0.5, so the poles end up 1 from the centre. When height is twice the radius, h is 0 and
    // both rings coincide.
    float const h = height * 0.5f - radius;
    YRings(center, radius, h, packed, segments, overlay);
    // One segment would make half 0 and the step below a division by zero, so only the rings are
    // drawn.
    if (segments == 1)
        return;

    core::Array<DebugVertex>& list = Lines(overlay);
    // Integer division drops an odd segment, so 25 segments give arcs of 12 steps, the same as 24.
    int const half = segments / 2;
    float const step = kPi / float(half);
    // Each arc runs from its cap's pole through +X or +Z to the opposite side.
    auto arcXY = [&](float b, float sign) {
        return Float3{center.x + radius * core::Sin(b), center.y + sign * (h + radius * core::Cos(b)), center.z};
    };
    auto arcYZ = [&](float b, float sign) {
        return Float3{center.x, center.y + sign * (h + radius * core::Cos(b)), center.z + radius * core::Sin(b)};
    };
    // Each step adds four lines, one for each of the two planes at each end of the capsule.
    for (int j = 0; j < half; ++j)
    {
        float const b0 = float(j) * step;
        float const b1 = float(j + 1) * step;
        Line(list, arcXY(b0, 1.0f), arcXY(b1, 1.0f), packed);
        Line(list, arcYZ(b0, 1.0f), arcYZ(b1, 1.0f), packed);
        Line(list, arcXY(b0, -1.0f), arcXY(b1, -1.0f), packed);
        Line(list, arcYZ(b0, -1.0f), arcYZ(b1, -1.0f), packed);
    }
}

void DebugDraw::DrawCone(Float3 apex, Float3 direction, float length, float angle, Color color, int segments,
                         bool overlay)
{
    if (segments < 1)
        return;
    Float3 const d = core::Normalized(direction);
    // The reference axis is rarely perpendicular to d, so this cross product needs normalising.
    // The next one combines two perpendicular unit vectors and already has length 1.
    Float3 const right = core::Normalized(core::Cross(Reference(d), d));
    Float3 const up = core::Cross(d, right);
    Float3 const base = apex + d * length;
    // This is tan(angle) times length: an angle of a quarter pi and a length of 2 give a radius of
    // 2. The radius grows without limit as the angle nears half pi, so the angle should stay below
    // that.
    float const baseRadius = core::Sin(angle) / core::Cos(angle) * length;
    auto point = [&](float a) { return base + (right * core::Cos(a) + up * core::Sin(a)) * baseRadius; };

    core::Array<DebugVertex>& list = Lines(overlay);
    u32 const packed = PackDebugColor(color);
    float const step = kTwoPi / float(segments);
    for (int i = 0; i < segments; ++i)
    {
        float const a0 = float(i) * step;
        float const a1 = float(i + 1) * step;
        // Each step adds one piece of the base circle and one line from the apex to it.
        Line(list, point(a0), point(a1), packed);
        Line(list, apex, point(a0), packed);
    }
}

void DebugDraw::DrawAxis(Float4x4 const& matrix, float size, bool overlay)
{
    float const* e = matrix.m;
    // Uses the same layout as TransformPoint, with the translation in elements 12 to 14. Because
    // the rows keep their length, a row of length 2 with size 0.5 draws an arm of length 1.
    Float3 const origin{e[12], e[13], e[14]};
    core::Array<DebugVertex>& list = Lines(overlay);
    Line(list, origin, origin + Float3{e[0], e[1], e[2]} * size, core::Color32{255, 0, 0, 255}.Value());
    Line(list, origin, origin + Float3{e[4], e[5], e[6]} * size, core::Color32{0, 255, 0, 255}.Value());
    Line(list, origin, origin + Float3{e[8], e[9], e[10]} * size, core::Color32{0, 0, 255, 255}.Value());
}

void DebugDraw::DrawCross(Float3 center, float size, Color color, bool overlay)
{
    // Size is the full length of each arm, so half of it goes to either side of the centre.
    float const half = size * 0.5f;
    core::Array<DebugVertex>& list = Lines(overlay);
    u32 const packed = PackDebugColor(color);
    Line(list, center - Float3{half, 0, 0}, center + Float3{half, 0, 0}, packed);
    Line(list, center - Float3{0, half, 0}, center + Float3{0, half, 0}, packed);
    Line(list, center - Float3{0, 0, half}, center + Float3{0, 0, half}, packed);
}

void DebugDraw::DrawArrow(Float3 from, Float3 to, Color color, float headSize, bool overlay)
{
    // The direction only has a meaning when from and to differ.
    Float3 const d = core::Normalized(to - from);
    Float3 const right = core::Normalized(core::Cross(d, Reference(d)));
    Float3 const up = core::Cross(d, right);
    float const half = headSize * 0.5f;
    // The head starts headSize back from the tip, and its four barbs spread half of that sideways.
    // The size is a distance, not a share of the arrow's length: 0.1 gives barbs 0.05 off the
    // shaft, however long the arrow is.
    Float3 const base = to - d * headSize;

    core::Array<DebugVertex>& list = Lines(overlay);
    u32 const packed = PackDebugColor(color);
    Line(list, from, to, packed);
    Line(list, to, base + right * half, packed);
    Line(list, to, base - right * half, packed);
    Line(list, to, base + up * half, packed);
    Line(list, to, base - up * half, packed);
}

void DebugDraw::DrawGrid(Float3 center, float size, int divisions, Color color, bool overlay)
{
    // No divisions would divide by zero and draw lines at non-finite places.
    if (divisions <= 0)
        return;
    float const step = size / float(divisions);
    float const half = size * 0.5f;
    core::Array<DebugVertex>& list = Lines(overlay);
    u32 const packed = PackDebugColor(color);
    // The end is included because n cells need n + 1 lines. Ten divisions append 11 lines in each
    // direction, 44 vertices in all.
    for (int i = 0; i <= divisions; ++i)
    {
        // Offsets run from -half to +half around the centre. Size 10 with 5 divisions gives a step
        // of 2 and lines at -5, -3, -1, 1, 3 and 5.
        float const w = float(i) * step - half;
        Line(list, {center.x - half, center.y, center.z + w}, {center.x + half, center.y, center.z + w}, packed);
        Line(list, {center.x + w, center.y, center.z - half}, {center.x + w, center.y, center.z + half}, packed);
    }
}

void DebugDraw::DrawFrustum(Float4x4 const& inverseViewProjection, Color color, bool overlay)
{
    // The z = 0 rectangle, the z = 1 rectangle, then the edges joining them.
    Float3 corners[8];
    // Read together, the two tables walk around the clip-space square, the corner order that
    // BoxEdges expects.
    constexpr float kX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    constexpr float kY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        // The divide by w inside TransformPoint is essential here, as an inverse perspective
        // matrix yields points with differing w.
        corners[i] = TransformPoint(inverseViewProjection, {kX[i], kY[i], 0.0f});
        corners[4 + i] = TransformPoint(inverseViewProjection, {kX[i], kY[i], 1.0f});
    }
    BoxEdges(corners, PackDebugColor(color), overlay);
}

bool DebugDraw::AppendText(Text text, u32& firstChar, u32& charCount)
{
    usize const size = m_textChars.Size();
    // Subtracting from the limit avoids the overflow that adding the two sizes could cause. The
    // subtraction cannot wrap, because the array grows only here and so never passes the u32
    // limit.
    if (text.Size() == 0 || text.Size() > usize(~u32(0)) - size)
        return false;
    // The data pointer is taken after the resize, which may move the storage. With 5 bytes stored,
    // a 3-byte text is copied to offset 5 and returns firstChar 5 and charCount 3.
    m_textChars.Resize(size + text.Size());
    std::memcpy(m_textChars.Data() + size, text.Data(), text.Size());
    firstChar = u32(size);
    charCount = u32(text.Size());
    return true;
}

void DebugDraw::DrawText3D(Float3 position, Text text, Color color)
{
    Debug3DTextCommand command;
    // The bytes are stored first, so a rejected text leaves no command with an empty range behind.
    if (!AppendText(text, command.firstChar, command.charCount))
        return;
    command.position = position;
    command.color = color;
    m_textCommands3D.PushBack(command);
}

void DebugDraw::DrawScreenText(float x, float y, Text text, Color color, float scale)
{
    Debug2DCommand command;
    if (!AppendText(text, command.firstChar, command.charCount))
        return;
    command.kind = kDebug2DText;
    // The sign of x selects the alignment, so a caller passing a negative x here gets
    // right-aligned text, not text starting left of the viewport.
    command.x0 = x;
    command.y0 = y;
    command.color = color;
    command.scale = scale;
    m_commands2D.PushBack(command);
}

void DebugDraw::DrawScreenTextRight(float margin, float y, Text text, Color color, float scale)
{
    // The extra 1 keeps a margin of 0 negative: 0 becomes -1 and 10 becomes -11. Without it a
    // margin of 0 would read as left-aligned text at x = 0.
    DrawScreenText(-(margin + 1.0f), y, text, color, scale);
}

void DebugDraw::DrawScreenRect(float x, float y, float width, float height, Color color)
{
    // The values follow the field order of Debug2DCommand, so reordering its fields would silently
    // change what is drawn. The zeros are the unused text range.
    m_commands2D.PushBack({kDebug2DRect, x, y, width, height, color, 0, 0, 1.0f});
}

void DebugDraw::DrawScreenLine(float x0, float y0, float x1, float y1, Color color, float thickness)
{
    // The last value fills the scale field, which holds the thickness for a line.
    m_commands2D.PushBack({kDebug2DLine, x0, y0, x1, y1, color, 0, 0, thickness});
}

void DebugDraw::DrawGridPlane(GridPlaneDesc const& desc)
{
    // There is room for one plane, so a second request before Clear replaces the first.
    m_gridPlane = desc;
    m_hasGridPlane = true;
}

void DebugDraw::AppendChars(Text text)
{
    u32 first = 0;
    u32 count = 0;
    // The byte range is dropped, and so is the result: an empty or oversized text adds nothing and
    // the caller is not told.
    AppendText(text, first, count);
}

void DebugDraw::Clear() noexcept
{
    m_lineVertices.Clear();
    m_overlayLineVertices.Clear();
    m_triVertices.Clear();
    m_overlayTriVertices.Clear();
    m_commands2D.Clear();
    m_textCommands3D.Clear();
    // Has to go together with both command lists, whose offsets point into these bytes.
    m_textChars.Clear();
    // The descriptor's bytes stay, but GridPlane returns null until the next request.
    m_hasGridPlane = false;
}

bool DebugDraw::HasAnyDraws() const noexcept
{
    // A grid plane counts although it adds no vertices, so a frame that requests nothing else is
    // still reported as having draws.
    return !m_lineVertices.IsEmpty() || !m_overlayLineVertices.IsEmpty() || !m_triVertices.IsEmpty() ||
           !m_overlayTriVertices.IsEmpty() || !m_commands2D.IsEmpty() || !m_textCommands3D.IsEmpty() || m_hasGridPlane;
}

} // namespace foundation::render::debug
