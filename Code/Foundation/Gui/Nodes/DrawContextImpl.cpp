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

float DrawContext::DeviceScale() const
{
    core::Float4x4 const m = m_vg.GetTransform();
    return std::sqrt(std::fabs(m.m[0] * m.m[5] - m.m[4] * m.m[1]));
}

void DrawContext::ConcatTransform(Transform2D const& t)
{
    // Row vectors: the local step on the left comes first.
    core::Float4x4 local = core::Float4x4::Identity();
    local.m[0] = t.a;
    local.m[1] = t.b;
    local.m[4] = t.c;
    local.m[5] = t.d;
    local.m[12] = t.e;
    local.m[13] = t.f;
    m_vg.SetTransform(local * m_vg.GetTransform());
}

Rect DrawContext::DeviceRect(Rect const& rect) const
{
    return m_vg.TransformRect(rect);
}

bool DrawContext::IsVisible(Rect const& rect) const
{
    if (!m_culling)
        return true;
    return m_vg.IsRectVisible(Rect(rect.x - 32.0f, rect.y - 32.0f, rect.width + 64.0f, rect.height + 64.0f));
}

bool DrawContext::GetVisibleBounds(Rect& out) const
{
    Rect bounds;
    if (!m_culling || !m_vg.GetLocalClipBounds(bounds))
        return false;
    out = Rect(bounds.x - 32.0f, bounds.y - 32.0f, bounds.width + 64.0f, bounds.height + 64.0f);
    return true;
}

} // namespace foundation::gui
