#pragma once
// All about the one chosen scope name: its calls and times over the chosen
// frames, the threads and callers it ran under, where its time went among its
// children, and how its call durations spread over the whole history.
#include "Foundation/Profiler/Gui/ProfilerWidget.h"
#include "Foundation/Profiler/Gui/ScopeTree.h"

namespace foundation::profiler::gui
{

class ScopeDetail : public ProfilerWidget
{
public:
    struct Summary
    {
        struct Child
        {
            core::String name;
            u32 id = 0;
            u64 time = 0;
            bool self = false;
        };

        bool valid = false;
        u64 calls = 0;
        u64 total = 0;
        u64 max = 0;
        core::String threads;
        core::Array<core::String> callers;
        core::Array<Child> children;
        core::Array<u32> histogram;
        core::Array<u8> lit;
        u64 low = 0;
        u64 high = 0;
        u64 durations = 0;
        u32 frames = 0;
        u64 longestStart = 0;
        u64 longestEnd = 0;
    };

    ScopeDetail();
    ~ScopeDetail() override;

    // "ScopeDetail" in "rtti::profiler::gui", base ProfilerWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    Summary const& Describe() const;
    // The longest call of the chosen frames, in raw ticks.
    bool LongestCall(u64& start, u64& end) const;
    void Refresh() const;
    void Dirty();
    // The line under the name and the histogram's title, as drawn.
    core::String SummaryLine() const;
    core::String SpreadLine() const;

    void OnDraw(foundation::gui::DrawContext& context, foundation::gui::Rect const& rect) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnProfileSourceChanged() override;
    void OnProfileFramesChanged() override;
    void OnProfileChoiceChanged() override;

    static u32 Root(ScopeTree const& tree, ScopeNode const& node);
    static void AddChildTime(Summary& summary, core::StringView name, u32 id, u64 time, bool self);

private:
    void Spread(IProfileSource const& source, ChosenName chosen, Summary& summary) const;

    mutable Summary m_summary;
    mutable bool m_dirty = true;
};

} // namespace foundation::profiler::gui
