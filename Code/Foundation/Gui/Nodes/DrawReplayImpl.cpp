#include "Foundation/Gui/Nodes/DrawReplay.h"

#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/PictureBaker.h"

#include <atomic>
#include <cstring>

namespace foundation::gui
{

namespace
{

// Serials are counted across roots: a node moved from one root to another
// must not find its old stretch in the new root's frame.
std::atomic<u64> g_drawSerials{0};

// Bit for bit: a -0 or a NaN in a transform or a colour comes out in what is drawn.
template <class T>
bool SameBits(T const& a, T const& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool SameState(vg::VGState const& a, vg::VGState const& b)
{
    vg::TextEffects const& x = a.textEffects;
    vg::TextEffects const& y = b.textEffects;
    return SameBits(a.transform, b.transform) && SameBits(a.clipRect, b.clipRect) && a.clipMode == b.clipMode &&
           a.hasClipRect == b.hasClipRect && SameBits(a.opacity, b.opacity) && a.stencilRef == b.stencilRef &&
           a.textEffectsOnly == b.textEffectsOnly && SameBits(x.outlineWidth, y.outlineWidth) &&
           SameBits(x.outlineColor, y.outlineColor) && SameBits(x.shadowOffset, y.shadowOffset) &&
           SameBits(x.shadowBlur, y.shadowBlur) && SameBits(x.shadowColor, y.shadowColor) &&
           SameBits(x.glowRadius, y.glowRadius) && SameBits(x.glowColor, y.glowColor);
}

bool SameCommand(vg::VGCommand const& a, vg::VGCommand const& b)
{
    return a.first == b.first && a.count == b.count && a.texture == b.texture && SameBits(a.clipRect, b.clipRect) &&
           a.clipMode == b.clipMode && a.scissorWithStencil == b.scissorWithStencil && a.blendMode == b.blendMode &&
           a.stencilRef == b.stencilRef && a.drawMode == b.drawMode && a.fillPhase == b.fillPhase &&
           a.fillRule == b.fillRule && a.spread == b.spread && a.layer == b.layer &&
           a.compositeLayer == b.compositeLayer && a.compositeBlurred == b.compositeBlurred;
}

bool SamePen(vg::VGMark const& a, vg::VGMark const& b)
{
    return a.vertices == b.vertices && a.indices == b.indices && a.boxVertices == b.boxVertices &&
           a.commands == b.commands && a.textures == b.textures && a.layers == b.layers &&
           a.commandStart == b.commandStart && a.textureSlot == b.textureSlot && a.currentLayer == b.currentLayer &&
           a.blendMode == b.blendMode && a.drawMode == b.drawMode && a.spread == b.spread &&
           SameBits(a.distanceFieldRange, b.distanceFieldRange) && SameBits(a.atlasWidth, b.atlasWidth) &&
           SameBits(a.atlasHeight, b.atlasHeight);
}

template <class T>
bool AppendRange(core::Array<T>& to, core::Array<T> const& from, u32 first, u32 end)
{
    if (end <= first)
        return true;
    usize const count = end - first;
    T* const at = to.AppendUninitialized(count);
    if (at == nullptr)
        return false;
    std::memcpy(static_cast<void*>(at), from.Data() + first, count * sizeof(T));
    return true;
}

template <class T>
void KeepArray(core::Array<T>& to, core::Array<T> const& from)
{
    to.Clear();
    if (from.IsEmpty())
        return;
    if (T* const at = to.AppendUninitialized(from.Size()))
        std::memcpy(static_cast<void*>(at), from.Data(), from.Size() * sizeof(T));
}

// `to` sized as `from` and given what `from` holds outside the spans, which
// hold the same already; false when it could not grow.
template <class T, class Span>
bool KeepOutside(core::Array<T>& to, core::Array<T> const& from, core::Array<Span> const& spans,
                 u32 const (Span::*range)[2])
{
    usize const size = from.Size();
    if (to.Size() > size)
        to.Resize(size);
    else if (to.Size() < size && to.AppendUninitialized(size - to.Size()) == nullptr)
        return false;
    usize at = 0;
    auto const take = [&](usize end) {
        if (end > at)
            std::memcpy(static_cast<void*>(to.Data() + at), from.Data() + at, (end - at) * sizeof(T));
    };
    for (Span const& span : spans)
    {
        take((span.*range)[0]);
        at = (span.*range)[1] > at ? (span.*range)[1] : at;
    }
    take(size);
    return true;
}

} // namespace

DrawRecord* NewDrawRecord(core::IAllocator& allocator)
{
    DrawRecord* const record = allocator.New<DrawRecord>();
    if (record != nullptr)
        record->allocator = &allocator;
    return record;
}

void DeleteDrawRecord(DrawRecord* record)
{
    if (record != nullptr)
        record->allocator->Delete(record);
}

DrawReplay::DrawReplay(core::IAllocator& allocator)
    : m_vertices(allocator), m_indices(allocator), m_boxVertices(allocator), m_commands(allocator),
      m_textures(allocator)
{
}

DrawReplay::Key DrawReplay::KeyOf(DrawContext const& ctx)
{
    vg::VGContext const& vg = ctx.VG();
    Key key;
    key.vg = &vg;
    key.fonts = vg.FontService();
    key.baker = ctx.PictureBaker();
    key.bakerGeneration = ctx.PictureBaker() != nullptr ? ctx.PictureBaker()->Generation() : 0;
    key.tolerance = vg.Tolerance();
    key.dpiScale = ctx.DpiScale();
    key.pixelSnap = vg.PixelSnapEnabled();
    key.perPixelGradients = vg.PerPixelGradients();
    key.analyticBoxes = vg.AnalyticBoxes();
    key.layers = vg.Layers();
    key.stencilFills = vg.StencilFills();
    key.culling = ctx.IsCulling();
    key.damage = ctx.RecordsDamage();
    key.redraws = ctx.RecordsRedraws();
    return key;
}

void DrawReplay::Begin(DrawContext const& ctx)
{
    Key const key = KeyOf(ctx);
    vg::VGContext& vg = ctx.VG();
    // Evicted images were freed with the last frame: a kept stretch may name them.
    m_reusing = m_keptSerial != 0 && key == m_keptKey && vg.BatchAsIs().m_evictedImages.IsEmpty();
    m_keptKey = key;
    m_frameSerial = g_drawSerials.fetch_add(1, std::memory_order_relaxed) + 1;
    m_rewritesAtBegin = vg.Mark().rewrites;
    m_fresh = 0;
    m_copied.Clear();
}

void DrawReplay::End(DrawContext const& ctx)
{
    vg::VGContext& vg = ctx.VG();
    vg::VGBatch const& batch = vg.BatchAsIs();
    bool const same = m_reusing && m_fresh == 0 && batch.m_vertices.Size() == m_vertices.Size() &&
                      batch.m_indices.Size() == m_indices.Size() &&
                      batch.m_boxVertices.Size() == m_boxVertices.Size() &&
                      batch.m_commands.Size() == m_commands.Size() && batch.m_textures.Size() == m_textures.Size();
    if (!same)
    {
        // Commands ahead of a stretch may have taken in later boxes, and
        // both lists are short: they are kept whole.
        bool const kept = !m_copied.IsEmpty() &&
                          KeepOutside(m_vertices, batch.m_vertices, m_copied, &Copied::vertices) &&
                          KeepOutside(m_indices, batch.m_indices, m_copied, &Copied::indices) &&
                          KeepOutside(m_boxVertices, batch.m_boxVertices, m_copied, &Copied::boxVertices);
        if (!kept)
        {
            KeepArray(m_vertices, batch.m_vertices);
            KeepArray(m_indices, batch.m_indices);
            KeepArray(m_boxVertices, batch.m_boxVertices);
        }
        KeepArray(m_commands, batch.m_commands);
        KeepArray(m_textures, batch.m_textures);
    }
    else if (!m_commands.IsEmpty())
    {
        // The last command may take later boxes: it is kept as it stands now.
        m_commands.Back() = batch.m_commands.Back();
    }
    m_copied.Clear();
    bool const complete = m_vertices.Size() == batch.m_vertices.Size() && m_indices.Size() == batch.m_indices.Size() &&
                          m_boxVertices.Size() == batch.m_boxVertices.Size() &&
                          m_commands.Size() == batch.m_commands.Size() && m_textures.Size() == batch.m_textures.Size();
    // A rewrite moved commands drawn before it: no stretch of this frame stands alone.
    m_keptSerial = complete && vg.Mark().rewrites == m_rewritesAtBegin ? m_frameSerial : 0;
    m_reusing = false;
}

bool DrawReplay::StandsAt(vg::VGContext const& vg, DrawRecord const& record) const
{
    vg::VGBatch const& batch = vg.BatchAsIs();
    vg::VGMark const& in = record.in;
    vg::VGMark const& out = record.out;
    if (!SamePen(vg.Mark(), in) || !SameState(vg.State(), record.state))
        return false;
    if (out.vertices > m_vertices.Size() || out.indices > m_indices.Size() || out.boxVertices > m_boxVertices.Size() ||
        out.commands > m_commands.Size() || out.textures > m_textures.Size())
        return false;
    if (in.commands != 0 && !SameCommand(batch.m_commands[in.commands - 1], record.before))
        return false;
    // The stretch's commands name texture slots by number.
    return in.textures == 0 ||
           std::memcmp(batch.m_textures.Data(), m_textures.Data(), in.textures * sizeof(image::ImageData const*)) == 0;
}

void DrawReplay::Copy(vg::VGContext& vg, DrawRecord const& record) const
{
    vg::VGBatch& batch = vg.BatchAsIs();
    vg::VGMark const& in = record.in;
    vg::VGMark const& out = record.out;
    bool const vertices = AppendRange(batch.m_vertices, m_vertices, in.vertices, out.vertices);
    bool const indices = AppendRange(batch.m_indices, m_indices, in.indices, out.indices);
    bool const boxes = AppendRange(batch.m_boxVertices, m_boxVertices, in.boxVertices, out.boxVertices);
    if (vertices && indices && boxes)
    {
        // A stretch that follows the last one on all three lists joins it.
        if (!m_copied.IsEmpty() && m_copied.Back().vertices[1] == in.vertices &&
            m_copied.Back().indices[1] == in.indices && m_copied.Back().boxVertices[1] == in.boxVertices)
        {
            m_copied.Back().vertices[1] = out.vertices;
            m_copied.Back().indices[1] = out.indices;
            m_copied.Back().boxVertices[1] = out.boxVertices;
        }
        else
            m_copied.PushBack(Copied{{in.vertices, out.vertices}, {in.indices, out.indices},
                                     {in.boxVertices, out.boxVertices}});
    }
    AppendRange(batch.m_commands, m_commands, in.commands, out.commands);
    AppendRange(batch.m_textures, m_textures, in.textures, out.textures);
    if (out.commands != 0 && batch.m_commands.Size() == out.commands)
        batch.m_commands.Back() = record.last;
    vg.RestorePen(out);
}

} // namespace foundation::gui
