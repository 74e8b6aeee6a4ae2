/*
 * Builds scope trees from hand-made frames and checks their shape, times and hashes. A test fills
 * a FixedSource with names, threads and events, calls ScopeTree::Build with a frame range and a
 * marked span, then walks from tree.roots through child indices into tree.nodes. Those indices
 * belong to the latest Build and are looked up again after a rebuild, while pathHash stays the
 * same for the same path. A parent's event is pushed after its child's, so Build has to work out
 * the nesting from start and depth.
 */
#include "Foundation/Profiler/Gui/ScopeTree.h"

#include "../Fixtures/FixedSource.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::profiler::gui::testing
{
namespace
{

using profiler::testing::FixedSource;
using profiler::testing::Scope;

std::string TreeLabel(ScopeNode const& node)
{
    return std::string(reinterpret_cast<char const*>(node.label.Data()), node.label.Size());
}

// The child of `parent` named `name`, or -1.
i32 TreeChild(ScopeTree const& tree, u32 parent, u32 name)
{
    // Repeated calls of one path share a node, so a name occurs at most once among siblings and
    // the first match is the only one.
    for (u32 child : tree.nodes[parent].children)
        if (tree.nodes[child].name == name)
            return static_cast<i32>(child);
    return -1;
}

TEST(ScopeTree, NestsByStartThenDepthAndMergesRepeatedPaths)
{
    FixedSource source;
    source.AddThreadInfo("Main");
    u32 const a = source.Name("A");
    u32 const b = source.Name("B");
    u32 const c = source.Name("C");
    // Both frames hold the same scopes 100 ticks apart, so merging shows as doubled calls and
    // totals on one node instead of extra nodes.
    for (u64 f = 0; f < 2; ++f)
    {
        FrameRecord& frame = source.AddFrame(f, f * 100, f * 100 + 100);
        ThreadFrame& main = FixedSource::AddThread(frame, 0);
        // Stored as they closed: B (same start as A) before A, then C, then a
        // second A nested in C and C's own A.
        main.events.PushBack(Scope(b, 1, f * 100, f * 100 + 10));
        main.events.PushBack(Scope(a, 0, f * 100, f * 100 + 30));
        main.events.PushBack(Scope(a, 1, f * 100 + 40, f * 100 + 45));
        main.events.PushBack(Scope(c, 0, f * 100 + 35, f * 100 + 60));
    }
    ScopeTree tree;
    // Both ends of the range are included: frames 0 and 1 are read here, and {1, 1} further down
    // reads frame 1 alone. A default MarkedSpan cuts nothing off.
    tree.Build(source, FrameRange{0, 1, false}, MarkedSpan{});
    ASSERT_EQ(tree.roots.Size(), 1u);
    u32 const root = tree.roots[0];
    EXPECT_EQ(TreeLabel(tree.nodes[root]), "Main");
    ASSERT_EQ(tree.nodes[root].children.Size(), 2u);
    i32 const na = TreeChild(tree, root, a);
    i32 const nc = TreeChild(tree, root, c);
    ASSERT_GE(na, 0);
    ASSERT_GE(nc, 0);
    i32 const nb = TreeChild(tree, static_cast<u32>(na), b);
    ASSERT_GE(nb, 0) << "the equal-start child nests under its parent";
    i32 const nca = TreeChild(tree, static_cast<u32>(nc), a);
    ASSERT_GE(nca, 0) << "A under C is a path of its own";
    EXPECT_NE(nca, na);

    ScopeNode const& outer = tree.nodes[static_cast<u32>(na)];
    EXPECT_EQ(outer.calls, 2u);
    // A runs 30 ticks in each frame and B takes 10 of them: total is 2 * 30 = 60, self is 2 * (30
    // - 10) = 40, and max is the longest single call. The 5-tick A under C must not leak into
    // these.
    EXPECT_EQ(outer.total, 60u);
    EXPECT_EQ(outer.self, 40u);
    EXPECT_EQ(outer.max, 30u);
    EXPECT_EQ(outer.depth, 1u);
    EXPECT_EQ(tree.nodes[static_cast<u32>(nb)].depth, 2u);
    EXPECT_EQ(tree.nodes[static_cast<u32>(nca)].parent, nc);
    // A child's hash mixes its parent's hash with the name id plus one, so the two A nodes differ
    // although they share a name.
    EXPECT_EQ(tree.nodes[static_cast<u32>(nca)].pathHash, ScopeTree::Mix(tree.nodes[static_cast<u32>(nc)].pathHash, a + 1));
    EXPECT_EQ(tree.frameTime, 200u);
    for (usize i = 0; i < tree.nodes.Size(); ++i)
        for (u32 child : tree.nodes[i].children)
            EXPECT_GT(child, i) << "children follow their parents";

    // A rebuild gives the same hashes for the same paths.
    u64 const hash = tree.nodes[static_cast<u32>(nb)].pathHash;
    tree.Build(source, FrameRange{1, 1, false}, MarkedSpan{});
    u32 const again = static_cast<u32>(TreeChild(tree, static_cast<u32>(TreeChild(tree, tree.roots[0], a)), b));
    EXPECT_EQ(tree.nodes[again].pathHash, hash);
    EXPECT_EQ(tree.nodes[again].calls, 1u);
}

TEST(ScopeTree, AMarkedSpanCountsOnlyWhatLiesInsideYetKeepsTheNesting)
{
    struct Case
    {
        // The outer scope's range, set against a span of 15 to 30, and what its node must then
        // report.
        u64 start;
        u64 end;
        u64 calls;
        u64 total;
    };
    // Outer 10 to 20 keeps 15 to 20, which is 5 ticks, and 16 to 29 keeps all 13. Scopes that only
    // touch an edge, 30 to 40 and 5 to 15, count neither a call nor time.
    for (Case const c : {Case{10, 20, 1, 5}, Case{30, 40, 0, 0}, Case{5, 15, 0, 0}, Case{16, 29, 1, 13}})
    {
        FixedSource source;
        u32 const outer = source.Name("Outer");
        u32 const inner = source.Name("Inner");
        FrameRecord& frame = source.AddFrame(0, 0, 100);
        ThreadFrame& main = FixedSource::AddThread(frame, 0);
        // The inner scope lies inside the span whatever the outer's range.
        main.events.PushBack(Scope(inner, 1, 20, 25));
        main.events.PushBack(Scope(outer, 0, c.start, c.end));
        ScopeTree tree;
        tree.Build(source, FrameRange{0, 0, false}, MarkedSpan{15, 30, true});
        i32 const node = TreeChild(tree, tree.roots[0], outer);
        // The node must exist even with zero calls: the span limits what is counted, not which
        // nodes the tree has.
        ASSERT_GE(node, 0);
        EXPECT_EQ(tree.nodes[static_cast<u32>(node)].calls, c.calls) << c.start;
        EXPECT_EQ(tree.nodes[static_cast<u32>(node)].total, c.total) << c.start;
        // The inner event only nests when the outer one starts first.
        if (c.start <= 20)
        {
            EXPECT_GE(TreeChild(tree, static_cast<u32>(node), inner), 0) << c.start;
        }
        // The frame lasts 100 ticks, but its time is cut to the span as well: 30 - 15.
        EXPECT_EQ(tree.frameTime, 15u);
    }
    EXPECT_EQ(ScopeTree::Cut(10, 20, MarkedSpan{15, 30, true}), 5u);
    EXPECT_EQ(ScopeTree::Cut(30, 40, MarkedSpan{15, 30, true}), 0u);
    EXPECT_EQ(ScopeTree::Cut(30, 40, MarkedSpan{}), 10u);
}

TEST(ScopeTree, RootsSortThreadsThenGpuAndLabelUnknownThreads)
{
    FixedSource source;
    source.AddThreadInfo("Main");
    source.AddThreadInfo("");
    source.AddThreadInfo("Worker");
    u32 const a = source.Name("A");
    u32 const shadows = source.Name("Shadows");
    u32 const light = source.Name("Light");
    FrameRecord& frame = source.AddFrame(0, 0, 100);
    // Threads go in as 2, 0, 1, 7, 3, so the expected order cannot come from insertion. Thread 1
    // has an empty name and thread 7 has no info at all; both fall back to a numbered label.
    FixedSource::AddThread(frame, 2).events.PushBack(Scope(a, 0, 0, 10));
    frame.gpuPasses.PushBack(GpuPassEvent{shadows, 0, 0, 0, 5});
    frame.gpuPasses.PushBack(GpuPassEvent{light, 0, 0, 5, 9});
    FixedSource::AddThread(frame, 0).events.PushBack(Scope(a, 0, 0, 10));
    FixedSource::AddThread(frame, 1).events.PushBack(Scope(a, 0, 0, 10));
    FixedSource::AddThread(frame, 7).events.PushBack(Scope(a, 0, 0, 10));
    FixedSource::AddThread(frame, 3);
    ScopeTree tree;
    tree.Build(source, FrameRange{0, 0, false}, MarkedSpan{});
    ASSERT_EQ(tree.roots.Size(), 5u) << "a thread without events has no root";
    char const* const labels[5] = {"Main", "Thread 1", "Worker", "Thread 7", "GPU"};
    for (usize i = 0; i < 5; ++i)
        EXPECT_EQ(TreeLabel(tree.nodes[tree.roots[i]]), labels[i]) << i;
    ScopeNode const& gpu = tree.nodes[tree.roots[4]];
    EXPECT_TRUE(gpu.gpu);
    // The GPU root carries the largest u32 in place of a thread index, and the same value goes
    // into its hash.
    EXPECT_EQ(gpu.thread, 0xFFFFFFFFu);
    EXPECT_EQ(gpu.pathHash, ScopeTree::Mix(0x9e3779b97f4a7c15ull, 0xFFFFFFFFull));
    ASSERT_EQ(gpu.children.Size(), 2u) << "depth-0 passes are the GPU root's children";
    EXPECT_TRUE(tree.nodes[gpu.children[0]].gpu);
    EXPECT_EQ(tree.nodes[gpu.children[1]].total, 4u);
}

TEST(ScopeTree, SelfNeverWrapsAndEmptyRangesGiveNothing)
{
    FixedSource source;
    u32 const a = source.Name("A");
    u32 const b = source.Name("B");
    FrameRecord& frame = source.AddFrame(3, 0, 100);
    ThreadFrame& main = FixedSource::AddThread(frame, 0);
    // Clock skew: the child outlasts its parent.
    main.events.PushBack(Scope(b, 1, 10, 50));
    main.events.PushBack(Scope(a, 0, 10, 20));
    ScopeTree tree;
    tree.Build(source, FrameRange{3, 3, false}, MarkedSpan{});
    // B lasts 40 ticks inside A's 10. In unsigned ticks 10 - 40 would wrap to a huge number, so
    // self has to stop at 0.
    EXPECT_EQ(tree.nodes[static_cast<u32>(TreeChild(tree, tree.roots[0], a))].self, 0u);

    // In turn: a range flagged as empty, one past the only frame, 3, and one that starts after its
    // end. The tree still holds the previous result, so Build must clear it even when it finds
    // nothing to add.
    for (FrameRange const range : {FrameRange{0, 0, true}, FrameRange{4, 9, false}, FrameRange{5, 2, false}})
    {
        tree.Build(source, range, MarkedSpan{});
        EXPECT_TRUE(tree.nodes.IsEmpty());
        EXPECT_TRUE(tree.roots.IsEmpty());
        EXPECT_EQ(tree.frameTime, 0u);
    }
}

} // namespace
} // namespace foundation::profiler::gui::testing
