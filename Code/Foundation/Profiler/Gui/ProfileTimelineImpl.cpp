/*
 * Lays out the chosen frames as lanes, bars and frame edges, and turns mouse input into changes of
 * view, folding, marked span and chosen name. Compute does the layout and keeps it until the view,
 * scroll or size differs from the cached values or m_dirty is set; the accessors call it first, so
 * callers need not. Zooming and panning therefore just change the view and ask for a repaint,
 * while folding and new data must set m_dirty. Scopes stream through per-row scratch storage,
 * where narrow neighbours merge, and are then copied into m_bars lane by lane. Pointers and spans
 * handed out refer to these arrays and last until the next rebuild.
 */
#include "Foundation/Profiler/Gui/ProfileTimeline.h"

#include "Foundation/Profiler/Gui/ViewText.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Input/Keymap.h"

#include <algorithm>
#include <cmath>

namespace foundation::profiler::gui
{

namespace fgui = foundation::gui;

namespace
{

// Depth rows are counted in 64 bits: a loaded depth of 0xFFFFFFFF must not
// wrap the row count to 0.
u32 TimelineRows(u64 depthPlusOne)
{
    return depthPlusOne > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(depthPlusOne);
}

// Each frame of a range once, stopping at the last even when it is the
// largest frame number.
template <typename Fn>
void ForTimelineFrames(IProfileSource const& source, FrameRange range, Fn&& fn)
{
    // A reversed range must be turned away here: the loop has no condition of its own and would
    // run on past the last frame. Frames for which the source returns null are skipped.
    if (range.empty || range.first > range.last)
        return;
    for (u64 f = range.first;; ++f)
    {
        if (FrameRecord const* record = source.Frame(f))
            fn(*record);
        if (f == range.last)
            break;
    }
}

// A pending run of merged narrow bars becomes a bar of at least a pixel.
void FlushInto(ProfileTimeline::Pending& pending, core::Array<ProfileTimeline::Bar>& bars)
{
    // Does nothing on a closed run, so it can be called whenever a run may have to end. Closing
    // clears just the flag, as PlaceBar sets the other fields anew when it opens the next run.
    if (!pending.open)
        return;
    pending.open = false;
    ProfileTimeline::Bar bar = pending;
    bar.rect.width = std::max(bar.rect.width, 1.0f);
    // A pending run counts from 1, while a finished bar uses 0 for a single scope. Without this
    // step a lone narrow scope would be hatched and could not be chosen.
    if (bar.merged == 1)
        bar.merged = 0;
    bars.PushBack(bar);
}

void FlushRow(ProfileTimeline::RowScratch& row)
{
    FlushInto(row.pending, row.bars);
}

// One scope's bar at top `y`: a wide one stands alone, clipped near the plot;
// narrow neighbours closer than the merge gap join the pending bar.
[[gnu::always_inline]] inline void PlaceBar(ProfileTimeline::Pending& pending, core::Array<ProfileTimeline::Bar>& bars,
                                            fgui::Rect const& plot, u32 lane, u32 row, u32 name, bool gpu, u64 begin,
                                            u64 end, float x0, float x1, float y)
{
    float const bw = x1 - x0;
    if (bw >= ProfileTimeline::kMinBarWidth)
    {
        // The narrow run before a wide bar is finished first. This keeps the row's bars in order
        // and stops later narrow scopes from merging across the wide one.
        FlushInto(pending, bars);
        ProfileTimeline::Bar bar;
        bar.lane = lane;
        bar.row = row;
        bar.name = name;
        bar.gpu = gpu;
        bar.begin = begin;
        bar.end = end;
        // Only the rectangle is clipped; begin and end keep the full ticks, so labels and tooltips
        // show the whole duration. With a plot from 128 to 928, a scope from -5000 to 400 gets a
        // rect from 126 to 400. The 2 px beyond each side put the outline of a cut edge outside
        // the plot.
        float const left = std::max(x0, plot.x - 2.0f);
        float const right = std::min(x1, plot.x + plot.width + 2.0f);
        bar.rect = fgui::Rect{left, y, right - left, ProfileTimeline::kBarHeight};
        bars.PushBack(bar);
        return;
    }
    // The gap is measured from the run's right edge, so overlapping scopes give a negative gap and
    // merge too. A run from 100 to 101 takes in a scope from 102.5 to 103, as the gap is 1.5: the
    // run becomes 3 px wide and counts 2.
    if (pending.open && x0 - (pending.rect.x + pending.rect.width) <= ProfileTimeline::kMergeGap)
    {
        // A later scope may end before an earlier one, so both the end and the width can only
        // grow.
        pending.end = std::max(pending.end, end);
        pending.rect.width = std::max(pending.rect.width, x1 - pending.rect.x);
        pending.merged += 1;
        return;
    }
    FlushInto(pending, bars);
    pending.lane = lane;
    pending.row = row;
    pending.name = name;
    pending.gpu = gpu;
    pending.begin = begin;
    pending.end = end;
    pending.merged = 1;
    pending.rect = fgui::Rect{x0, y, bw, ProfileTimeline::kBarHeight};
    pending.open = true;
}

// ProfileTimeline::PlaceAt into a row's own bars; the bar's y is left for the
// caller, which knows it only once every lane's rows are counted.
[[gnu::always_inline]] inline void PlaceInRow(ProfileTimeline::RowScratch& row, fgui::Rect const& plot, u32 lane,
                                              u32 depth, u32 name, bool gpu, u64 begin, u64 end, float x0, float x1)
{
    PlaceBar(row.pending, row.bars, plot, lane, depth, name, gpu, begin, end, x0, x1, 0.0f);
}

// The open pending bar of the row placed last, its growing fields held in
// registers: a run of narrow scopes in one row merges without a store and
// reload of the bar per scope.
struct HeldPending
{
    ProfileTimeline::Pending* bar = nullptr;
    float x = 0.0f;
    float width = 0.0f;
    u64 end = 0;
    u32 merged = 0;

