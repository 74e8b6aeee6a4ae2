#pragma once
// Picks a value in a range with a thumb on a track: a press jumps the thumb
// under the pointer and dragging moves it; keys and the wheel step it;
// Escape during a drag restores the value it started from.
#include "Foundation/Gui/Widgets/RangeWidget.h"

namespace foundation::gui
{

class Slider : public RangeWidget
{
public:
    Slider();
    ~Slider() override;

    // "Slider" in "rtti::gui", base RangeWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetOrientation(Orientation orientation);
    Orientation GetOrientation() const { return m_orientation; }
    // Exactly "vertical" is vertical.
    void SetOrientationName(core::String const& name);
    core::String GetOrientationName() const;
    // Fewer than 2 draws none; negative stores 0.
    void SetTicks(int ticks);
    int GetTicks() const { return m_ticks; }
    // The page keys' step.
    f64 GetPage() const { return GetPageSize(); }
    void SetPage(f64 page) { SetPageSize(page); }
    void SetStepsOnWheel(bool steps) { m_stepsOnWheel = steps; }
    bool StepsOnWheel() const { return m_stepsOnWheel; }
    bool IsDragging() const { return m_dragging; }
    void SetOnValueCancelled(core::Function<void()> onCancelled) { m_onValueCancelled = std::move(onCancelled); }
    void SetTrackColor(core::Color color);
    void SetFillColor(core::Color color);
    void SetHandleColor(core::Color color);
    void SetFocusColor(core::Color color);
    // Horizontal in a right-to-left layout.
    bool Reversed() const;
    f32 HandleRadius(Rect const& content) const;
    void UpdateFromEvent(MouseEvent const& event);

    core::Float2 MeasureContent(core::Float2 available) override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    bool OwnsPressDrag(core::Float2 point) const override;
    void OnMouseMove(MouseEvent const& event) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseUp(MouseEvent const& event) override;
    void OnMouseWheel(WheelEvent const& event) override;
    void OnKeyDown(KeyEvent const& event) override;
    void OnPointerCancel(MouseEvent const& event) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;

private:
    // The thumb centre's travel along the axis.
    void Travel(Rect const& content, f32& lo, f32& hi) const;

    Orientation m_orientation = Orientation::Horizontal;
    i32 m_ticks = 0;
    bool m_dragging = false;
    f64 m_dragStartValue = 0.0;
    bool m_stepsOnWheel = true;
    core::Function<void()> m_onValueCancelled;
    core::Color m_trackColor{0.28f, 0.30f, 0.35f, 1.0f};
    core::Color m_fillColor{0.31f, 0.63f, 0.85f, 1.0f};
    core::Color m_handleColor{0.86f, 0.89f, 0.93f, 1.0f};
    core::Color m_focusColor{0.31f, 0.61f, 1.0f, 1.0f};
};

} // namespace foundation::gui
