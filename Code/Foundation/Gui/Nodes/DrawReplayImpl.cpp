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

// Takes the array's size up to `end` within its room, writing nothing.
template <class T>
bool AppendInRoom(core::Array<T>& to, usize end)
{
    if (end <= to.Size())
        return true;
    if (end > to.Capacity())
        return false;
    return to.AppendUninitialized(end - to.Size()) != nullptr;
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
    m_moved = false;
    m_copied.Clear();
    m_inRoom = false;
    if (m_reusing)
        TakeKeptRoom(vg);
}

void DrawReplay::TakeKeptRoom(vg::VGContext& vg)
{
    vg::VGBatch& batch = vg.BatchAsIs();
    // The batch's arrays hold the kept frame past their ends only when they
    // are the ones End saw, cleared once since and drawn into by no one.
    if (vg.Clears() != m_clearsAtEnd + 1 || vg.Mark().rewrites != m_rewritesAtEnd || !(Room::Of(batch) == m_handed) ||
        !batch.m_vertices.IsEmpty() || !batch.m_indices.IsEmpty() || !batch.m_boxVertices.IsEmpty() ||
        batch.m_vertices.Capacity() < m_vertices.Size() || batch.m_indices.Capacity() < m_indices.Size() ||
        batch.m_boxVertices.Capacity() < m_boxVertices.Size())
        return;
    // Arrays of another allocator (a root's tagged one beside the context's)
    // are not traded, which would move their blocks between the two: the
    // batch's own room holds the frame End saw, as the kept arrays do.
    if (&batch.m_vertices.GetAllocator() == &m_vertices.GetAllocator() &&
        &batch.m_indices.GetAllocator() == &m_indices.GetAllocator() &&
        &batch.m_boxVertices.GetAllocator() == &m_boxVertices.GetAllocator())
    {
        // Within their room the arrays take their sizes back without a write.
        auto const trade = [](auto& batchArray, auto& keptArray) {
            usize const size = keptArray.Size();
            batchArray.Swap(keptArray);
            batchArray.Clear();
            keptArray.AppendUninitialized(size);
        };
        trade(batch.m_vertices, m_vertices);
        trade(batch.m_indices, m_indices);
        trade(batch.m_boxVertices, m_boxVertices);
    }
    m_room = Room::Of(batch);
    m_inRoom = true;
}

bool DrawReplay::InKeptRoom(vg::VGBatch const& batch) const
{
    // A batch array that grew since Begin took its room's bytes only up to its size.
    return m_inRoom && Room::Of(batch) == m_room;
}

void DrawReplay::End(DrawContext const& ctx)
{
    vg::VGContext& vg = ctx.VG();
    vg::VGBatch const& batch = vg.BatchAsIs();
    bool const same = m_reusing && m_fresh == 0 && !m_moved && batch.m_vertices.Size() == m_vertices.Size() &&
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
    m_moved = false;
    m_inRoom = false;
    bool const complete = m_vertices.Size() == batch.m_vertices.Size() && m_indices.Size() == batch.m_indices.Size() &&
                          m_boxVertices.Size() == batch.m_boxVertices.Size() &&
                          m_commands.Size() == batch.m_commands.Size() && m_textures.Size() == batch.m_textures.Size();
    // A rewrite moved commands drawn before it: no stretch of this frame stands alone.
    m_keptSerial = complete && vg.Mark().rewrites == m_rewritesAtBegin ? m_frameSerial : 0;
    m_reusing = false;
    m_handed = m_keptSerial != 0 ? Room::Of(batch) : Room{};
    m_clearsAtEnd = vg.Clears();
    m_rewritesAtEnd = vg.Mark().rewrites;
}

namespace
{

// The batch's sizes ahead of a copy, to take it back whole when one list could not grow.
struct BatchSizes
{
    explicit BatchSizes(vg::VGBatch const& batch)
        : vertices(batch.m_vertices.Size()), indices(batch.m_indices.Size()),
          boxVertices(batch.m_boxVertices.Size()), commands(batch.m_commands.Size()),
          textures(batch.m_textures.Size())
    {
    }

    void Restore(vg::VGBatch& batch) const
    {
        batch.m_vertices.Resize(vertices);
        batch.m_indices.Resize(indices);
        batch.m_boxVertices.Resize(boxVertices);
        batch.m_commands.Resize(commands);
        batch.m_textures.Resize(textures);
    }

    usize vertices;
    usize indices;
    usize boxVertices;
    usize commands;
    usize textures;
};

// `count` more elements, or null; a count of zero is no failure.
template <class T>
T* Grow(core::Array<T>& to, u32 count, bool& grown)
{
    if (count == 0)
        return nullptr;
    T* const at = to.AppendUninitialized(count);
    grown = grown && at != nullptr;
    return at;
}

bool SameCommandElsewhere(vg::VGCommand const& a, vg::VGCommand const& b)
{
    vg::VGCommand moved = b;
    moved.first = a.first;
    moved.count = a.count;
    return SameCommand(a, moved);
}

// Whether a later box or image would join the command: only those two merge into the last one.
bool Open(vg::VGCommand const& command, u32 boxVertices, u32 indices)
{
    u32 const end = command.first + command.count;
    if (command.drawMode == vg::VGDrawMode::Box)
        return end == boxVertices;
    if (command.drawMode == vg::VGDrawMode::Composite)
        return end == indices;
    return false;
}

} // namespace

