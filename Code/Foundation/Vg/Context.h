#pragma once
// The immediate-mode drawing context: state stack, transforms and curve
// tolerance, scissor clips, stencil clip paths, opacity, text-effect state and
// offscreen layers, recorded into the batch of the frame in device pixels.
// Drawing operations append transformed triangles and let runs of equal
// state share one command.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Vg/GlyphRunHandle.h"
#include "Foundation/Vg/Path.h"
#include "Foundation/Vg/Shapes.h"
#include "Foundation/Vg/Tessellation.h"

#include <cmath>

namespace foundation::vg
{

using core::Float4x4;

class IVGFill;

// Outline, shadow and glow of text; equal when every float is.
struct TextEffects
{
    f32 outlineWidth = 0.0f;
    Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    Float2 shadowOffset;
    f32 shadowBlur = 0.0f;
    Color shadowColor{0.0f, 0.0f, 0.0f, 0.0f};
    f32 glowRadius = 0.0f;
    Color glowColor{1.0f, 1.0f, 1.0f, 1.0f};

    bool operator==(TextEffects const&) const = default;
};

struct VGState
{
    // Only the 2-D affine part is used: x' = m0 x + m4 y + m12, y' = m1 x + m5 y
    // + m13.
    Float4x4 transform = Float4x4::Identity();
    // Kept by every writer of `transform` so the identity test is one load:
    // `identity` is transform == Identity(), `linearIdentity` the same for all
    // entries but the translation row (12..15).
    bool identity = true;
    bool linearIdentity = true;
    Rectangle clipRect;
    // 0 none, 1 scissor, 2 stencil; derived from the clips outside the clip-path
    // code.
    u32 clipMode = 0;
    bool hasClipRect = false;
    f32 opacity = 1.0f;
    u32 stencilRef = 0;
    TextEffects textEffects;
    bool textEffectsOnly = false;
};

struct ClipPathLevel
{
    // In local coordinates, under `transform`.
    Array<FlattenedSubPath> subPaths;
    Float4x4 transform = Float4x4::Identity();
    // Device bounds of the clip region, the enclosing level's included.
    Rectangle bounds;
};

struct ClipRectSave
{
    Rectangle clipRect;
    bool hasClipRect = false;
};

struct LayerSave
{
    VGState state;
    Array<ClipPathLevel> clipPaths;
    Array<ClipRectSave> clipRectSaves;
    Array<ClipRectSave> clipPathRectSaves;
    Array<f32> opacityStack;
    i32 commandStart = 0;
    // -1 when the push only multiplied the opacity.
    i32 layerIndex = -1;
};

// Left, top, right, bottom: pixels in the source, destination units in the
// destination, so corners keep their pixel size.
struct NineSlice
{
    f32 left = 0.0f;
    f32 top = 0.0f;
    f32 right = 0.0f;
    f32 bottom = 0.0f;
};

// One shaped run of the context's cache, shaped from the origin.
struct ShapedTextEntry
{
    core::BasicString<char8_t> text;
    fonts::CachedFont* font = nullptr;
    fonts::IFont* face = nullptr;
    fonts::IFontAtlas* atlas = nullptr;
    Array<fonts::GlyphPosition> glyphs;
    f32 width = 0.0f;
};

// What one run of positioned glyphs put into the batch, and everything that
// output was made from, so that the same run drawn the same way again is
// copied in rather than placed glyph by glyph.
struct GlyphRunEntry
{
    struct Place
    {
        i32 glyph = 0;
        f32 x = 0.0f;
        f32 y = 0.0f;
        f32 offsetX = 0.0f;
        f32 offsetY = 0.0f;
    };

