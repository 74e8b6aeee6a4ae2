/*
 * Folds recorded frames into a tree of call paths. Build walks the frame range, finds or creates a
 * root through Group for each thread with events and for the GPU, and hands the events to AddRuns,
 * which recovers the nesting from start times and depths and adds up times in nodes obtained from
 * Child. Self times and root order come last, once the totals are complete. Nodes refer to each
 * other by index because the node array can move as it grows.
 */
#include "Foundation/Profiler/Gui/ScopeTree.h"

#include "Foundation/Core/Text/Format.h"

#include <algorithm>

namespace foundation::profiler::gui
{

// Starts from an empty tree, so an empty or reversed range leaves no nodes. Frame numbers without
// a record are skipped.
void ScopeTree::Build(IProfileSource const& source, FrameRange range, MarkedSpan span)
{
    nodes.Clear();
    roots.Clear();
    frameTime = 0;
    if (range.empty || range.first > range.last)
        return;
    core::Array<u32> order;
    core::Array<u32> stack;
    core::Array<ScopeEvent> passes;
    // The end is tested at the bottom of the loop, so a range ending at the largest u64 still
    // stops instead of wrapping around.
    for (u64 f = range.first;; ++f)
    {
        if (FrameRecord const* record = source.Frame(f))
        {
            frameTime += Cut(record->startTicks, record->endTicks, span);
            for (ThreadFrame const& thread : record->threads)
            {
                if (thread.events.IsEmpty())
                    continue;
                u32 const root = Group(thread.thread, false, source);
                AddRuns(core::Span<ScopeEvent const>(thread.events.Data(), thread.events.Size()), root, false, span, order,
                        stack);
            }
            if (!record->gpuPasses.IsEmpty())
            {
                u32 const root = Group(0xFFFFFFFFu, true, source);
                // Passes are copied into scope events so that AddRuns can treat both kinds alike.
                passes.Clear();
                for (GpuPassEvent const& pass : record->gpuPasses)
                    passes.PushBack(ScopeEvent{pass.nameId, pass.depth, pass.startTicks, pass.endTicks});
                AddRuns(core::Span<ScopeEvent const>(passes.Data(), passes.Size()), root, true, span, order, stack);
            }
        }
        if (f == range.last)
            break;
    }
    // Self time is the total minus the direct children's totals: 100 with children of 30 and 50
    // leaves 20. The sum saturates rather than wraps, and the result stops at 0 if the children
    // add up to more. Roots receive no time of their own, so theirs stays 0.
    for (ScopeNode& node : nodes)
    {
        u64 inner = 0;
        for (u32 child : node.children)
            inner = inner + nodes[child].total < inner ? ~u64(0) : inner + nodes[child].total;
        node.self = node.total > inner ? node.total - inner : 0;
    }
    core::Array<u32> scratch;
    roots.Sort(
        [this](u32 a, u32 b)
        {
            ScopeNode const& x = nodes[a];
            ScopeNode const& y = nodes[b];
            if (x.gpu != y.gpu)
                return !x.gpu;
            return x.thread < y.thread;
        },
        scratch);
}

// Both branches compare before subtracting, since an unsigned difference would wrap. An interval
// from 100 to 200 with a span from 150 to 300 gives 50; one outside the span gives 0.
u64 ScopeTree::Cut(u64 start, u64 end, MarkedSpan span)
{
    if (span.marked)
    {
        u64 const s = std::max(start, span.begin);
        u64 const t = std::min(end, span.end);
        return t > s ? t - s : 0;
    }
    return end > start ? end - start : 0;
}

// Reuses the root across frames, so a thread's scopes accumulate in one place. A thread without a
// known name is labelled by its index, such as "Thread 5".
u32 ScopeTree::Group(u32 thread, bool gpu, IProfileSource const& source)
{
    for (u32 root : roots)
        if (nodes[root].gpu == gpu && nodes[root].thread == thread)
            return root;
    ScopeNode node;
    if (gpu)
        node.label = core::String(u8"GPU");
    else
    {
        for (ThreadInfo const& info : source.Threads())
            if (info.index == thread)
                node.label = core::String(info.name.View());
        if (node.label.IsEmpty())
            core::FormatToV(node.label, u8"Thread {}", thread);
    }
    node.gpu = gpu;
    node.root = true;
    node.thread = thread;
    // Seeded from the thread index, not the node's position, so that the table's remembered folds
    // survive a rebuild.
    node.pathHash = Mix(0x9e3779b97f4a7c15ull, gpu ? 0xFFFFFFFFull : u64(thread) + 1);
    u32 const index = static_cast<u32>(nodes.Size());
    nodes.PushBack(std::move(node));
    roots.PushBack(index);
    return index;
}

void ScopeTree::AddRuns(core::Span<ScopeEvent const> events, u32 root, bool gpu, MarkedSpan span, core::Array<u32>& order,
                        core::Array<u32>& stack)
{
    // Events are stored as they ended; by start, then depth, a parent comes
    // before everything nested in it.
    order.Clear();
    for (u32 i = 0; i < events.Size(); ++i)
        order.PushBack(i);
    core::Array<u32> scratch;
    order.Sort(
        [&events](u32 a, u32 b)
        {
            if (events[a].startTicks != events[b].startTicks)
                return events[a].startTicks < events[b].startTicks;
            return events[a].depth < events[b].depth;
        },
        scratch);
    stack.Clear();
    // Runs parallel to stack and holds each open event's depth plus one; the two must be pushed
    // and popped together.
    core::Array<u64> marks;
    for (u32 i : order)
    {
        ScopeEvent const& e = events[i];
        u64 const mark = u64(e.depth) + 1;
        // Closes whatever isn't shallower than this event. Depths 0, 1, 1, 0 get the parents root,
        // first, first, root. If a level is absent, as in 0 then 2, the event goes under the
        // nearest shallower one.
        while (!marks.IsEmpty() && marks.Back() >= mark)
        {
            marks.PopBack();
            stack.PopBack();
        }
        u32 const parent = stack.IsEmpty() ? root : stack.Back();
        u32 const node = Child(parent, e.nameId, gpu);
        u64 d = 0;
        bool counts = true;
        if (span.marked)
        {
            u64 const s = std::max(span.begin, e.startTicks);
            u64 const t = std::min(span.end, e.endTicks);
            // An event outside the span still gets a node and a place on the stack, so events
            // nested in it keep their full path; it just adds no call. Without a span, an event of
            // zero length does count as a call.
            counts = s < t;
            d = counts ? t - s : 0;
        }
        else
            d = e.endTicks > e.startTicks ? e.endTicks - e.startTicks : 0;
        if (counts)
        {
            // Taken only after Child has returned, because adding a node can move the array.
            ScopeNode& n = nodes[node];
            n.calls += 1;
            n.total += d;
            n.max = std::max(n.max, d);
        }
        stack.PushBack(node);
        marks.PushBack(mark);
    }
}

u32 ScopeTree::Child(u32 parent, u32 name, bool gpu)
{
    for (u32 child : nodes[parent].children)
        if (nodes[child].name == name)
            return child;
    ScopeNode node;
    node.name = name;
    node.gpu = gpu;
    node.thread = nodes[parent].thread;
    node.parent = static_cast<i32>(parent);
    node.depth = nodes[parent].depth + 1;
    node.pathHash = Mix(nodes[parent].pathHash, u64(name) + 1);
    u32 const index = static_cast<u32>(nodes.Size());
    nodes.PushBack(std::move(node));
    // The parent is looked up again by index, as the PushBack above may have moved it.
    nodes[parent].children.PushBack(index);
    return index;
}

// Chains the parent's hash with one more value, so the result depends on the order of the names in
// a path. Unsigned overflow wraps by definition and is part of the mixing.
u64 ScopeTree::Mix(u64 hash, u64 value)
{
    u64 x = hash ^ ((hash >> 2) + 0x9e3779b97f4a7c15ull + (hash << 6) + value);
    x = (x ^ (x >> 31)) * 0xbf58476d1ce4e5b9ull;
    return x ^ (x >> 29);
}

} // namespace foundation::profiler::gui
