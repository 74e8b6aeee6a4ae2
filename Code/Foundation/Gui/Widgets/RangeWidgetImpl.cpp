// The value-in-range widget base.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Widgets/RangeWidget.h"

#include <cmath>

namespace foundation::gui
{

namespace
{
// NaN counts as a change.
bool Differs(f64 a, f64 b)
{
    return !(a == b);
}
} // namespace

RangeWidget::~RangeWidget() = default;

core::TypeInfo const& RangeWidget::StaticType()
{
    static core::TypeData const data = []
    {
        // The constructor is protected, so no creator is set; derived types name this one as their
        // base and inherit its properties.
        core::TypeBuilder<RangeWidget> builder("RangeWidget", "rtti::gui", &UIWidget::StaticType());
        builder.AccessorProperty<&RangeWidget::GetValue, &RangeWidget::SetValue>("value")
            .PropAttribute("css", core::String(u8"value"))
            .PropAttribute("access", core::String(u8"value"))
            .PropAttribute("twoWay", true);
        builder.AccessorProperty<&RangeWidget::GetMin, &RangeWidget::SetMin>("min")
            .PropAttribute("css", core::String(u8"min"))
            .PropAttribute("access", core::String(u8"min"));
        builder.AccessorProperty<&RangeWidget::GetMax, &RangeWidget::SetMax>("max")
            .PropAttribute("css", core::String(u8"max"))
            .PropAttribute("access", core::String(u8"max"));
        builder.AccessorProperty<&RangeWidget::GetStep, &RangeWidget::SetStep>("step")
            .PropAttribute("css", core::String(u8"step"))
            .PropAttribute("access", core::String(u8"step"));
        builder.AccessorProperty<&RangeWidget::IsExponential, &RangeWidget::SetExponential>("exponential")
            .PropAttribute("css", core::String(u8"exponential"));
        builder.AccessorProperty<&RangeWidget::AllowsGreater, &RangeWidget::SetAllowGreater>("allowGreater")
            .PropAttribute("css", core::String(u8"allow-greater"));
        builder.AccessorProperty<&RangeWidget::AllowsLesser, &RangeWidget::SetAllowLesser>("allowLesser")
            .PropAttribute("css", core::String(u8"allow-lesser"));
        builder.Method<&ElementCast<RangeWidget>, RangeWidget, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

f64 RangeWidget::GetValue() const
{
    // Apply, Commit and ChangeRange read m_range directly instead, so they do not subscribe their
    // caller.
    m_valueObservable.Track();
    return m_range.value;
}

bool RangeWidget::Apply(f64 value)
{
    // Constrain passes NaN through, and Differs would then report a change on every call, so it is
    // stopped here.
    if (std::isnan(value))
        return false;
    f64 const constrained = m_range.Constrain(value);
    // The constrained value is compared, not the argument: with a range of 0 to 1 and the value at
    // 1, asking for 5 changes nothing.
    if (!Differs(constrained, m_range.value))
        return false;
    m_range.value = constrained;
    // The new value is stored before the hook and the observers run, so both read it.
    OnRangeChange();
    m_valueObservable.Notify();
    return true;
}

void RangeWidget::SetValue(f64 value)
{
    // A call that changes nothing leaves the committed value alone too, so a user step not yet
    // committed still gets its "change".
    if (Apply(value))
        m_committedValue = m_range.value;
}

template <class Write>
void RangeWidget::ChangeRange(Write&& write)
{
    // The edit is made on a copy, so the old and new ranges can be compared and OnRangeChange runs
    // once, with the bounds and the value already consistent.
    RangeValue copy = m_range;
    write(copy);
    // New bounds or steps may no longer admit the value: with 0 to 10 and value 8, a max of 5
    // pulls it to 5.
    copy.value = copy.Constrain(copy.value);
    if (copy == m_range)
        return;
    f64 const old = m_range.value;
    m_range = copy;
    OnRangeChange();
    // A value moved by its range counts as set by code: it is committed at once, and neither
    // callbacks nor events report it.
    if (Differs(old, m_range.value))
    {
        m_committedValue = m_range.value;
        m_valueObservable.Notify();
    }
}

void RangeWidget::SetMin(f64 min)
{
    if (!std::isnan(min))
        ChangeRange([min](RangeValue& r) { r.min = min; });
}

void RangeWidget::SetMax(f64 max)
{
    if (!std::isnan(max))
        ChangeRange([max](RangeValue& r) { r.max = max; });
}

void RangeWidget::SetStep(f64 step)
{
    if (!std::isnan(step))
        ChangeRange([step](RangeValue& r) { r.step = step > 0.0 ? step : 0.0; });
}

void RangeWidget::SetPageSize(f64 pageSize)
{
    if (!std::isnan(pageSize))
        ChangeRange([pageSize](RangeValue& r) { r.pageSize = pageSize > 0.0 ? pageSize : 0.0; });
}

void RangeWidget::SetExponential(bool exponential)
{
    ChangeRange([exponential](RangeValue& r) { r.exponential = exponential; });
}

void RangeWidget::SetAllowGreater(bool allow)
{
    ChangeRange([allow](RangeValue& r) { r.allowGreater = allow; });
}

void RangeWidget::SetAllowLesser(bool allow)
{
    ChangeRange([allow](RangeValue& r) { r.allowLesser = allow; });
}

void RangeWidget::SetPageShown(bool shown)
{
    // Showing the page lowers the upper bound: with max 100 and page 20, a value of 90 drops to
    // 80.
    ChangeRange([shown](RangeValue& r) { r.pageShown = shown; });
}

void RangeWidget::ChangeByUser(f64 value, bool final)
{
    // The callbacks and event handlers below may release the last outside reference to this
    // widget; the pin keeps it alive through Commit.
    core::RefPtr<Node> const pin = PinWhileLive();
    if (Apply(value))
    {
        if (m_onValueChanging)
            m_onValueChanging(m_range.value);
        SendEvent(Event(EventType::Input, this));
    }
    // This runs even when the last step moved nothing, since earlier steps of the same drag may
    // still be uncommitted.
    if (final)
        Commit();
}

void RangeWidget::Commit()
{
    // A drag from 2 to 5 and back to 2 reports its "input" steps but no "change".
    if (!Differs(m_range.value, m_committedValue))
        return;
    // Stored before the callback, so a Commit called from inside it finds nothing left to report.
    m_committedValue = m_range.value;
    if (m_onValueChanged)
        m_onValueChanged(m_committedValue);
    SendEvent(Event(EventType::Change, this));
}

} // namespace foundation::gui