    Array<Place> places;
    // The fill this entry holds, from the context's counter; 0 once emptied.
    u64 stamp = 0;
    // The glyph array it was made from, for the hash key and for handles.
    void const* glyphs = nullptr;
    fonts::CachedFont const* font = nullptr;
    fonts::IFontAtlas const* atlas = nullptr;
    image::ImageData const* image = nullptr;
    void const* pixels = nullptr;
    u32 atlasWidth = 0;
    u32 atlasHeight = 0;
    f32 originX = 0.0f;
    f32 originY = 0.0f;
    Color color;
    Float4x4 transform;
    f32 opacity = 1.0f;
    TextEffects effects;
    bool effectsOnly = false;
    // The run's quads as they went into the batch, pass after pass with one
    // per glyph, corners transformed, at [quadFirst, quadFirst + quadCount)
    // of the context's kept quads; quadRoom of them are the entry's to
    // refill in place. Their indices are each quad's two triangles, written
    // afresh from where the vertices land.
    u32 quadFirst = 0;
    u32 quadCount = 0;
    u32 quadRoom = 0;
};

// One kept glyph quad: each vertex's position and uv as they went into the
// batch, and the colour and params its four vertices share; their coverage is 1.
struct KeptGlyphQuad
{
    f32 leads[4][4] = {};
    Color color;
    Float2 params;
};

// What one fill or stroke of a small path put into the batch before the
// transform, and the bytes of everything it was made from: a control drawn
// the same way frame after frame tessellates once.
struct PathTessellationEntry
{
    Array<u8> key;
    Array<VGVertex> vertices;
    // Counted from the entry's first vertex.
    Array<u32> indices;
};

// Where the batch and the command being gathered stand: what a stretch of
// drawing started from and left behind, for callers that copy one frame's
// stretch into the next.
struct VGMark
{
    u32 vertices = 0;
    u32 indices = 0;
    u32 boxVertices = 0;
    u32 commands = 0;
    u32 textures = 0;
    u32 layers = 0;
    u32 commandStart = 0;
    i32 textureSlot = 0;
    i32 currentLayer = -1;
    VGBlendMode blendMode = VGBlendMode::Normal;
    VGDrawMode drawMode = VGDrawMode::Plain;
    VGGradientSpread spread = VGGradientSpread::Pad;
    f32 distanceFieldRange = 0.0f;
    f32 atlasWidth = 0.0f;
    f32 atlasHeight = 0.0f;
    // Operations whose output hangs on more than the state and the batch
    // before them (clip paths, layers, gradient images), and operations that
    // rewrite what was drawn before them (backdrop blur).
    u64 unrepeatable = 0;
    u64 rewrites = 0;
};

class VGContext
{
public:
    static constexpr i32 MaxLayers = 128;

    explicit VGContext(fonts::IFontService* service = nullptr);
    VGContext(VGContext const&) = delete;
    VGContext& operator=(VGContext const&) = delete;
    ~VGContext();

    fonts::IFontService* FontService() const noexcept { return m_fontService; }
    // Another service's fonts may take the addresses the drawn-run cache knows.
    void SetFontService(fonts::IFontService* service) noexcept
    {
        if (service != m_fontService)
            ForgetGlyphRuns();
        m_fontService = service;
    }

    // Records the pending run first; callers take the batch only through this.
    VGBatch& GetBatch();
    // Begins a frame; switches, tolerance, the layer warning, the current path
    // and the font service survive.
    void Clear();
    // Clears so far: a reader of the batch's spare room can tell whether
    // anything else was drawn there since it looked.
    u64 Clears() const noexcept { return m_clears; }

    void SetTolerance(f32 tolerance) noexcept { m_tolerance = tolerance; }
    f32 Tolerance() const noexcept { return m_tolerance; }
    void SetPixelSnapEnabled(bool enabled) noexcept { m_pixelSnap = enabled; }
    bool PixelSnapEnabled() const noexcept { return m_pixelSnap; }
    void SetPerPixelGradients(bool enabled) noexcept { m_perPixelGradients = enabled; }
    bool PerPixelGradients() const noexcept { return m_perPixelGradients; }
    void SetAnalyticBoxes(bool enabled) noexcept { m_analyticBoxes = enabled; }
    bool AnalyticBoxes() const noexcept { return m_analyticBoxes; }
    void SetLayers(bool enabled) noexcept { m_layersEnabled = enabled; }
    bool Layers() const noexcept { return m_layersEnabled; }
    void SetStencilFills(bool enabled) noexcept { m_stencilFills = enabled; }
    bool StencilFills() const noexcept { return m_stencilFills; }
    void SetTextEffectsOnly(bool enabled) noexcept { m_state.textEffectsOnly = enabled; }
    bool TextEffectsOnly() const noexcept { return m_state.textEffectsOnly; }

