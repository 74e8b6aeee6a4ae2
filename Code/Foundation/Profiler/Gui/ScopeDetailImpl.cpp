/*
 * Gathers, caches and draws the figures of the chosen scope name. Changes of source, frames or
 * choice only mark the cached summary dirty; the next reader, whether drawing or a query, rebuilds
 * it through Refresh. Refresh sums the matching nodes of a freshly built scope tree, then Spread
 * walks the raw events of the whole history for the histogram and the longest call. OnDraw lays
 * the result out from top to bottom. The cache is mutable so that const queries can fill it.
 */
#include "Foundation/Profiler/Gui/ScopeDetail.h"

#include "Foundation/Profiler/Gui/ViewText.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Vg/Context.h"

#include <algorithm>

namespace foundation::profiler::gui
{

namespace fgui = foundation::gui;

namespace
{

// One call's length, with whether its frame lies in the chosen range; Spread keeps them all
// because bucket limits are known only after the last one.
struct DetailDuration
{
    u64 ticks = 0;
    bool inRange = false;
};

// Takes freq as ticks per second, which must not be zero; callers here replace zero by 1. At
// 10,000,000 ticks per second, 15,000 ticks are 1.5 ms.
core::String DetailMs(u64 ticks, u64 freq)
{
    core::String text;
    AppendFixed(text, static_cast<float>(static_cast<double>(ticks) * 1000.0 / static_cast<double>(freq)), 2);
    return text;
}

} // namespace

ScopeDetail::ScopeDetail()
{
    SetTag(u8"scopedetail");
    SetTabFocusable(false);
}

ScopeDetail::~ScopeDetail() = default;

core::TypeInfo const& ScopeDetail::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ScopeDetail> builder("ScopeDetail", "rtti::profiler::gui", &ProfilerWidget::StaticType());
        // Unlike the base widget's type info, this one carries a creator, so the type can be
        // instantiated through reflection.
        builder.creator = core::TypeBuilder<ScopeDetail>::Creator();
        return builder.Build();
    }();
    return data.info;
}

// The reference points at the cache itself, so its contents change on the first refresh after a
// Dirty.
ScopeDetail::Summary const& ScopeDetail::Describe() const
{
    Refresh();
    return m_summary;
}

// Leaves start and end untouched when it returns false, which also happens when every chosen call
// has zero length, as Spread records only calls longer than zero.
bool ScopeDetail::LongestCall(u64& start, u64& end) const
{
    Refresh();
    if (!m_summary.valid || !(m_summary.longestStart < m_summary.longestEnd))
        return false;
    start = m_summary.longestStart;
    end = m_summary.longestEnd;
    return true;
}

// Follows parent indices up to the node without a parent and returns that node's index. With
// parents 5 -> 2 -> 0, node 5 gives 0. The node must be an element of tree.nodes, not a copy,
// because a root is found by its address.
u32 ScopeDetail::Root(ScopeTree const& tree, ScopeNode const& node)
{
    ScopeNode const* at = &node;
    u32 index = 0;
    while (at->parent >= 0)
    {
        index = static_cast<u32>(at->parent);
        at = &tree.nodes[index];
    }
    if (at == &node)
    {
        // A root itself: find its own index.
        for (u32 i = 0; i < tree.nodes.Size(); ++i)
            if (&tree.nodes[i] == &node)
                return i;
    }
    return index;
}

void ScopeDetail::AddChildTime(Summary& summary, core::StringView name, u32 id, u64 time, bool self)
{
    // Entries merge by id, so a child met under two paths with 30 and 20 ticks ends as one entry
    // of 50. The self flag is compared first, which keeps the self entry, stored with id 0, apart
    // from a real scope with that id.
    for (Summary::Child& child : summary.children)
        if (child.self == self && (self || child.id == id))
        {
            child.time += time;
            return;
        }
    Summary::Child child;
    child.name = core::String(name);
    child.id = id;
    child.time = time;
    child.self = self;
    summary.children.PushBack(std::move(child));
}