    // While a run is held, the width, end and count stored in the bar are out of date; Settle must
    // run before anything else reads them or the bar's storage moves. A closed run is not held,
    // which is the case after a wide bar.
    void Hold(ProfileTimeline::Pending& pending)
    {
        if (!pending.open)
            return;
        bar = &pending;
        x = pending.rect.x;
        width = pending.rect.width;
        end = pending.end;
        merged = pending.merged;
    }

    // Writes back what a merge can change. The left edge is not among it, since a run keeps the x
    // of its first scope. Clearing the pointer makes a second call harmless.
    void Settle()
    {
        if (bar == nullptr)
            return;
        bar->rect.width = width;
        bar->end = end;
        bar->merged = merged;
        bar = nullptr;
    }
};

// What PlaceScopes needs of the view: the plot, and ticks to x by product.
struct TickView
{
    fgui::Rect plot;
    double begin = 0.0;
    double perTick = 0.0;
};

// Places a thread's scopes from `from` on into their rows, until one that is
// drawn needs a row not made yet: returns that scope's index, or `count`.
usize PlaceScopes(ScopeEvent const* events, usize count, usize from, ProfileTimeline::RowScratch* rows, usize rowCount,
                  TickView view, u32 lane, u32 drawn, u32& deepestOut)
{
    float const left = view.plot.x;
    float const width = view.plot.width;
    float const right = left + width;
    u32 deepest = deepestOut;
    HeldPending hot;
    usize i = from;
    for (; i < count; ++i)
    {
        ScopeEvent const& event = events[i];
        u32 const depth = event.depth;
        // Counted before any scope is skipped, so hidden rows of a folded lane and scopes outside
        // the view still count. The lane's height thus does not change while the view pans or
        // zooms.
        deepest = std::max(deepest, depth);
        if (depth >= drawn)
            continue;
        u64 const begin = event.startTicks;
        u64 const end = event.endTicks;
        // Has to stay the same arithmetic as xOf in Compute and XAt, or bars placed by the
        // different paths would not line up with each other and with the ruler.
        float const x1 = left + static_cast<float>((static_cast<double>(end) - view.begin) * view.perTick) * width;
        float const x0 = left + static_cast<float>((static_cast<double>(begin) - view.begin) * view.perTick) * width;
        if (x1 < left || x0 > right)
            continue;
        if (depth >= rowCount) // rowCount never exceeds kDirectRows
            break;
        // The held run is compared by address: it matches only when this scope falls in the same
        // row as the one placed just before. A scope in another row settles it.
        ProfileTimeline::Pending& pending = rows[depth].pending;
        // PlaceBar's merge, on the held fields.
        if (&pending == hot.bar && x1 - x0 < ProfileTimeline::kMinBarWidth &&
            x0 - (hot.x + hot.width) <= ProfileTimeline::kMergeGap)
        {
            hot.end = std::max(hot.end, end);
            hot.width = std::max(hot.width, x1 - hot.x);
            hot.merged += 1;
            continue;
        }
        // PlaceInRow reads the stored bar to merge with it or to flush it, so the held values must
        // be back in place before the call.
        hot.Settle();
        PlaceInRow(rows[depth], view.plot, lane, depth, event.nameId, false, begin, end, x0, x1);
        hot.Hold(pending);
    }
    // Also reached when the loop stops early. The caller may then resize the rows and move them in
    // memory, so no pointer into them may stay held.
    hot.Settle();
    deepestOut = deepest;
    return i;
}

double TimelineFrequency(IProfileSource const* source)
{
    return source != nullptr && source->TickFrequency() != 0 ? static_cast<double>(source->TickFrequency()) : 1.0;
}

} // namespace

ProfileTimeline::ProfileTimeline()
{
    SetTag(u8"profiletimeline");
    SetTabFocusable(false);
}

ProfileTimeline::~ProfileTimeline() = default;

// The static is built on the first call and shared afterwards. Asking for the base's type while
// building ensures that the base's data exists first.
core::TypeInfo const& ProfileTimeline::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ProfileTimeline> builder("ProfileTimeline", "rtti::profiler::gui", &ProfilerWidget::StaticType());
        builder.creator = core::TypeBuilder<ProfileTimeline>::Creator();
        return builder.Build();
    }();
    return data.info;
}

// The label column takes its 128 px first. Content 600 px wide at x 10 leaves a plot at 138 that
// is 472 px wide; content narrower than the column leaves a plot of width 0, for which Compute
// makes no lanes or bars.
fgui::Rect ProfileTimeline::PlotBounds() const
{
    fgui::Rect const content = GetContentBounds();
    float const label = std::min(content.width, kLabelWidth);
    return fgui::Rect{content.x + label, content.y, std::max(0.0f, content.width - label), content.height};
}

// The inverse of XAt, also for points outside the plot, which give ticks outside the view. With a
// plot at 128 that is 800 px wide and a view from 0 to 1000, x 328 is a quarter of the way and
// gives tick 250. The minimum width of 1 avoids dividing by zero.
double ProfileTimeline::TickAt(float px) const
{
    fgui::Rect const plot = PlotBounds();
    float const fraction = (px - plot.x) / std::max(1.0f, plot.width);
    return m_viewBegin + static_cast<double>(fraction) * (m_viewEnd - m_viewBegin);
}

