/*
 * Passes clip, opacity, state and transform calls on to the vector context, which keeps their
 * stacks, so each push or save needs its matching pop or restore. Visibility is asked of the same
 * context and so depends on what has been pushed by then.
 */
#include "Foundation/Gui/Nodes/DrawContext.h"

#include "Foundation/Vg/Context.h"

#include <cmath>

namespace foundation::gui
{

void DrawContext::PushClip(Rect const& rect)
{
    m_vg.PushClipRect(rect);
}

void DrawContext::PopClip()
{
    m_vg.PopClip();
}

void DrawContext::PushOpacity(float opacity)
{
    m_vg.PushOpacity(opacity);
}

void DrawContext::PopOpacity()
{
    m_vg.PopOpacity();
}

void DrawContext::Save()
{
    m_vg.PushState();
}

void DrawContext::Restore()
{
    m_vg.PopState();
}

// The square root of the determinant's size: scales of 2 and 8 give 4, and mirroring does not make
// it negative.
float DrawContext::DeviceScale() const
{
    core::Float4x4 const m = m_vg.GetTransform();
    return std::sqrt(std::fabs(m.m[0] * m.m[5] - m.m[4] * m.m[1]));
}

void DrawContext::ConcatTransform(Transform2D const& t)
{
    m_vg.ConcatAffine(t.a, t.b, t.c, t.d, t.e, t.f);
}

Rect DrawContext::DeviceRect(Rect const& rect) const
{
    return m_vg.TransformRect(rect);
}

bool DrawContext::IsVisible(Rect const& rect) const
{
    if (!m_culling)
        return true;
    return m_vg.IsRectVisible(
        Rect(rect.x - CullMargin, rect.y - CullMargin, rect.width + 2.0f * CullMargin, rect.height + 2.0f * CullMargin));
}

// On false `out` is untouched, and the caller has no bounds to cull by.
bool DrawContext::GetVisibleBounds(Rect& out) const
{
    Rect bounds;
    if (!m_culling || !m_vg.GetLocalClipBounds(bounds))
        return false;
    out = Rect(bounds.x - CullMargin, bounds.y - CullMargin, bounds.width + 2.0f * CullMargin,
               bounds.height + 2.0f * CullMargin);
    return true;
}

} // namespace foundation::gui
