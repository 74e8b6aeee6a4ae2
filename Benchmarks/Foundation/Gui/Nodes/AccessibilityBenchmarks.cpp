// The accessibility flush of a 5,000-node tree: incremental after one label
// change and whole, each beside the floor of hashing the same 5,000 records.
#include "Foundation/Gui/Nodes/Accessibility.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "PeerRatio.h"

#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

constexpr int kAccessNodes = 5000;

// Stands in for a platform bridge at almost no cost: it reports itself active and only adds up the
// records it is given. The running total gives the benchmarks a result to read.
class CountingAccessBridge final : public IAccessibilityBridge
{
public:
    bool IsActive() override { return true; }
    void Publish(AccessTreeUpdate const& update) override { records += update.nodes.Size(); }
    void Announce(core::StringView, AnnouncePriority) override {}
    usize records = 0;
};

// 50 groups of 99 buttons under the root, every button labelled.
struct AccessTree
{
    // Each group adds itself and 99 buttons, so 50 * 100 = 5000 widgets hang below the root. The
    // closing flush delivers the newly built tree here, so that later flushes start from a
    // published state.
    AccessTree()
    {
        context->SetAccessibilityBridge(&bridge);
        for (int g = 0; g < 50; ++g)
        {
            auto group = core::MakeRef<UIWidget>(core::DefaultAllocator());
            group->SetAccessRoleName(core::String(u8"group"));
            root->AddChild(group.Get());
            for (int b = 0; b < 99; ++b)
            {
                auto button = core::MakeRef<UIWidget>(core::DefaultAllocator());
                button->SetAccessRoleName(core::String(u8"button"));
                button->SetAccessLabel(core::String(u8"Button"));
                group->AddChild(button.Get());
                widgets.push_back(button);
            }
            widgets.push_back(group);
        }
        context->FlushAccessibility();
    }

    // Declared first and so destroyed last, because the context is given its address.
    CountingAccessBridge bridge;
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    std::vector<core::RefPtr<UIWidget>> widgets;
};

void IncrementalFlush_Quoravel(benchmark::State& state)
{
    AccessTree tree;
    // Each group fills 100 places in the list, its 99 buttons first and the group itself last.
    // Index 2500 is therefore the first button of the 26th group, not a group.
    UIWidget& changed = *tree.widgets[2500];
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        // The label starts as "Button" and the first pass sets "Changed", so each flush has a real
        // change to find.
        changed.SetAccessLabel(core::String(flip ? u8"Changed" : u8"Button"));
        tree.context->FlushAccessibility();
    }
    benchmark::DoNotOptimize(tree.bridge.records);
}
BENCHMARK(IncrementalFlush_Quoravel)->Name("IncrementalFlush/Quoravel")->Unit(benchmark::kMicrosecond);

void WholeFlush_Quoravel(benchmark::State& state)
{
    AccessTree tree;
    for (auto _ : state)
    {
        // Nothing in the tree changes between passes. Setting the bridge again, though it is the
        // same one, is what makes the flush a whole one.
        tree.context->SetAccessibilityBridge(&tree.bridge);
        tree.context->FlushAccessibility();
    }
    benchmark::DoNotOptimize(tree.bridge.records);
}
BENCHMARK(WholeFlush_Quoravel)->Name("WholeFlush/Quoravel")->Unit(benchmark::kMicrosecond);

// The floor: the hash of each of the 5,000 records, already described.
void HashRecords(benchmark::State& state)
{
    AccessTree tree;
    // The records are described once, before the loop, so only the hashing is timed.
    AccessTreeUpdate const update = tree.context->BuildAccessTree(*tree.root);
    for (auto _ : state)
    {
        u64 sum = 0;
        // Adding up the hashes makes the final sum depend on each record, so none of the work can
        // be dropped.
        for (AccessNode const& record : update.nodes)
            sum += detail::AccessHashOf(record);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(update.nodes.Size()));
}
// One function is registered under two names, so that the incremental and the whole flush each
// have a floor under their own name.
BENCHMARK(HashRecords)->Name("IncrementalFlush/HashFloor")->Unit(benchmark::kMicrosecond);
BENCHMARK(HashRecords)->Name("WholeFlush/HashFloor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
