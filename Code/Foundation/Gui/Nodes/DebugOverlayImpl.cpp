// The scene root's diagnostic overlays drawn above its tree.

#include "Foundation/Gui/Input/Navigation.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Vg/Context.h"

#include <algorithm>
#include <cstdio>

namespace foundation::gui
{

namespace
{

// Flashes fade out over this many seconds.
constexpr double kFlashSeconds = 0.5;

} // namespace

// Equal settings return early and cost no redraw.
void SceneRoot::SetDebugOverlay(DebugOverlay const& overlay)
{
    if (overlay == m_debugOverlay)
        return;
    m_debugOverlay = overlay;
    // Drops rectangles recorded but not yet shown, so they do not flash when the option is turned
    // on again.
    if (!overlay.flashRedraws)
        m_redrawRects.Clear();
    Invalidate();
}

// Popups come first so that the overlays lie on top of them. DrawInputOverlay tests its own
// switches part by part.
void SceneRoot::OnDrawAbove(DrawContext& ctx)
{
    m_dispatcher.DrawPopups(ctx);
    if (m_debugOverlay.AnyLayout())
        DrawLayoutOverlay(ctx, m_debugOverlay);
    if (m_debugOverlay.flashRedraws)
        DrawRedrawFlashes(ctx);
    if (m_debugOverlay.flashRedraws || m_debugOverlay.AnyInput())
        DrawInputOverlay(ctx);
}

// Turns the rectangles recorded since the last call into flashes, each with its own stopwatch,
// then draws the live flashes and drops the expired ones.
void SceneRoot::DrawRedrawFlashes(DrawContext& ctx)
{
    for (Rect const& rect : m_redrawRects)
    {
        // The recorded rectangles are in device space while drawing here happens in the root's
        // space, hence the conversion.
        m_redrawFlashes.PushBack({FromDeviceSpace(rect), core::Stopwatch::StartNew()});
    }
    m_redrawRects.Clear();
    vg::VGContext& vg = ctx.VG();
    // The index advances only past a flash that stays; after a removal the same index holds
    // another one.
    for (usize i = 0; i < m_redrawFlashes.Size();)
    {
        double const age = static_cast<double>(m_redrawFlashes[i].age.Elapsed()) * 1e-9;
        if (age >= kFlashSeconds)
        {
            m_redrawFlashes.RemoveAt(i);
            continue;
        }
        // Opacity falls from 0.35 at age 0 through 0.175 at 0.25 s to 0 at 0.5 s. The factor 2.0
        // is one over kFlashSeconds, so the two must change together or the fade ends too early or
        // jumps.
        vg.FillRect(m_redrawFlashes[i].bounds, core::Color(1.0f, 0.2f, 0.2f, static_cast<float>(0.35 * (1.0 - 2.0 * age))));
        ++i;
    }
}


namespace
{

// A dark box of 7 px per byte plus 8 by 16 with the text in it; its top is
// `y`, moved up by 16 when there is room.
void DrawOverlayLabel(vg::VGContext& vg, fonts::CachedFont* font, core::StringView text, float x, float y,
                      core::Color color)
{
    if (font == nullptr || text.IsEmpty())
        return;
    // A `y` of 40 puts the top at 24; a `y` of 10 stays at 10, as moving up would leave the root's
    // top edge.
    float const top = y >= 16.0f ? y - 16.0f : y;
    // An estimate from bytes, not measured glyphs: four ASCII letters give 36, and multi-byte
    // characters make the box wider than the text needs.
    float const width = 7.0f * static_cast<float>(text.Size()) + 8.0f;
    vg.FillRect(Rect(x, top, width, 16.0f), core::Color(0.0f, 0.0f, 0.0f, 0.75f));
    vg.DrawText(text, font, Rect(x + 4.0f, top, width - 4.0f, 16.0f), fonts::TextAlignment::Left,
                fonts::VerticalAlignment::Middle, color);
}

core::String OverlayNumber(long long value)
{
    // The longest value takes 20 characters with its sign, so the buffer holds it and the
    // terminator.
    char buffer[32];
    int const length = std::snprintf(buffer, sizeof buffer, "%lld", value);
    return core::String(core::StringView(reinterpret_cast<char8_t const*>(buffer), static_cast<usize>(length)));
}

core::Float2 OverlayCentre(Rect const& r)
{
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

} // namespace

// Maps the four corners back through the root's transform and returns the box around them. With a
// plain scale of 2, (20, 10, 40, 30) becomes (10, 5, 20, 15); under a rotation the box is larger
// than the area it came from.
Rect SceneRoot::FromDeviceSpace(Rect const& rect) const
{
    Transform2D const inverse = GetWorldTransform().GetInverse();
    core::Float2 const corners[4] = {inverse.Apply({rect.x, rect.y}), inverse.Apply({rect.x + rect.width, rect.y}),
                                     inverse.Apply({rect.x, rect.y + rect.height}),
                                     inverse.Apply({rect.x + rect.width, rect.y + rect.height})};
    // Seeded from a real corner, since starting at zero would stretch each box to include the
    // origin.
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
    return Rect(left, top, right - left, bottom - top);
}

// Four independent parts, drawn in the order tab stops, navigation, focus, hover, so the later
// ones cover the earlier. Without a font the shapes are still drawn and only the text is left out.
void SceneRoot::DrawInputOverlay(DrawContext& ctx) const
{
    vg::VGContext& vg = ctx.VG();
    // One device pixel in the root's units, so lines keep their thickness at different scales: 0.5
    // at a scale of 2. The lower bound keeps a collapsed transform from dividing by zero.
    float const hair = 1.0f / std::max(ctx.DeviceScale(), 0.01f);
    fonts::CachedFont* const font = m_debugFont;
    core::Color const gold(1.0f, 0.85f, 0.2f, 1.0f);
    if (m_debugOverlay.showTabOrder)
    {
        Array<Node*> const stops = m_dispatcher.TabStops();
        Rect previous;
        for (usize i = 0; i < stops.Size(); ++i)
        {
            Rect const r = InRootSpace(*stops[i]);
            // Drawn before this stop's own outline and disc, so the line ends beneath them.
            if (i > 0)
                vg.DrawLine(OverlayCentre(previous), OverlayCentre(r), core::Color(1.0f, 0.85f, 0.2f, 0.6f), 1.5f * hair);
            vg.StrokeRect(r, core::Color(1.0f, 0.85f, 0.2f, 0.5f), hair);
            // The disc is centred on the stop's top left corner, and the 18 by 18 text box below
            // has the same centre, so the number, counted from 1, sits in its middle.
            vg.FillCircle({r.x, r.y}, 9.0f, gold);
            if (font != nullptr)
                vg.DrawText(OverlayNumber(static_cast<long long>(i + 1)).View(), font, Rect(r.x - 9.0f, r.y - 9.0f, 18.0f, 18.0f),
                            fonts::TextAlignment::Center, fonts::VerticalAlignment::Middle,
                            core::Color(0.0f, 0.0f, 0.0f, 1.0f));
            previous = r;
        }
    }
    NavTrace const& nav = m_dispatcher.GetLastNavigation();
    if (m_debugOverlay.showNavigation && nav.valid)
    {
        // Indexed by a candidate's verdict: green for 0, blue for 1, faint grey for 2, red for 3.
        static constexpr core::Color kVerdicts[4] = {{0.3f, 1.0f, 0.4f, 1.0f},
                                                     {0.45f, 0.65f, 1.0f, 0.9f},
                                                     {0.6f, 0.6f, 0.6f, 0.35f},
                                                     {1.0f, 0.35f, 0.3f, 0.6f}};
        Rect const from = FromDeviceSpace(nav.from);
        vg.StrokeRect(from, core::Color(1.0f, 1.0f, 1.0f, 0.9f), 2.0f * hair);
        for (NavCandidate const& candidate : nav.candidates)
        {
            // A verdict outside the table is shown as 1, which keeps the index in range.
            u8 const verdict = candidate.verdict < 4 ? candidate.verdict : 1;
            core::Color const colour = kVerdicts[verdict];
            Rect const r = FromDeviceSpace(candidate.bounds);
            vg.StrokeRect(r, colour, verdict == 0 ? 2.0f * hair : hair);
            if (verdict == 0)
                vg.DrawLine(OverlayCentre(from), OverlayCentre(r), colour, 2.0f * hair);
            // Scores are written only for verdicts 0 and 1.
            if (verdict > 1 || font == nullptr)
                continue;
            f32 score = candidate.score;
            // A score from a million up is shown less that million and with a tilde, so 1000042
            // reads "~42". The cast below cuts off any fraction.
            bool const approximate = score >= 1.0e6f;
            if (approximate)
                score -= 1.0e6f;
            core::String text(approximate ? u8"~" : u8"");
            text.Append(OverlayNumber(static_cast<long long>(score)).View());
            vg.DrawText(text.View(), font, Rect(r.x + r.width - 48.0f, r.y + r.height - 16.0f, 46.0f, 16.0f),
                        fonts::TextAlignment::Right, fonts::VerticalAlignment::Middle, colour);
        }
        // When both flags are set, only the override is named.
        if (nav.usedOverride)
            DrawOverlayLabel(vg, font, u8"nav override", from.x, from.y, kVerdicts[0]);
        else if (nav.wrapped)
            DrawOverlayLabel(vg, font, u8"wrapped", from.x, from.y, kVerdicts[0]);
    }
    Node* const focus = m_dispatcher.GetFocusNode();
    if (m_debugOverlay.showFocus && focus != nullptr)
    {
        core::String names;
        float alpha = 0.7f;
        int named = 0;
        // Outlines the ancestors from the parent up, leaving out the root itself. Each is fainter
        // than the one inside it, 0.7, 0.525, 0.394 and so on, down to a floor of 0.15.
        for (Node* up = focus->GetParent(); up != nullptr && up != this; up = up->GetParent())
        {
            vg.StrokeRect(InRootSpace(*up), core::Color(0.2f, 0.85f, 1.0f, alpha), hair);
            alpha = std::max(alpha * 0.75f, 0.15f);
            // Only the four nearest ancestors are named, to bound the label; the outlines go on to
            // the root.
            if (named++ < 4)
            {
                names.Append(u8" < ");
                names.Append(up->DebugName().View());
            }
        }
        Rect const r = InRootSpace(*focus);
        core::Color const cyan(0.2f, 0.85f, 1.0f, 1.0f);
        vg.StrokeRect(r, cyan, 2.0f * hair);
        core::String label = focus->DebugName();
        label.Append(names.View());
        DrawOverlayLabel(vg, font, label.View(), r.x, r.y, cyan);
    }
    core::Span<Node* const> const hover = m_dispatcher.GetHoverPath();
    // The last node of the path is taken as the hovered one; an empty path gives null.
    Node* const hovered = hover.Size() > 0 ? hover[hover.Size() - 1] : nullptr;
    if (m_debugOverlay.showHover && hovered != nullptr && hovered != this)
    {
        Rect const r = InRootSpace(*hovered);
        core::Color const pink(1.0f, 0.3f, 0.85f, 1.0f);
        vg.StrokeRect(r, pink, 2.0f * hair);
        core::String label = hovered->DebugName();
        label.Append(u8" ");
        label.Append(OverlayNumber(static_cast<long long>(r.width)).View());
        label.Append(u8"x");
        label.Append(OverlayNumber(static_cast<long long>(r.height)).View());
        // The extra 16 cancels the label's own move upwards, so its box starts right at the node's
        // bottom edge: a node at y 100 with height 20 passes 136 and gets a top of 120.
        DrawOverlayLabel(vg, font, label.View(), r.x, r.y + r.height + 16.0f, pink);
    }
}

} // namespace foundation::gui
