// The sorting proxy sorting 100,000 rows of a table model by an Int and a
// String column, beside the floor: std::stable_sort of the row indices by
// the same keys, taken once from the table. Row heights over 1,000,000 rows
// (one height set, a top and an offset found per step) beside the floor of a
// std::partial_sum array searched with std::upper_bound, which must redo the
// sums after the changed row on every Set. A tree view flattening a tree of
// 100 rows with 100 children each, all expanded, beside the floor of the
// same pre-order walk over plain child vectors into a std::vector with a
// std::unordered_map of ids and a std::unordered_set of expanded ids.
#include "Foundation/Gui/Items/RowHeights.h"
#include "Foundation/Gui/Items/SortingProxyModel.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "Foundation/Gui/Items/TreeModel.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "PeerRatio.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

constexpr int kSortRows = 100000;
constexpr u64 kHeightRows = 1000000;
// Few steps: the floor redoes half a million sums on each.
constexpr int kHeightSteps = 100;

// Column 0 Int keys with many ties, column 1 short texts.
TableModel& SortTable()
{
    // Built on the first call and shared by all four sort cases, so they order identical rows. The
    // callers fetch it before their timed loops, which keeps the building out of the figures.
    static TableModel table = []
    {
        TableModel model;
        core::Array<core::String> columns;
        columns.PushBack(core::String(u8"int"));
        columns.PushBack(core::String(u8"text"));
        model.SetColumns(std::move(columns));
        // The fixed seed repeats the same table on every run. Each row takes nine draws, one for
        // the number and eight for the letters, so changing their order or count changes all later
        // rows.
        std::mt19937 random(105);
        for (int row = 0; row < kSortRows; ++row)
        {
            core::Array<Variant> cells;
            // 100,000 rows over 50,000 possible values give two rows per key on average, so the
            // handling of ties is part of the work.
            cells.PushBack(Variant(static_cast<int>(random() % 50000)));
            char8_t text[9];
            for (int i = 0; i < 8; ++i)
                text[i] = static_cast<char8_t>(u8'a' + random() % 26);
            text[8] = 0;
            cells.PushBack(Variant(text));
            model.AddRow(std::move(cells));
        }
        return model;
    }();
    return table;
}

void RunProxySort(benchmark::State& state, int column)
{
    TableModel& table = SortTable();
    SortingProxyModel proxy(&table);
    for (auto _ : state)
    {
        proxy.Sort(static_cast<u64>(column), SortOrder::Ascending);
        // Reading the first mapped row gives the sort a visible result.
        benchmark::DoNotOptimize(proxy.SourceRow(0));
    }
    // Widened to 64 bits before the multiplication; the rate then reads as rows sorted per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSortRows);
}