// Does not clamp, so ticks outside the view land outside the plot and callers clip or skip them.
// It divides by the view's span, which must therefore not be 0.
float ProfileTimeline::XAt(double t) const
{
    fgui::Rect const plot = PlotBounds();
    // By the span's reciprocal, as Compute places the bars: the same x for the same tick.
    return plot.x + static_cast<float>((t - m_viewBegin) * (1.0 / (m_viewEnd - m_viewBegin))) * plot.width;
}

// At 10,000,000 ticks a second this is 10 ticks. The floor of 1e-9 covers a frequency of 0, so
// that the span ZoomTo and ZoomAt ask for stays above zero.
double ProfileTimeline::MinSpan() const
{
    IProfileSource const* source = Source();
    if (source == nullptr)
        return 1.0;
    return std::max(1e-9, static_cast<double>(source->TickFrequency()) / 1e6);
}

u64 ProfileTimeline::RoundTick(double t)
{
    // Written as a negated comparison so that NaN ends up here as well.
    if (!(t > 0.0))
        return 0;
    t += 0.5;
    // Tested before the cast, because converting a double that does not fit into u64 is undefined.
    // The limit is 2^64 itself, which a double holds exactly, unlike the largest u64.
    if (t >= 18446744073709551616.0)
        return ~u64(0);
    return static_cast<u64>(t);
}

// Returns the thread's lane, inserting it at its sorted place if it is new. An insertion can move
// the other lanes, so the reference must not be kept over another call. The order matters beyond
// looks: Compute finds lanes by binary search on the thread number.
ProfileTimeline::Lane& ProfileTimeline::LaneFor(u32 thread, IProfileSource const& source) const
{
    // Lanes are kept in ascending thread order: the first not below is found by halving.
    usize at = static_cast<usize>(
        std::lower_bound(m_lanes.begin(), m_lanes.end(), thread, [](Lane const& lane, u32 t) { return lane.thread < t; }) -
        m_lanes.begin());
    if (at < m_lanes.Size() && m_lanes[at].thread == thread)
        return m_lanes[at];
    Lane lane;
    lane.thread = thread;
    for (ThreadInfo const& info : source.Threads())
        if (info.index == thread)
            lane.name = core::String(info.name.View());
    // Threads the source does not list, or lists without a name, are shown by number, such as
    // "Thread 7".
    if (lane.name.IsEmpty())
        core::FormatToV(lane.name, u8"Thread {}", thread);
    m_lanes.Insert(at, std::move(lane));
    return m_lanes[at];
}

void ProfileTimeline::Place(Pending& pending, u32 lane, u32 row, u32 name, bool gpu, u64 begin, u64 end) const
{
    PlaceAt(pending, PlotBounds(), lane, row, name, gpu, begin, end, XAt(static_cast<double>(begin)),
            XAt(static_cast<double>(end)));
}

void ProfileTimeline::PlaceAt(Pending& pending, fgui::Rect const& plot, u32 lane, u32 row, u32 name, bool gpu, u64 begin,
                              u64 end, float x0, float x1) const
{
    if (x1 < plot.x || x0 > plot.x + plot.width)
        return;
    // The lane's y must already be set when this runs. The extra pixel centres a 16 px bar in its
    // 18 px row: row 2 of a lane at y 42 gives 42 + 36 + 1 = 79.
    float const by = m_lanes[lane].y + static_cast<float>(row) * kRowHeight + 1.0f;
    PlaceBar(pending, m_bars, plot, lane, row, name, gpu, begin, end, x0, x1, by);
}

void ProfileTimeline::Flush(Pending& pending) const
{
    FlushInto(pending, m_bars);
}

