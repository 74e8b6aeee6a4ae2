/*
 * Keeps the context's drawing state and cuts the index stream into commands. Draws append vertices
 * and indices, and m_commandStart marks the first index that no command covers yet. A command
 * takes its state when it is made, not when its indices are appended, so code that changes the
 * texture, blend mode, draw mode or spread flushes first. The stencil helpers at the end start
 * from a flushed batch and push their commands with an explicit fill phase.
 */
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Vector2.h"

#include <atomic>
#include <initializer_list>

namespace foundation::vg
{

namespace
{

// Gradient lookup images accumulate across frames until there are this many.
constexpr usize kMaxOwnedImages = 256;
// A width in device units; GetScaledFringe converts it to local units.
constexpr f32 kFringe = 0.75f;

u8 const kWhitePixel[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// Measures how long a local unit step along x and along y becomes after the transform. Rotation
// and translation do not change the result, and a scale of 2 by 3 gives 3.
f32 LargerAxisScale(Float4x4 const& m) noexcept
{
    return core::Max(vg::detail::Length({m.m[0], m.m[1]}), vg::detail::Length({m.m[4], m.m[5]}));
}

} // namespace

VGContext::VGContext(fonts::IFontService* service)
    : m_whiteImage(1, 1, image::PixelFormat::RGBA8, Span<u8 const>(kWhitePixel, 4), image::ImageColorSpace::Srgb),
      m_fontService(service)
{
    // Counted, not the address: a context made where a destroyed one stood
    // must not honour that one's handles.
    static std::atomic<u64> serials{0};
    // fetch_add returns the value before the addition, so the first serial is 1. Relaxed order is
    // enough because the number only has to be unique and guards no other data.
    m_serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    m_stateStack.Reserve(16);
    // The white image must be the first entry: solid draws use slot 0, and GetOrAddTexture returns
    // 0 for a null image.
    m_batch.m_textures.PushBack(&m_whiteImage);
}

VGContext::~VGContext() = default;

// Flushes first, so that indices appended since the last command are covered too. The reference is
// to the live batch, which later draws and Clear go on changing.
VGBatch& VGContext::GetBatch()
{
    FlushCurrentCommand();
    return m_batch;
}

// Begins a new batch. The kept path tessellations are left in place, so paths drawn again in later
// frames can still be replayed.
void VGContext::Clear()
{
    ++m_clears;
    m_batch.Clear();
    m_stateStack.Clear();
    m_clipRectSaves.Clear();
    m_clipPathRectSaves.Clear();
    m_clipPaths.Clear();
    m_layerStack.Clear();
    m_currentLayer = -1;
    m_opacityStack.Clear();
    m_state = VGState{};
    m_textureSlot = 0;
    m_commandStart = 0;
    m_blendMode = VGBlendMode::Normal;
    m_drawMode = VGDrawMode::Plain;
    m_spread = VGGradientSpread::Pad;
    // The renderer was told to evict these with the last batch; it no longer
    // reads them.
    m_retiredImages.Clear();
    // The images go all at once: 256 of them stay, and the 257th makes the next Clear retire the
    // whole set.
    if (m_ownedImages.Size() > kMaxOwnedImages)
    {
        for (auto& entry : m_ownedImages)
        {
            // The batch gets a bare pointer while ownership moves to m_retiredImages, which keeps
            // the image alive until the following Clear.
            m_batch.m_evictedImages.PushBack(entry.value.Get());
            m_retiredImages.PushBack(std::move(entry.value));
        }
        m_ownedImages.Clear();
    }
    m_batch.m_textures.PushBack(&m_whiteImage);
}

// Moves in local space, ahead of the transform already set: under a scale of 2, Translate(5, 0)
// shifts drawing by 10 device units.
void VGContext::Translate(f32 tx, f32 ty) noexcept
{
    float* m = m_state.transform.m;
    for (int c = 0; c < 4; ++c)
        m[12 + c] += tx * m[c] + ty * m[4 + c];
    ClassifyTranslation();
}

// Leaves the translation row alone, so scaling is about the current local origin.
void VGContext::Scale(f32 sx, f32 sy) noexcept
{
    float* m = m_state.transform.m;
    for (int c = 0; c < 4; ++c)
    {
        m[c] *= sx;
        m[4 + c] *= sy;
    }
    ClassifyTransform();
}

void VGContext::Rotate(f32 angle) noexcept
{
    // Row vectors: the left factor applies first, in local space.
    m_state.transform = Float4x4::RotationZ(angle) * m_state.transform;
    ClassifyTransform();
}

// Paths are flattened before they are transformed, so the device tolerance is divided by the
// scale. The larger axis is used so that the most stretched direction still meets it. A scale near
// zero keeps the plain tolerance instead of dividing.
f32 VGContext::GetScaledTolerance() const noexcept
{
    if (IsIdentity())
        return m_tolerance;
    f32 const s = LargerAxisScale(m_state.transform);
    return s > 1e-4f ? m_tolerance / s : m_tolerance;
}

// Works like GetScaledTolerance: at a scale of 3 the fringe is 0.25 local units, which the
// transform brings back to 0.75.
f32 VGContext::GetScaledFringe() const noexcept
{
    if (IsIdentity())
        return kFringe;
    f32 const s = LargerAxisScale(m_state.transform);
    return s > 1e-4f ? kFringe / s : kFringe;
}

// Takes the sizes and pen state without flushing, so indices may still be pending; commandStart
// records where they begin.
VGMark VGContext::Mark() const noexcept
{
    VGMark mark;
    mark.vertices = u32(m_batch.m_vertices.Size());
    mark.indices = u32(m_batch.m_indices.Size());
    mark.boxVertices = u32(m_batch.m_boxVertices.Size());
    mark.commands = u32(m_batch.m_commands.Size());
    mark.textures = u32(m_batch.m_textures.Size());
    mark.layers = u32(m_batch.m_layers.Size());
    mark.commandStart = m_commandStart;
    mark.textureSlot = m_textureSlot;
    mark.currentLayer = m_currentLayer;
    mark.blendMode = m_blendMode;
    mark.drawMode = m_drawMode;
    mark.spread = m_spread;
    mark.distanceFieldRange = m_batch.m_distanceFieldRange;
    mark.atlasWidth = m_batch.m_atlasWidth;
    mark.atlasHeight = m_batch.m_atlasHeight;
    mark.unrepeatable = m_unrepeatable;
    mark.rewrites = m_rewrites;
    return mark;
}

// Puts back only the pen values. Array lengths and the current layer are not touched here.
void VGContext::RestorePen(VGMark const& mark) noexcept
{
    m_commandStart = mark.commandStart;
    m_textureSlot = mark.textureSlot;
    m_blendMode = mark.blendMode;
    m_drawMode = mark.drawMode;
    m_spread = mark.spread;
    m_batch.m_distanceFieldRange = mark.distanceFieldRange;
    m_batch.m_atlasWidth = mark.atlasWidth;
    m_batch.m_atlasHeight = mark.atlasHeight;
}

// Stamps the present state onto an index range, as an ordinary fill that composites no layer.
// Callers that need something else overwrite fields in the returned copy.
VGCommand VGContext::MakeCommand(u32 first, u32 count) const noexcept
{
    VGCommand command;
    command.first = first;
    command.count = count;
    command.texture = m_textureSlot;
    command.clipRect = m_state.clipRect;
    command.clipMode = m_state.clipMode;
    command.scissorWithStencil = m_state.clipMode == 2 && m_state.hasClipRect;
    command.blendMode = m_blendMode;
    command.stencilRef = m_state.stencilRef;
    command.drawMode = m_drawMode;
    command.fillPhase = VGFillPhase::Normal;
    command.fillRule = FillRule::NonZero;
    command.spread = m_spread;
    command.layer = m_currentLayer;
    command.compositeLayer = -1;
    command.compositeBlurred = false;
    return command;
}

// With m_commandStart at 12 and 30 indices in the batch, the command gets first 12 and count 18.
// With nothing pending it adds no command, so calling it again costs nothing.
void VGContext::FlushCurrentCommand()
{
    u32 const end = u32(m_batch.m_indices.Size());
    if (end <= m_commandStart)
        return;
    m_batch.m_commands.PushBack(MakeCommand(m_commandStart, end - m_commandStart));
    m_commandStart = end;
}

// Covers everything from firstIndex to the end of the indices. Callers must have flushed before
// they took firstIndex: m_commandStart jumps to the end, and pending indices before firstIndex
// would end up in no command.
void VGContext::PushExplicitCommand(i32 firstIndex, VGFillPhase phase, FillRule rule)
{
    u32 const end = u32(m_batch.m_indices.Size());
    if (firstIndex < 0 || u32(firstIndex) >= end)
        return;
    VGCommand command = MakeCommand(u32(firstIndex), end - u32(firstIndex));
    command.fillPhase = phase;
    command.fillRule = rule;
    m_batch.m_commands.PushBack(command);
    m_commandStart = end;
}

// The flush has to come before the assignment, or indices already appended would be drawn with the
// new mode.
void VGContext::SetBlendMode(VGBlendMode mode)
{
    if (mode == m_blendMode)
        return;
    FlushCurrentCommand();
    m_blendMode = mode;
}

void VGContext::SetDrawMode(VGDrawMode mode)
{
    if (mode == m_drawMode)
        return;
    FlushCurrentCommand();
    m_drawMode = mode;
}

void VGContext::SetGradientSpread(VGGradientSpread spread)
{
    if (spread == m_spread)
        return;
    FlushCurrentCommand();
    m_spread = spread;
}

// Changes only the texture slot; draw mode and spread stay as they are.
void VGContext::SetupForSolidDraw()
{
    if (m_textureSlot == 0)
        return;
    FlushCurrentCommand();
    m_textureSlot = 0;
}

Color VGContext::ApplyOpacity(Color color) const noexcept
{
    if (m_state.opacity < 1.0f)
        color.a *= m_state.opacity;
    return color;
}

// For vertices whose colours came from a fill and so never passed through ApplyOpacity. The first
// argument is the vertex count taken before the draw.
void VGContext::ApplyOpacityToVertices(usize first) noexcept
{
    if (!(m_state.opacity < 1.0f))
        return;
    for (usize i = first; i < m_batch.m_vertices.Size(); ++i)
        m_batch.m_vertices[i].color.a *= m_state.opacity;
}

// Must run once over each run of vertices, since a second pass would move them again.
void VGContext::TransformVertices(usize first) noexcept
{
    if (IsIdentity())
        return;
    // TransformPoint's arithmetic, with its identity test made once for the run.
    float const* m = m_state.transform.m;
    VGVertex* const vertices = m_batch.m_vertices.Data();
    usize const count = m_batch.m_vertices.Size();
    for (usize i = first; i < count; ++i)
    {
        Float2& p = vertices[i].position;
        // Both components are computed before the assignment, so the second expression still reads
        // the old p.x.
        p = {m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]};
    }
}

// Fans out each sub-path from its first point without regard to holes or concave parts. Triangles
// may overlap or lie outside the shape; the stencil counts them and the fill rule decides what is
// inside. Returns the bounds in device space, or an empty rectangle when they have no area.
Rectangle VGContext::EmitWindingFans(Array<FlattenedSubPath> const& subPaths, FillRule rule)
{
    // The stencil pass starts from a clean run in plain white.
    SetDrawMode(VGDrawMode::Plain);
    SetupForSolidDraw();
    FlushCurrentCommand();
    u32 const startIndex = u32(m_batch.m_indices.Size());
    usize const firstVertex = m_batch.m_vertices.Size();
    for (FlattenedSubPath const& subPath : subPaths)
    {
        usize const n = subPath.m_points.Size();
        if (n < 3)
            continue;
        u32 const base = u32(m_batch.m_vertices.Size());
        for (Float2 const p : subPath.m_points)
            m_batch.m_vertices.PushBack({p, {0.5f, 0.5f}, Color::White, 1.0f, {}});
        // Five points give three triangles: 0 1 2, 0 2 3 and 0 3 4.
        for (u32 k = 0; k + 2 < n; ++k)
        {
            m_batch.m_indices.PushBack(base);
            m_batch.m_indices.PushBack(base + k + 1);
            m_batch.m_indices.PushBack(base + k + 2);
        }
    }
    // Runs before the bounds are measured, which is what makes them device bounds.
    TransformVertices(firstVertex);
    Float2 low{core::kFloatMax, core::kFloatMax};
    Float2 high{-core::kFloatMax, -core::kFloatMax};
    for (usize i = firstVertex; i < m_batch.m_vertices.Size(); ++i)
    {
        Float2 const p = m_batch.m_vertices[i].position;
        low = {core::Min(low.x, p.x), core::Min(low.y, p.y)};
        high = {core::Max(high.x, p.x), core::Max(high.y, p.y)};
    }
    PushExplicitCommand(i32(startIndex), VGFillPhase::StencilWrite, rule);
    if (low.x < high.x && low.y < high.y)
        return {low.x, low.y, high.x - low.x, high.y - low.y};
    return {};
}

// The corners are already in device space, so TransformVertices is not called.
void VGContext::EmitDeviceQuad(Rectangle deviceRect, VGFillPhase phase)
{
    SetDrawMode(VGDrawMode::Plain);
    SetupForSolidDraw();
    FlushCurrentCommand();
    u32 const startIndex = u32(m_batch.m_indices.Size());
    u32 const base = u32(m_batch.m_vertices.Size());
    Rectangle const r = deviceRect;
    Float2 const corners[4] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    for (Float2 const corner : corners)
        m_batch.m_vertices.PushBack({corner, {0.5f, 0.5f}, Color::White, 1.0f, {}});
    for (u32 const index : {0u, 1u, 2u, 0u, 2u, 3u})
        m_batch.m_indices.PushBack(base + index);
    PushExplicitCommand(i32(startIndex), phase, FillRule::NonZero);
}

} // namespace foundation::vg
