#pragma once
// The bar chart of frame times along a shared frame axis: one bar per frame,
// or per pixel column when zoomed out, coloured against an optional budget,
// chosen frames highlighted and a chosen name's share darker from the bottom.
#include "Foundation/Profiler/Gui/FrameAxis.h"

namespace foundation::profiler::gui
{

struct FrameColumnTimes
{
    // The largest of the column's recorded frames.
    float frameMs = 0.0f;
    float gpuMs = 0.0f;
    // Spent in the chosen name; 0 when none is chosen.
    float shareMs = 0.0f;
    bool recorded = false;
    bool chosen = false;
};

class FrameStrip : public FrameAxisView
{
public:
    FrameStrip();
    ~FrameStrip() override;

    // "FrameStrip" in "rtti::profiler::gui", base FrameAxisView.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    float BudgetMs() const { return m_budgetMs; }
    // 0 is no budget; negatives are stored as 0.
    void SetBudgetMs(float ms);

    // The first of p, 2p, 5p, 10p (p a power of ten) that holds x, with a
    // hair of slack so 10.0005 keeps 10.
    static float NiceCeiling(float x);
    // Twice the budget, else the nice ceiling of the tallest frame.
    float ScaleMs(core::Span<FrameColumnTimes const> times) const;
    void GetColumnTimes(core::Span<FrameColumn const> columns, core::Array<FrameColumnTimes>& times) const;
    // The ticks a frame spent in a name; a recursive scope counts once.
    static u64 NameTicks(FrameRecord const& record, ChosenName name);

    core::String DescribeFrame(u64 frame) const override;
    void OnDraw(foundation::gui::DrawContext& context, foundation::gui::Rect const& rect) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnProfileChoiceChanged() override;

private:
    float m_budgetMs = 0.0f;
};

} // namespace foundation::profiler::gui