// Works in a fixed order: lanes from the thread lists, fold states, bars into per-row scratch,
// lane positions, the bars' y, frame edges, and last the hovered bar. The lane positions have to
// wait for the scope pass, as that pass finds out how many rows each lane has.
void ProfileTimeline::Compute() const
{
    fgui::Rect const content = GetContentBounds();
    if (!m_dirty && m_viewBegin == m_cachedBegin && m_viewEnd == m_cachedEnd && m_laneScroll == m_cachedScroll &&
        content.width == m_cachedSize.x && content.height == m_cachedSize.y)
        return;
    // The flag and the cached values are updated before the work starts. BarAt, called at the end,
    // calls Compute again, and that inner call must find the layout current and return instead of
    // recursing.
    m_dirty = false;
    m_cachedBegin = m_viewBegin;
    m_cachedEnd = m_viewEnd;
    m_cachedScroll = m_laneScroll;
    m_cachedSize = core::Float2{content.width, content.height};
    m_lanes.Clear();
    m_bars.Clear();
    m_frameEdges.Clear();
    // The hovered bar is an index into m_bars, which has just been emptied. It is looked up again
    // at the end.
    m_hovered = -1;
    ProfileFocus const* focus = GetProfileFocus();
    IProfileSource const* source = Source();
    fgui::Rect const plot = PlotBounds();
    if (focus == nullptr || source == nullptr || focus->Frames().empty || !(plot.width > 0.0f))
        return;
    FrameRange const range = focus->Frames();

    // The lanes first, from the thread lists alone; their rows come with the
    // one pass over the scopes below.
    u64 gpuRows = 0;
    bool anyGpu = false;
    ForTimelineFrames(*source, range,
                      [&](FrameRecord const& record)
                      {
                          for (ThreadFrame const& thread : record.threads)
                              if (!thread.events.IsEmpty())
                                  LaneFor(thread.thread, *source);
                          for (GpuPassEvent const& pass : record.gpuPasses)
                              gpuRows = std::max(gpuRows, u64(pass.depth) + 1);
                          anyGpu = anyGpu || !record.gpuPasses.IsEmpty();
                      });
    // The GPU lane is added after all thread lanes, so its index is laneCount - 1 and the search
    // over threads can leave it out. Its rows are final at this point, while those of thread lanes
    // are still to be counted.
    if (anyGpu)
    {
        Lane lane;
        lane.name = core::String(u8"GPU");
        lane.gpu = true;
        lane.thread = kGpuLane;
        lane.rows = std::max(1u, TimelineRows(gpuRows));
        m_lanes.PushBack(std::move(lane));
    }
    usize const laneCount = m_lanes.Size();
    usize const threadLanes = anyGpu ? laneCount - 1 : laneCount;
    // Must come before the scope pass, which places only the first row of a folded lane.
    for (Lane& lane : m_lanes)
        lane.folded = IsFolded(lane.thread);

    // The scratch grows but does not shrink. Entries past laneCount may hold bars of an earlier
    // layout, which is why the loops over it stop at laneCount.
    if (m_laneScratch.Size() < laneCount)
        m_laneScratch.Resize(laneCount);
    for (usize k = 0; k < laneCount; ++k)
    {
        // An index can stand for a different thread than in the last layout, so leftover bars and
        // open runs must go before new scopes arrive.
        for (RowScratch& row : m_laneScratch[k].rows)
        {
            row.pending.open = false;
            row.bars.Clear();
        }
        m_laneScratch[k].deep.Clear();
    }

    // One pass over the scopes: each row's bars are placed as its scopes go
    // by, in frame and record order, so that no scope is copied or grouped
    // (rows of kDirectRows or deeper, which a real capture hardly has, are
    // gathered and placed after the others). A lane's rows count every
    // depth; only a folded lane's first row is drawn. A depth of 0xFFFFFFFF
    // is past the row count's limit and never drawn.
    float const right = plot.x + plot.width;
    double const viewBegin = m_viewBegin;
    // By the span's reciprocal: a division per end cost a tenth of the pass.
    double const perTick = 1.0 / (m_viewEnd - m_viewBegin);
    auto xOf = [&](u64 t) { return plot.x + static_cast<float>((static_cast<double>(t) - viewBegin) * perTick) * plot.width; };
    TickView const view{plot, viewBegin, perTick};
    // Places one scope where the rows may have to grow: GPU passes, and the thread scopes at which
    // PlaceScopes stops. Growing can move the rows, so pointers to them must be fetched again
    // afterwards. Scopes outside the plot are dropped before a row is made for them.
    auto place = [&](LaneScratch& scratch, u32 lane, u32 depth, u32 name, bool gpu, u64 begin, u64 end)
    {
        float const x1 = xOf(end);
        if (x1 < plot.x)
            return;
        float const x0 = xOf(begin);
        if (x0 > right)
            return;
        if (depth < kDirectRows)
        {
            if (depth >= scratch.rows.Size())
                scratch.rows.Resize(usize(depth) + 1);
            PlaceInRow(scratch.rows[depth], plot, lane, depth, name, gpu, begin, end, x0, x1);
            return;
        }
        Bar bar;
        bar.lane = lane;
        bar.row = depth;
        bar.name = name;
        bar.gpu = gpu;
        bar.begin = begin;
        bar.end = end;
        // The rect holds x0 and x1 until the bar is placed.
        bar.rect = fgui::Rect{x0, 0.0f, x1, 0.0f};
        scratch.deep.PushBack(bar);
    };
    ForTimelineFrames(*source, range,
                      [&](FrameRecord const& record)
                      {
                          for (ThreadFrame const& thread : record.threads)
                          {
                              if (thread.events.IsEmpty())
                                  continue;
                              Lane* const lanesBegin = m_lanes.Data();
                              Lane* const threadsEnd = lanesBegin + threadLanes;
                              Lane* found = std::lower_bound(lanesBegin, threadsEnd, thread.thread,
                                                             [](Lane const& l, u32 t) { return l.thread < t; });
                              if (found == threadsEnd || found->thread != thread.thread)
                                  continue;
                              u32 const lane = static_cast<u32>(found - lanesBegin);
                              LaneScratch& scratch = m_laneScratch[lane];
                              // The unfolded limit is the largest u32 and the test is depth >=
                              // drawn, so a depth of 0xFFFFFFFF stays out even here.
                              u32 const drawn = found->folded ? 1u : 0xFFFFFFFFu;
                              u32 deepest = 0;
                              ScopeEvent const* const events = thread.events.Data();
                              usize const count = thread.events.Size();
                              usize i = 0;
                              // The rows' address and count are read afresh on each turn, since
                              // place may have changed both. With no rows yet and depths 0, 1, 0,
                              // the first call stops at index 0, the second at index 1, and the
                              // third runs to the end.
                              while ((i = PlaceScopes(events, count, i, scratch.rows.Data(), scratch.rows.Size(), view,
                                                      lane, drawn, deepest)) < count)
                              {
                                  // Stepping past the scope guarantees progress. One at
                                  // kDirectRows or deeper goes to the deep list and makes no row,
                                  // so without the step the loop would stop at it again for ever.
                                  ScopeEvent const& event = events[i++];
                                  place(scratch, lane, event.depth, event.nameId, false, event.startTicks,
                                        event.endTicks);
                              }
                              // The largest count over all frames wins. A folded lane keeps its
                              // true count as well, although its height is that of one row.
                              found->rows = std::max(found->rows, TimelineRows(u64(deepest) + 1));
                          }
                          if (anyGpu)
                          {
                              u32 const lane = static_cast<u32>(laneCount - 1);
                              u32 const rows = m_lanes[lane].folded ? 1u : m_lanes[lane].rows;
                              for (GpuPassEvent const& pass : record.gpuPasses)
                                  if (pass.depth < rows)
                                      place(m_laneScratch[lane], lane, pass.depth, pass.nameId, true, pass.startTicks,
                                            pass.endTicks);
                          }
                      });

    // With the content at y 0 and no scroll, the first lane starts at 36 + 6 = 42. If it has three
    // rows it is 54 px high, and the next starts at 42 + 54 + 6 = 102.
    float top = content.y + kHeaderHeight + kLaneGap - m_laneScroll;
    for (Lane& lane : m_lanes)
    {
        lane.y = top;
        lane.height = lane.folded ? kRowHeight : static_cast<float>(lane.rows) * kRowHeight;
        top += lane.height + kLaneGap;
    }

    // The rows one after another, each lane's from the top; a bar's y is its
    // lane's, known only now.
    for (usize k = 0; k < laneCount; ++k)
    {
        LaneScratch& scratch = m_laneScratch[k];
        float const laneY = m_lanes[k].y;
        for (usize d = 0; d < scratch.rows.Size(); ++d)
        {
            RowScratch& row = scratch.rows[d];
            // Ends the row's last narrow run, which no later scope has closed. Without it those
            // scopes would be missing from the layout.
            FlushRow(row);
            float const by = laneY + static_cast<float>(d) * kRowHeight + 1.0f;
            for (Bar bar : row.bars)
            {
                bar.rect.y = by;
                m_bars.PushBack(bar);
            }
        }
        if (scratch.deep.IsEmpty())
            continue;
        core::Array<Bar> sorted;
        // The loop below takes neighbouring entries of equal depth as one row, so the entries of
        // scratch.deep have to be grouped by row first.
        scratch.deep.Sort([](Bar const& a, Bar const& b) { return a.row < b.row; }, sorted);
        usize i = 0;
        while (i < scratch.deep.Size())
        {
            u32 const row = scratch.deep[i].row;
            // Starts a new run for each row, so that narrow scopes of different depths cannot
            // merge into one bar.
            Pending pending;
            for (; i < scratch.deep.Size() && scratch.deep[i].row == row; ++i)
            {
                Bar const& bar = scratch.deep[i];
                // The rect's width still holds the scope's x1 here, not a width. The lane's y is
                // known by now, so PlaceAt can write finished bars straight into m_bars.
                PlaceAt(pending, plot, static_cast<u32>(k), row, bar.name, bar.gpu, bar.begin, bar.end, bar.rect.x,
                        bar.rect.width);
            }
            Flush(pending);
        }
    }

    double const freq = TimelineFrequency(source);
    ForTimelineFrames(*source, range,
                      [&](FrameRecord const& record)
                      {
                          float const x0 = XAt(static_cast<double>(record.startTicks));
                          float const x1 = XAt(static_cast<double>(record.endTicks));
                          float const ms = static_cast<float>(
                              (static_cast<double>(record.endTicks) - static_cast<double>(record.startTicks)) * 1000.0 / freq);
                          // Keeps frames that touch the plot at all. Their edges stay unclipped,
                          // since OnDraw tells from them where a frame really starts and ends.
                          if (x1 >= plot.x && x0 <= right)
                              m_frameEdges.PushBack(FrameEdge{record.number, x0, x1, ms});
                      });

    // The bars may have moved under a pointer that stands still, so the hovered one is found again
    // from the last known point.
    if (m_hovering && m_hoverPoint.y >= content.y + kHeaderHeight)
    {
        Bar const* hit = BarAt(m_hoverPoint);
        m_hovered = hit != nullptr ? static_cast<i32>(hit - m_bars.Data()) : -1;
    }
}