void ScopeDetail::Refresh() const
{
    if (!m_dirty)
        return;
    // Cleared before the early returns, so an empty result is cached as well and not worked out
    // again on each call.
    m_dirty = false;
    m_summary = Summary();
    IProfileSource const* source = Source();
    ProfileFocus const* focus = GetProfileFocus();
    if (source == nullptr || focus == nullptr || !focus->Name().chosen)
        return;
    ChosenName const chosen = focus->Name();
    ScopeTree tree;
    tree.Build(*source, focus->Frames(), focus->Span());
    Summary& s = m_summary;
    core::Array<u32> met;
    for (ScopeNode const& q : tree.nodes)
    {
        // The gpu flag is part of the match, as one name id is looked up separately among GPU
        // passes and CPU scopes. The same name may match several nodes, one per call path, and the
        // sums below join them.
        if (q.root || q.name != chosen.name || q.gpu != chosen.gpu || q.calls == 0)
            continue;
        s.valid = true;
        s.calls += q.calls;
        s.total += q.total;
        s.max = std::max(s.max, q.max);
        u32 const r = Root(tree, q);
        // Several paths can share a root, so each root's label is added once, in the order met.
        if (std::find(met.begin(), met.end(), r) == met.end())
        {
            met.PushBack(r);
            if (!s.threads.IsEmpty())
                s.threads.Append(core::StringView(u8", "));
            s.threads.Append(tree.nodes[r].label.View());
        }
        // Relies on every non-root node having a parent: a negative index would turn into a huge
        // one in this cast.
        ScopeNode const& p = tree.nodes[static_cast<u32>(q.parent)];
        core::String caller;
        if (p.root)
            core::FormatToV(caller, u8"The top of {}", p.label);
        else
        {
            caller = core::String(source->NameOf(p.name));
            // The root's label is part of the text, so the same caller on two threads gives two
            // lines, while repeats on one thread are dropped by the text comparison below.
            core::FormatToV(caller, u8" ({})", tree.nodes[r].label);
        }
        bool known = false;
        for (core::String const& c : s.callers)
            known = known || c.View() == caller.View();
        if (!known)
            s.callers.PushBack(std::move(caller));
        for (u32 c : q.children)
            AddChildTime(s, source->NameOf(tree.nodes[c].name), tree.nodes[c].name, tree.nodes[c].total, false);
        // Added for every matching node but merged into a single entry, so a valid summary has at
        // least this one child.
        AddChildTime(s, u8"Self", 0, q.self, true);
    }
    if (!s.valid)
        return;
    core::Array<Summary::Child> scratch;
    // Self goes last whatever its time, the others by falling time: A 10, Self 90, B 40 becomes B,
    // A, Self.
    s.children.Sort(
        [](Summary::Child const& a, Summary::Child const& b)
        {
            if (a.self != b.self)
                return !a.self;
            return a.time > b.time;
        },
        scratch);
    Spread(*source, chosen, s);
}

// Reads single events because the tree holds only sums per node. Refresh has already checked that
// the focus exists before calling this.
void ScopeDetail::Spread(IProfileSource const& source, ChosenName chosen, Summary& summary) const
{
    FrameRange const range = GetProfileFocus()->Frames();
    core::Array<DetailDuration> collected;
    u64 longest = 0;
    auto take = [&](u64 start, u64 end, bool inRange)
    {
        // An end before its start counts as zero; the unsigned subtraction would otherwise wrap to
        // a huge duration.
        u64 const d = end > start ? end - start : 0;
        collected.PushBack(DetailDuration{d, inRange});
        // The strict comparison keeps the earliest met of equally long calls.
        if (inRange && d > longest)
        {
            longest = d;
            summary.longestStart = start;
            summary.longestEnd = end;
        }
    };
    if (source.HasFrames() && source.OldestFrame() <= source.NewestFrame())
    {
        // The loop leaves from inside after the newest frame, so it ends even if that number is
        // the largest u64, where f <= newest would always hold.
        for (u64 f = source.OldestFrame();; ++f)
        {
            // Frame numbers without a record are passed over and do not count towards the frames
            // shown in the title.
            if (FrameRecord const* record = source.Frame(f))
            {
                summary.frames += 1;
                bool const inRange = !range.empty && range.first <= f && f <= range.last;
                if (chosen.gpu)
                {
                    for (GpuPassEvent const& pass : record->gpuPasses)
                        if (pass.nameId == chosen.name)
                            take(pass.startTicks, pass.endTicks, inRange);
                }
                else
                {
                    for (ThreadFrame const& thread : record->threads)
                        for (ScopeEvent const& event : thread.events)
                            if (event.nameId == chosen.name)
                                take(event.startTicks, event.endTicks, inRange);
                }
            }
            if (f == source.NewestFrame())
                break;
        }
    }
    summary.histogram.Clear();
    // Both arrays get their 24 entries before the empty return, so lit can be indexed by any
    // histogram index. OnDraw divides the plot width by the same 24.
    summary.histogram.Resize(24, 0);
    summary.lit.Clear();
    summary.lit.Resize(24, 0);
    summary.durations = collected.Size();
    if (collected.IsEmpty())
        return;
    summary.low = collected[0].ticks;
    summary.high = collected[0].ticks;
    for (DetailDuration const& d : collected)
    {
        summary.low = std::min(summary.low, d.ticks);
        summary.high = std::max(summary.high, d.ticks);
    }
    // When all durations are equal the width becomes 1, which avoids dividing by zero and puts
    // every call in bucket 0.
    u64 const width = summary.high - summary.low == 0 ? 1 : summary.high - summary.low;
    for (DetailDuration const& d : collected)
    {
        // With low 100 and high 340 the width is 240: a call of 220 ticks gives 120 / 240 * 24 =
        // 12, bucket 12. The longest gives 24, one past the end, and is held to 23.
        double const at = static_cast<double>(d.ticks - summary.low) / static_cast<double>(width) * 24.0;
        usize const bucket = at >= 23.0 ? 23 : static_cast<usize>(at);
        summary.histogram[bucket] += 1;
        // A single call from the chosen frames is enough to light the whole bucket.
        if (d.inRange)
            summary.lit[bucket] = 1;
    }
}

