// Layout of a scrolling column (400 x 800, 40 rows in view) of 2,000 flex
// rows of four leaves each: the whole tree from scratch, and again after one
// leaf's content size changed, beside a
// hand-written two-pass placement of the same rows and leaves (the floor:
// measure every leaf, then place the leaves in their rows and the rows in
// the column).
//
// One whole frame of the same tree under a scene root: one leaf in view
// changes its content size, then the context's update (actions, effects,
// mutations, layout), the frame test and the drawing of the 40 rows in view
// with culling and damage; beside the floor that places the changed row
// again by hand and draws the 160 boxes in view straight into the vector
// context.
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Vg/Context.h"
#include "PeerRatio.h"

#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

constexpr int kRows = 2000;
constexpr int kLeaves = 4;

core::Float2 LeafContent(int row, int leaf)
{
    return {40.0f + static_cast<float>((row * 7 + leaf * 13) % 30), 16.0f + static_cast<float>((row + leaf) % 5)};
}

class Leaf : public Node
{
public:
    core::Float2 MeasureContent(core::Float2) override { return content; }
    core::Float2 content{0.0f, 0.0f};
};

// The column of rows under `root`; painted leaves get a box, and a row height
// keeps exactly 40 rows in view.
void BuildColumn(Node& root, bool painted, float rowHeight);

struct Tree
{
    Tree()
    {
        root = core::MakeRef<Node>(core::DefaultAllocator());
        BuildColumn(*root, false, 0.0f);
        root->UpdateLayout();
    }

    core::RefPtr<Node> root;
};

Tree& SharedTree()
{
    static Tree tree;
    return tree;
}

void Full_Quoravel(benchmark::State& state)
{
    Tree& tree = SharedTree();
    int runs = 0;
    for (auto _ : state)
    {
        tree.root->RequestLayoutTree();
        runs = tree.root->UpdateLayout();
    }
    state.counters["layouts"] = runs;
}
BENCHMARK(Full_Quoravel)->Name("LayoutFull/Quoravel")->Unit(benchmark::kMicrosecond);

void OneChanged_Quoravel(benchmark::State& state)
{
    Tree& tree = SharedTree();
    auto* leaf = static_cast<Leaf*>(tree.root->GetChildAt(kRows / 2)->GetChildAt(1));
    core::Float2 const content = leaf->content;
    bool flip = false;
    int runs = 0;
    for (auto _ : state)
    {
        flip = !flip;
        leaf->content = {content.x + (flip ? 5.0f : 0.0f), content.y + (flip ? 3.0f : 0.0f)};
        leaf->RequestLayout();
        runs = tree.root->UpdateLayout();
    }
    leaf->content = content;
    leaf->RequestLayout();
    tree.root->UpdateLayout();
    state.counters["layouts"] = runs;
}
BENCHMARK(OneChanged_Quoravel)->Name("LayoutOneChanged/Quoravel")->Unit(benchmark::kMicrosecond);

// The same placement written out by hand over flat arrays: the leaves' sizes,
// each row's height, the leaves centred in their rows, the rows stacked.
struct FlatTree
{
    std::vector<core::Float2> content;
    std::vector<Rect> leaves;
    std::vector<Rect> rows;
};