    // The state stack leaves the clip, opacity and layer stacks alone; each
    // of those is undone by its own pop.
    // Inline: the node tree saves and restores once per node drawn.
    void PushState() { m_stateStack.PushBack(m_state); }
    void PopState()
    {
        if (m_stateStack.IsEmpty())
            return;
        m_state = m_stateStack.Back();
        m_stateStack.PopBack();
    }
    void SetTransform(Float4x4 const& transform) noexcept
    {
        m_state.transform = transform;
        ClassifyTransform();
    }
    Float4x4 GetTransform() const noexcept { return m_state.transform; }
    void ResetTransform() noexcept
    {
        m_state.transform = Float4x4::Identity();
        m_state.identity = true;
        m_state.linearIdentity = true;
    }
    // The 2-D affine step x' = a x + c y + e, y' = b x + d y + f applies in
    // local space, before the current transform.
    void ConcatAffine(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f) noexcept
    {
        // Row vectors: the local step on the left comes first.
        Float4x4 local = Float4x4::Identity();
        local.m[0] = a;
        local.m[1] = b;
        local.m[4] = c;
        local.m[5] = d;
        local.m[12] = e;
        local.m[13] = f;
        SetTransform(local * m_state.transform);
    }
    // Translation, scale and rotation apply in local space, before the current
    // transform.
    void Translate(f32 tx, f32 ty) noexcept;
    void Scale(f32 sx, f32 sy) noexcept;
    void Rotate(f32 angle) noexcept;
    Float2 TransformPoint(Float2 p) const noexcept;
    // Axis-aligned bounds of the transformed corners.
    Rectangle TransformRect(Rectangle r) const noexcept;
    // The device tolerance in local units.
    f32 GetScaledTolerance() const noexcept;

    void PushClipRect(Rectangle rect);
    void PopClip();
    // Clip paths are not consulted.
    inline bool IsRectVisible(Rectangle rect) const noexcept;
    bool GetLocalClipBounds(Rectangle& out) const noexcept;

    // With stencil fills off a clip path clips to its bounding box.
    void PushClipPath(Path const& path);
    void PopClipPath();
    void ClearClipMask(Rectangle deviceRect);
    Rectangle EmitClipLevel(ClipPathLevel const& level, bool nested, Rectangle enclosingBounds);
    void RefreshClipMode() noexcept;

    void PushOpacity(f32 opacity);
    void PopOpacity();
    f32 Opacity() const noexcept { return m_state.opacity; }

    void SetTextEffects(TextEffects const& effects) noexcept { m_state.textEffects = effects; }
    void ClearTextEffects() noexcept { m_state.textEffects = TextEffects{}; }
    TextEffects const& GetTextEffects() const noexcept { return m_state.textEffects; }

    // With layers off, or the table full, only the opacity is applied.
    void PushLayer(f32 opacity, VGBlendMode mode = VGBlendMode::Normal, f32 blur = 0.0f, f32 factor0 = 1.0f,
                   f32 factor1 = 1.0f);
    void PopLayer();
    bool HasLayerRoom();
    bool IsOpenLayer(i32 index) const noexcept;
    Rectangle LayerContentBounds(i32 layer, i32 firstCommand) const;
    // The caller flushes first.
    void EmitComposite(i32 layer, f32 opacity, VGBlendMode mode, bool clipped);

    // Blurs what has been drawn behind a rounded rectangle: the current
    // layer's commands move into a new layer that is composited unchanged,
    // then its blurred copy through the rounded rectangle.
    void DrawBackdropBlur(Rectangle rect, CornerRadii radii, f32 blur);

    // Path fills take the stencil-and-cover route, when stencil fills are on,
    // for anything but one convex simple loop.
    void FillPath(Path const& path, Color color, FillRule rule, bool antialias);
    void FillPath(Path const& path, IVGFill const& fill, FillRule rule, bool antialias);
    // The width is in local units and scales with the transform.
    void StrokePath(Path const& path, Color color, StrokeStyle style, Span<float const> dashes, bool antialias);

