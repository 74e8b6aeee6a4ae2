#pragma once
// The base of the value-in-range controls. Code changes the value silently;
// users change it through ChangeByUser, which reports each step as "input"
// and the settled value once as "change".
#include "Foundation/Gui/Widgets/RangeValue.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

// The axis of sliders and scroll bars: "horizontal" and "vertical".
enum class Orientation : u8
{
    Horizontal = 0,
    Vertical = 1,
};

class RangeWidget : public UIWidget
{
public:
    ~RangeWidget() override;

    // "RangeWidget" in "rtti::gui", base UIWidget; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // A reactive read subscribes to the value.
    f64 GetValue() const;
    // No callbacks, no events; the committed value follows.
    void SetValue(f64 value);
    // Constrains and stores; true when the value changed. NaN is ignored.
    bool Apply(f64 value);

    f64 GetMin() const { return m_range.min; }
    f64 GetMax() const { return m_range.max; }
    f64 GetStep() const { return m_range.step; }
    f64 GetPageSize() const { return m_range.pageSize; }
    bool IsExponential() const { return m_range.exponential; }
    bool AllowsGreater() const { return m_range.allowGreater; }
    bool AllowsLesser() const { return m_range.allowLesser; }
    // NaN arguments are ignored; negative steps and pages store 0.
    void SetMin(f64 min);
    void SetMax(f64 max);
    void SetStep(f64 step);
    void SetPageSize(f64 pageSize);
    void SetExponential(bool exponential);
    void SetAllowGreater(bool allow);
    void SetAllowLesser(bool allow);
    void SetPageShown(bool shown);
    RangeValue const& GetRange() const { return m_range; }
    f64 GetRatio() const { return m_range.Ratio(); }
    f64 GetCommittedValue() const { return m_committedValue; }

    void SetOnValueChanging(core::Function<void(f64)> callback) { m_onValueChanging = std::move(callback); }
    void SetOnValueChanged(core::Function<void(f64)> callback) { m_onValueChanged = std::move(callback); }
    // Each change reports "input"; final also commits.
    void ChangeByUser(f64 value, bool final);
    // Reports "change" when the value moved since the last commit.
    void Commit();

    // After every change of the value or the range; repaints.
    virtual void OnRangeChange() { Invalidate(); }

protected:
    RangeWidget() = default;

private:
    template <class Write>
    void ChangeRange(Write&& write);

    RangeValue m_range;
    f64 m_committedValue = 0.0;
    Observable m_valueObservable;
    core::Function<void(f64)> m_onValueChanging;
    core::Function<void(f64)> m_onValueChanged;
};

} // namespace foundation::gui