// Fetching the keys is inside the timed loop, but happens once per row, so the comparisons read a
// plain vector and not the model. Keys 7, 3, 7 give the map 1, 0, 2: the tied rows 0 and 2 keep
// their source order because the sort is stable. The two vectors are allocated once and reused.
void RunFloorSort(benchmark::State& state, int column)
{
    TableModel& table = SortTable();
    std::vector<int> map(kSortRows);
    std::vector<Variant> keys(kSortRows);
    for (auto _ : state)
    {
        for (int row = 0; row < kSortRows; ++row)
            keys[static_cast<size_t>(row)] = table.Data(ModelIndex{row, column, -1}, ModelRole::SortKey);
        // The pass before left the map sorted, so it is put back to 0, 1, 2 and so on; otherwise
        // later passes would time the sorting of ordered input.
        std::iota(map.begin(), map.end(), 0);
        // The comparator must be strict: with <= 0 equal keys would each count as smaller than the
        // other, which std::stable_sort does not allow.
        std::stable_sort(map.begin(), map.end(),
                         [&](int a, int b)
                         { return keys[static_cast<size_t>(a)].Compare(keys[static_cast<size_t>(b)]) < 0; });
        benchmark::DoNotOptimize(map[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSortRows);
}

void SortInt_Quoravel(benchmark::State& state)
{
    RunProxySort(state, 0);
}
BENCHMARK(SortInt_Quoravel)->Name("SortInt/Quoravel")->Unit(benchmark::kMillisecond);

void SortInt_Floor(benchmark::State& state)
{
    RunFloorSort(state, 0);
}
BENCHMARK(SortInt_Floor)->Name("SortInt/Floor")->Unit(benchmark::kMillisecond);

void SortString_Quoravel(benchmark::State& state)
{
    RunProxySort(state, 1);
}
BENCHMARK(SortString_Quoravel)->Name("SortString/Quoravel")->Unit(benchmark::kMillisecond);

void SortString_Floor(benchmark::State& state)
{
    RunFloorSort(state, 1);
}
BENCHMARK(SortString_Floor)->Name("SortString/Floor")->Unit(benchmark::kMillisecond);

// One step of the height cases. y is drawn independently of row, so the offset looked up usually
// lies far from the row that changed.
struct HeightStep
{
    u64 row;
    float height;
    float y;
};

// Both implementations walk this same list, made once from a fixed seed. Rows lie in 0 to 999,999,
// heights in 16 to 47, and offsets run up to the 24,000,000 that the rows cover at their starting
// height of 24. Braced initialisation evaluates in order, so each step draws row, height, then y.
std::vector<HeightStep> const& HeightSteps()
{
    static std::vector<HeightStep> const steps = []
    {
        std::mt19937 random(108);
        std::vector<HeightStep> out(kHeightSteps);
        for (HeightStep& step : out)
            step = {random() % kHeightRows, static_cast<float>(16 + random() % 32),
                    static_cast<float>(random() % (kHeightRows * 24))};
        return out;
    }();
    return steps;
}

// Each step sets one height, then asks one top and one offset.
void Heights_Quoravel(benchmark::State& state)
{
    RowHeights heights;
    heights.Reset(kHeightRows, 24.0f);
    std::vector<HeightStep> const& steps = HeightSteps();
    for (auto _ : state)
    {
        float sum = 0.0f;
        u64 found = 0;
        for (HeightStep const& step : steps)
        {
            heights.Set(step.row, step.height, true);
            // A row's top depends on the rows above it alone, so setting the row's own height just
            // before does not move it; the floor adds the matching value as before.
            sum += heights.Top(step.row);
            found += heights.Find(step.y);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHeightSteps);
}
BENCHMARK(Heights_Quoravel)->Name("Heights/Quoravel")->Unit(benchmark::kMillisecond);

void Heights_Floor(benchmark::State& state)
{
    std::vector<float> values(kHeightRows, 24.0f);
    // ends[i] is the bottom of row i.
    std::vector<float> ends(kHeightRows);
    // With every height at 24 the ends begin 24, 48, 72. The loop below relies on this array being
    // complete, since it starts from the end of the row above.
    std::partial_sum(values.begin(), values.end(), ends.begin());
    std::vector<HeightStep> const& steps = HeightSteps();
    for (auto _ : state)
    {
        float sum = 0.0f;
        u64 found = 0;
        for (HeightStep const& step : steps)
        {
            values[step.row] = step.height;
            // Row 0 has no predecessor and starts at 0. If row 2 changes from 24 to 40, before is
            // 48, ends[2] becomes 88 and ends[3] becomes 112; ends above the changed row stay as
            // they are.
            float const before = step.row == 0 ? 0.0f : ends[step.row - 1];
            float run = before;
            for (u64 i = step.row; i < kHeightRows; ++i)
            {
                run += values[i];
                ends[i] = run;
            }
            sum += before;
            // Finds the first end strictly greater than y, so an offset on a boundary belongs to
            // the row that starts there: with ends 24, 48, 72, y = 47 gives row 1 and y = 48 gives
            // row 2.
            auto const at = std::upper_bound(ends.begin(), ends.end(), step.y);
            u64 const row = static_cast<u64>(at - ends.begin());
            // An offset at or past the total height finds no end and counts as the last row, which
            // keeps the index in range.
            found += row < kHeightRows ? row : kHeightRows - 1;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHeightSteps);
}
BENCHMARK(Heights_Floor)->Name("Heights/Floor")->Unit(benchmark::kMillisecond);

// Reads alone: a top and an offset per step, no change in between.
void HeightReads_Quoravel(benchmark::State& state)
{
    RowHeights heights;
    heights.Reset(kHeightRows, 24.0f);
    std::vector<HeightStep> const& steps = HeightSteps();
    // All heights are set before timing starts, so the loop only reads.
    for (HeightStep const& step : steps)
        heights.Set(step.row, step.height, true);
    for (auto _ : state)
    {
        float sum = 0.0f;
        u64 found = 0;
        // 1,000 rounds over 100 steps make 100,000 pairs of lookups per iteration; the item count
        // after the loop repeats the factor 1,000 and must change with it.
        for (int round = 0; round < 1000; ++round)
            for (HeightStep const& step : steps)
            {
                sum += heights.Top(step.row);
                found += heights.Find(step.y);
            }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHeightSteps * 1000);
}
BENCHMARK(HeightReads_Quoravel)->Name("HeightReads/Quoravel")->Unit(benchmark::kMillisecond);

void HeightReads_Floor(benchmark::State& state)
{
    std::vector<float> values(kHeightRows, 24.0f);
    std::vector<HeightStep> const& steps = HeightSteps();
    for (HeightStep const& step : steps)
        values[step.row] = step.height;
    // Summed once, after the heights are in place. If a row occurs twice among the steps, its
    // later height is the one that counts.
    std::vector<float> ends(kHeightRows);
    std::partial_sum(values.begin(), values.end(), ends.begin());
    for (auto _ : state)
    {
        float sum = 0.0f;
        u64 found = 0;
        for (int round = 0; round < 1000; ++round)
            for (HeightStep const& step : steps)
            {
                sum += step.row == 0 ? 0.0f : ends[step.row - 1];
                auto const at = std::upper_bound(ends.begin(), ends.end(), step.y);
                u64 const row = static_cast<u64>(at - ends.begin());
                found += row < kHeightRows ? row : kHeightRows - 1;
            }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHeightSteps * 1000);
}
BENCHMARK(HeightReads_Floor)->Name("HeightReads/Floor")->Unit(benchmark::kMillisecond);

constexpr int kTreeTop = 100;
constexpr int kTreeChildren = 100;

void TreeFlatten_Quoravel(benchmark::State& state)
{
    // AddNode returns the number that the children then name as their parent; top-level nodes pass
    // -1. The finished tree has 100 + 100 * 100 = 10,100 nodes.
    TreeModel model;
    for (int t = 0; t < kTreeTop; ++t)
    {
        int const top = model.AddNode(-1, u8"top");
        for (int c = 0; c < kTreeChildren; ++c)
            model.AddNode(top, u8"child");
    }
    TreeView view;
    view.SetModel(&model);
    // Runs from the last item to the first because expanding an item puts its children after it
    // and shifts everything below. Going backwards, the items still to be visited keep their
    // numbers; going forwards, item 1 would be a child of item 0 after the first step.
    for (int item = view.ItemCount() - 1; item >= 0; --item)
        view.ExpandItem(item);
    for (auto _ : state)
    {
        view.Reflatten();
        benchmark::DoNotOptimize(view.ItemCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * view.ItemCount());
    // Detaches the view before the locals are destroyed, and only after the item count has been
    // read for the rate above.
    view.SetModel(nullptr);
}
BENCHMARK(TreeFlatten_Quoravel)->Name("TreeFlatten/Quoravel")->Unit(benchmark::kMicrosecond);

struct FloorTreeEntry
{
    int node;
    u64 id;
    int depth;
    bool hasChildren;
};

// Appends each node before descending into it, so parents precede their children. The lists are
// indexed by parent + 1, which lets -1 stand for the top level at index 0. flat and itemOfId are
// only added to, so the caller has to empty them first.
void FloorFlatten(std::vector<std::vector<int>> const& children, std::unordered_set<u64> const& expanded, int parent,
                  int depth, std::vector<FloorTreeEntry>& flat, std::unordered_map<u64, int>& itemOfId)
{
    for (int node : children[static_cast<usize>(parent + 1)])
    {
        bool const hasChildren = !children[static_cast<usize>(node + 1)].empty();
        auto const id = static_cast<u64>(node);
        // The size before the push is the index that the new entry is about to get; recording it
        // after the push would be one too high.
        itemOfId[id] = static_cast<int>(flat.size());
        flat.push_back({node, id, depth, hasChildren});
        // Children of a node missing from expanded are left out together with everything below
        // them.
        if (hasChildren && expanded.count(id) != 0)
            FloorFlatten(children, expanded, node, depth + 1, flat, itemOfId);
    }
}

void TreeFlatten_Floor(benchmark::State& state)
{
    // children[n + 1] lists node n's children; children[0] the top level.
    std::vector<std::vector<int>> children(1);
    std::unordered_set<u64> expanded;
    for (int t = 0; t < kTreeTop; ++t)
    {
        // children has one slot more than there are nodes, so size - 1 is the next free number and
        // must be taken before emplace_back adds that node's slot. The first top node is 0, its
        // children are 1 to 100, and the second top node is 101.
        int const top = static_cast<int>(children.size()) - 1;
        children.emplace_back();
        children[0].push_back(top);
        expanded.insert(static_cast<u64>(top));
        for (int c = 0; c < kTreeChildren; ++c)
        {
            int const child = static_cast<int>(children.size()) - 1;
            children.emplace_back();
            // Reached by index each time, since emplace_back may move the outer vector and would
            // leave a kept reference dangling.
            children[static_cast<usize>(top + 1)].push_back(child);
        }
    }
    std::vector<FloorTreeEntry> flat;
    std::unordered_map<u64, int> itemOfId;
    for (auto _ : state)
    {
        // Both are emptied on each pass; leftover entries would make the list grow and shift the
        // recorded positions. The vector keeps its capacity, so later passes need not grow it
        // again.
        flat.clear();
        itemOfId.clear();
        FloorFlatten(children, expanded, -1, 0, flat, itemOfId);
        benchmark::DoNotOptimize(flat.data());
    }
    // flat still holds the last pass, 10,100 entries with all top nodes expanded, so the rate
    // counts flattened rows as the tree view's case does.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(flat.size()));
}
BENCHMARK(TreeFlatten_Floor)->Name("TreeFlatten/Floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
