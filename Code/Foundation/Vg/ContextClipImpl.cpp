/*
 * Keeps two kinds of clip for a drawing context: a device-space rectangle held in the draw state,
 * and a stack of path levels drawn into a mask as winding fans followed by a resolve quad.
 * Rectangle pushes save the previous rectangle and intersect, so pops must come in reverse order.
 * Path pushes add a mask level when stencil fills are on and otherwise narrow the same rectangle
 * to the path's bounds. Popping a path level clears the mask and redraws the levels that remain.
 */
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/ContextGeometry.h"

namespace foundation::vg
{

namespace
{

using detail::HasArea;
} // namespace

// A path level takes priority over a rectangle: with both present the mode is 2, with only a
// rectangle 1, with neither 0. Call it after either stack or the rectangle flag changes.
void VGContext::RefreshClipMode() noexcept
{
    m_state.clipMode = !m_clipPaths.IsEmpty() ? 2u : (m_state.hasClipRect ? 1u : 0u);
}

// Expects device coordinates. The first rectangle is taken as it is, since there is nothing to
// intersect with; later ones can only shrink the clip.
void VGContext::NarrowClipRect(Rectangle deviceRect)
{
    m_state.clipRect = m_state.hasClipRect ? Rectangle::Intersect(m_state.clipRect, deviceRect) : deviceRect;
    m_state.hasClipRect = true;
    m_state.clipMode = !m_clipPaths.IsEmpty() ? 2u : 1u;
}

void VGContext::PushClipRect(Rectangle rect)
{
    // Flushing comes before the state changes, so that pending geometry is not drawn under the new
    // clip.
    FlushCurrentCommand();
    m_clipRectSaves.PushBack({m_state.clipRect, m_state.hasClipRect});
    NarrowClipRect(TransformRect(rect));
}

void VGContext::PopClip()
{
    FlushCurrentCommand();
    // A pop with nothing saved drops the rectangle clip altogether instead of failing.
    if (m_clipRectSaves.IsEmpty())
    {
        m_state.hasClipRect = false;
        m_state.clipRect = {};
    }
    else
    {
        m_state.clipRect = m_clipRectSaves.Back().clipRect;
        m_state.hasClipRect = m_clipRectSaves.Back().hasClipRect;
        m_clipRectSaves.PopBack();
    }
    RefreshClipMode();
}

// Returns false when no rectangle clip is set, even if mask levels are active. An empty clip
// returns true with an empty rectangle, so callers can tell "unclipped" from "nothing visible".
bool VGContext::GetLocalClipBounds(Rectangle& out) const noexcept
{
    if (!m_state.hasClipRect)
        return false;
    Rectangle const clip = m_state.clipRect;
    if (!HasArea(clip))
    {
        out = {};
        return true;
    }
    if (IsIdentity())
    {
        out = clip;
        return true;
    }
    // A singular transform inverts to the identity, which maps the clip
    // unchanged. At any scale: a drawing zoomed far out is far from singular.
    Float4x4 const inverse = core::InverseAtAnyScale(m_state.transform);
    float const* m = inverse.m;
    Float2 const corners[4] = {{clip.x, clip.y},
                               {clip.x + clip.width, clip.y},
                               {clip.x + clip.width, clip.y + clip.height},
                               {clip.x, clip.y + clip.height}};
    Float2 low{core::kFloatMax, core::kFloatMax};
    Float2 high{-core::kFloatMax, -core::kFloatMax};
    // Under rotation or skew the result is the box around the four mapped corners, so it may
    // exceed the true clip. With scale 2 and translation 10, a clip spanning x 10 to 110 maps back
    // to 0 to 50.
    for (Float2 const c : corners)
    {
        Float2 const p{m[0] * c.x + m[4] * c.y + m[12], m[1] * c.x + m[5] * c.y + m[13]};
        low = {core::Min(low.x, p.x), core::Min(low.y, p.y)};
        high = {core::Max(high.x, p.x), core::Max(high.y, p.y)};
    }
    out = {low.x, low.y, high.x - low.x, high.y - low.y};
    return true;
}

// Draws one level into the mask and returns its device bounds, cut to the enclosing bounds when
// nested. The draw state it alters is restored before returning.
Rectangle VGContext::EmitClipLevel(ClipPathLevel const& level, bool nested, Rectangle enclosingBounds)
{
    Float4x4 const savedTransform = m_state.transform;
    bool const savedIdentity = m_state.identity;
    bool const savedLinearIdentity = m_state.linearIdentity;
    Rectangle const savedClipRect = m_state.clipRect;
    bool const savedHasClipRect = m_state.hasClipRect;
    u32 const savedClipMode = m_state.clipMode;

    m_state.transform = level.transform;
    ClassifyTransform();
    m_state.hasClipRect = false;
    // Nested fans count only inside the enclosing clip.
    m_state.clipMode = nested ? 2u : 0u;
    Rectangle const fanBounds = EmitWindingFans(level.subPaths, FillRule::NonZero);
    m_state.clipMode = 0;
    // Resolving over the enclosing bounds clears the bit wherever the new
    // path does not cover, which leaves the intersection.
    Rectangle const quad = nested ? enclosingBounds : fanBounds;
    if (HasArea(quad))
        EmitDeviceQuad(quad, VGFillPhase::ClipResolve);

    m_state.transform = savedTransform;
    m_state.identity = savedIdentity;
    m_state.linearIdentity = savedLinearIdentity;
    m_state.clipRect = savedClipRect;
    m_state.hasClipRect = savedHasClipRect;
    m_state.clipMode = savedClipMode;
    return nested ? Rectangle::Intersect(fanBounds, enclosingBounds) : fanBounds;
}

void VGContext::PushClipPath(Path const& path)
{
    ++m_unrepeatable;
    ClipPathLevel level;
    PathFlattener::Flatten(path, GetScaledTolerance(), level.subPaths);
    // The points stay in local space, so the transform is kept with them; a later redraw then
    // lands in the same place whatever the current transform is.
    level.transform = m_state.transform;
    if (!m_stencilFills)
    {
        bool any = false;
        Float2 low{core::kFloatMax, core::kFloatMax};
        Float2 high{-core::kFloatMax, -core::kFloatMax};
        for (FlattenedSubPath const& subPath : level.subPaths)
            for (Float2 const local : subPath.m_points)
            {
                // Without stencil fills the path is approximated by its device bounding box: a
                // square of side 10 turned 45 degrees clips to a box about 14.1 wide.
                Float2 const p = TransformPoint(local);
                low = {core::Min(low.x, p.x), core::Min(low.y, p.y)};
                high = {core::Max(high.x, p.x), core::Max(high.y, p.y)};
                any = true;
            }
        Rectangle bounds;
        if (any && low.x < high.x && low.y < high.y)
            bounds = {low.x, low.y, high.x - low.x, high.y - low.y};
        FlushCurrentCommand();
        m_clipPathRectSaves.PushBack({m_state.clipRect, m_state.hasClipRect});
        if (HasArea(bounds))
            NarrowClipRect(bounds);
        else
        {
            NarrowClipRect(bounds);
            // A path without area must hide everything, so the rectangle is forced empty while its
            // flag stays set.
            m_state.clipRect = {};
        }
        return;
    }
    FlushCurrentCommand();
    bool const nested = !m_clipPaths.IsEmpty();
    Rectangle const enclosing = nested ? m_clipPaths.Back().bounds : Rectangle{};
    level.bounds = EmitClipLevel(level, nested, enclosing);
    m_clipPaths.PushBack(std::move(level));
    m_state.clipMode = 2;
}

void VGContext::PopClipPath()
{
    FlushCurrentCommand();
    // With no mask levels, the pop undoes a path push that only narrowed the rectangle, if one was
    // saved.
    if (m_clipPaths.IsEmpty())
    {
        if (!m_clipPathRectSaves.IsEmpty())
        {
            m_state.clipRect = m_clipPathRectSaves.Back().clipRect;
            m_state.hasClipRect = m_clipPathRectSaves.Back().hasClipRect;
            m_clipPathRectSaves.PopBack();
        }
        RefreshClipMode();
        return;
    }
    // Read before the pop, which may remove this very level. Nested bounds are cut to their
    // encloser, so the outermost bounds cover them all.
    Rectangle const outermost = m_clipPaths[0].bounds;
    m_clipPaths.PopBack();
    if (HasArea(outermost))
    {
        bool const savedHasClipRect = m_state.hasClipRect;
        u32 const savedClipMode = m_state.clipMode;
        m_state.hasClipRect = false;
        m_state.clipMode = 0;
        EmitDeviceQuad(outermost, VGFillPhase::ClipClear);
        m_state.hasClipRect = savedHasClipRect;
        m_state.clipMode = savedClipMode;
    }
    // The clear wiped the surviving levels too, so they are redrawn from the outside in, each
    // needing the bounds of the one before.
    for (usize i = 0; i < m_clipPaths.Size(); ++i)
    {
        bool const nested = i > 0;
        Rectangle const enclosing = nested ? m_clipPaths[i - 1].bounds : Rectangle{};
        m_clipPaths[i].bounds = EmitClipLevel(m_clipPaths[i], nested, enclosing);
    }
    RefreshClipMode();
}

// Clears only the mask area and leaves the level stack as it is. Rectangle clip and mask test are
// switched off meanwhile, so the quad covers the whole area.
void VGContext::ClearClipMask(Rectangle deviceRect)
{
    if (!HasArea(deviceRect))
        return;
    bool const savedHasClipRect = m_state.hasClipRect;
    u32 const savedClipMode = m_state.clipMode;
    m_state.hasClipRect = false;
    m_state.clipMode = 0;
    EmitDeviceQuad(deviceRect, VGFillPhase::ClipClear);
    m_state.hasClipRect = savedHasClipRect;
    m_state.clipMode = savedClipMode;
}

} // namespace foundation::vg
