// The scene root's diagnostic overlays drawn above its tree.

#include "Foundation/Gui/DrawContext.h"
#include "Foundation/Gui/SceneRoot.h"
#include "Foundation/Vg/Context.h"

#include <algorithm>

namespace foundation::gui
{

namespace
{

// Flashes fade out over this many seconds.
constexpr double kFlashSeconds = 0.5;

} // namespace

void SceneRoot::SetDebugOverlay(DebugOverlay const& overlay)
{
    if (overlay == m_debugOverlay)
        return;
    m_debugOverlay = overlay;
    // Drops rectangles still waiting, so they do not flash when the option is turned on again
    // later.
    if (!overlay.flashRedraws)
        m_redrawRects.Clear();
    Invalidate();
}

void SceneRoot::OnDrawAbove(DrawContext& ctx)
{
    // Popups are drawn first, which puts the diagnostics on top of them.
    m_dispatcher.DrawPopups(ctx);
    if (m_debugOverlay.AnyLayout())
        DrawLayoutOverlay(ctx, m_debugOverlay);
    if (m_debugOverlay.flashRedraws)
        DrawRedrawFlashes(ctx);
}

void SceneRoot::DrawRedrawFlashes(DrawContext& ctx)
{
    // The pending rectangles are in world space, while drawing happens in the root's own space.
    Transform2D const inverse = GetWorldTransform().GetInverse();
    for (Rect const& rect : m_redrawRects)
    {
        core::Float2 const corners[4] = {inverse.Apply({rect.x, rect.y}),
                                         inverse.Apply({rect.x + rect.width, rect.y}),
                                         inverse.Apply({rect.x, rect.y + rect.height}),
                                         inverse.Apply({rect.x + rect.width, rect.y + rect.height})};
        // All four corners count, because under a rotation any of them can be the outermost: a
        // 10x20 rectangle turned by 90 degrees needs a 20x10 box.
        float left = corners[0].x;
        float top = corners[0].y;
        float right = corners[0].x;
        float bottom = corners[0].y;
        for (core::Float2 const& c : corners)
        {
            left = std::min(left, c.x);
            top = std::min(top, c.y);
            right = std::max(right, c.x);
            bottom = std::max(bottom, c.y);
        }
        m_redrawFlashes.PushBack({Rect(left, top, right - left, bottom - top), core::Stopwatch::StartNew()});
    }
    m_redrawRects.Clear();
    vg::VGContext& vg = ctx.VG();
    for (usize i = 0; i < m_redrawFlashes.Size();)
    {
        double const age = static_cast<double>(m_redrawFlashes[i].age.Elapsed()) * 1e-9;
        if (age >= kFlashSeconds)
        {
            // The index stays put, since another entry now occupies this slot.
            m_redrawFlashes.RemoveAt(i);
            continue;
        }
        // Opacity falls from 0.35 to 0 and is 0.175 at 0.25 seconds. The factor 2.0 is 1 /
        // kFlashSeconds, so the two must change together.
        vg.FillRect(m_redrawFlashes[i].bounds, core::Color(1.0f, 0.2f, 0.2f, static_cast<float>(0.35 * (1.0 - 2.0 * age))));
        ++i;
    }
}

} // namespace foundation::gui
