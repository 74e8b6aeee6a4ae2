/*
 * Draws a node tree into the vector context and tries to copy a node's commands from the kept
 * frame before drawing it again. Draw picks between copying and DrawNow, which culls against the
 * cached subtree ink, paints the node and calls Draw on its children. Long child lists go through
 * an index sorted along one axis, which also supplies the children's part of the ink. Invalidate
 * ties these together: it sets the flags that block copying, drops cached ink up the tree, notes
 * changed children for the index and reports the old screen area as damage.
 */
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/DrawReplay.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Path.h"
#include "Foundation/Vg/Shapes.h"

#include <algorithm>
#include <cmath>

namespace foundation::gui
{

namespace
{

// Smallest rectangle covering both inputs. An empty one still counts as a point: (0,0,0,0) with
// (10,10,5,5) gives (0,0,15,15).
Rect Union(Rect const& a, Rect const& b)
{
    float const left = core::Min(a.x, b.x);
    float const top = core::Min(a.y, b.y);
    float const right = core::Max(a.x + a.width, b.x + b.width);
    float const bottom = core::Max(a.y + a.height, b.y + b.height);
    return Rect(left, top, right - left, bottom - top);
}

// Exact comparison without tolerance, so even a tiny move counts as a change for damage and for
// the child index.
bool SameRect(Rect const& a, Rect const& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Reaching children from which drawing also asks ahead for what the reuse
// check reads.
constexpr core::usize kDeepDrawPrefetch = 256;

// With EndOf, lets the index code work on one axis at a time, whichever way the children are laid
// out.
float StartOf(Rect const& r, bool vertical)
{
    return vertical ? r.y : r.x;
}

float EndOf(Rect const& r, bool vertical)
{
    return vertical ? r.y + r.height : r.x + r.width;
}

} // namespace

// ---- Drawing ----

void Node::PrefetchForDraw() const noexcept
{
    // The members Draw reads first: a node spans many cache lines.
    __builtin_prefetch(&m_visible);
    __builtin_prefetch(&m_inTopLayer);
    __builtin_prefetch(&m_layoutStyle.display);
    __builtin_prefetch(&m_subtreeInk);
    __builtin_prefetch(&m_box);
    __builtin_prefetch(&m_children);
    __builtin_prefetch(&m_transform);
}

// Steps run from -1 to 2 as the child comes nearer in the draw loop: the record pointer, then the
// record and child list, then the children's own fields, then the children's records. Each step
// dereferences what an earlier one asked for, so calling them out of order would stall on the very
// loads they should hide.
void Node::PrefetchForReuse(int step) const noexcept
{
    // Far enough in that one node's own drawing fits in the wait.
    if (step < 0)
    {
        __builtin_prefetch(&m_drawRecord);
        return;
    }
    // At most eight children are fetched ahead, which bounds the cost for a node with a long list.
    core::usize const count = m_children.Size() < 8 ? m_children.Size() : 8;
    if (step == 0)
    {
        // The whole record: the fit reads its state and marks, the copy
        // its counts, the confirmation writes its tail.
        if (m_drawRecord != nullptr)
        {
            char const* const record = reinterpret_cast<char const*>(m_drawRecord);
            // Steps by 64 bytes, one usual cache line, so the whole record is requested.
            for (core::usize at = 0; at < sizeof(DrawRecord); at += 64)
                __builtin_prefetch(record + at);
        }
        if (count != 0)
            __builtin_prefetch(m_children.Data());
        return;
    }
    for (core::usize i = 0; i < count; ++i)
    {
        Node const& child = *m_children[i];
        if (step == 1)
        {
            __builtin_prefetch(&child.m_inTopLayer);
            __builtin_prefetch(&child.m_needsRedraw);
            __builtin_prefetch(&child.m_layoutStyle.display);
            __builtin_prefetch(&child.m_drawRecord);
        }
        else if (child.m_drawRecord != nullptr)
        {
            __builtin_prefetch(&child.m_drawRecord->serial);
            __builtin_prefetch(&child.m_drawRecord->changedFrames);
            if (child.m_children.Size() != 0)
                __builtin_prefetch(child.m_children.Data());
        }
    }
}

// Tries to reuse the kept commands first and falls through to a fresh, recorded draw if any check
// or copy fails. Without a replay, or if no record can be allocated, the node is simply drawn.
void Node::Draw(DrawContext& ctx)
{
    if (!m_visible || !IsDisplayed())
        return;
    DrawReplay* const replay = ctx.Replay();
    if (replay == nullptr)
    {
        DrawNow(ctx);
        return;
    }
    vg::VGContext& vg = ctx.VG();
    DrawRecord* record = m_drawRecord;
    // The node's own flags ahead of the pen and state compare: a changed node fails on them.
    if (record != nullptr && replay->Reusing() && record->serial == replay->KeptSerial() && !m_needsRedraw &&
        !m_changedSinceDraw && !m_lastAreaDamaged)
    {
        // In place, or moved where the frame ahead of it drew more or less.
        vg::VGMark const now = vg.Mark();
        DrawReplay::Fit const fit = replay->FitOf(vg, *record, now);
        // The fit is tested before the subtree walk because the walk may visit many nodes.
        if (fit != DrawReplay::Fit::None && DrawnSubtreeUnchanged(record->serial))
        {
            u64 const kept = record->serial;
            if (fit == DrawReplay::Fit::InPlace)
            {
                if (replay->Copy(vg, *record))
                {
                    // Adds the counts stored with the record, so the frame's totals match what a
                    // fresh draw would have counted.
                    ctx.AddCounts(record->drawn, record->culled);
                    // Runs only after the copy succeeded. Confirming earlier would stamp records
                    // with this frame's serial although their commands were not in it.
                    ConfirmDrawnSubtree(ctx.Frame(), kept, replay->FrameSerial());
                    return;
                }
            }
            else
            {
                // Only a moved copy has a shift to clear and fill.
                DrawShift shift;
                if (replay->CopyMoved(vg, *record, now, shift))
                {
                    ctx.AddCounts(record->drawn, record->culled);
                    ConfirmMovedSubtree(ctx.Frame(), kept, replay->FrameSerial(), shift);
                    return;
                }
            }
        }
    }
    if (record == nullptr)
    {
        record = NewDrawRecord(IsCounted() ? MemoryAllocator() : core::DefaultAllocator());
        if (record == nullptr)
        {
            DrawNow(ctx);
            return;
        }
        m_drawRecord = record;
    }
    // Read before DrawNow, which clears these flags on its way through.
    bool const changed = m_needsRedraw || m_changedSinceDraw || m_lastAreaDamaged;
    // Cleared while the record is being rewritten. If DrawNow culls the node, the early return
    // below leaves it at 0, so the half-filled record is not taken for a kept one.
    record->serial = 0;
    record->forgoneAtIn = replay->Forgone();
    // Taken before DrawNow pushes its state, so the span from in to out includes the node's own
    // push and pop.
    record->in = vg.Mark();
    record->state = vg.State();
    vg::VGBatch const& batch = vg.BatchAsIs();
    if (record->in.commands != 0)
        record->before = batch.m_commands[record->in.commands - 1];
    // Kept as starting values: the difference after drawing is this subtree's share of the totals.
    i32 const drawn = ctx.NodesDrawn();
    i32 const culled = ctx.NodesCulled();
    if (!DrawNow(ctx))
        return;
    record->out = vg.Mark();
    if (record->out.commands != 0)
        record->last = batch.m_commands[record->out.commands - 1];
    record->drawn = ctx.NodesDrawn() - drawn;
    record->culled = ctx.NodesCulled() - culled;
    // Drawn afresh unchanged, it was not kept: kept now, it may be copied next frame.
    record->changedFrames = changed ? record->changedFrames + (record->changedFrames < 2 ? 1 : 0) : 0;
    // changedFrames stops at 2, going 0, 1, 2, 2 over successive changed draws and back to 0 on an
    // unchanged one. The second argument is therefore true for a childless node drawn changed at
    // least twice with no unchanged draw between.
    replay->Keep(*record, record->changedFrames >= 2 && m_children.IsEmpty());
}

// Checks the flags down through the children whose records carry the kept serial. The caller must
// have matched this node's own serial first.
bool Node::DrawnSubtreeUnchanged(u64 kept) const
{
    if (m_needsRedraw || m_changedSinceDraw || m_lastAreaDamaged)
        return false;
    // Unchanged, so as transparent as it was: its children were not drawn.
    if (m_alpha <= 0.0f)
        return true;
    for (core::RefPtr<Node> const& child : m_children)
    {
        // These children add nothing to the parent's commands, so a change in them does not spoil
        // the copy.
        if (child->m_inTopLayer || !child->m_visible || !child->IsDisplayed())
            continue;
        if (child->m_drawRecord != nullptr && child->m_drawRecord->serial == kept)
        {
            if (!child->DrawnSubtreeUnchanged(kept))
                return false;
        }
        // Culled or passed over: one that changed since might be drawn now.
        else if (child->m_needsRedraw || child->m_changedSinceDraw)
        {
            return false;
        }
    }
    return true;
}

// Stamps the copied nodes as if they had been drawn: without the new frame number WasOutOfView
// would report them as hidden, and without the new serial they could not be copied next frame.
// Needs a record on this node, which both callers guarantee.
void Node::ConfirmDrawnSubtree(u32 frame, u64 kept, u64 serial)
{
    m_drawnFrame = frame;
    m_drawRecord->serial = serial;
    // A frame unchanged ends a run of changed ones.
    m_drawRecord->changedFrames = 0;
    for (core::RefPtr<Node> const& child : m_children)
    {
        DrawRecord* const record = child->m_drawRecord;
        if (record != nullptr && record->serial == kept && !child->m_inTopLayer)
            child->ConfirmDrawnSubtree(frame, kept, serial);
    }
}

// Does the work of ConfirmDrawnSubtree for commands that landed at other positions, so the stored
// marks must move too.
void Node::ConfirmMovedSubtree(u32 frame, u64 kept, u64 serial, DrawShift const& shift)
{
    m_drawnFrame = frame;
    DrawRecord& record = *m_drawRecord;
    record.serial = serial;
    record.changedFrames = 0;
    // The places each record names, from the kept frame's to this frame's.
    if (record.in.commands != 0)
        shift.Rebase(record.before, record.in.commands - 1);
    if (record.out.commands != 0)
        shift.Rebase(record.last, record.out.commands - 1);
    record.in = shift.Rebase(record.in);
    record.out = shift.Rebase(record.out);
    for (core::RefPtr<Node> const& child : m_children)
    {
        DrawRecord* const childRecord = child->m_drawRecord;
        if (childRecord != nullptr && childRecord->serial == kept && !child->m_inTopLayer)
            child->ConfirmMovedSubtree(frame, kept, serial, shift);
    }
}

// Returns false only when the node is culled. A fully transparent node returns true and gets the
// current frame number, although nothing is painted.
bool Node::DrawNow(DrawContext& ctx)
{
    // The vector context straight, not through the draw context's
    // out-of-line calls that wrap it (Save, ConcatTransform, IsVisible,
    // DeviceRect, Restore): this runs once per node drawn.
    vg::VGContext& vg = ctx.VG();
    vg.PushState();
    Transform2D const& transform = GetTransform();
    // Must come before the visibility test and TransformRect, since the ink is in the node's local
    // space.
    vg.ConcatAffine(transform.a, transform.b, transform.c, transform.d, transform.e, transform.f);
    Rect const& ink = GetSubtreeInk();
    float const margin = DrawContext::CullMargin;
    if (ctx.IsCulling() &&
        !vg.IsRectVisible(Rect(ink.x - margin, ink.y - margin, ink.width + 2.0f * margin, ink.height + 2.0f * margin)))
    {
        ctx.CountCulled();
        // Forgetting the area makes the node record damage again when it comes back into view.
        // m_needsRedraw is left as it was, so a culled node with a pending change still stops its
        // parent from being copied.
        m_hasLastDrawnArea = false;
        m_lastAreaDamaged = false;
        vg.PopState();
        return false;
    }
    m_drawnFrame = ctx.Frame();
    if (m_alpha <= 0.0f)
    {
        m_hasLastDrawnArea = false;
        m_lastAreaDamaged = false;
        vg.PopState();
        return true;
    }
    if (ctx.RecordsDamage())
    {
        Rect const area = vg.TransformRect(ink);
        // The area counts as damage when the node was not on screen before, when its old area was
        // reported by NoteOldArea, or when its place on screen differs from last time.
        if (!m_hasLastDrawnArea || m_lastAreaDamaged || !SameRect(area, m_lastDrawnArea))
            ctx.RecordDamage(area);
        m_lastDrawnArea = area;
        m_hasLastDrawnArea = true;
        m_lastAreaDamaged = false;
    }
    ctx.CountDrawn();
    // A few children ahead of the box and widget drawing: each is two
    // dependent loads (the list, then the node) far from this one.
    if (!m_children.IsEmpty() && m_children.Size() < 32)
    {
        core::usize const ahead = m_children.Size() < 4 ? m_children.Size() : 4;
        for (core::usize i = 0; i < ahead; ++i)
            m_children[i]->PrefetchForDraw();
    }
    // Has to read m_changedSinceDraw before it is cleared just below.
    if (m_changedSinceDraw && ctx.RecordsRedraws() && m_parent != nullptr)
        ctx.RecordRedraw(GetScreenBounds());
    m_changedSinceDraw = false;

    if (m_box.textEffectFlags != 0)
        vg.SetTextEffects(m_box.MergeTextEffects(vg.GetTextEffects()));

    Rect const box = GetLocalBounds();
    // A translucent parent is composited as one layer, so overlapping
    // children do not show through each other; a leaf only multiplies.
    bool const layer = m_box.NeedsLayer() || (m_alpha < 1.0f && m_children.Size() != 0);
    // Layer and plain opacity exclude each other. Applying both would multiply alpha twice: 0.5
    // would show as 0.25.
    bool const opacity = !layer && m_alpha < 1.0f;
    bool drawBackdrop = true;
    if (layer)
    {
        if (m_box.backdropBlur > 0.0f)
        {
            // The blurred backdrop is drawn before the layer opens, so the layer's alpha does not
            // reach it and the opacity is pushed by hand. Clearing drawBackdrop keeps DrawUnder
            // from painting it a second time inside the layer.
            ctx.PushOpacity(m_alpha);
            m_box.DrawBackdrop(ctx, box);
            ctx.PopOpacity();
            drawBackdrop = false;
        }
        // The blur is scaled to device size: a filterBlur of 4 at scale 2 becomes 8.
        vg.PushLayer(m_alpha, m_box.blendMode, m_box.filterBlur * ctx.DeviceScale(), 1.0f, 1.0f);
    }
    else if (opacity)
    {
        ctx.PushOpacity(m_alpha);
    }
    {
        profiler::ScopedProfile scope("GUI.Draw.Box");
        m_box.DrawUnder(ctx, box, drawBackdrop);
    }
    {
        profiler::ScopedProfile scope("GUI.Draw.Widget");
        OnDraw(ctx, box);
    }

    // The clip opens after the box and widget are painted, so it limits the children but not the
    // node's own drawing. Both flags are kept in locals because the matching pop below must take
    // the same branch as the push.
    bool const clips = ClipsChildren();
    vg::CornerRadii const& radii = m_box.radii;
    bool const rounded = radii.topLeft != 0.0f || radii.topRight != 0.0f || radii.bottomRight != 0.0f ||
                         radii.bottomLeft != 0.0f;
    if (clips)
    {
        if (rounded)
        {
            vg::PathBuilder builder;
            vg::ShapeBuilder::BuildRoundedRect(box, radii, builder);
            vg.PushClipPath(builder.ToPath());
        }
        else
        {
            ctx.PushClip(box);
        }
    }
    bool const scrolled = m_scrollOffset.x != 0.0f || m_scrollOffset.y != 0.0f;
    if (scrolled)
    {
        // Negative because scrolling forward moves the content back: a shift of 30 down draws the
        // children 30 higher.
        core::Float2 const shift = ScrollShift();
        ctx.Save();
        ctx.ConcatTransform(Transform2D::Translation(-shift.x, -shift.y));
    }

    if (HasStackedChildren())
    {
        // Stacked children need paint order rather than list order, so they take this path and
        // skip the index.
        core::Array<Node*> order;
        ChildrenInPaintOrder(order);
        for (Node* child : order)
        {
            if (!child->m_inTopLayer)
                child->Draw(ctx);
        }
    }
    else
    {
        Rect visible;
        // Short lists are walked whole, since keeping an index would not pay. If no visible bounds
        // are available, long lists are walked whole as well.
        if (m_children.Size() >= 32 && ctx.GetVisibleBounds(visible))
        {
            // Taken out while the children draw: a child may rebuild or drop the index.
            RefreshChildIndex();
            core::Array<Node*> reaching = std::move(m_childIndex->reaching);
            reaching.Clear();
            ChildrenReaching(visible, reaching);
            // Children ahead: the reaching children of a long list lie far
            // apart, each its own misses. Past a few hundred their lines no
            // longer stay in cache from frame to frame, and the reuse check's
            // lines are asked for too, each stage reading only lines asked
            // for a step before it.
            core::usize const count = reaching.Size();
            bool const deep = count >= kDeepDrawPrefetch;
            for (core::usize i = 0; i < count; ++i)
            {
                if (!deep)
                {
                    if (i + 2 < count)
                        reaching[i + 2]->PrefetchForDraw();
                }
                else
                {
                    // Each child meets the stages at distances 5, 4, 3 and 2, so the lines
                    // requested in one turn of the loop have had a turn to arrive before the next
                    // stage reads through them.
                    if (i + 5 < count)
                    {
                        reaching[i + 5]->PrefetchForDraw();
                        reaching[i + 5]->PrefetchForReuse(-1);
                    }
                    if (i + 4 < count)
                        reaching[i + 4]->PrefetchForReuse(0);
                    if (i + 3 < count)
                        reaching[i + 3]->PrefetchForReuse(1);
                    if (i + 2 < count)
                        reaching[i + 2]->PrefetchForReuse(2);
                }
                Node* const child = reaching[i];
                if (!child->m_inTopLayer)
                    child->Draw(ctx);
            }
            // A child may have dropped the index while drawing, in which case the list is just let
            // go. Otherwise it goes back for the next draw.
            if (m_childIndex != nullptr)
                m_childIndex->reaching = std::move(reaching);
        }
        else
        {
            // Index loop: a child's drawing must not change the list, but a
            // copy of the references would cost more than the check.
            for (core::usize i = 0; i < m_children.Size(); ++i)
            {
                Node* const child = m_children[i].Get();
                if (!child->m_inTopLayer)
                    child->Draw(ctx);
            }
        }
    }

    if (scrolled)
        ctx.Restore();
    if (clips)
    {
        if (rounded)
            vg.PopClipPath();
        else
            ctx.PopClip();
    }
    // Drawn after the clip and scroll shift are undone, so the bars stay put while the content
    // moves, yet still inside the layer or opacity.
    if (IsScrollContainer())
        DrawScrollBars(ctx);
    if (layer)
        vg.PopLayer();
    else if (opacity)
        ctx.PopOpacity();
    // Runs after the layer or opacity is popped, so this drawing is not faded with the node.
    OnDrawAbove(ctx);
    vg.PopState();
    // m_changedSinceDraw was cleared before OnDraw, so an Invalidate made during drawing leaves
    // that flag set even though this line clears m_needsRedraw.
    m_needsRedraw = false;
    return true;
}

void Node::DrawBackdrop(DrawContext& ctx, Rect const& rect) const
{
    // A temporary box with just a background: black at 45 percent over the given rectangle.
    NodeBox backdrop;
    backdrop.background = core::Color(0.0f, 0.0f, 0.0f, 0.45f);
    backdrop.DrawUnder(ctx, rect, true);
}

// Climbs to the parentless node, for which this version gives 0, meaning no frame is known.
u32 Node::GetLastDrawnFrame() const
{
    return m_parent != nullptr ? m_parent->GetLastDrawnFrame() : 0;
}

bool Node::WasOutOfView() const
{
    // With a last frame of 12, a node stamped 11 was out of view. A last frame of 0 gives false,
    // so nothing is reported hidden before a frame is known.
    u32 const last = GetLastDrawnFrame();
    return last != 0 && m_drawnFrame != last;
}

// ---- Ink ----

Rect Node::GetInkBounds() const
{
    Rect ink = GetLocalBounds();
    for (BoxShadow const& shadow : m_box.shadows)
    {
        if (shadow.inset)
            continue;
        // An outer shadow reaches past the box on each side: blur 8 and spread 2 give 14, so a box
        // 100 wide with no offset has ink from -14 to 114. Inset shadows stay inside and are
        // skipped.
        float const grow = 1.5f * shadow.blur + shadow.spread;
        ink = Union(ink, Rect(shadow.offset.x - grow, shadow.offset.y - grow, m_size.x + 2.0f * grow,
                              m_size.y + 2.0f * grow));
    }
    return ink;
}

// Cached until Invalidate or MarkAncestorsForRedraw clears the valid flag. Anything that changes
// what a subtree paints must go through them, or culling will use old bounds.
Rect const& Node::GetSubtreeInk() const
{
    if (m_subtreeInkValid)
        return m_subtreeInk;
    Rect ink = GetInkBounds();
    // A clipping node hides whatever its children paint outside it, so its own ink is enough.
    if (!ClipsChildren())
    {
        if (m_children.Size() >= 32)
        {
            RefreshChildIndex();
            // The bounds were gathered while the index was built, so the long list is not walked
            // again.
            if (m_childIndex->boxes.Size() != 0)
                ink = Union(ink, m_childIndex->bounds);
        }
        else
        {
            for (core::RefPtr<Node> const& child : m_children)
            {
                if (child->m_inTopLayer || !child->m_visible || !(child->m_alpha > 0.0f) || !child->IsDisplayed())
                    continue;
                ink = Union(ink, ChildBox(*child));
            }
        }
    }
    float const blur = m_box.filterBlur;
    // Widens by three times the blur on each side: a blur of 2 adds 6 left and right, 12 to the
    // width.
    if (blur > 0.0f)
        ink = Rect(ink.x - 3.0f * blur, ink.y - 3.0f * blur, ink.width + 6.0f * blur, ink.height + 6.0f * blur);
    m_subtreeInk = ink;
    m_subtreeInkValid = true;
    return m_subtreeInk;
}

// ---- Child index ----

void Node::RefreshChildIndex() const
{
    if (m_childIndex == nullptr)
    {
        // Remembered in m_childIndexAllocator, because the scratch arrays of later rebuilds use
        // the same allocator.
        core::IAllocator& allocator = IsCounted() ? MemoryAllocator() : core::DefaultAllocator();
        m_childIndex = allocator.New<ChildIndex>(allocator);
        m_childIndexAllocator = &allocator;
    }
    ChildIndex& index = *m_childIndex;
    core::usize const n = m_children.Size();
    bool changed = false;
    if (index.built && !m_childIndexStale && index.boxes.Size() == n)
    {
        for (Node* child : m_childIndexChanged)
        {
            // A noted child may have left the list since, and -1 must not be used to index the
            // boxes.
            u64 const at = GetChildIndex(child);
            if (at == u64(-1))
                continue;
            Rect const box = ChildBox(*child);
            if (!SameRect(box, index.boxes[at]))
                changed = true;
            index.boxes[at] = box;
        }
        m_childIndexChanged.Clear();
        if (!changed)
            return;
    }
    else
    {
        // With an equal count the old boxes are still comparable, so a stale mark that moved
        // nothing ends without a sort.
        bool const compare = index.built && index.boxes.Size() == n;
        changed = !compare;
        index.boxes.Resize(n);
        for (core::usize i = 0; i < n; ++i)
        {
            Rect const box = ChildBox(*m_children[i]);
            if (compare && !SameRect(box, index.boxes[i]))
                changed = true;
            index.boxes[i] = box;
        }
        m_childIndexChanged.Clear();
        m_childIndexStale = false;
        if (!changed)
            return;
    }

    index.order.Resize(n);
    index.maxEnd.Resize(n);
    if (n == 0)
    {
        index.vertical = true;
        index.bounds = Rect();
    }
    else
    {
        Rect bounds = index.boxes[0];
        float minX = index.boxes[0].x;
        float maxX = minX;
        float minY = index.boxes[0].y;
        float maxY = minY;
        for (Rect const& box : index.boxes)
        {
            bounds = Union(bounds, box);
            minX = core::Min(minX, box.x);
            maxX = core::Max(maxX, box.x);
            minY = core::Min(minY, box.y);
            maxY = core::Max(maxY, box.y);
        }
        index.bounds = bounds;
        // Sorts along the axis where the box starts spread further, since that one separates the
        // children better. A column starting at y 0 to 900, all at x 0, is vertical, and a tie
        // also counts as vertical.
        index.vertical = (maxY - minY) >= (maxX - minX);

        // Bottom-up merge sort by box start; the left run wins ties.
        bool const vertical = index.vertical;
        for (core::usize i = 0; i < n; ++i)
            index.order[i] = static_cast<u32>(i);
        core::Array<u32> scratch(*m_childIndexAllocator);
        scratch.Resize(n);
        // The starts side by side: the merges compare them, not whole boxes.
        core::Array<f32> starts(*m_childIndexAllocator);
        starts.Resize(n);
        for (core::usize i = 0; i < n; ++i)
            starts[i] = StartOf(index.boxes[i], vertical);
        f32 const* key = starts.Data();
        u32* from = index.order.Data();
        u32* to = scratch.Data();
        for (core::usize width = 1; width < n; width *= 2)
        {
            for (core::usize lo = 0; lo < n; lo += 2 * width)
            {
                // Clamped to n for the last, short runs: with n 5, width 2 and lo 4, both mid and
                // hi are 5, so the right run is empty and the left one is just copied.
                core::usize const mid = core::Min(lo + width, n);
                core::usize const hi = core::Min(lo + 2 * width, n);
                core::usize a = lo;
                core::usize b = mid;
                core::usize out = lo;
                while (a < mid && b < hi)
                {
                    // Strictly less, so equal starts keep child order.
                    if (key[from[b]] < key[from[a]])
                        to[out++] = from[b++];
                    else
                        to[out++] = from[a++];
                }
                while (a < mid)
                    to[out++] = from[a++];
                while (b < hi)
                    to[out++] = from[b++];
            }
            std::swap(from, to);
        }
        // The buffers swap after each pass, so an odd number of passes leaves the result in
        // scratch. Five children take widths 1, 2 and 4, three passes, and need this copy.
        if (from != index.order.Data())
        {
            for (core::usize i = 0; i < n; ++i)
                index.order[i] = from[i];
        }
        float running = EndOf(index.boxes[index.order[0]], vertical);
        for (core::usize k = 0; k < n; ++k)
        {
            running = core::Max(running, EndOf(index.boxes[index.order[k]], vertical));
            // Furthest end among all boxes up to this place in the order. It never decreases,
            // which is what allows ChildrenReaching to search it by halves.
            index.maxEnd[k] = running;
        }
    }
    index.built = true;
    ++m_childIndexBuilds;
}

// Appends to out, without clearing it, the children whose boxes touch rect, in child order so they
// paint correctly. Two binary searches narrow the sorted order to places q up to p, and an exact
// test filters the rest. With spans 0-100, 10-15 and 20-25 and a query of 50-60, p is 3 and q is 0
// because the first box is long, and the exact test then drops the other two.
void Node::ChildrenReaching(Rect const& rect, core::Array<Node*>& out) const
{
    RefreshChildIndex();
    ChildIndex const& index = *m_childIndex;
    core::usize const n = index.order.Size();
    if (n == 0)
        return;
    bool const vertical = index.vertical;
    float const lo = StartOf(rect, vertical);
    float const hi = EndOf(rect, vertical);
    // p: the first position whose box starts past hi.
    core::usize first = 0;
    core::usize last = n;
    while (first < last)
    {
        core::usize const mid = (first + last) / 2;
        if (StartOf(index.boxes[index.order[mid]], vertical) <= hi)
            first = mid + 1;
        else
            last = mid;
    }
    core::usize const p = first;
    if (p == 0)
        return;
    // q: the first position whose running end reaches lo.
    first = 0;
    last = p;
    while (first < last)
    {
        core::usize const mid = (first + last) / 2;
        if (index.maxEnd[mid] >= lo)
            last = mid;
        else
            first = mid + 1;
    }
    core::usize const q = first;
    // No box that starts early enough also ends late enough.
    if (q >= p)
        return;
    core::Array<u32>& found = m_childIndex->found;
    found.Clear();
    found.Reserve(p - q);
    for (core::usize k = q; k < p; ++k)
    {
        u32 const child = index.order[k];
        if (index.boxes[child].Intersects(rect))
            found.PushBack(child);
    }
    // Boxes that start in child order, as a column's do, are found in it.
    if (!std::is_sorted(found.begin(), found.end()))
        std::sort(found.begin(), found.end());
    for (u32 child : found)
        out.PushBack(m_children[child].Get());
}

// ---- Invalidation ----

void Node::ClimbAccessDirty()
{
    for (Node* p = m_parent; p != nullptr && !p->m_accessDirtyDescendant; p = p->m_parent)
        p->m_accessDirtyDescendant = true;
}

void Node::MarkAccessDirty()
{
    m_accessDirty = true;
    ClimbAccessDirty();
}

void Node::NoteChildChanged(Node& child)
{
    if (m_childIndex == nullptr || m_childIndexStale)
        return;
    // Past a quarter of the children plus 8, measuring all of them is preferred to a long list of
    // notes. With 32 children the limit is 16, so the list can hold 17 entries and the next note
    // marks the index stale. Repeated notes for one child count each time.
    if (m_childIndexChanged.Size() > m_children.Size() / 4 + 8)
    {
        m_childIndexStale = true;
        m_childIndexChanged.Clear();
        return;
    }
    m_childIndexChanged.PushBack(&child);
}

// Climbs all the way up without stopping at marked ancestors, because each parent must also note
// which of its children changed.
void Node::MarkAncestorsForRedraw()
{
    Node* child = this;
    for (Node* p = m_parent; p != nullptr; child = p, p = p->m_parent)
    {
        p->m_needsRedraw = true;
        p->m_subtreeInkValid = false;
        p->NoteChildChanged(*child);
    }
}

// Marks the node for access, redraw and ink. The ancestors are skipped while invalidation is quiet
// or the node is not visible in the tree, but its own flags and old area are still handled.
void Node::Invalidate()
{
    MarkAccessDirty();
    m_needsRedraw = true;
    m_subtreeInkValid = false;
    m_changedSinceDraw = true;
    // Without a parent there are no ancestors to mark: a node being built
    // is invalidated by each of its setters.
    if (m_parent != nullptr && m_quietInvalidation == 0 && IsTreeVisible())
        MarkAncestorsForRedraw();
    NoteOldArea(nullptr);
}

// Reports the last drawn area once per draw: the flag blocks repeats until DrawNow clears it.
// Until then it also stops Draw from copying the node. A null root means the node's root is looked
// up.
void Node::NoteOldArea(Node* root)
{
    if (!m_hasLastDrawnArea || m_lastAreaDamaged)
        return;
    m_lastAreaDamaged = true;
    (root != nullptr ? root : GetRootNode())->AddDamage(m_lastDrawnArea);
}

// ---- Layout overlay ----

void Node::DrawLayoutOverlay(DrawContext& ctx, DebugOverlay const& overlay) const
{
    if (!m_visible || !IsDisplayed())
        return;
    vg::VGContext& vg = ctx.VG();
    // One device pixel in local units: 0.5 at scale 2. The floor of 0.01 avoids dividing by zero.
    float const px = 1.0f / core::Max(ctx.DeviceScale(), 0.01f);
    float const w = m_size.x;
    float const h = m_size.y;
    if (overlay.showMargins)
    {
        Thickness const m = GetMarginWithin(m_percentBaseWidth);
        core::Color const colour(1.0f, 0.6f, 0.2f, 0.35f);
        // Top and bottom strips span the corners, while left and right cover just the box height.
        // The colours are translucent, so overlapping corners would show darker.
        if (m.top > 0.0f)
            vg.FillRect(Rect(-m.left, -m.top, w + m.left + m.right, m.top), colour);
        if (m.bottom > 0.0f)
            vg.FillRect(Rect(-m.left, h, w + m.left + m.right, m.bottom), colour);
        if (m.left > 0.0f)
            vg.FillRect(Rect(-m.left, 0.0f, m.left, h), colour);
        if (m.right > 0.0f)
            vg.FillRect(Rect(w, 0.0f, m.right, h), colour);
    }
    if (overlay.showPadding)
    {
        Rect const c = GetContentBounds();
        Thickness const p = GetPadding();
        core::Color const colour(0.3f, 0.85f, 0.4f, 0.35f);
        // Works outward from the content box: content at x 12 with left padding 8 starts the strip
        // at 4.
        float const outerX = c.x - p.left;
        float const outerWidth = c.width + p.left + p.right;
        if (p.top > 0.0f)
            vg.FillRect(Rect(outerX, c.y - p.top, outerWidth, p.top), colour);
        if (p.bottom > 0.0f)
            vg.FillRect(Rect(outerX, c.y + c.height, outerWidth, p.bottom), colour);
        if (p.left > 0.0f)
            vg.FillRect(Rect(outerX, c.y, p.left, c.height), colour);
        if (p.right > 0.0f)
            vg.FillRect(Rect(c.x + c.width, c.y, p.right, c.height), colour);
    }
    if (overlay.showBounds)
        vg.StrokeRect(GetLocalBounds(), core::Color(1.0f, 0.25f, 0.25f, 0.8f), px);
    if (overlay.showBaselines)
    {
        float const b = GetBaseline();
        float const bottomChrome = GetChrome().bottom;
        // A baseline resting on the bottom edge inside the chrome is left out, so just the ones
        // placed elsewhere get a line.
        if (std::fabs(b - (h - bottomChrome)) > 0.01f)
            vg.DrawLine(core::Float2(0.0f, b), core::Float2(w, b), core::Color(1.0f, 0.2f, 0.9f, 0.9f), px);
    }
    bool const clips = ClipsChildren();
    if (clips)
        ctx.PushClip(GetLocalBounds());
    core::Float2 const shift = ScrollShift();
    for (core::RefPtr<Node> const& child : m_children)
    {
        ctx.Save();
        // The scroll shift comes before the child's own transform, as in DrawNow, so the overlay
        // lines up with the drawn children.
        ctx.ConcatTransform(Transform2D::Translation(-shift.x, -shift.y));
        ctx.ConcatTransform(child->GetTransform());
        child->DrawLayoutOverlay(ctx, overlay);
        ctx.Restore();
    }
    if (clips)
        ctx.PopClip();
}

} // namespace foundation::gui
