// The node tree's hot paths: drawing a 10,000-child column of which about 30
// reach the view, beside drawing those boxes straight into the vector context
// (the floor); and the child index after one moved child and rebuilt from
// scratch, beside std::stable_sort of the same boxes (the floor).
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Vg/Context.h"
#include "PeerRatio.h"

#include <algorithm>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

constexpr int kChildren = 10000;
// Grown by the 32 units of culling on both sides, 236 units of clip show
// about 30 rows of 10.
Rect const kClip(0.0f, 5000.0f, 100.0f, 236.0f);

struct Column
{
    Column()
    {
        root = core::MakeRef<Node>(core::DefaultAllocator());
        root->SetSize({100.0f, 10.0f * kChildren});
        NodeBox box;
        box.background = core::Color(0.2f, 0.3f, 0.4f, 1.0f);
        box.borderWidths = {1, 1, 1, 1};
        box.borderColors = {core::Color(1, 1, 1, 1), core::Color(1, 1, 1, 1), core::Color(1, 1, 1, 1),
                            core::Color(1, 1, 1, 1)};
        box.radii = {4, 4, 4, 4};
        for (int i = 0; i < kChildren; ++i)
        {
            auto child = core::MakeRef<Node>(core::DefaultAllocator());
            child->SetPosition({0.0f, 10.0f * static_cast<float>(i)});
            child->SetSize({100.0f, 10.0f});
            child->SetBox(box, false);
            root->AddChild(child.Get());
        }
        this->box = box;
    }

    core::RefPtr<Node> root;
    NodeBox box;
};

Column& SharedColumn()
{
    static Column column;
    return column;
}

void DrawColumn_Quoravel(benchmark::State& state)
{
    Column& column = SharedColumn();
    vg::VGContext vg;
    vg.SetAnalyticBoxes(true);
    int drawn = 0;
    for (auto _ : state)
    {
        vg.Clear();
        DrawContext ctx(vg, 1.0f);
        ctx.PushClip(kClip);
        column.root->Draw(ctx);
        ctx.PopClip();
        drawn = ctx.NodesDrawn();
        benchmark::DoNotOptimize(vg.GetBatch().m_boxVertices.Data());
    }
    state.counters["nodes"] = static_cast<double>(drawn);
}
BENCHMARK(DrawColumn_Quoravel)->Name("DrawColumn/Quoravel")->Unit(benchmark::kMicrosecond);

void DrawColumn_Floor(benchmark::State& state)
{
    Column& column = SharedColumn();
    // The rows the node tree draws: those whose boxes reach the grown view.
    std::vector<Rect> rows;
    for (int i = 0; i < kChildren; ++i)
    {
        Rect const row(0.0f, 10.0f * static_cast<float>(i), 100.0f, 10.0f);
        if (row.Intersects(Rect(kClip.x - 32.0f, kClip.y - 32.0f, kClip.width + 64.0f, kClip.height + 64.0f)))
            rows.push_back(row);
    }
    vg::VGContext vg;
    vg.SetAnalyticBoxes(true);
    NodeBox const& box = column.box;
    for (auto _ : state)
    {
        vg.Clear();
        vg.PushClipRect(kClip);
        for (Rect const& row : rows)
            vg.DrawBox(row, box.radii, box.background, box.borderWidths, box.borderColors);
        vg.PopClip();
        benchmark::DoNotOptimize(vg.GetBatch().m_boxVertices.Data());
    }
    state.counters["nodes"] = static_cast<double>(rows.size());
}
BENCHMARK(DrawColumn_Floor)->Name("DrawColumn/floor")->Unit(benchmark::kMicrosecond);

void OneMoved_Quoravel(benchmark::State& state)
{
    Column& column = SharedColumn();
    column.root->RefreshChildIndex();
    Node* moved = column.root->GetChildAt(kChildren / 2);
    float const y = moved->GetY();
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        moved->SetPosition({flip ? 3.0f : 0.0f, y});
        column.root->RefreshChildIndex();
    }
    moved->SetPosition({0.0f, y});
}
BENCHMARK(OneMoved_Quoravel)->Name("IndexOneMoved/Quoravel")->Unit(benchmark::kMicrosecond);

void Rebuild_Quoravel(benchmark::State& state)
{
    Column& column = SharedColumn();
    Node* first = column.root->GetChildAt(0);
    bool flip = false;
    for (auto _ : state)
    {
        // A changed child list makes the index stale; a moved box makes the
        // rebuild sort.
        flip = !flip;
        first->SetPosition({flip ? 1.0f : 0.0f, 0.0f});
        column.root->ChildrenStyleChanged();
        column.root->RefreshChildIndex();
    }
    first->SetPosition({0.0f, 0.0f});
}
BENCHMARK(Rebuild_Quoravel)->Name("IndexRebuild/Quoravel")->Unit(benchmark::kMicrosecond);

void StableSortFloor(benchmark::State& state)
{
    std::vector<Rect> boxes;
    for (int i = 0; i < kChildren; ++i)
        boxes.emplace_back(0.0f, 10.0f * static_cast<float>(i), 100.0f, 10.0f);
    std::vector<core::u32> order(boxes.size());
    for (auto _ : state)
    {
        for (core::u32 i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](core::u32 a, core::u32 b) { return boxes[a].y < boxes[b].y; });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(StableSortFloor)->Name("IndexOneMoved/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(StableSortFloor)->Name("IndexRebuild/floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