    // The current path; only BeginPath empties it.
    void BeginPath() { m_path.Clear(); }
    void MoveTo(float x, float y) { m_path.MoveTo(x, y); }
    void MoveTo(Float2 point) { m_path.MoveTo(point); }
    void LineTo(float x, float y) { m_path.LineTo(x, y); }
    void LineTo(Float2 point) { m_path.LineTo(point); }
    void QuadTo(float cx, float cy, float x, float y) { m_path.QuadTo(cx, cy, x, y); }
    void QuadTo(Float2 control, Float2 end) { m_path.QuadTo(control, end); }
    void CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
    {
        m_path.CubicTo(c1x, c1y, c2x, c2y, x, y);
    }
    void CubicTo(Float2 control1, Float2 control2, Float2 end) { m_path.CubicTo(control1, control2, end); }
    void ArcTo(float rx, float ry, float rotation, bool largeArc, bool sweep, float x, float y)
    {
        m_path.ArcTo(rx, ry, rotation, largeArc, sweep, x, y);
    }
    void ArcTo(float rx, float ry, float rotation, bool largeArc, bool sweep, Float2 end)
    {
        m_path.ArcTo(rx, ry, rotation, largeArc, sweep, end);
    }
    void ClosePath() { m_path.Close(); }
    Float2 CurrentPoint() const noexcept { return m_path.CurrentPoint(); }
    void Fill(Color color, FillRule rule, bool antialias);
    void Fill(IVGFill const& fill, FillRule rule, bool antialias);
    void Stroke(Color color, StrokeStyle style, Span<float const> dashes, bool antialias);
    // Butt caps, miter joins with limit 4, anti-aliased.
    void Stroke(Color color, float width);

    // Rectangles, boxes and lines snap to whole device pixels while pixel
    // snapping is on and the transform only scales and translates.
    void FillRect(Rectangle rect, Color color);
    void FillRoundedRect(Rectangle rect, float radius, Color color);
    void FillRoundedRect(Rectangle rect, CornerRadii radii, Color color);
    // A rounded box with its own border per side: analytic box vertices when
    // analytic boxes are on, else tessellated.
    void DrawBox(Rectangle rect, CornerRadii radii, Color fill, BorderWidths widths, Color border);
    void DrawBox(Rectangle rect, CornerRadii radii, Color fill, BorderWidths widths, BorderColors colors);
    void TessellateBox(Rectangle rect, CornerRadii radii, Color fill, BorderWidths widths, BorderColors colors);
    void EmitBox(VGBoxVertex base, Float2 const (&devicePositions)[4], Float2 const (&localPositions)[4]);
    // Four quadrant quads shaded per pixel; an outset shadow reaches 3 sigma past the box.
    void FillBoxShadow(Rectangle rect, CornerRadii radii, float blur, Color color, bool inset);
    void FillCircle(Float2 center, float radius, Color color);
    void FillEllipse(Float2 center, float radiusX, float radiusY, Color color);
    void FillRegularPolygon(Float2 center, float radius, int sides, Color color);
    void FillStar(Float2 center, float outerRadius, float innerRadius, int points, Color color);
    // Rebuilds the current path from the points.
    void FillPolygon(Span<Float2 const> points, Color color);
    // The band straddles the edges; snapped, the corners belong to the top and bottom bands.
    void StrokeRect(Rectangle rect, Color color, float width);
    void StrokeRoundedRect(Rectangle rect, float radius, Color color, float width);
    void StrokeRoundedRect(Rectangle rect, CornerRadii radii, Color color, float width);
    void StrokeCircle(Float2 center, float radius, Color color, float width);
    void StrokeEllipse(Float2 center, float radiusX, float radiusY, Color color, float width);
    void DrawLine(Float2 from, Float2 to, Color color, float width);
    // Borders that lie inside the rectangle.
    void DrawBorderRect(Rectangle rect, Color color, float width);
    void DrawBorderRoundedRect(Rectangle rect, float radius, Color color, float width);
    void DrawBorderRoundedRect(Rectangle rect, CornerRadii radii, Color color, float width);
    // Only scale and translation.
    bool TransformIsAxisAligned() const noexcept;
    Float2 DeviceScale() const noexcept;
    // Device pixels, not transformed; nothing when empty.
    void EmitDeviceRect(float left, float top, float right, float bottom, Color color);

