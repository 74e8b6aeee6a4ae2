#pragma once
// The touch regions and sticks of the game's action maps, drawn under the
// screens once touch input has been seen: a circle per button, a ring with a
// knob per held stick, and the action's name.
#include "Foundation/Core/Math/Rectangle.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{
class Label;
}

namespace engine::input
{
class InputSubsystem;
}

namespace engine::gui
{

class GuiTouchGuide : public foundation::gui::UIWidget
{
public:
    struct Shown
    {
        // Fractions of the screen.
        foundation::core::Rectangle region;
        bool stick = false;
        bool active = false;
        // A touch drives the stick now.
        bool engaged = false;
        foundation::core::Float2 stickOrigin;
        foundation::core::Float2 stickPoint;
        // A fraction of the screen width.
        float stickRadius = 0.15f;
    };

    GuiTouchGuide();
    ~GuiTouchGuide() override;

    // Rebuilds the shown controls from every runtime's eligible sets.
    void Update(engine::input::InputSubsystem& input, bool touchSeen);
    void OnDraw(foundation::gui::DrawContext& context, foundation::gui::Rect const& rect) override;

    static foundation::core::Float2 GuideCentre(Shown const& shown, float width, float height);
    static float GuideRadius(Shown const& shown, float width, float height);

    // The controls shown this frame.
    foundation::core::usize ControlCount() const { return m_shown.Size(); }
    foundation::core::Span<Shown const> Controls() const { return {m_shown.Data(), m_shown.Size()}; }
    foundation::core::usize LabelCount() const { return m_labels.Size(); }
    foundation::gui::Label* LabelAt(foundation::core::usize index) const;

private:
    foundation::core::Array<Shown> m_shown;
    foundation::core::Array<foundation::core::RefPtr<foundation::gui::Label>> m_labels;
};

} // namespace engine::gui