DrawReplay::Fit DrawReplay::FitOf(vg::VGContext const& vg, DrawRecord const& record, vg::VGMark const& now) const
{
    vg::VGBatch const& batch = vg.BatchAsIs();
    vg::VGMark const& in = record.in;
    vg::VGMark const& out = record.out;
    bool const inPlace = SamePen(now, in);
    if (!inPlace &&
        (now.textures != in.textures || now.layers != in.layers || now.textureSlot != in.textureSlot ||
         now.currentLayer != in.currentLayer || now.blendMode != in.blendMode || now.drawMode != in.drawMode ||
         now.spread != in.spread || !SameBits(now.distanceFieldRange, in.distanceFieldRange) ||
         !SameBits(now.atlasWidth, in.atlasWidth) || !SameBits(now.atlasHeight, in.atlasHeight) ||
         // A command gathering in one and not the other: the first flush would differ.
         (now.indices > now.commandStart) != (in.indices > in.commandStart) ||
         (now.commands == 0) != (in.commands == 0)))
        return Fit::None;
    if (!SameState(vg.State(), record.state))
        return Fit::None;
    if (out.vertices > m_vertices.Size() || out.indices > m_indices.Size() || out.boxVertices > m_boxVertices.Size() ||
        out.commands > m_commands.Size() || out.textures > m_textures.Size())
        return Fit::None;
    // The stretch's commands name texture slots by number.
    if (in.textures != 0 &&
        std::memcmp(batch.m_textures.Data(), m_textures.Data(), in.textures * sizeof(image::ImageData const*)) != 0)
        return Fit::None;
    if (inPlace)
        return in.commands == 0 || SameCommand(batch.m_commands[in.commands - 1], record.before) ? Fit::InPlace
                                                                                                : Fit::None;
    if (in.commands != 0)
    {
        vg::VGCommand const& last = batch.m_commands[now.commands - 1];
        if (!SameCommandElsewhere(last, record.before) ||
            Open(last, now.boxVertices, now.indices) != Open(record.before, in.boxVertices, in.indices))
            return Fit::None;
    }
    // Only the gathering command may start ahead of the stretch.
    for (u32 c = in.commands; c < out.commands; ++c)
    {
        vg::VGCommand const& command = m_commands[c];
        if (command.drawMode != vg::VGDrawMode::Box && command.first < in.indices && command.first != in.commandStart)
            return Fit::None;
    }
    return Fit::Moved;
}

void DrawReplay::Leave(vg::VGMark const& in, vg::VGMark const& out) const
{
    // A stretch that follows the last one on all three lists joins it.
    if (!m_copied.IsEmpty() && m_copied.Back().vertices[1] == in.vertices && m_copied.Back().indices[1] == in.indices &&
        m_copied.Back().boxVertices[1] == in.boxVertices)
    {
        m_copied.Back().vertices[1] = out.vertices;
        m_copied.Back().indices[1] = out.indices;
        m_copied.Back().boxVertices[1] = out.boxVertices;
    }
    else
        m_copied.PushBack(
            Copied{{in.vertices, out.vertices}, {in.indices, out.indices}, {in.boxVertices, out.boxVertices}});
}

bool DrawReplay::Copy(vg::VGContext& vg, DrawRecord const& record) const
{
    vg::VGBatch& batch = vg.BatchAsIs();
    vg::VGMark const& in = record.in;
    vg::VGMark const& out = record.out;
    BatchSizes const sizes(batch);
    // In the kept room the stretch's vertices, indices and boxes already lie
    // where they go: nothing drew past the pen since Begin.
    bool const inRoom = InKeptRoom(batch) && batch.m_vertices.Size() == in.vertices &&
                        batch.m_indices.Size() == in.indices && batch.m_boxVertices.Size() == in.boxVertices;
    bool const grown = (inRoom ? AppendInRoom(batch.m_vertices, out.vertices) &&
                                     AppendInRoom(batch.m_indices, out.indices) &&
                                     AppendInRoom(batch.m_boxVertices, out.boxVertices)
                               : AppendRange(batch.m_vertices, m_vertices, in.vertices, out.vertices) &&
                                     AppendRange(batch.m_indices, m_indices, in.indices, out.indices) &&
                                     AppendRange(batch.m_boxVertices, m_boxVertices, in.boxVertices,
                                                 out.boxVertices)) &&
                       AppendRange(batch.m_commands, m_commands, in.commands, out.commands) &&
                       AppendRange(batch.m_textures, m_textures, in.textures, out.textures);
    if (!grown)
    {
        sizes.Restore(batch);
        return false;
    }
    Leave(in, out);
    // Boxes the stretch merged into the command ahead of it, when it went on
    // to commands of its own: that command then stood as the kept frame holds it.
    if (in.commands != 0 && out.commands > in.commands)
        batch.m_commands[in.commands - 1] = m_commands[in.commands - 1];
    if (out.commands != 0)
        batch.m_commands.Back() = record.last;
    vg.RestorePen(out);
    return true;
}