core::String ScopeDetail::SummaryLine() const
{
    Refresh();
    core::String line;
    IProfileSource const* source = Source();
    Summary const& s = m_summary;
    if (source == nullptr || !s.valid)
        return line;
    // A source reporting no frequency is treated as one tick per second, to keep the divisions
    // finite.
    u64 const freq = source->TickFrequency() == 0 ? 1 : source->TickFrequency();
    float const totalMs = static_cast<float>(static_cast<double>(s.total) * 1000.0 / static_cast<double>(freq));
    core::String mean;
    AppendFixed(mean, s.calls == 0 ? 0.0f : totalMs / static_cast<float>(s.calls), 2);
    core::FormatToV(line, u8"{} {} on {}   total {}   mean {}   max {} ms", s.calls,
                    core::StringView(s.calls == 1 ? u8"call" : u8"calls"), s.threads, DetailMs(s.total, freq), mean,
                    DetailMs(s.max, freq));
    return line;
}

core::String ScopeDetail::SpreadLine() const
{
    Refresh();
    core::String line;
    core::FormatToV(line, u8"Durations over {} frames ({} calls)", m_summary.frames, m_summary.durations);
    return line;
}

// Does no work beyond the flag and the redraw request, so several changes in a row cost one
// rebuild.
void ScopeDetail::Dirty()
{
    m_dirty = true;
    Invalidate();
}

