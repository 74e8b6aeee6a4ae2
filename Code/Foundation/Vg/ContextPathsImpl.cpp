/*
 * Fills and strokes paths in a plain colour or a gradient, and blurs the backdrop. With stencil
 * fills on, a path that is more than a single convex loop is drawn as winding fans followed by a
 * covering quad; other paths are tessellated into triangles. Plain fills and strokes first look
 * for an earlier tessellation under a byte key built in m_pathKey. Tessellations are kept in local
 * space, before the transform, so a path that has only moved can be replayed. Gradients are drawn
 * through small lookup images that the context owns and shares by content.
 */
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Fills.h"
#include "Foundation/Vg/Vector2.h"

#include <cstring>
#include <initializer_list>

namespace foundation::vg
{

namespace
{

constexpr usize kLookupTexels = 256;

// Negative values and NaN give 0; the negated test catches NaN, which must not reach the cast.
// Otherwise rounds to the nearest step, so 0.5 becomes 128.
u8 TexelChannel(f32 value) noexcept
{
    if (!(value > 0.0f))
        return 0;
    return u8(core::Min(value, 1.0f) * 255.0f + 0.5f);
}

// Larger paths are tessellated every time: their keys would cost more to
// compare, and they are seldom drawn twice alike.
constexpr usize kMaxKeptPathPoints = 64;
// The kept tessellations are emptied, not aged, past either bound.
constexpr usize kMaxPathTessellations = 4096;
// Counts vertices over all entries. A single path may take a sixteenth of it, 16384 vertices.
constexpr usize kMaxKeptPathVertices = 1u << 18;

// Copies raw memory, so T must be trivially copyable, and padding bytes in it would make equal
// values give different keys. An empty range returns early, as its data pointer may be null.
template <typename T>
void AppendBytes(Array<u8>& key, T const* data, usize count)
{
    usize const size = count * sizeof(T);
    if (size == 0)
        return;
    if (u8* const to = key.AppendUninitialized(size))
        std::memcpy(to, data, size);
}

template <typename T>
void AppendValue(Array<u8>& key, T const& value)
{
    AppendBytes(key, &value, 1);
}

usize PointTotal(Array<FlattenedSubPath> const& subPaths) noexcept
{
    usize total = 0;
    for (FlattenedSubPath const& subPath : subPaths)
        total += subPath.m_points.Size();
    return total;
}

} // namespace

// Images are told apart by address, not content. The batch holds the bare pointer, so the image
// must outlive the batch's use of it. Giving the same slot to the same image is what lets
// neighbouring draws share a command.
i32 VGContext::GetOrAddTexture(image::ImageData const* image)
{
    if (image == nullptr)
        return 0;
    Array<image::ImageData const*>& textures = m_batch.m_textures;
    for (usize i = 0; i < textures.Size(); ++i)
        if (textures[i] == image)
            return i32(i);
    textures.PushBack(image);
    return i32(textures.Size() - 1);
}

void VGContext::SetupForTextureDraw(i32 slot)
{
    if (slot == m_textureSlot)
        return;
    FlushCurrentCommand();
    m_textureSlot = slot;
}

// Sets draw mode, spread and texture for the fill, and returns how the caller must write its
// vertices: with colours, or with texture coordinates for the lookup image. Callers that get
// anything but VertexColor set the draw mode and texture back when they are done.
VGGradientTess VGContext::BindGradientLut(IVGFill const& fill)
{
    ++m_unrepeatable;
    if (!fill.RequiresInterpolation())
    {
        SetDrawMode(VGDrawMode::Plain);
        SetGradientSpread(VGGradientSpread::Pad);
        SetupForSolidDraw();
        return VGGradientTess::VertexColor;
    }
    u8 texels[kLookupTexels * 4];
    for (usize i = 0; i < kLookupTexels; ++i)
    {
        // Dividing by 255 puts the first texel at position 0 and the last at exactly 1, so both
        // ends of the ramp are included.
        Color const c = fill.SampleRamp(f32(i) / 255.0f);
        texels[4 * i + 0] = TexelChannel(c.r);
        texels[4 * i + 1] = TexelChannel(c.g);
        texels[4 * i + 2] = TexelChannel(c.b);
        texels[4 * i + 3] = TexelChannel(c.a);
    }
    // The key comes from the finished texels, so fills with the same colours share one image even
    // when their shapes or positions differ.
    u64 const key = core::Fnv1a64(texels, sizeof(texels));
    core::UniquePtr<image::OwnedImageData>* owned = m_ownedImages.Find(key);
    if (owned == nullptr)
        owned = &m_ownedImages.InsertOrAssign(
            key, core::MakeUnique<image::OwnedImageData>(
                     core::DefaultAllocator(), u32(kLookupTexels), 1u, image::PixelFormat::RGBA8,
                     Span<u8 const>(texels, sizeof(texels)), image::ImageColorSpace::Srgb));
    // The map holds an owning pointer, so the image keeps its address when the map grows, and
    // pointers already in the batch stay valid.
    image::ImageData const* image = owned->Get();

    u32 const kind = fill.GradientKind();
    VGGradientTess mode = VGGradientTess::Lookup;
    VGDrawMode drawMode = VGDrawMode::Plain;
    // The kind is cast straight into both enums below, so the values 2 and 3 must mean the same
    // gradient in VGGradientTess and VGDrawMode.
    if (m_perPixelGradients && (kind == 2 || kind == 3))
    {
        mode = VGGradientTess(kind);
        drawMode = VGDrawMode(kind);
    }
    SetDrawMode(drawMode);
    SetGradientSpread(fill.Spread());
    SetupForTextureDraw(GetOrAddTexture(image));
    return mode;
}

// A loop passes when its corners all turn the same way and the turns add up to one full circle. A
// square turns four times by a quarter circle and passes. A five-pointed star drawn in one stroke
// also turns one way only, but its turns add up to two circles, so it fails. Fewer than three
// distinct points enclose nothing and count as convex.
bool VGContext::IsConvexSimpleLoop(Array<Float2> const& points)
{
    usize n = points.Size();
    if (n < 2)
        return true;
    // A closing point that repeats the first would add an edge of no length and hide the turn at
    // that corner.
    if (points[n - 1] == points[0])
        --n;
    if (n < 3)
        return true;
    f32 sign = 0.0f;
    f32 turning = 0.0f;
    for (usize i = 0; i < n; ++i)
    {
        Float2 const a = points[i];
        Float2 const b = points[(i + 1) % n];
        Float2 const c = points[(i + 2) % n];
        f32 const cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        // Points almost on a straight line have no reliable direction, so they do not take part in
        // the sign test.
        if (core::Abs(cross) > 1e-6f)
        {
            f32 const s = cross > 0.0f ? 1.0f : -1.0f;
            if (sign == 0.0f)
                sign = s;
            else if (s != sign)
                return false;
        }
        turning += core::Atan2(cross, (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y));
    }
    return core::Abs(core::Abs(turning) - core::kTwoPi) < 0.1f;
}

// The fill rule does not matter: a single convex loop is filled alike under either rule, and two
// or more areas go through the stencil in any case. Sub-paths with fewer than three points enclose
// nothing and are not counted.
bool VGContext::NeedsStencilFill(Array<FlattenedSubPath> const& subPaths, FillRule) const
{
    FlattenedSubPath const* only = nullptr;
    usize areas = 0;
    for (FlattenedSubPath const& subPath : subPaths)
        if (subPath.m_points.Size() >= 3)
        {
            only = &subPath;
            ++areas;
        }
    if (areas == 0)
        return false;
    if (areas > 1)
        return true;
    return !IsConvexSimpleLoop(only->m_points);
}

// Draws in two steps: the fans mark the shape in the stencil, then a quad over the path's bounds
// paints where it is marked. The colour must already include the opacity. When a fill is given,
// the colours come from it and the opacity is applied here.
void VGContext::EmitStencilFill(Array<FlattenedSubPath> const& subPaths, FillRule rule, Color color,
                                IVGFill const* fill)
{
    Float2 low{3.4e38f, 3.4e38f};
    Float2 high{-3.4e38f, -3.4e38f};
    for (FlattenedSubPath const& subPath : subPaths)
        for (Float2 const p : subPath.m_points)
        {
            low = {core::Min(low.x, p.x), core::Min(low.y, p.y)};
            high = {core::Max(high.x, p.x), core::Max(high.y, p.y)};
        }
    // A path without width or height covers nothing, and going on would leave stencil marks with
    // no quad to cover them.
    if (PointTotal(subPaths) < 3 || low.x >= high.x || !(high.y > low.y))
        return;
    EmitWindingFans(subPaths, rule);
    // Comes after the fans, because EmitWindingFans switches to plain mode and the white texture.
    VGGradientTess const mode = fill != nullptr ? BindGradientLut(*fill) : VGGradientTess::VertexColor;
    usize const firstVertex = m_batch.m_vertices.Size();
    u32 const startIndex = u32(m_batch.m_indices.Size());
    // Local bounds, taken before the transform, so the gradient is laid out in the path's own
    // space and turns and scales with it.
    Rectangle const bounds{low.x, low.y, high.x - low.x, high.y - low.y};
    Float2 const corners[4] = {low, {high.x, low.y}, high, {low.x, high.y}};
    u32 const base = u32(firstVertex);
    for (Float2 const corner : corners)
    {
        VGVertex vertex{corner, {0.5f, 0.5f}, color, 1.0f, {}};
        if (fill != nullptr && mode != VGGradientTess::VertexColor)
        {
            vertex.uv = FillTessellator::GradientTexCoord(mode, *fill, corner, bounds);
            vertex.color = Color::White;
        }
        else if (fill != nullptr)
        {
            vertex.color = fill->GetColorAt(corner, bounds);
        }
        m_batch.m_vertices.PushBack(vertex);
    }
    for (u32 const index : {0u, 1u, 2u, 0u, 2u, 3u})
        m_batch.m_indices.PushBack(base + index);
    if (fill != nullptr)
        ApplyOpacityToVertices(firstVertex);
    TransformVertices(firstVertex);
    PushExplicitCommand(i32(startIndex), VGFillPhase::Cover, rule);
    // Only now may the state go back, since the command above took its texture and draw mode from
    // it. Without this, later draws would inherit the gradient's mode.
    if (mode != VGGradientTess::VertexColor)
    {
        SetDrawMode(VGDrawMode::Plain);
        SetupForSolidDraw();
    }
}

// Fills m_pathKey, which ReplayPathTessellation and KeepPathTessellation then read, so the three
// must be used together with no other key built between them. Returns false for paths too large to
// keep. The transform enters only through tolerance and fringe: translating a path gives the same
// key, scaling it a new one.
bool VGContext::MakePathKey(Path const& path, Color color, FillRule rule, StrokeStyle const* stroke,
                            Span<float const> dashes, bool antialias, f32 tolerance, f32 fringe)
{
    if (path.PointCount() > kMaxKeptPathPoints || dashes.Size() > kMaxKeptPathPoints)
        return false;
    // Bytes, not values: 0 and -0 or two NaNs may tessellate apart.
    Array<u8>& key = m_pathKey;
    key.Clear();
    // The first flag separates fills from strokes, so the bytes of a fill rule can never be taken
    // for those of a stroke style.
    u8 const flags[2] = {u8(stroke != nullptr ? 1 : 0), u8(antialias ? 1 : 0)};
    AppendBytes(key, flags, 2);
    if (stroke != nullptr)
    {
        AppendValue(key, stroke->width);
        AppendValue(key, stroke->cap);
        AppendValue(key, stroke->join);
        AppendValue(key, stroke->miterLimit);
        AppendValue(key, stroke->dashOffset);
        // Each list is preceded by its length, so that bytes cannot pass from one list to the next
        // and make two different paths look alike.
        AppendValue(key, u64(dashes.Size()));
        AppendBytes(key, dashes.Data(), dashes.Size());
    }
    else
    {
        AppendValue(key, rule);
    }
    // The colour is written into the tessellated vertices, so the same shape in another colour or
    // at another opacity needs its own entry.
    f32 const channels[4] = {color.r, color.g, color.b, color.a};
    AppendBytes(key, channels, 4);
    AppendValue(key, tolerance);
    AppendValue(key, fringe);
    Span<PathCommand const> const commands = path.Commands();
    Span<Float2 const> const points = path.Points();
    AppendValue(key, u64(commands.Size()));
    AppendBytes(key, commands.Data(), commands.Size());
    AppendValue(key, u64(points.Size()));
    for (Float2 const point : points)
    {
        AppendValue(key, point.x);
        AppendValue(key, point.y);
    }
    return true;
}

// Appends a kept tessellation to the batch and returns true. When it returns false the batch is as
// it was before, and the caller tessellates instead. The replayed vertices are local, so the
// caller still has to transform them.
bool VGContext::ReplayPathTessellation(u64 hash)
{
    PathTessellationEntry const* entry = m_pathTessellations.Find(hash);
    // The hash only finds a candidate; the full comparison rules out another path that happens to
    // share it.
    if (entry == nullptr || entry->key.Size() != m_pathKey.Size() ||
        std::memcmp(entry->key.Data(), m_pathKey.Data(), m_pathKey.Size()) != 0)
        return false;
    usize const first = m_batch.m_vertices.Size();
    usize const vertexCount = entry->vertices.Size();
    usize const indexCount = entry->indices.Size();
    VGVertex* const vertices = m_batch.m_vertices.AppendUninitialized(vertexCount);
    if (vertices == nullptr && vertexCount != 0)
        return false;
    u32* const indices = m_batch.m_indices.AppendUninitialized(indexCount);
    if (indices == nullptr && indexCount != 0)
    {
        // Takes back the vertices just added, so that the caller's own tessellation starts where
        // it expects to.
        m_batch.m_vertices.Resize(first);
        return false;
    }
    if (vertexCount != 0)
        std::memcpy(vertices, entry->vertices.Data(), vertexCount * sizeof(VGVertex));
    // Kept indices count from 0, so 0 1 2 become 40 41 42 when the batch already holds 40
    // vertices.
    u32 const base = u32(first);
    u32 const* const from = entry->indices.Data();
    for (usize i = 0; i < indexCount; ++i)
        indices[i] = from[i] + base;
    return true;
}

// Copies what was appended since firstVertex and firstIndex. Must be called before
// TransformVertices, or the present transform would be stored and then applied again on each
// replay.
void VGContext::KeepPathTessellation(u64 hash, usize firstVertex, usize firstIndex)
{
    usize const vertexCount = m_batch.m_vertices.Size() - firstVertex;
    usize const indexCount = m_batch.m_indices.Size() - firstIndex;
    if (vertexCount > kMaxKeptPathVertices / 16)
        return;
    u32 const base = u32(firstVertex);
    u32 const* const indices = m_batch.m_indices.Data() + firstIndex;
    // Checks that the triangles use only vertices of this run; an index reaching outside it could
    // not be moved to another base.
    for (usize i = 0; i < indexCount; ++i)
        if (indices[i] < base || indices[i] - base >= vertexCount)
            return;
    if (m_pathTessellations.Size() >= kMaxPathTessellations || m_keptPathVertices + vertexCount > kMaxKeptPathVertices)
    {
        m_pathTessellations.Clear();
        m_keptPathVertices = 0;
    }
    PathTessellationEntry entry;
    entry.key = m_pathKey;
    VGVertex* const vertices = entry.vertices.AppendUninitialized(vertexCount);
    u32* const relative = entry.indices.AppendUninitialized(indexCount);
    // If memory ran out, the entry is dropped and the drawing already in the batch is unaffected.
    // Comparing sizes detects a key that was not copied in full.
    if ((vertices == nullptr && vertexCount != 0) || (relative == nullptr && indexCount != 0) ||
        entry.key.Size() != m_pathKey.Size())
        return;
    if (vertexCount != 0)
        std::memcpy(vertices, m_batch.m_vertices.Data() + firstVertex, vertexCount * sizeof(VGVertex));
    for (usize i = 0; i < indexCount; ++i)
        relative[i] = indices[i] - base;
    // An entry with the same hash but another key is about to be overwritten, so its vertices
    // leave the total first; otherwise the count would drift upward and empty the store too early.
    if (PathTessellationEntry const* replaced = m_pathTessellations.Find(hash))
        m_keptPathVertices -= replaced->vertices.Size();
    m_keptPathVertices += vertexCount;
    m_pathTessellations.InsertOrAssign(hash, std::move(entry));
}

// Tries the stencil route first if it is enabled, then a kept tessellation, and tessellates only
// when neither applies.
void VGContext::FillPath(Path const& path, Color color, FillRule rule, bool antialias)
{
    if (m_stencilFills)
    {
        Array<FlattenedSubPath> subPaths;
        PathFlattener::Flatten(path, GetScaledTolerance(), subPaths);
        if (NeedsStencilFill(subPaths, rule))
        {
            EmitStencilFill(subPaths, rule, ApplyOpacity(color), nullptr);
            return;
        }
    }
    // Comes before the counts are taken and any index is added, since it may flush.
    SetupForSolidDraw();
    usize const first = m_batch.m_vertices.Size();
    usize const firstIndex = m_batch.m_indices.Size();
    Color const shown = ApplyOpacity(color);
    f32 const tolerance = GetScaledTolerance();
    f32 const fringe = GetScaledFringe();
    bool const keyed = MakePathKey(path, shown, rule, nullptr, {}, antialias, tolerance, fringe);
    // The 0 for an unkeyed path is never looked up, because keyed is tested first below.
    u64 const hash = keyed ? core::WordHash64(m_pathKey.Data(), m_pathKey.Size()) : 0;
    if (!keyed || !ReplayPathTessellation(hash))
    {
        FillTessellator::Tessellate(path, rule, shown, antialias, m_batch.m_vertices, m_batch.m_indices, tolerance,
                                    fringe);
        if (keyed)
            KeepPathTessellation(hash, first, firstIndex);
    }
    TransformVertices(first);
}

// Gradient tessellations are not kept. The gradient is bound first because the tessellator needs
// the mode to choose between vertex colours and texture coordinates.
void VGContext::FillPath(Path const& path, IVGFill const& fill, FillRule rule, bool antialias)
{
    if (m_stencilFills)
    {
        Array<FlattenedSubPath> subPaths;
        PathFlattener::Flatten(path, GetScaledTolerance(), subPaths);
        if (NeedsStencilFill(subPaths, rule))
        {
            // White is only a placeholder, as the vertices take their colour or texture
            // coordinates from the fill.
            EmitStencilFill(subPaths, rule, Color::White, &fill);
            return;
        }
    }
    VGGradientTess const mode = BindGradientLut(fill);
    usize const first = m_batch.m_vertices.Size();
    FillTessellator::TessellateWithFill(path, rule, fill, antialias, m_batch.m_vertices, m_batch.m_indices,
                                        GetScaledTolerance(), GetScaledFringe(), mode);
    ApplyOpacityToVertices(first);
    TransformVertices(first);
    if (mode != VGGradientTess::VertexColor)
    {
        SetDrawMode(VGDrawMode::Plain);
        SetupForSolidDraw();
    }
}

// Strokes share the store of kept tessellations with fills. The fill rule passed to MakePathKey
// has no effect, since a stroke's key holds its style and dashes instead. Sub-paths with a single
// point are not drawn.
void VGContext::StrokePath(Path const& path, Color color, StrokeStyle style, Span<float const> dashes, bool antialias)
{
    SetupForSolidDraw();
    f32 const tolerance = GetScaledTolerance();
    color = ApplyOpacity(color);
    usize const first = m_batch.m_vertices.Size();
    usize const firstIndex = m_batch.m_indices.Size();
    f32 const fringe = GetScaledFringe();
    bool const keyed = MakePathKey(path, color, FillRule::NonZero, &style, dashes, antialias, tolerance, fringe);
    u64 const hash = keyed ? core::WordHash64(m_pathKey.Data(), m_pathKey.Size()) : 0;
    if (!keyed || !ReplayPathTessellation(hash))
    {
        Array<FlattenedSubPath> subPaths;
        PathFlattener::Flatten(path, tolerance, subPaths);
        for (FlattenedSubPath const& subPath : subPaths)
            if (subPath.m_points.Size() >= 2)
                StrokeTessellator::Tessellate({subPath.m_points.Data(), subPath.m_points.Size()}, subPath.m_closed,
                                              style, dashes, antialias, color, m_batch.m_vertices, m_batch.m_indices,
                                              fringe);
        if (keyed)
            KeepPathTessellation(hash, first, firstIndex);
    }
    TransformVertices(first);
}

void VGContext::Fill(Color color, FillRule rule, bool antialias)
{
    if (m_path.CommandCount() > 0)
        FillPath(m_path.ToPath(), color, rule, antialias);
}

void VGContext::Fill(IVGFill const& fill, FillRule rule, bool antialias)
{
    if (m_path.CommandCount() > 0)
        FillPath(m_path.ToPath(), fill, rule, antialias);
}

void VGContext::Stroke(Color color, StrokeStyle style, Span<float const> dashes, bool antialias)
{
    if (m_path.CommandCount() > 0)
        StrokePath(m_path.ToPath(), color, style, dashes, antialias);
}

// A solid antialiased line with butt caps and mitred joins, for callers that only choose a width.
void VGContext::Stroke(Color color, float width)
{
    StrokeStyle style;
    style.width = width;
    style.cap = VGLineCap::Butt;
    style.join = VGLineJoin::Miter;
    style.miterLimit = 4.0f;
    style.dashOffset = 0.0f;
    Stroke(color, style, {}, true);
}

// Blurs what the current layer already shows behind the rectangle. The layer's earlier commands
// are moved into a new layer, which is drawn back sharp in their place; then the rounded rectangle
// is filled from a blurred copy of it. Does nothing without a positive blur, while a clip path is
// active, or when no layer can be added.
void VGContext::DrawBackdropBlur(Rectangle rect, CornerRadii radii, f32 blur)
{
    ++m_rewrites;
    if (!m_layersEnabled || !HasLayerRoom())
        return;
    if (!(blur > 0.0f) || !m_clipPaths.IsEmpty() || !(rect.width > 0.0f && rect.height > 0.0f))
        return;
    // Pending indices are part of the backdrop and must become a command before the loop below can
    // move them.
    FlushCurrentCommand();
    i32 const start = m_layerStack.IsEmpty() ? 0 : m_layerStack.Back().commandStart;
    // The index the new layer will get when it is pushed below; the commands are tagged with it in
    // advance.
    i32 const n = i32(m_batch.m_layers.Size());
    for (usize c = usize(start); c < m_batch.m_commands.Size(); ++c)
        if (m_batch.m_commands[c].layer == m_currentLayer)
            m_batch.m_commands[c].layer = n;
    // Layers already popped were composited by commands that have just moved, so they move under
    // the new layer as well. With no layer open and one popped layer 0, the new layer is 1 and
    // layer 0 gets 1 as its parent. Layers still open keep theirs.
    for (usize l = 0; l < m_batch.m_layers.Size(); ++l)
        if (m_batch.m_layers[l].parent == m_currentLayer && !IsOpenLayer(i32(l)))
            m_batch.m_layers[l].parent = n;

    VGLayer layer;
    layer.parent = m_currentLayer;
    layer.backdropBlur = core::Min(blur, 32.0f);
    m_batch.m_layers.PushBack(layer);
    // Works only after the commands have been retagged, since it looks for the new index.
    Rectangle const bounds = LayerContentBounds(n, start);
    m_batch.m_layers[usize(n)].bounds = bounds;
    if (!(bounds.width > 0.0f && bounds.height > 0.0f))
        return;
    // Drawn at full opacity and without a clip, because the content was clipped and faded when it
    // was first drawn; the present clip would cut away parts outside it.
    EmitComposite(n, 1.0f, VGBlendMode::Normal, false);

    PathBuilder builder;
    ShapeBuilder::BuildRoundedRect(rect, radii, builder);
    // Taken after the sharp copy's command, so that the loop below turns only the rounded
    // rectangle into a blurred composite.
    usize const firstCommand = m_batch.m_commands.Size();
    FillPath(builder.ToPath(), Color::White, FillRule::NonZero, true);
    // The fill's indices may still be pending, and there must be a command for the loop to change.
    FlushCurrentCommand();
    for (usize c = firstCommand; c < m_batch.m_commands.Size(); ++c)
    {
        VGCommand& command = m_batch.m_commands[c];
        command.drawMode = VGDrawMode::Composite;
        command.compositeLayer = n;
        command.compositeBlurred = true;
    }
}

} // namespace foundation::vg
