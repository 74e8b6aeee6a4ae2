#pragma once
// One profiler counter along the shared frame axis: a bar per column placed
// between the smallest and largest value in view, the chosen frames'
// columns highlighted, and the range with the chosen frames' mean.
#include "Foundation/Profiler/Gui/FrameAxis.h"

namespace foundation::profiler::gui
{

class CounterPlot : public FrameAxisView
{
public:
    CounterPlot();
    ~CounterPlot() override;

    // "CounterPlot" in "rtti::profiler::gui", base FrameAxisView.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    u32 Counter() const { return m_counter; }
    // Not tested: an index outside the source's table shows nothing.
    void SetCounter(u32 counter);

    // The largest value of the counter in the column's frames.
    bool ColumnValue(FrameColumn const& column, double& value) const;
    // Over every value in the chosen frames.
    bool ChosenMean(double& mean) const;
    core::String RangeText(double low, double high) const;

    core::String DescribeFrame(u64 frame) const override;
    void OnDraw(foundation::gui::DrawContext& context, foundation::gui::Rect const& rect) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;

private:
    CounterInfo const* Info() const;

    u32 m_counter = 0;
};

} // namespace foundation::profiler::gui