// The span refers to m_lanes itself and is good until the next rebuild; Bars and FrameEdges hand
// out theirs on the same terms. Copy what has to outlast a change of view, folding or data.
core::Span<ProfileTimeline::Lane const> ProfileTimeline::Lanes() const
{
    Compute();
    return core::Span<Lane const>(m_lanes.Data(), m_lanes.Size());
}

core::Span<ProfileTimeline::Bar const> ProfileTimeline::Bars() const
{
    Compute();
    return core::Span<Bar const>(m_bars.Data(), m_bars.Size());
}

core::Span<ProfileTimeline::FrameEdge const> ProfileTimeline::FrameEdges() const
{
    Compute();
    return core::Span<FrameEdge const>(m_frameEdges.Data(), m_frameEdges.Size());
}

ProfileTimeline::Bar const* ProfileTimeline::Hovered() const
{
    Compute();
    if (m_hovered < 0 || static_cast<usize>(m_hovered) >= m_bars.Size())
        return nullptr;
    return &m_bars[static_cast<usize>(m_hovered)];
}

// Searches from the end, so that of overlapping bars the one painted last is found. One pixel of
// slack on both sides makes thin bars easier to hit: a 1 px bar at x 100 answers from 99 to 102.
// Bars are 16 px high in rows of 18, so points between two rows hit nothing.
ProfileTimeline::Bar const* ProfileTimeline::BarAt(core::Float2 p) const
{
    Compute();
    if (p.y < GetContentBounds().y + kHeaderHeight)
        return nullptr;
    for (usize i = m_bars.Size(); i > 0; --i)
    {
        fgui::Rect const& r = m_bars[i - 1].rect;
        if (p.x >= r.x - 1.0f && p.x <= r.x + std::max(1.0f, r.width) + 1.0f && p.y >= r.y && p.y < r.y + r.height)
            return &m_bars[i - 1];
    }
    return nullptr;
}