void ScopeDetail::OnDraw(fgui::DrawContext& context, fgui::Rect const& rect)
{
    ProfilerWidget::OnDraw(context, rect);
    // Must come before m_summary is read below, or the view would draw figures of an earlier
    // choice.
    Refresh();
    fgui::Rect const content = GetContentBounds();
    float const x = content.x;
    float const y = content.y;
    float const w = content.width;
    context.PushClip(content);
    core::Color const text = GetTextColor();
    core::Color const note = PartTextColor(u8"note");
    core::Color const heading = PartTextColor(u8"heading");
    IProfileSource const* source = Source();
    Summary const& s = m_summary;
    if (source == nullptr || !s.valid)
    {
        DrawLabel(context, u8"Choose a scope on the timeline or in the table", fgui::Rect{x, y, w, 18.0f}, note,
                  fgui::TextHAlign::Start);
        // This early return needs its own PopClip to match the PushClip above.
        context.PopClip();
        return;
    }
    vg::VGContext& vg = context.VG();
    u64 const freq = source->TickFrequency() == 0 ? 1 : source->TickFrequency();
    core::StringView const name = source->NameOf(GetProfileFocus()->Name().name);
    vg.FillRoundedRect(fgui::Rect{x, y + 6.0f, 10.0f, 10.0f}, 2.0f, NameColor(name));
    DrawLabel(context, name, fgui::Rect{x + 16.0f, y, w - 16.0f, 22.0f}, PartTextColor(u8"title"), fgui::TextHAlign::Start);

    core::String const line = SummaryLine();
    DrawLabel(context, line, fgui::Rect{x, y + 24.0f, w, 18.0f}, note, fgui::TextHAlign::Start);

    // From here cy is the running top edge: each row adds its height, so the later sections move
    // down as callers and children grow.
    float cy = y + 50.0f;
    DrawLabel(context, u8"Called from", fgui::Rect{x, cy, w, 18.0f}, heading, fgui::TextHAlign::Start);
    cy += 18.0f;
    for (core::String const& caller : s.callers)
    {
        DrawLabel(context, caller, fgui::Rect{x, cy, w, 18.0f}, note, fgui::TextHAlign::Start);
        cy += 18.0f;
    }
    cy += 8.0f;
    if (!s.children.IsEmpty())
    {
        DrawLabel(context, u8"Children", fgui::Rect{x, cy, w, 18.0f}, heading, fgui::TextHAlign::Start);
        cy += 18.0f;
        core::Color const track = PartColor(u8"track", core::Color{0.0f, 0.0f, 0.0f, 0.18f});
        for (Summary::Child const& child : s.children)
        {
            // The share is of the scope's total over all its paths: 30 of 120 ticks gives 0.25,
            // shown as 25% and as a bar a quarter of the width.
            float const share = s.total == 0 ? 0.0f : static_cast<float>(child.time) / static_cast<float>(s.total);
            core::Color const color = child.self ? PartColor(u8"self", core::Color{0.6f, 0.6f, 0.6f, 1.0f}) : NameColor(child.name);
            vg.FillRoundedRect(fgui::Rect{x, cy + 4.0f, 10.0f, 10.0f}, 2.0f, color);
            DrawLabel(context, child.name, fgui::Rect{x + 16.0f, cy, w * 0.55f, 18.0f}, text, fgui::TextHAlign::Start);
            core::String percent;
            AppendFixed(percent, share * 100.0f, 0);
            core::String figure = DetailMs(child.time, freq);
            core::FormatToV(figure, u8" ms  {}%", percent);
            DrawLabel(context, figure, fgui::Rect{x, cy, w, 18.0f}, note, fgui::TextHAlign::End);
            cy += 18.0f;
            vg.FillRoundedRect(fgui::Rect{x, cy, w, 5.0f}, 2.5f, track);
            // At least 2 px wide, so a child with a tiny share still shows.
            vg.FillRoundedRect(fgui::Rect{x, cy, std::max(2.0f, share * w), 5.0f}, 2.5f, color);
            cy += 8.0f;
        }
        cy += 6.0f;
    }
    core::String const spread = SpreadLine();
    DrawLabel(context, spread, fgui::Rect{x, cy, w, 18.0f}, heading, fgui::TextHAlign::Start);
    cy += 20.0f;

    vg.FillRect(fgui::Rect{x, cy, w, 56.0f}, PartColor(u8"plot", core::Color{0.0f, 0.0f, 0.0f, 0.18f}));
    // Starts at 1 so the division by the peak below is defined even if no bucket holds a call.
    u32 peak = 1;
    for (u32 count : s.histogram)
        peak = std::max(peak, count);
    core::Color const bar = PartColor(u8"bar", core::Color{0.44f, 0.53f, 0.72f, 1.0f});
    core::Color const lit = PartColor(u8"lit", core::Color{0.18f, 0.43f, 0.87f, 1.0f});
    float const b = w / 24.0f;
    float const base = cy + 56.0f;
    for (usize i = 0; i < s.histogram.Size(); ++i)
    {
        if (s.histogram[i] == 0)
            continue;
        // Heights run from just over 2 to 54 px within the 56 px plot: a count of 5 against a peak
        // of 10 gives 28. The added 2 px keep a rare duration visible.
        float const bh = static_cast<float>(s.histogram[i]) / static_cast<float>(peak) * 52.0f + 2.0f;
        // Each bar fills the middle 80% of its slot, leaving a tenth free on either side.
        vg.FillRect(fgui::Rect{x + static_cast<float>(i) * b + 0.1f * b, base - bh, 0.8f * b, bh}, s.lit[i] != 0 ? lit : bar);
    }
    cy += 58.0f;
    core::String low;
    core::FormatToV(low, u8"{} ms", DetailMs(s.low, freq));
    core::String high;
    core::FormatToV(high, u8"{} ms", DetailMs(s.high, freq));
    DrawLabel(context, low, fgui::Rect{x, cy, w, 18.0f}, note, fgui::TextHAlign::Start);
    DrawLabel(context, high, fgui::Rect{x, cy, w, 18.0f}, note, fgui::TextHAlign::End);
    context.PopClip();
}

void ScopeDetail::CollectStyleParts(core::Array<core::String>& parts) const
{
    // The base adds the hue parts, which NameColor needs for the title swatch and the children.
    ProfilerWidget::CollectStyleParts(parts);
    for (char8_t const* name : {u8"title", u8"heading", u8"note", u8"track", u8"self", u8"plot", u8"bar", u8"lit"})
        parts.PushBack(core::String(name));
}

// The base handlers only redraw; the three overrides here must also drop the summary, since it
// depends on the source, the frames and the choice. SetProfileFocus reaches this one too when the
// focus is swapped.
void ScopeDetail::OnProfileSourceChanged()
{
    Dirty();
}

void ScopeDetail::OnProfileFramesChanged()
{
    Dirty();
}

void ScopeDetail::OnProfileChoiceChanged()
{
    Dirty();
}

} // namespace foundation::profiler::gui