bool DrawReplay::CopyMoved(vg::VGContext& vg, DrawRecord const& record, vg::VGMark const& now,
                           DrawShift& shift) const
{
    vg::VGBatch& batch = vg.BatchAsIs();
    vg::VGMark const& in = record.in;
    vg::VGMark const& out = record.out;
    shift.from = in;
    shift.to = now;
    shift.fromBefore = record.before;
    shift.toBefore = shift.to.commands != 0 ? batch.m_commands[shift.to.commands - 1] : vg::VGCommand{};
    BatchSizes const sizes(batch);
    // A list the frame ahead left at the kept place finds the stretch's bytes
    // already there in the kept room, as a copy in place does: bars after
    // texts that change only take their sizes back. Indices in place are the
    // kept ones only where the vertices are too.
    bool const room = InKeptRoom(batch);
    bool const verticesInRoom = room && batch.m_vertices.Size() == in.vertices;
    bool const indicesInRoom = verticesInRoom && batch.m_indices.Size() == in.indices;
    bool const boxesInRoom = room && batch.m_boxVertices.Size() == in.boxVertices;
    bool grown = (!verticesInRoom || AppendInRoom(batch.m_vertices, out.vertices)) &&
                 (!indicesInRoom || AppendInRoom(batch.m_indices, out.indices)) &&
                 (!boxesInRoom || AppendInRoom(batch.m_boxVertices, out.boxVertices));
    vg::VGVertex* const vertices = verticesInRoom ? nullptr : Grow(batch.m_vertices, out.vertices - in.vertices, grown);
    u32* const indices = indicesInRoom ? nullptr : Grow(batch.m_indices, out.indices - in.indices, grown);
    vg::VGBoxVertex* const boxes =
        boxesInRoom ? nullptr : Grow(batch.m_boxVertices, out.boxVertices - in.boxVertices, grown);
    vg::VGCommand* const commands = Grow(batch.m_commands, out.commands - in.commands, grown);
    image::ImageData const** const textures = Grow(batch.m_textures, out.textures - in.textures, grown);
    if (!grown)
    {
        sizes.Restore(batch);
        return false;
    }
    if (vertices != nullptr)
        std::memcpy(static_cast<void*>(vertices), m_vertices.Data() + in.vertices,
                    (out.vertices - in.vertices) * sizeof(vg::VGVertex));
    if (boxes != nullptr)
        std::memcpy(static_cast<void*>(boxes), m_boxVertices.Data() + in.boxVertices,
                    (out.boxVertices - in.boxVertices) * sizeof(vg::VGBoxVertex));
    if (textures != nullptr)
        std::memcpy(static_cast<void*>(textures), m_textures.Data() + in.textures,
                    (out.textures - in.textures) * sizeof(image::ImageData const*));
    if (indices != nullptr)
    {
        u32 const vertexShift = shift.to.vertices - in.vertices;
        u32 const* const from = m_indices.Data() + in.indices;
        for (u32 i = 0, n = out.indices - in.indices; i < n; ++i)
            indices[i] = from[i] + vertexShift;
    }
    for (u32 c = 0, n = out.commands - in.commands; c < n; ++c)
    {
        commands[c] = m_commands[in.commands + c];
        shift.Rebase(commands[c], in.commands + c);
    }
    if (in.commands != 0 && out.commands > in.commands)
    {
        vg::VGCommand& before = batch.m_commands[shift.to.commands - 1];
        before = m_commands[in.commands - 1];
        shift.Rebase(before, in.commands - 1);
    }
    if (out.commands != 0)
    {
        batch.m_commands.Back() = record.last;
        shift.Rebase(batch.m_commands.Back(), out.commands - 1);
    }
    vg.RestorePen(shift.Rebase(out));
    // A list the frame ahead did not move now holds the kept bytes at the
    // kept places (boxes, when only text ahead changed): End need not copy
    // them back. Its commands are kept whole in any case.
    bool const sameVertices = shift.to.vertices == in.vertices;
    bool const sameIndices = sameVertices && shift.to.indices == in.indices;
    bool const sameBoxes = shift.to.boxVertices == in.boxVertices;
    if (sameVertices || sameIndices || sameBoxes)
    {
        vg::VGMark end = shift.to;
        end.vertices = sameVertices ? out.vertices : shift.to.vertices;
        end.indices = sameIndices ? out.indices : shift.to.indices;
        end.boxVertices = sameBoxes ? out.boxVertices : shift.to.boxVertices;
        Leave(shift.to, end);
    }
    m_moved = true;
    return true;
}

} // namespace foundation::gui