// The gap below a lane belongs to it: a lane at y 42 that is 18 px high answers from 42 up to, but
// not including, 66. The x is not looked at, and neither is the ruler, so callers must rule out
// points in the header first.
i32 ProfileTimeline::LaneAt(core::Float2 p) const
{
    Compute();
    for (usize i = 0; i < m_lanes.Size(); ++i)
        if (p.y >= m_lanes[i].y && p.y < m_lanes[i].y + m_lanes[i].height + kLaneGap)
            return static_cast<i32>(i);
    return -1;
}

// A merged bar carries the name of its first scope only, so it does not count as chosen even when
// that name is. The GPU flag is compared too, as the name alone does not settle the match.
bool ProfileTimeline::IsChosen(Bar const& bar) const
{
    ProfileFocus const* focus = GetProfileFocus();
    return bar.merged == 0 && focus != nullptr && focus->Name().Is(bar.name, bar.gpu);
}

float ProfileTimeline::LanesHeight() const
{
    Compute();
    // Starts with the gap above the first lane. Lanes of 54 and 18 px give 6 + 60 + 24 = 90.
    float height = kLaneGap;
    for (Lane const& lane : m_lanes)
        height += lane.height + kLaneGap;
    return height;
}

// Returns false and leaves both outputs untouched when there is no frame to measure.
bool ProfileTimeline::FramesSpan(u64& first, u64& last) const
{
    ProfileFocus const* focus = GetProfileFocus();
    IProfileSource const* source = Source();
    if (focus == nullptr || source == nullptr || focus->Frames().empty)
        return false;
    bool found = false;
    u64 lo = 0;
    u64 hi = 0;
    ForTimelineFrames(*source, focus->Frames(),
                      [&](FrameRecord const& record)
                      {
                          if (!found)
                          {
                              lo = record.startTicks;
                              hi = record.endTicks;
                              found = true;
                          }
                          lo = std::min(lo, record.startTicks);
                          hi = std::max(hi, record.endTicks);
                          // A GPU pass can end after the frame that recorded it, so the passes may
                          // extend the end; the start comes from the frames alone.
                          for (GpuPassEvent const& pass : record.gpuPasses)
                              hi = std::max(hi, pass.endTicks);
                      });
    if (!found)
        return false;
    first = lo;
    last = hi;
    return true;
}

// Reads the source directly and needs no layout, so folding and the view play no part. The bars'
// lane index and rect stay at their defaults and must not be used for drawing.
core::Array<ProfileTimeline::Bar> ProfileTimeline::AllBarsOf(Lane const& lane) const
{
    core::Array<Bar> bars;
    ProfileFocus const* focus = GetProfileFocus();
    IProfileSource const* source = Source();
    if (focus == nullptr || source == nullptr || focus->Frames().empty)
        return bars;
    ForTimelineFrames(*source, focus->Frames(),
                      [&](FrameRecord const& record)
                      {
                          Bar bar;
                          if (lane.gpu)
                          {
                              bar.gpu = true;
                              for (GpuPassEvent const& pass : record.gpuPasses)
                              {
                                  bar.row = pass.depth;
                                  bar.name = pass.nameId;
                                  bar.begin = pass.startTicks;
                                  bar.end = pass.endTicks;
                                  bars.PushBack(bar);
                              }
                              return;
                          }
                          for (ThreadFrame const& thread : record.threads)
                          {
                              if (thread.thread != lane.thread)
                                  continue;
                              for (ScopeEvent const& event : thread.events)
                              {
                                  bar.row = event.depth;
                                  bar.name = event.nameId;
                                  bar.begin = event.startTicks;
                                  bar.end = event.endTicks;
                                  bars.PushBack(bar);
                              }
                          }
                      });
    return bars;
}

bool ProfileTimeline::IsFolded(u32 thread) const
{
    return std::find(m_folded.begin(), m_folded.end(), thread) != m_folded.end();
}

// Folds are kept by thread number, with kGpuLane for the GPU lane, so they survive rebuilds that
// change the lane indices. A thread is added at most once, so one removal unfolds it. Compute does
// not compare the fold list with a cached copy, hence the explicit m_dirty.
void ProfileTimeline::SetFolded(u32 thread, bool folded)
{
    u32* at = std::find(m_folded.begin(), m_folded.end(), thread);
    if (folded && at == m_folded.end())
        m_folded.PushBack(thread);
    else if (!folded && at != m_folded.end())
        m_folded.RemoveAt(static_cast<usize>(at - m_folded.begin()));
    m_dirty = true;
    Invalidate();
}

// Navigation ----------------------------------------------------------------

float ProfileTimeline::ClampScroll(float s) const
{
    // The furthest scroll puts the end of the lanes at the bottom of the view: with 500 px of
    // lanes and content 336 px high, 300 px are visible and the limit is 200. Lanes that fit
    // entirely give 0.
    float const maxScroll = std::max(0.0f, LanesHeight() - (GetContentBounds().height - kHeaderHeight));
    return s < 0.0f ? 0.0f : std::min(maxScroll, s);
}

// Without frames the view falls back to 0 to 1, a span that XAt can still divide by. m_dirty is
// not needed, as Compute notices the changed view itself.
void ProfileTimeline::FitView()
{
    m_laneScroll = 0.0f;
    u64 first = 0;
    u64 last = 0;
    if (FramesSpan(first, last))
        ZoomTo(static_cast<double>(first), static_cast<double>(last));
    else
    {
        m_viewBegin = 0.0;
        m_viewEnd = 1.0;
        Invalidate();
    }
}

