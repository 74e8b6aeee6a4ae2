/*
 * Update turns the touch bindings of every action runtime into a list of controls and lays one
 * text label over each; OnDraw later paints the circles and sticks from that same list. Update
 * must therefore run before a draw for the picture to match the current action sets, and nothing
 * is painted after a call made without touch input. GuideCentre and GuideRadius are shared by both
 * steps, so text and circle agree as long as the widget size and the drawn rectangle do. Labels
 * are kept from frame to frame and matched to controls by index.
 */
#include "Engine/Gui/GuiTouchGuide.h"

#include "Engine/Input/InputSubsystem.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Vg/Context.h"

#include <algorithm>
#include <cmath>

namespace engine::gui
{

namespace core = foundation::core;
namespace fgui = foundation::gui;
namespace finput = foundation::input;

GuiTouchGuide::GuiTouchGuide()
{
    SetTag(u8"touchguide");
    // The guide lies over the places the player touches, so it must not take the hits itself.
    SetHitTestVisible(false);
    // Hidden until Update finds a control to show.
    SetVisible(false);
}

// Defined here, where Label is a complete type: the header only forward-declares it, and
// destroying m_labels releases the labels.
GuiTouchGuide::~GuiTouchGuide() = default;

// Labels are never removed, so an index from ControlCount up to LabelCount still gives a label, a
// hidden one; past that the answer is null.
fgui::Label* GuiTouchGuide::LabelAt(core::usize index) const
{
    return index < m_labels.Size() ? m_labels[index].Get() : nullptr;
}

core::Float2 GuiTouchGuide::GuideCentre(Shown const& shown, float width, float height)
{
    float const kx = shown.stick ? 0.3f : 0.5f;
    float const ky = shown.stick ? 0.75f : 0.5f;
    return core::Float2(width * (shown.region.x + shown.region.width * kx),
                        height * (shown.region.y + shown.region.height * ky));
}

// Half the shorter pixel side of the region, so the circle fits whatever the aspect. A region of
// 0.2 by 0.2 on 1000 by 600 is 200 by 120 pixels, so r is 60: a button gets 57 and a resting stick
// 21.
float GuiTouchGuide::GuideRadius(Shown const& shown, float width, float height)
{
    float const r = 0.5f * std::min(shown.region.width * width, shown.region.height * height);
    if (shown.stick)
        return r * 0.35f;
    // The 3 pixel inset applies only above 4, which keeps the result above 1 instead of letting a
    // tiny region reach zero or less.
    return r > 4.0f ? r - 3.0f : r;
}

void GuiTouchGuide::Update(engine::input::InputSubsystem& input, bool touchSeen)
{
    m_shown.Clear();
    // Counts the labels in use and grows in step with m_shown, so label i always belongs to
    // control i.
    core::usize used = 0;
    if (touchSeen)
        input.ForEachActionRuntime(
            [&](finput::ActionRuntime& runtime)
            {
                finput::InputMap const& map = runtime.Map();
                // Negative when no set is exclusive; otherwise the index of the one set that may
                // show, and that set must still be enabled.
                core::i32 const exclusive = runtime.ExclusiveTopSet();
                for (core::usize s = 0; s < map.sets.Size(); ++s)
                {
                    finput::ActionSet const& set = map.sets[s];
                    if (!runtime.IsSetEnabled(set.name.View()) ||
                        (exclusive >= 0 && static_cast<core::usize>(exclusive) != s))
                        continue;
                    // One control per touch binding, not per action: an action with two touch
                    // regions is shown twice under the same name.
                    for (finput::Action const& action : set.actions)
                        for (finput::Binding const& binding : action.bindings)
                        {
                            if (binding.source != finput::BindingSource::TouchRegion &&
                                binding.source != finput::BindingSource::TouchStick)
                                continue;
                            // May be null; the control is then still shown, but as neither active
                            // nor engaged.
                            finput::ActionState const* const state =
                                runtime.StateFor(runtime.Resolve(action.name.View()));
                            Shown shown;
                            shown.region = core::Rectangle(binding.regionX, binding.regionY, binding.regionW,
                                                           binding.regionH);
                            shown.stick = binding.source == finput::BindingSource::TouchStick;
                            shown.active = state != nullptr && state->down;
                            shown.engaged = shown.stick && state != nullptr && state->touchActive;
                            if (state != nullptr)
                            {
                                shown.stickOrigin = state->touchOrigin;
                                shown.stickPoint = state->touchCurrent;
                            }
                            // A binding without a positive radius falls back to the default that
                            // Shown also starts with.
                            shown.stickRadius = binding.stickRadius > 0.0f ? binding.stickRadius : 0.15f;
                            m_shown.PushBack(shown);
                            // The pool grows only when this frame needs more labels than any frame
                            // before; the fixed styles are set once here, the changing ones
                            // further down.
                            if (used == m_labels.Size())
                            {
                                core::RefPtr<fgui::Label> label =
                                    core::MakeRef<fgui::Label>(IsCounted() ? MemoryAllocator() : core::DefaultAllocator());
                                label->SetHitTestVisible(false);
                                label->SetInlineStyle(u8"text-align", u8"center");
                                label->SetInlineStyle(u8"color", u8"#ffffff");
                                AddChild(label.Get());
                                m_labels.PushBack(label);
                            }
                            m_labels[used]->SetText(action.name.View());
                            ++used;
                        }
                }
            });

    core::Float2 const size = GetSize();
    for (core::usize i = 0; i < m_labels.Size(); ++i)
    {
        fgui::Label& label = *m_labels[i];
        // Left over from a frame with more controls; hidden and kept for reuse.
        if (i >= m_shown.Size())
        {
            label.SetVisible(false);
            continue;
        }
        Shown const& shown = m_shown[i];
        // A held stick is drawn at the touch and not at its resting place, so its name would hang
        // over nothing.
        label.SetVisible(!shown.engaged);
        if (shown.engaged)
            continue;
        float const d = 2.0f * GuideRadius(shown, size.x, size.y);
        core::Float2 const c = GuideCentre(shown, size.x, size.y);
        // Text scales with the circle but stays at 15 pixels or more: a diameter of 114 gives
        // 18.24, while 42 would give 6.72 and is raised to 15.
        float const f = std::max(0.16f * d, 15.0f);
        label.SetInlineStyle(u8"font-size", core::Format(u8"{}px", f).View());
        label.SetInlineStyle(u8"opacity", shown.active ? core::StringView(u8"1") : core::StringView(u8"0.85"));
        fgui::LayoutStyle style = label.GetLayoutStyle();
        // The label box is as wide as the circle and starts at its left edge, so centred text sits
        // on the circle's centre; the top is moved up by 0.65 of the font size to centre the line
        // roughly by height.
        style.position = fgui::Position::Absolute;
        style.left = fgui::LayoutLength::Points(c.x - 0.5f * d);
        style.top = fgui::LayoutLength::Points(c.y - 0.65f * f);
        style.width = fgui::LayoutLength::Points(d);
        label.SetLayoutStyle(style);
    }
    bool const wasVisible = IsVisible();
    bool const visible = !m_shown.IsEmpty();
    SetVisible(visible);
    // Also redraws on the frame where the last control goes away, to clear the old picture; a
    // guide that stays hidden asks for no redraw.
    if (wasVisible || visible)
        Invalidate();
}

void GuiTouchGuide::OnDraw(fgui::DrawContext& context, fgui::Rect const& rect)
{
    foundation::vg::VGContext& vg = context.VG();
    float const w = rect.width;
    float const h = rect.height;
    for (Shown const& shown : m_shown)
    {
        if (shown.stick && shown.engaged)
        {
            // Scaled by the width alone, on both axes, so the ring stays round on any aspect.
            float const ring = shown.stickRadius * w;
            core::Float2 const base(shown.stickOrigin.x * w, shown.stickOrigin.y * h);
            core::Float2 knob(shown.stickPoint.x * w, shown.stickPoint.y * h);
            float const dx = knob.x - base.x;
            float const dy = knob.y - base.y;
            float const distance = std::sqrt(dx * dx + dy * dy);
            // Holds the knob on the ring when the finger is further out, keeping its direction:
            // with a ring of 150 and a finger 300 to the right of the base, the knob is drawn 150
            // to the right.
            if (distance > ring && distance > 0.0f)
                knob = core::Float2(base.x + ring * dx / distance, base.y + ring * dy / distance);
            vg.FillCircle(base, ring, core::Color(0.0f, 0.0f, 0.0f, 0.22f));
            vg.StrokeCircle(base, ring, core::Color(1.0f, 1.0f, 1.0f, 0.6f), 3.0f);
            vg.FillCircle(knob, 0.4f * ring, core::Color(1.0f, 1.0f, 1.0f, 0.7f));
            vg.StrokeCircle(knob, 0.4f * ring, core::Color(0.0f, 0.0f, 0.0f, 0.35f), 2.0f);
            continue;
        }
        core::Float2 const centre = GuideCentre(shown, w, h);
        float const radius = GuideRadius(shown, w, h);
        vg.FillCircle(centre, radius, core::Color(0.0f, 0.0f, 0.0f, shown.active ? 0.34f : 0.2f));
        vg.StrokeCircle(centre, radius, core::Color(1.0f, 1.0f, 1.0f, shown.active ? 0.85f : 0.5f), 2.5f);
    }
}

} // namespace engine::gui
