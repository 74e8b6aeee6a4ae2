#pragma once
// Immediate-mode debug geometry and text: shapes become coloured line or
// triangle vertices as they are recorded, text becomes compact commands over
// one shared byte list. No GPU work; the owner clears the lists once a frame
// and they keep their capacity, so a steady frame records without allocating.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::render::debug
{

using core::Color;
using core::Float3;
using core::Float4x4;
using core::u32;
using core::u8;
using core::usize;

// Also the GPU vertex format of the debug pass.
struct DebugVertex
{
    Float3 position;
    // RGBA8, red in the lowest byte.
    u32 color = 0;
};

static_assert(sizeof(DebugVertex) == 16);

inline constexpr u8 kDebug2DText = 0;
inline constexpr u8 kDebug2DRect = 1;
inline constexpr u8 kDebug2DLine = 2;

// Screen pixels of the view's viewport, origin top-left, y down. A text whose
// x0 is negative is right-aligned: x0 = -(margin + 1), margin from the right edge.
struct Debug2DCommand
{
    u8 kind = kDebug2DText;
    // Text: left (or the right-aligned form) and top, x1 = y1 = 0. Rectangle:
    // left, top, width, height. Line: start and end.
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    Color color;
    // Bytes of the text in TextChars; 0 for rectangles and lines.
    u32 firstChar = 0;
    u32 charCount = 0;
    // Text: glyph scale (1 = 8-pixel glyphs); rectangle: 1; line: thickness in pixels.
    float scale = 1.0f;
};

struct Debug3DTextCommand
{
    Float3 position;
    Color color;
    u32 firstChar = 0;
    u32 charCount = 0;
};

// Filled by the caller and read only by the grid shader.
struct GridPlaneDesc
{
    u8 bytes[64] = {};
};

static_assert(sizeof(GridPlaneDesc) == 64);

// Each channel clamped to 0..1 and rounded half up (NaN as 0), red in the lowest byte.
u32 PackDebugColor(Color const& color) noexcept;

class DebugDraw
{
public:
    using Text = core::BasicStringView<char8_t>;

    static constexpr int kDefaultSegments = 24;

    explicit DebugDraw(core::IAllocator& allocator = core::DefaultAllocator()) noexcept;

    void DrawLine(Float3 from, Float3 to, Color color, bool overlay = false);
    void DrawLineOverlay(Float3 from, Float3 to, Color color);
    // The direction's length is the ray's length.
    void DrawRay(Float3 origin, Float3 direction, Color color, bool overlay = false);
    void DrawTriangle(Float3 a, Float3 b, Float3 c, Color color, bool overlay = false);
    // Triangles (a, b, c) and (a, c, d).
    void DrawQuad(Float3 a, Float3 b, Float3 c, Float3 d, Color color, bool overlay = false);
    void DrawFilledBox(Float3 min, Float3 max, Color color, bool overlay = false);
    void DrawFilledBoxCenter(Float3 center, Float3 halfExtents, Color color, bool overlay = false);
    void DrawWireBox(Float3 min, Float3 max, Color color, bool overlay = false);
    void DrawWireBoxCenter(Float3 center, Float3 halfExtents, Color color, bool overlay = false);
    // Corners transformed as points, divided by w unless w is 0.
    void DrawTransformedBox(Float3 min, Float3 max, Float4x4 const& matrix, Color color, bool overlay = false);
    void DrawCircle(Float3 center, Float3 axisA, Float3 axisB, float radius, Color color,
                    int segments = kDefaultSegments, bool overlay = false);
    void DrawCircleNormal(Float3 center, float radius, Float3 normal, Color color, int segments = kDefaultSegments,
                          bool overlay = false);
    void DrawCircleOverlay(Float3 center, Float3 axisA, Float3 axisB, float radius, Color color,
                           int segments = kDefaultSegments);
    void DrawWireSphere(Float3 center, float radius, Color color, int segments = kDefaultSegments,
                        bool overlay = false);
    void DrawWireSphere(core::BoundingSphere const& sphere, Color color, int segments = kDefaultSegments,
                        bool overlay = false);
    void DrawWireSphereOverlay(Float3 center, float radius, Color color, int segments = kDefaultSegments);
    // Along Y; height includes the caps.
    void DrawCapsule(Float3 center, float radius, float height, Color color, int segments = kDefaultSegments,
                     bool overlay = false);
    void DrawCylinder(Float3 center, float radius, float height, Color color, int segments = kDefaultSegments,
                      bool overlay = false);
    // angle is the half-opening angle.
    void DrawCone(Float3 apex, Float3 direction, float length, float angle, Color color,
                  int segments = kDefaultSegments, bool overlay = false);
    // The matrix's rows 0..2 from its translation, not normalised: red X, green Y, blue Z.
    void DrawAxis(Float4x4 const& matrix, float size, bool overlay = false);
    void DrawCross(Float3 center, float size, Color color, bool overlay = false);
    void DrawArrow(Float3 from, Float3 to, Color color, float headSize = 0.1f, bool overlay = false);
    // In the XZ plane; 0 divisions or fewer draw nothing.
    void DrawGrid(Float3 center, float size, int divisions, Color color, bool overlay = false);
    void DrawFrustum(Float4x4 const& inverseViewProjection, Color color, bool overlay = false);

    // Empty texts record nothing.
    void DrawText3D(Float3 position, Text text, Color color);
    void DrawScreenText(float x, float y, Text text, Color color, float scale = 1.0f);
    void DrawScreenTextRight(float margin, float y, Text text, Color color, float scale = 1.0f);
    void DrawScreenRect(float x, float y, float width, float height, Color color);
    void DrawScreenLine(float x0, float y0, float x1, float y1, Color color, float thickness);
    // Must be requested again every frame.
    void DrawGridPlane(GridPlaneDesc const& desc);
    // Bytes only, no command.
    void AppendChars(Text text);

    // Empties every list (capacity kept) and drops the grid plane request.
    void Clear() noexcept;
    // Characters alone do not count.
    bool HasAnyDraws() const noexcept;

    core::Array<DebugVertex> const& LineVertices() const noexcept { return m_lineVertices; }
    core::Array<DebugVertex> const& OverlayLineVertices() const noexcept { return m_overlayLineVertices; }
    core::Array<DebugVertex> const& TriVertices() const noexcept { return m_triVertices; }
    core::Array<DebugVertex> const& OverlayTriVertices() const noexcept { return m_overlayTriVertices; }
    core::Array<Debug2DCommand> const& Commands2D() const noexcept { return m_commands2D; }
    core::Array<Debug3DTextCommand> const& TextCommands3D() const noexcept { return m_textCommands3D; }
    core::Array<u8> const& TextChars() const noexcept { return m_textChars; }
    // Null unless a grid plane was requested since the last Clear.
    GridPlaneDesc const* GridPlane() const noexcept { return m_hasGridPlane ? &m_gridPlane : nullptr; }

private:
    core::Array<DebugVertex>& Lines(bool overlay) noexcept { return overlay ? m_overlayLineVertices : m_lineVertices; }
    void Line(core::Array<DebugVertex>& list, Float3 from, Float3 to, u32 color);
    void BoxEdges(Float3 const (&corners)[8], u32 color, bool overlay);
    void Circle(Float3 center, Float3 axisA, Float3 axisB, float radius, u32 color, int segments, bool overlay);
    void YRings(Float3 center, float radius, float halfHeight, u32 color, int segments, bool overlay);
    // False for an empty text (or one the u32 byte indexes cannot reach); else
    // the text is appended and its byte range returned.
    bool AppendText(Text text, u32& firstChar, u32& charCount);

    core::Array<DebugVertex> m_lineVertices;
    core::Array<DebugVertex> m_overlayLineVertices;
    core::Array<DebugVertex> m_triVertices;
    core::Array<DebugVertex> m_overlayTriVertices;
    core::Array<Debug2DCommand> m_commands2D;
    core::Array<Debug3DTextCommand> m_textCommands3D;
    core::Array<u8> m_textChars;
    GridPlaneDesc m_gridPlane;
    bool m_hasGridPlane = false;
};

} // namespace foundation::render::debug