    // Images are recorded by address; each must outlive the batch. A null
    // image, or one without pixels, draws nothing.
    void DrawImage(image::ImageData const* image, Rectangle dest, Rectangle src, Color tint);
    void DrawImage(image::ImageData const* image, Float2 position);
    void DrawImage(image::ImageData const* image, Float2 position, Color tint);
    void DrawImage(image::ImageData const* image, Rectangle dest);
    void DrawImageSnapped(image::ImageData const* image, Rectangle dest, Rectangle src, Color tint);
    // Sampled as premultiplied (draw mode Composite); lands one source pixel
    // per device pixel when it is drawn at about its native size.
    void DrawImagePremultiplied(image::ImageData const* image, Rectangle dest, Rectangle src, Color tint);
    void DrawImagePremultiplied(image::ImageData const* image, Rectangle dest, Rectangle src, float opacity);
    void DrawImageRounded(image::ImageData const* image, Rectangle dest, Rectangle src, CornerRadii radii, Color tint);
    // Without a usable image the path is filled with the tint alone.
    void FillConvexPathWithImage(Path const& path, image::ImageData const* image, Rectangle dest, Rectangle src,
                                 Color tint);
    void DrawNineSlice(image::ImageData const* image, Rectangle dest, Rectangle src, NineSlice slice, Color tint);
    // Nothing for an empty destination; a negative source size mirrors.
    void EmitTexturedQuad(Rectangle dest, Rectangle src, u32 imageWidth, u32 imageHeight, Color color);

    using TextView = core::BasicStringView<char8_t>;

    // Text straight from the atlas: UTF-8 decoded, no shaping, kerning or
    // line breaks. Distance-field atlases draw with the Text draw mode and
    // get glow, outline and a blurred shadow; coverage atlases at most an
    // offset shadow.
    void DrawText(TextView text, fonts::IFontAtlas const* atlas, image::ImageData const* atlasImage, Float2 baseline,
                  Color color);
    // One line in a box, its baseline centred vertically.
    void DrawText(TextView text, fonts::IFont const* font, fonts::IFontAtlas const* atlas,
                  image::ImageData const* atlasImage, Rectangle box, fonts::TextAlignment alignment, Color color);
    void DrawText(TextView text, fonts::IFont const* font, fonts::IFontAtlas const* atlas,
                  image::ImageData const* atlasImage, Rectangle box, fonts::TextAlignment alignment,
                  fonts::VerticalAlignment vertical, Color color);
    // Shaped through the cache, else unshaped.
    void DrawText(TextView text, fonts::CachedFont* font, Float2 baseline, Color color);
    void DrawText(TextView text, fonts::CachedFont* font, Rectangle box, fonts::TextAlignment alignment,
                  fonts::VerticalAlignment vertical, Color color);
    // With the font service's default font of that size.
    void DrawText(TextView text, float pixelSize, Float2 baseline, Color color);
    // Wrapped at maxWidth; not cached.
    void DrawTextWrapped(TextView text, fonts::CachedFont* font, Float2 topLeft, float maxWidth, Color color,
                         fonts::TextAlignment alignment);
    void DrawTextWrapped(TextView text, fonts::CachedFont* font, Rectangle box, Color color,
                         fonts::TextAlignment alignment);
    void DrawPositionedGlyphs(Array<fonts::GlyphPosition> const& glyphs, fonts::CachedFont* font, float originX,
                              float originY, Color color);
    // The same, with the caller's handle to the entry these glyphs last
    // filled: while it holds, the glyphs are not compared again.
    void DrawPositionedGlyphs(Array<fonts::GlyphPosition> const& glyphs, fonts::CachedFont* font, float originX,
                              float originY, Color color, GlyphRunHandle& handle);
    // Asks ahead for what drawing through the handle will read: its entry
    // and its quads where they lay when it was given. Changes nothing.
    void PrefetchGlyphRun(GlyphRunHandle const& handle) const noexcept;
    // The cached shaping, valid until the next miss that empties the cache;
    // null when the text cannot be shaped.
    Array<fonts::GlyphPosition> const* ShapedText(TextView text, fonts::CachedFont* font, float& width);
    u64 ShapedTextCount() const noexcept { return m_shapedTextCount; }
    // Moves each line (a run of equal pen y) within the width.
    static void ApplyLineAlignment(Array<fonts::GlyphPosition>& glyphs, float width, fonts::TextAlignment alignment);
    // Width and line height.
    static Float2 MeasureText(TextView text, fonts::IFont const* font);
    static f32 MeasureTextWidth(TextView text, fonts::IFont const* font);
    // The wrapped height; 0 when it cannot be shaped.
    static f32 MeasureTextWrapped(TextView text, fonts::CachedFont* font, float maxWidth);
    void EmitGlyphQuad(fonts::GlyphQuad const& quad, Color color, Float2 params);
    // Shadow, glow, outline and text passes in that order; `pass` emits one
    // quad per glyph for (offset, colour, p0, p1).
    template <typename Visitor>
    void EmitGlyphPasses(fonts::IFontAtlas const& atlas, Color textColor, Visitor&& pass);

