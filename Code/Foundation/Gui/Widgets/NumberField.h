#pragma once
// A one-line field holding a number in a range: formatted with a prefix and
// a suffix, typed as an arithmetic expression, stepped by keys, the wheel
// and two repeating arrow buttons, and scrubbed by dragging across it. A
// mixed state shows no number.
#include "Foundation/Gui/Widgets/ButtonBase.h"
#include "Foundation/Gui/Widgets/RangeValue.h"
#include "Foundation/Gui/Widgets/TextField.h"

namespace foundation::gui
{

// The small up or down arrow of a number field; it repeats while held.
class SpinButton : public ButtonBase
{
public:
    explicit SpinButton(bool up);
    ~SpinButton() override;

    // "SpinButton" in "rtti::gui", base ButtonBase; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    bool IsUp() const { return m_up; }
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;

private:
    bool m_up = false;
};

class NumberField : public TextField
{
public:
    NumberField();
    ~NumberField() override;

    // "NumberField" in "rtti::gui", base TextField; created by markup and scripts.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // ---- Value and limits: programmatic changes are silent ----
    // A reactive read subscribes to the value.
    f64 GetValue() const;
    void SetValue(f64 value);
    // Rounds (integer fields) and constrains; false when nothing changed.
    // NaN is ignored.
    bool Apply(f64 value);
    f64 GetMin() const { return m_range.min; }
    void SetMin(f64 value);
    f64 GetMax() const { return m_range.max; }
    void SetMax(f64 value);
    f64 GetStep() const { return m_range.step; }
    void SetStep(f64 value);
    f64 GetPage() const { return m_range.pageSize; }
    void SetPage(f64 value);
    bool AllowsGreater() const { return m_range.allowGreater; }
    void SetAllowGreater(bool allow);
    bool AllowsLesser() const { return m_range.allowLesser; }
    void SetAllowLesser(bool allow);
    bool IsInteger() const { return m_integer; }
    void SetInteger(bool integer);
    RangeValue const& GetRange() const { return m_range; }
    core::String GetPrefix() const { return m_prefix; }
    void SetPrefix(core::String const& prefix);
    core::String GetSuffix() const { return m_suffix; }
    void SetSuffix(core::String const& suffix);
    // "prefix" and "suffix".
    bool SetMarkupAttribute(core::StringView name, core::StringView value) override;
    void SetOnValueChanging(core::Function<void(f64)> f);
    void SetOnValueChanged(core::Function<void(f64)> f);
    void SetOnValueCancelled(core::Function<void()> f);
    bool IsMixed() const { return m_mixed; }
    void SetMixed(bool mixed);
    bool StepsOnWheel() const { return m_stepsOnWheel; }
    void SetStepsOnWheel(bool steps) { m_stepsOnWheel = steps; }
    bool IsEditing() const { return m_editing; }
    SpinButton* GetUpButton() const { return m_upButton.Get(); }
    SpinButton* GetDownButton() const { return m_downButton.Get(); }
    // Room for the arrow column beside at least 32 px of text.
    bool ShowsArrows() const;
    core::String FormatValue(f64 value) const;
    void ShowValue();

    // ---- User changes ----
    void ChangeByUser(f64 value, bool report);
    void CommitValue();
    void StepValue(f64 delta);
    void StepBy(f64 count) { StepValue(m_range.KeyStep() * count); }
    void CancelScrub();

    void OnLayout() override;
    void OnMouseMove(MouseEvent const& event) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseUp(MouseEvent const& event) override;
    void OnMouseWheel(WheelEvent const& event) override;
    void OnKeyDown(KeyEvent const& event) override;
    void OnTextInput(TextInputEvent const& event) override;
    void OnFocusLost() override;
    void OnPointerCancel(MouseEvent const& event) override;
    Rect EditBounds() const override;
    void OnCommitting() override;

private:
    void Reconstrained();

    RangeValue m_range;
    f64 m_committedValue = 0.0;
    bool m_integer = false;
    bool m_editing = false;
    bool m_pressed = false;
    bool m_scrubbing = false;
    bool m_mixed = false;
    bool m_mixedAtPress = false;
    bool m_pendingChange = false;
    bool m_stepsOnWheel = true;
    f32 m_pressX = 0.0f;
    f64 m_scrubStartValue = 0.0;
    core::String m_prefix;
    core::String m_suffix;
    Observable m_valueObservable;
    core::RefPtr<SpinButton> m_upButton;
    core::RefPtr<SpinButton> m_downButton;
    core::Function<void(f64)> m_onValueChanging;
    core::Function<void(f64)> m_onValueChanged;
    core::Function<void()> m_onValueCancelled;
};

} // namespace foundation::gui