// Adds 1% of the span on both sides: 0 to 1000 becomes -10 to 1010. A range below the minimum is
// widened to the right from a. With a minimum of 10 ticks, 100 to 104 becomes 99.9 to 110.1.
void ProfileTimeline::ZoomTo(double a, double b)
{
    double const s = std::max(MinSpan(), b - a);
    double const margin = 0.01 * s;
    m_viewBegin = a - margin;
    m_viewEnd = a + s + margin;
    Invalidate();
}

// Keeps the tick under x where it is. With a plot at 128 that is 800 px wide, a view from 0 to
// 1000 and x 328, a factor of 2 gives t 250, s 500 and f 0.25, so the view becomes 125 to 625 and
// 250 is still a quarter of the way in. The tick must be read before the view changes. Zero,
// negative and NaN factors are ignored.
void ProfileTimeline::ZoomAt(float x, float factor)
{
    if (!(factor > 0.0f))
        return;
    double const t = TickAt(x);
    double const s = std::max(MinSpan(), (m_viewEnd - m_viewBegin) / static_cast<double>(factor));
    fgui::Rect const plot = PlotBounds();
    double const f = static_cast<double>((x - plot.x) / std::max(1.0f, plot.width));
    m_viewBegin = t - f * s;
    m_viewEnd = m_viewBegin + s;
    Invalidate();
}

void ProfileTimeline::ZoomToLane(Lane const& lane)
{
    core::Array<Bar> const bars = AllBarsOf(lane);
    if (bars.IsEmpty())
        return;
    u64 lo = bars[0].begin;
    u64 hi = bars[0].end;
    for (Bar const& bar : bars)
    {
        lo = std::min(lo, bar.begin);
        hi = std::max(hi, bar.end);
    }
    ZoomTo(static_cast<double>(lo), static_cast<double>(hi));
}

// The content follows the pointer, so moving right shows earlier ticks: 80 px on an 800 px plot
// turn a view from 0 to 1000 into -100 to 900. Time may be panned without limit, while the lanes
// stop at the ends of their scroll range.
void ProfileTimeline::PanBy(float dx, float dy)
{
    double const shift = (m_viewEnd - m_viewBegin) * static_cast<double>(dx / std::max(1.0f, PlotBounds().width));
    m_viewBegin -= shift;
    m_viewEnd -= shift;
    m_laneScroll = ClampScroll(m_laneScroll - dy);
    Invalidate();
}

void ProfileTimeline::ScrollLanes(float d)
{
    m_laneScroll = ClampScroll(m_laneScroll + d);
    Invalidate();
}

// The start stays fixed for the movement threshold, the span's anchor and the click position; the
// last point advances with each pan step.
void ProfileTimeline::BeginDrag(Drag kind, core::Float2 p)
{
    m_drag = kind;
    m_dragStart = p;
    m_dragLast = p;
}

void ProfileTimeline::Hover()
{
    i32 index = -1;
    if (m_hovering)
        if (Bar const* bar = BarAt(m_hoverPoint))
            index = static_cast<i32>(bar - m_bars.Data());
    // BarAt may have rebuilt the layout and updated m_hovered on the way, so the comparison must
    // come after it. A repaint is asked for only when the hovered bar differs.
    if (index != m_hovered)
    {
        m_hovered = index;
        Invalidate();
    }
}

void ProfileTimeline::OnMouseDown(fgui::MouseEvent const& event)
{
    core::Float2 const p = Local(event.m_position);
    // The middle button pans at once, wherever it is pressed, with no movement threshold, as it
    // has no click action to be told apart from.
    if (event.m_button == fgui::MouseButton::Middle)
    {
        event.m_stopped = true;
        BeginDrag(Drag::Pan, p);
        return;
    }
    if (event.m_button != fgui::MouseButton::Left)
        return;
    event.m_stopped = true;
    fgui::Rect const content = GetContentBounds();
    fgui::Rect const plot = PlotBounds();
    bool const header = p.y < content.y + kHeaderHeight;
    if (p.x < plot.x)
    {
        if (header)
        {
            FitView();
            return;
        }
        i32 const i = LaneAt(p);
        if (i < 0)
            return;
        // A copy, because the lane in m_lanes is lost at the next rebuild, which the calls below
        // bring about.
        Lane const lane = m_lanes[static_cast<usize>(i)];
        // Tested before the fold arrow, so the second press of a double click on the arrow zooms
        // to the lane instead of toggling the fold again.
        if (event.m_clickCount == 2)
            ZoomToLane(lane);
        else if (p.x < plot.x - kLabelWidth + 18.0f)
            SetFolded(lane.thread, !lane.folded);
        return;
    }
    if (header)
    {
        BeginDrag(Drag::RulerPress, p);
        return;
    }
    // Returns without beginning a drag, so the release that follows this press does not also
    // choose or clear a name.
    if (event.m_clickCount == 2)
    {
        Bar const* bar = BarAt(p);
        if (bar == nullptr)
            FitView();
        else
            ZoomTo(static_cast<double>(bar->begin), static_cast<double>(bar->end));
        return;
    }
    // Not yet decided: OnMouseMove turns the press into a pan once the pointer has moved far
    // enough, and otherwise OnMouseUp treats it as a click.
    BeginDrag(Drag::Press, p);
}