void TwoPassFloor(benchmark::State& state)
{
    FlatTree flat;
    for (int r = 0; r < kRows; ++r)
    {
        for (int l = 0; l < kLeaves; ++l)
            flat.content.push_back(LeafContent(r, l));
    }
    flat.leaves.resize(flat.content.size());
    flat.rows.resize(kRows);
    for (auto _ : state)
    {
        float y = 0.0f;
        for (int r = 0; r < kRows; ++r)
        {
            core::Float2 const* c = flat.content.data() + r * kLeaves;
            float height = 0.0f;
            for (int l = 0; l < kLeaves; ++l)
                height = core::Max(height, c[l].y);
            float x = 0.0f;
            for (int l = 0; l < kLeaves; ++l)
            {
                flat.leaves[r * kLeaves + l] = Rect(x, (height - c[l].y) * 0.5f, c[l].x, c[l].y);
                x += c[l].x + 4.0f;
            }
            flat.rows[r] = Rect(0.0f, y, 400.0f, height);
            y += height;
        }
        benchmark::DoNotOptimize(flat.leaves.data());
        benchmark::DoNotOptimize(flat.rows.data());
    }
}
BENCHMARK(TwoPassFloor)->Name("LayoutFull/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoPassFloor)->Name("LayoutOneChanged/floor")->Unit(benchmark::kMicrosecond);

// ---- One whole frame ----

constexpr float kRowHeight = 20.0f;
constexpr int kRowsInView = 40;

core::Color LeafColour(int leaf)
{
    return core::Color(0.2f + 0.2f * static_cast<float>(leaf), 0.4f, 0.6f, 1.0f);
}

void BuildColumn(Node& root, bool painted, float rowHeight)
{
    LayoutStyle column;
    column.width = LayoutLength::Points(400.0f);
    column.height = LayoutLength::Points(800.0f);
    column.overflowY = Overflow::Scroll;
    root.SetLayoutStyle(column);
    LayoutStyle row;
    row.flexDirection = Direction::Row;
    row.columnGap = 4.0f;
    row.alignItems = Align::Center;
    if (rowHeight > 0.0f)
        row.height = LayoutLength::Points(rowHeight);
    for (int r = 0; r < kRows; ++r)
    {
        auto line = core::MakeRef<Node>(core::DefaultAllocator());
        line->SetLayoutStyle(row);
        for (int l = 0; l < kLeaves; ++l)
        {
            auto leaf = core::MakeRef<Leaf>(core::DefaultAllocator());
            leaf->content = LeafContent(r, l);
            if (painted)
            {
                NodeBox box;
                box.background = LeafColour(l);
                leaf->SetBox(box, false);
            }
            line->AddChild(leaf.Get());
        }
        root.AddChild(line.Get());
    }
}

struct SceneTree
{
    SceneTree()
    {
        context = core::MakeRef<GUIContext>(core::DefaultAllocator());
        root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
        root->SetViewportSize({400.0f, 800.0f});
        root->SetClipChildren(true);
        BuildColumn(*root, true, kRowHeight);
        vg.SetAnalyticBoxes(true);
        vg.SetLayers(true);
        Frame();
    }

    void Frame()
    {
        context->Update(16'000'000);
        root->NeedsFrame();
        vg.Clear();
        DrawContext dc(vg, 1.0f);
        root->DrawFrame(dc);
    }

    core::RefPtr<GUIContext> context;
    core::RefPtr<SceneRoot> root;
    vg::VGContext vg;
};

void Frame_Quoravel(benchmark::State& state)
{
    static SceneTree tree;
    auto* leaf = static_cast<Leaf*>(tree.root->GetChildAt(kRowsInView / 2)->GetChildAt(1));
    core::Float2 const content = leaf->content;
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        leaf->content = {content.x + (flip ? 5.0f : 0.0f), content.y};
        leaf->RequestLayout();
        tree.Frame();
    }
    FrameStats const& stats = tree.root->GetLastFrameStats();
    state.counters["drawn"] = stats.drawn;
    state.counters["culled"] = stats.culled;
    state.counters["damage"] = static_cast<double>(tree.root->GetLastDamage().Size());
}
BENCHMARK(Frame_Quoravel)->Name("Frame/Quoravel")->Unit(benchmark::kMicrosecond);

void FrameFloor(benchmark::State& state)
{
    std::vector<Rect> leaves(static_cast<size_t>(kRows) * kLeaves);
    auto placeRow = [&](int r, int widen)
    {
        float x = 0.0f;
        for (int l = 0; l < kLeaves; ++l)
        {
            core::Float2 c = LeafContent(r, l);
            if (l == 1)
                c.x += static_cast<float>(widen);
            leaves[static_cast<size_t>(r * kLeaves + l)] =
                Rect(x, static_cast<float>(r) * kRowHeight + (kRowHeight - c.y) * 0.5f, c.x, c.y);
            x += c.x + 4.0f;
        }
    };
    for (int r = 0; r < kRows; ++r)
        placeRow(r, 0);
    vg::VGContext vg;
    vg.SetAnalyticBoxes(true);
    vg.SetLayers(true);
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        placeRow(kRowsInView / 2, flip ? 5 : 0);
        vg.Clear();
        for (int r = 0; r < kRowsInView; ++r)
            for (int l = 0; l < kLeaves; ++l)
                vg.DrawBox(leaves[static_cast<size_t>(r * kLeaves + l)], vg::CornerRadii{}, LeafColour(l),
                           vg::BorderWidths{}, core::Color(0.0f, 0.0f, 0.0f, 0.0f));
        benchmark::DoNotOptimize(vg.GetBatch().m_boxVertices.Data());
    }
}
BENCHMARK(FrameFloor)->Name("Frame/floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