    // The batch as it stands, the pending run not yet recorded.
    VGBatch& BatchAsIs() noexcept { return m_batch; }
    VGBatch const& BatchAsIs() const noexcept { return m_batch; }
    VGState const& State() const noexcept { return m_state; }
    VGMark Mark() const noexcept;
    // Takes up the gathered command, its modes and the batch's atlas figures
    // where the mark left them; the batch's arrays are the caller's to fill.
    void RestorePen(VGMark const& mark) noexcept;

    // Operations the drawing operations build on.
    void FlushCurrentCommand();
    // A command carrying the current state, for the indices from `first` on.
    VGCommand MakeCommand(u32 first, u32 count) const noexcept;
    void PushExplicitCommand(i32 firstIndex, VGFillPhase phase, FillRule rule);
    // Each flushes and stores only when the value changes.
    void SetBlendMode(VGBlendMode mode);
    void SetDrawMode(VGDrawMode mode);
    void SetGradientSpread(VGGradientSpread spread);
    void SetupForSolidDraw();
    VGBlendMode BlendMode() const noexcept { return m_blendMode; }
    VGDrawMode DrawMode() const noexcept { return m_drawMode; }
    VGGradientSpread GradientSpread() const noexcept { return m_spread; }
    i32 TextureSlot() const noexcept { return m_textureSlot; }
    Color ApplyOpacity(Color color) const noexcept;
    void ApplyOpacityToVertices(usize first) noexcept;
    void TransformVertices(usize first) noexcept;
    // The anti-aliasing fringe of 0.75 device pixels in local units.
    f32 GetScaledFringe() const noexcept;
    // Binds the 256-texel lookup image of the fill's ramp (made once per
    // distinct ramp) and sets draw mode, spread and texture slot for it.
    VGGradientTess BindGradientLut(IVGFill const& fill);
    bool NeedsStencilFill(Array<FlattenedSubPath> const& subPaths, FillRule rule) const;
    // Whether the outline turns exactly once, always the same way.
    static bool IsConvexSimpleLoop(Array<Float2> const& points);
    // Fans into the stencil, then one cover quad over the bounds.
    void EmitStencilFill(Array<FlattenedSubPath> const& subPaths, FillRule rule, Color color, IVGFill const* fill);
    // The image's slot in the texture table, appended when absent; 0 for null.
    i32 GetOrAddTexture(image::ImageData const* image);
    void SetupForTextureDraw(i32 slot);
    // Stencil winding fans of the sub-paths as one StencilWrite command;
    // the device bounds of the fans, or zero.
    Rectangle EmitWindingFans(Array<FlattenedSubPath> const& subPaths, FillRule rule);
    // A quad already in device pixels, recorded as one command of that phase.
    void EmitDeviceQuad(Rectangle deviceRect, VGFillPhase phase);

private:
    bool IsIdentity() const noexcept { return m_state.identity; }
    // Recomputes both identity flags from the whole transform.
    void ClassifyTransform() noexcept;
    // Recomputes `identity` after a change to the translation row only.
    void ClassifyTranslation() noexcept
    {
        float const* m = m_state.transform.m;
        m_state.identity = m_state.linearIdentity && m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f && m[15] == 1.0f;
    }
    bool SnapsToPixels() const noexcept;
    void ForgetGlyphRuns() noexcept;
    // Writes the key of a solid fill (stroke null) or stroke of the path into
    // m_pathKey; false when the path is too large to be kept.
    bool MakePathKey(Path const& path, Color color, FillRule rule, StrokeStyle const* stroke, Span<float const> dashes,
                     bool antialias, f32 tolerance, f32 fringe);
    // Appends the kept output of m_pathKey, untransformed; false when none is kept.
    bool ReplayPathTessellation(u64 hash);
    void KeepPathTessellation(u64 hash, usize firstVertex, usize firstIndex);
    // Stores the run just emitted from those offsets; false when its indices
    // are not one quad's two triangles after another or a quad's vertices do
    // not share all but their corners as a glyph quad's do.
    bool KeepGlyphQuads(GlyphRunEntry& entry, usize firstVertex, usize firstIndex, usize glyphCount);
    // Room for count quads for the entry, packing the block first when most
    // of it is left behind; null when it cannot grow.
    KeptGlyphQuad* GlyphQuadRoom(GlyphRunEntry& entry, usize count);
    // Gives the entry's room up; it holds no quads after.
    void LeaveGlyphQuadRoom(GlyphRunEntry& entry) noexcept;
    void PackGlyphQuads();
    void PrefetchGlyphQuads(u32 first, u32 count) const noexcept;
    void DrawGlyphRun(Array<fonts::GlyphPosition> const& glyphs, fonts::CachedFont* font, float originX,
                      float originY, Color color, GlyphRunHandle* handle);
    bool BindImage(image::ImageData const* image);
    usize BeginText(fonts::IFontAtlas const& atlas, image::ImageData const* atlasImage);
    void EndText(fonts::IFontAtlas const& atlas, usize firstVertex);
    void EmitGlyphPassQuad(fonts::GlyphQuad quad, Float2 offset, Color color, f32 p0, f32 p1, bool distanceField);
    void DrawUnshaped(TextView text, fonts::IFontAtlas const& atlas, image::ImageData const* atlasImage,
                      Float2 baseline, Color color);
    Rectangle DeviceBounds(Rectangle rect) const noexcept;
    void StrokeShape(Path const& path, Color color, float width);
    void FillShape(PathBuilder const& builder, Color color);
    void LogLayersFull();
    void NarrowClipRect(Rectangle deviceRect);