void ProfileTimeline::OnMouseMove(fgui::MouseEvent const& event)
{
    core::Float2 const p = Local(event.m_position);
    m_hoverPoint = p;
    m_hovering = true;
    bool const moved = std::fabs(p.x - m_dragStart.x) >= 3.0f || std::fabs(p.y - m_dragStart.y) >= 3.0f;
    // m_dragLast is still the press point when a press turns into a pan, so the distance below the
    // threshold is made up. Pressed at x 200, a move to 202 does nothing and the next to 204 pans
    // by the full 4 px.
    auto panStep = [&]
    {
        PanBy(p.x - m_dragLast.x, p.y - m_dragLast.y);
        m_dragLast = p;
    };
    auto spanStep = [&]
    {
        // The ends are passed in drag order, so dragging left hands over the later tick first. The
        // view can begin below tick 0 because of its margin, and RoundTick turns such points into
        // 0.
        if (ProfileFocus* focus = GetProfileFocus())
            focus->SetSpan(RoundTick(TickAt(m_dragStart.x)), RoundTick(TickAt(p.x)));
    };
    switch (m_drag)
    {
    case Drag::Press:
        if (moved)
        {
            m_drag = Drag::Pan;
            panStep();
        }
        break;
    case Drag::RulerPress:
        if (moved)
        {
            m_drag = Drag::SpanSelect;
            spanStep();
        }
        break;
    case Drag::Pan:
        panStep();
        break;
    case Drag::SpanSelect:
        spanStep();
        break;
    case Drag::None:
        break;
    }
    // Comes after the drag step, since a pan moves the bars under the pointer.
    Hover();
}

// A state still at Press or RulerPress means the pointer did not move far enough to drag, so the
// release counts as a click. On the ruler it clears the span. On the plot it chooses the name of
// the bar under the press point, or clears the name over empty space; a merged bar leaves the
// choice alone, having no single name.
void ProfileTimeline::OnMouseUp(fgui::MouseEvent const& event)
{
    if (event.m_button == fgui::MouseButton::Left)
    {
        ProfileFocus* focus = GetProfileFocus();
        if (m_drag == Drag::RulerPress && focus != nullptr)
            focus->ClearSpan();
        else if (m_drag == Drag::Press && focus != nullptr)
        {
            Bar const* bar = BarAt(m_dragStart);
            if (bar == nullptr)
                focus->ClearName();
            else if (bar->merged == 0)
                focus->ChooseName(bar->name, bar->gpu);
        }
        m_drag = Drag::None;
    }
    else if (event.m_button == fgui::MouseButton::Middle && m_drag == Drag::Pan)
        m_drag = Drag::None;
}

// Ends the drag without the click actions of OnMouseUp. What the drag has already done to the view
// or the span remains.
void ProfileTimeline::OnPointerCancel(fgui::MouseEvent const& event)
{
    (void)event;
    m_drag = Drag::None;
}

void ProfileTimeline::OnMouseLeave(fgui::MouseEvent const& event)
{
    ProfilerWidget::OnMouseLeave(event);
    // Has to be cleared along with the index, or the next rebuild would find a hovered bar again
    // from the old point.
    m_hovering = false;
    if (m_hovered != -1)
    {
        m_hovered = -1;
        Invalidate();
    }
}

void ProfileTimeline::OnMouseWheel(fgui::WheelEvent const& event)
{
    event.m_stopped = true;
    if ((event.m_modifiers & fgui::KeyModifier::Shift) != 0)
    {
        // One unit of wheel movement scrolls three rows, 54 px. The horizontal movement is used
        // when there is no vertical one, as some systems turn a wheel with Shift held into a
        // horizontal scroll.
        float const d = (event.m_delta.y != 0.0f ? event.m_delta.y : event.m_delta.x) * kRowHeight * 3.0f;
        m_laneScroll = ClampScroll(m_laneScroll - d);
        Invalidate();
        return;
    }
    if (event.m_delta.y == 0.0f)
        return;
    // One unit up zooms in by 1.25 and one down gives 0.8, so equal turns cancel out unless the
    // minimum span intervened. A very large negative movement can underflow to 0, which is
    // rejected before ZoomAt would divide by it.
    float const factor = std::pow(1.25f, event.m_delta.y);
    if (!(factor > 0.0f))
        return;
    ZoomAt(Local(event.m_position).x, factor);
}

fgui::Cursor ProfileTimeline::GetCursorNow() const
{
    return m_drag == Drag::Pan ? fgui::Cursor::Grabbing : ProfilerWidget::GetCursorNow();
}

core::StringView ProfileTimeline::GetTooltipText() const
{
    // The text is kept in a member because the returned view points into it; the next call
    // overwrites it.
    m_tooltip = core::String();
    Compute();
    Bar const* bar = Hovered();
    IProfileSource const* source = Source();
    if (bar == nullptr || source == nullptr)
        return ProfilerWidget::GetTooltipText();
    float const ms = static_cast<float>((static_cast<double>(bar->end) - static_cast<double>(bar->begin)) * 1000.0 /
                                        TimelineFrequency(source));
    core::String figure;
    AppendFixed(figure, ms, 3);
    if (bar->merged != 0)
        core::FormatToV(m_tooltip, u8"{} scopes too short to draw, {} ms in all: zoom in", bar->merged, figure);
    else
    {
        m_tooltip = core::String(source->NameOf(bar->name));
        core::FormatToV(m_tooltip, u8"  {} ms", figure);
    }
    return m_tooltip.View();
}

// Keeps the current view and just forces a new layout, since a different source can leave the
// view, scroll and size that Compute compares unchanged.
void ProfileTimeline::OnProfileSourceChanged()
{
    m_dirty = true;
    Invalidate();
}

void ProfileTimeline::OnProfileFramesChanged()
{
    // Needed although FitView sets the view: other frames may cover the same ticks, and Compute
    // would then see no difference and keep the old bars.
    m_dirty = true;
    FitView();
}

// The choice is looked up while drawing and does not affect where bars lie, so a repaint is enough
// and the layout stays.
void ProfileTimeline::OnProfileChoiceChanged()
{
    Invalidate();
}

} // namespace foundation::profiler::gui
