// Layout of a scrolling column (400 x 800, 40 rows in view) of 2,000 flex
// rows of four leaves each: the whole tree from scratch, and again after one
// leaf's content size changed, beside a
// hand-written two-pass placement of the same rows and leaves (the floor:
// measure every leaf, then place the leaves in their rows and the rows in
// the column).
#include "Foundation/Gui/Node.h"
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

struct Tree
{
    Tree()
    {
        root = core::MakeRef<Node>(core::DefaultAllocator());
        LayoutStyle column;
        column.width = LayoutLength::Points(400.0f);
        column.height = LayoutLength::Points(800.0f);
        column.overflowY = Overflow::Scroll;
        root->SetLayoutStyle(column);
        LayoutStyle row;
        row.flexDirection = Direction::Row;
        row.columnGap = 4.0f;
        row.alignItems = Align::Center;
        for (int r = 0; r < kRows; ++r)
        {
            auto line = core::MakeRef<Node>(core::DefaultAllocator());
            line->SetLayoutStyle(row);
            for (int l = 0; l < kLeaves; ++l)
            {
                auto leaf = core::MakeRef<Leaf>(core::DefaultAllocator());
                leaf->content = LeafContent(r, l);
                line->AddChild(leaf.Get());
            }
            root->AddChild(line.Get());
        }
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

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