    VGBatch m_batch;
    image::OwnedImageData m_whiteImage;
    core::HashMap<u64, core::UniquePtr<image::OwnedImageData>> m_ownedImages;
    Array<core::UniquePtr<image::OwnedImageData>> m_retiredImages;
    PathBuilder m_path;
    fonts::IFontService* m_fontService = nullptr;
    core::HashMap<u64, ShapedTextEntry> m_shapedText;
    u64 m_shapedTextCount = 0;
    // Keyed by the glyph array's and the font's addresses, to a slot of
    // m_glyphRunSlots; the entry holds the places it was made from, so
    // reused addresses are told apart. Slots stay put for handles.
    core::HashMap<u64, u32> m_glyphRuns;
    Array<VGState> m_stateStack;
    VGState m_state;
    Array<ClipPathLevel> m_clipPaths;
    Array<ClipRectSave> m_clipPathRectSaves;
    Array<ClipRectSave> m_clipRectSaves;
    Array<LayerSave> m_layerStack;
    i32 m_currentLayer = -1;
    Array<f32> m_opacityStack;
    VGBlendMode m_blendMode = VGBlendMode::Normal;
    VGDrawMode m_drawMode = VGDrawMode::Plain;
    VGGradientSpread m_spread = VGGradientSpread::Pad;
    bool m_perPixelGradients = false;
    bool m_analyticBoxes = false;
    bool m_layersEnabled = false;
    bool m_layersFullWarned = false;
    bool m_stencilFills = false;
    i32 m_textureSlot = 0;
    u32 m_commandStart = 0;
    f32 m_tolerance = 0.05f;
    bool m_pixelSnap = true;
    // The drawn runs' entries, by the slots m_glyphRuns names.
    Array<GlyphRunEntry> m_glyphRunSlots;
    // Every entry's quads in one block, in the order the runs were first
    // kept, so a frame of kept text reads it front to back. A run that
    // outgrows its room moves to the end; the block is packed again once
    // more than half of it is left behind.
    Array<KeptGlyphQuad> m_glyphQuads;
    usize m_glyphQuadsHeld = 0;
    u64 m_glyphRunStamp = 0;
    // Tells this context's handles from another's, whatever the addresses.
    u64 m_serial = 0;
    // Keyed by the hash of the key bytes, which each entry holds for the compare.
    core::HashMap<u64, PathTessellationEntry> m_pathTessellations;
    usize m_keptPathVertices = 0;
    Array<u8> m_pathKey;
    u64 m_unrepeatable = 0;
    u64 m_rewrites = 0;
    u64 m_clears = 0;
};

inline void VGContext::ClassifyTransform() noexcept
{
    // Float comparison, as Float4x4's ==: a -0 entry still counts as identity,
    // a NaN never. A row at a time: this runs on every transform change.
    using core::detail::FloatLanes4;
    using core::detail::LoadLanes;
    typedef int IntLanes4 __attribute__((vector_size(16)));
    float const* m = m_state.transform.m;
    IntLanes4 const linear = (LoadLanes(m) == FloatLanes4{1.0f, 0.0f, 0.0f, 0.0f}) &
                             (LoadLanes(m + 4) == FloatLanes4{0.0f, 1.0f, 0.0f, 0.0f}) &
                             (LoadLanes(m + 8) == FloatLanes4{0.0f, 0.0f, 1.0f, 0.0f});
    IntLanes4 const translation = LoadLanes(m + 12) == FloatLanes4{0.0f, 0.0f, 0.0f, 1.0f};
    bool const linearIdentity = (linear[0] & linear[1] & linear[2] & linear[3]) != 0;
    m_state.linearIdentity = linearIdentity;
    m_state.identity =
        linearIdentity && (translation[0] & translation[1] & translation[2] & translation[3]) != 0;
}

inline bool VGContext::IsRectVisible(Rectangle rect) const noexcept
{
    if (!m_state.hasClipRect)
        return true;
    Rectangle const& clip = m_state.clipRect;
    if (!(clip.width > 0.0f && clip.height > 0.0f))
        return false;
    if (m_state.linearIdentity && std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
        std::isfinite(rect.height))
    {
        // Only a translation: TransformRect's corners differ from these sums
        // in the sign of a zero at most (its 0 * y terms), which no comparison
        // below can tell; a non-finite side would make those terms NaN.
        float const* m = m_state.transform.m;
        float const x0 = rect.x + m[12];
        float const x1 = (rect.x + rect.width) + m[12];
        float const y0 = rect.y + m[13];
        float const y1 = (rect.y + rect.height) + m[13];
        float const left = core::Min(x0, x1);
        float const top = core::Min(y0, y1);
        return Rectangle{left, top, core::Max(x0, x1) - left, core::Max(y0, y1) - top}.Intersects(clip);
    }
    return TransformRect(rect).Intersects(clip);
}

// Inline: the node tree maps a rectangle or two per node drawn.
inline Float2 VGContext::TransformPoint(Float2 p) const noexcept
{
    if (IsIdentity())
        return p;
    float const* m = m_state.transform.m;
    return {m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]};
}

inline Rectangle VGContext::TransformRect(Rectangle r) const noexcept
{
    if (IsIdentity())
        return r;
    // TransformPoint's arithmetic, with its identity test made once for the rectangle.
    float const* m = m_state.transform.m;
    auto const map = [m](Float2 p) -> Float2 {
        return {m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]};
    };
    Float2 const corners[4] = {map({r.x, r.y}), map({r.x + r.width, r.y}), map({r.x + r.width, r.y + r.height}),
                               map({r.x, r.y + r.height})};
    Float2 low = corners[0];
    Float2 high = corners[0];
    for (Float2 const c : corners)
    {
        low = {core::Min(low.x, c.x), core::Min(low.y, c.y)};
        high = {core::Max(high.x, c.x), core::Max(high.y, c.y)};
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

} // namespace foundation::vg
