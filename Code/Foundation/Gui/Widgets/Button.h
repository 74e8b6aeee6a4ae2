#pragma once
// The ready-made buttons: a push button, a check box, a radio button and a
// toggle switch. The toggles draw their indicators through named part
// styles over built-in defaults.
#include "Foundation/Gui/Widgets/ButtonBase.h"

namespace foundation::gui
{

class Button : public ButtonBase
{
public:
    Button();
    ~Button() override;

    // "Button" in "rtti::gui", base ButtonBase.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

class CheckBox : public ButtonBase
{
public:
    CheckBox();
    ~CheckBox() override;

    // "CheckBox" in "rtti::gui", base ButtonBase.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Toggle() { SetChecked(!IsChecked()); }
    void SetIndeterminate(bool indeterminate) { SetIndeterminateState(indeterminate); }
    bool IsIndeterminate() const { return IsIndeterminateState(); }
    void SetBoxColor(core::Color color);
    void SetCheckColor(core::Color color);

    // "box", "mark".
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void DrawIndicator(DrawContext& ctx, Rect const& rect) const override;

private:
    core::Color m_boxColor{0.6f, 0.65f, 0.72f, 1.0f};
    core::Color m_checkColor{0.31f, 0.63f, 0.85f, 1.0f};
};

class RadioButton : public ButtonBase
{
public:
    RadioButton();
    ~RadioButton() override;

    // "RadioButton" in "rtti::gui", base ButtonBase.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetRingColor(core::Color color);
    void SetDotColor(core::Color color);

    // "ring", "dot".
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void DrawIndicator(DrawContext& ctx, Rect const& rect) const override;

private:
    core::Color m_ringColor{0.6f, 0.65f, 0.72f, 1.0f};
    core::Color m_dotColor{0.31f, 0.63f, 0.85f, 1.0f};
};

class ToggleSwitch : public ButtonBase
{
public:
    ToggleSwitch();
    ~ToggleSwitch() override;

    // "ToggleSwitch" in "rtti::gui", base ButtonBase.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetTrackColor(core::Color off, core::Color on);
    void SetKnobColor(core::Color color);

    // "track", "knob".
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    core::Float2 IndicatorSize() const override { return core::Float2(36.0f, 20.0f); }
    void DrawIndicator(DrawContext& ctx, Rect const& rect) const override;

private:
    core::Color m_trackOffColor{0.32f, 0.35f, 0.4f, 1.0f};
    core::Color m_trackOnColor{0.31f, 0.63f, 0.85f, 1.0f};
    core::Color m_knobColor{0.94f, 0.96f, 0.98f, 1.0f};
};

} // namespace foundation::gui
