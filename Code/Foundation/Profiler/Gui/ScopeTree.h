#pragma once
// The scope events of a range of frames folded into call paths: one root per
// thread and one for the GPU passes, and below them one node per distinct
// chain of names, with calls, total, self and longest time. A marked span
// counts only the part of each event inside it.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Profiler/Gui/ProfileFocus.h"

namespace foundation::profiler::gui
{

struct ScopeNode
{
    u32 name = 0;
    bool gpu = false;
    bool root = false;
    // Only roots carry one; other nodes show the source's name text.
    core::String label;
    // 0xFFFFFFFF under the GPU root.
    u32 thread = 0;
    i32 parent = -1;
    u32 depth = 0;
    u64 calls = 0;
    u64 total = 0;
    u64 self = 0;
    u64 max = 0;
    // Equal for the same path across builds.
    u64 pathHash = 0;
    core::Array<u32> children;
};

struct ScopeTree
{
    // Children always come after their parents.
    core::Array<ScopeNode> nodes;
    // Threads by ascending index, then the GPU root.
    core::Array<u32> roots;
    // The frames' summed duration, clipped to the span: the 100% of a table.
    u64 frameTime = 0;

    void Build(IProfileSource const& source, FrameRange range, MarkedSpan span);
    static u64 Cut(u64 start, u64 end, MarkedSpan span);
    u32 Group(u32 thread, bool gpu, IProfileSource const& source);
    void AddRuns(core::Span<ScopeEvent const> events, u32 root, bool gpu, MarkedSpan span, core::Array<u32>& order,
                 core::Array<u32>& stack);
    u32 Child(u32 parent, u32 name, bool gpu);
    static u64 Mix(u64 hash, u64 value);
};

} // namespace foundation::profiler::gui
