// The dispatcher's hot paths. A mouse move over a 1,000-node tree ten levels
// deep (100 nested columns; the moves alternate between columns, so each one
// hit-tests, leaves ten hovered nodes, enters ten and routes "mousemove" to
// the deepest) beside the bare Node::OverFind at the same points (the floor:
// no Debian library routes events into this tree). Directional focus moves
// among 500 focusable boxes (collecting, clipping tests and scoring each)
// beside a plain loop scoring the same 500 rectangles (the floor). A pointer
// drag over a 1,000-row list whose rows take the drag (root location through
// the host's places, hit test, query walk, "dragover", preview placing per
// move) and the drag's tick auto-scrolling the list, each beside the bare
// HitTest at the same points (the floor).
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "PeerRatio.h"

#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// Each case builds a scene whose nodes have fixed absolute rectangles, then feeds input straight
// into the root's EventDispatcher. HoverTree, FocusGrid and DragList share DispatcherBenchRoot,
// which owns the context, the root and every added node. Their constructors also do the
// preparation: choosing pointer positions, giving focus, or starting a drag that stays active
// throughout. The floor cases build the same scenes but call only the bare search or scoring. The
// main cases count events or inspect state, so a scene that stopped exercising the dispatcher
// reports an error.
constexpr int kColumns = 100;
constexpr int kDepth = 10;
constexpr int kFocusColumns = 25;
constexpr int kFocusRows = 20;

// The rectangle is in the parent's coordinates, so a nested node's place on screen is the sum of
// the offsets above it.
void DispatcherBenchPlace(Node& node, float x, float y, float w, float h)
{
    LayoutStyle style;
    style.position = Position::Absolute;
    style.left = LayoutLength::Points(x);
    style.top = LayoutLength::Points(y);
    style.width = LayoutLength::Points(w);
    style.height = LayoutLength::Points(h);
    node.SetLayoutStyle(style);
}

struct DispatcherBenchRoot
{
    DispatcherBenchRoot(float width, float height)
    {
        root->SetViewportSize({width, height});
        LayoutStyle style;
        style.width = LayoutLength::Points(width);
        style.height = LayoutLength::Points(height);
        root->SetLayoutStyle(style);
    }

    // The nodes vector keeps a reference to each node, so the returned reference stays valid while
    // the scene lives, even when the vector grows. Nodes are stored in the order they were added,
    // which FocusGrid uses for indexing.
    Node& Add(Node& parent, float x, float y, float w, float h)
    {
        auto node = core::MakeRef<Node>(core::DefaultAllocator());
        DispatcherBenchPlace(*node, x, y, w, h);
        parent.AddChild(node.Get());
        nodes.push_back(node);
        return *node;
    }

    // The context is declared before the root because the root's initialiser uses it.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    std::vector<core::RefPtr<Node>> nodes;
};

struct HoverTree : DispatcherBenchRoot
{
    HoverTree() : DispatcherBenchRoot(kColumns * 30.0f, 200.0f)
    {
        for (int c = 0; c < kColumns; ++c)
        {
            // Each level one point inside its parent on every side.
            Node* parent = &Add(*root, c * 30.0f, 0.0f, 30.0f, 200.0f);
            for (int d = 1; d < kDepth; ++d)
                parent = &Add(*parent, 1.0f, 1.0f, 30.0f - 2.0f * d, 200.0f - 2.0f * d);
            // Only the deepest node listens. The lambda captures this, so the tree must stay where
            // it was built.
            parent->AddEventListener(EventType::MouseMove, [this](Event const&) { ++moves; });
        }
        // The result is dropped; whatever work the first hit test brings with it falls outside the
        // timed loop.
        root->GetEventDispatcher()->HitTest({0.0f, 0.0f});
        // 37 and 100 share no factor, so the 64 points fall in 64 different columns: 0, 37, 74, 11
        // and so on. Each move, including the wrap from the last point to the first, therefore
        // changes column. The heights cycle through 20 to 90, inside the deepest level.
        for (int i = 0; i < 64; ++i)
            points.push_back({((i * 37) % kColumns) * 30.0f + 15.0f, 20.0f + (i % 8) * 10.0f});
    }

    std::vector<core::Float2> points;
    u64 moves = 0;
};

void MouseMove_Quoravel(benchmark::State& state)
{
    HoverTree tree;
    EventDispatcher& dispatcher = *tree.root->GetEventDispatcher();
    // Counts from the hit node up to the root: ten levels plus the root should give 11. Fewer
    // would mean that the moves cross a shallower tree than intended.
    int depth = 0;
    for (Node* n = dispatcher.HitTest(tree.points[0]); n != nullptr; n = n->GetParent())
        ++depth;
    if (depth != kDepth + 1)
        state.SkipWithError("the points do not reach the deepest level");
    usize i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(dispatcher.InjectMouseMove(tree.points[i], 0));
        i = (i + 1) % tree.points.size();
    }
    // Confirms that the moves reached the listener and were not merely hit-tested.
    if (tree.moves == 0)
        state.SkipWithError("no mousemove was routed");
}
BENCHMARK(MouseMove_Quoravel)->Name("MouseMove1000/Quoravel")->Unit(benchmark::kNanosecond);

void MouseMove_Floor(benchmark::State& state)
{
    HoverTree tree;
    usize i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(tree.root->OverFind(tree.points[i]));
        i = (i + 1) % tree.points.size();
    }
}
BENCHMARK(MouseMove_Floor)->Name("MouseMove1000/floor")->Unit(benchmark::kNanosecond);

struct FocusGrid : DispatcherBenchRoot
{
    FocusGrid() : DispatcherBenchRoot(kFocusColumns * 30.0f, kFocusRows * 30.0f)
    {
        for (int r = 0; r < kFocusRows; ++r)
            for (int c = 0; c < kFocusColumns; ++c)
            {
                // Boxes of 26 in cells of 30 leave a gap of 4 between neighbours, and the
                // row-by-row order puts the box at row r and column c at index r * 25 + c.
                Node& box = Add(*root, c * 30.0f + 2.0f, r * 30.0f + 2.0f, 26.0f, 26.0f);
                box.SetTabFocusable(true);
            }
        root->GetEventDispatcher()->HitTest({0.0f, 0.0f});
        // Index 10 * 25 + 12 = 262, the box in row 10 and column 12, so there are candidates on
        // every side.
        nodes[static_cast<usize>(kFocusRows / 2 * kFocusColumns + kFocusColumns / 2)]->RequestFocus();
    }
};

void MoveFocus_Quoravel(benchmark::State& state)
{
    FocusGrid grid;
    EventDispatcher& dispatcher = *grid.root->GetEventDispatcher();
    bool right = true;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(dispatcher.MoveFocus(right ? NavDirection::Right : NavDirection::Left));
        // Alternating right and left keeps the focus near the middle, so it does not run into the
        // grid's edge where a move would find nothing.
        right = !right;
    }
}
BENCHMARK(MoveFocus_Quoravel)->Name("MoveFocus500/Quoravel")->Unit(benchmark::kMicrosecond);

void MoveFocus_Floor(benchmark::State& state)
{
    FocusGrid grid;
    std::vector<Rect> rects;
    for (auto const& node : grid.nodes)
        rects.push_back(node->GetScreenBounds());
    // The same middle box that FocusGrid focuses. Here the origin stays fixed, as the loop only
    // scores and moves no focus.
    Rect const from = rects[static_cast<usize>(kFocusRows / 2 * kFocusColumns + kFocusColumns / 2)];
    bool right = true;
    for (auto _ : state)
    {
        NavDirection const direction = right ? NavDirection::Right : NavDirection::Left;
        // -1 means that nothing is chosen yet. Negative scores are passed over, the lowest of the
        // rest wins, and on a tie the earlier box stays.
        float best = -1.0f;
        usize chosen = 0;
        for (usize i = 0; i < rects.size(); ++i)
        {
            float const score = detail::Score(from, rects[i], direction);
            if (score >= 0.0f && (best < 0.0f || score < best))
            {
                best = score;
                chosen = i;
            }
        }
        benchmark::DoNotOptimize(chosen);
        right = !right;
    }
}
BENCHMARK(MoveFocus_Floor)->Name("MoveFocus500/floor")->Unit(benchmark::kMicrosecond);

constexpr int kDragRows = 1000;

// One root placed at the screen's origin.
struct DragBenchPlaces : IRootPlaces
{
    EventDispatcher* only = nullptr;

    EventDispatcher* DispatcherAt(core::Float2 screen, core::Float2& local) override
    {
        local = screen;
        // The bounds match the root size that DragList asks for, with the right and bottom edges
        // excluded. Outside them there is no dispatcher, though local is still written.
        return screen.x >= 0.0f && screen.y >= 0.0f && screen.x < 400.0f && screen.y < 500.0f ? only : nullptr;
    }
    bool ToScreen(EventDispatcher const& dispatcher, core::Float2 point, core::Float2& screen) override
    {
        screen = point;
        return &dispatcher == only;
    }
};

// A source at the top, then a 200 × 400 list of 1,000 rows 20 high that
// take "row", dragged onto from the source.
struct DragList : DispatcherBenchRoot
{
    DragList() : DispatcherBenchRoot(400.0f, 500.0f)
    {
        EventDispatcher& dispatcher = *root->GetEventDispatcher();
        places.only = &dispatcher;
        dispatcher.SetRootPlaces(&places);
        Node& source = Add(*root, 0.0f, 0.0f, 50.0f, 50.0f);
        // The payload type is the same "row" that the rows accept through SetDropTypes. The two
        // strings have to agree, or no row would take the drag.
        source.SetDragSource(
            [](DragRequest& request)
            {
                request.payload.type = core::String(u8"row");
                return true;
            });
        list = &Add(*root, 0.0f, 60.0f, 200.0f, 400.0f);
        // Starts from the style that Add set, so the list keeps its rectangle and only gains
        // scrolling. The rows need 1,000 * 20 = 20,000 units in a box 400 high.
        LayoutStyle style = list->GetLayoutStyle();
        style.overflowY = Overflow::Auto;
        list->SetLayoutStyle(style);
        for (int r = 0; r < kDragRows; ++r)
        {
            Node& row = Add(*list, 0.0f, r * 20.0f, 200.0f, 20.0f);
            row.SetDropTypes(core::String(u8"row"));
            row.AddEventListener(EventType::DragOver, [this](Event const&) { ++overs; });
        }
        dispatcher.HitTest({0.0f, 0.0f});
        // x runs from 10 to 160 and y from 70 to 430, all within the list, which covers 0 to 200
        // and 60 to 460. While the list is unscrolled, each y is the middle of a row. The row
        // steps 0, 18, 17, 16 and so on, so successive moves land on different rows.
        for (int i = 0; i < 64; ++i)
            points.push_back({10.0f + (i % 7) * 25.0f, 70.0f + ((i * 37) % 19) * 20.0f});
        // Pressing on the source and then moving to the first point, (10, 70), starts the drag.
        // The button is not released, so the drag is still active when the benchmarks take over.
        dispatcher.InjectMouseDown({10.0f, 10.0f}, MouseButton::Left, 0);
        dispatcher.InjectMouseMove(points[0], 0);
    }

    DragBenchPlaces places;
    // Not an owner: the nodes vector in the base keeps the list alive.
    Node* list = nullptr;
    std::vector<core::Float2> points;
    u64 overs = 0;
};

void DragMove_Quoravel(benchmark::State& state)
{
    DragList tree;
    EventDispatcher& dispatcher = *tree.root->GetEventDispatcher();
    // Checked before timing, since without a drag under way the moves below would measure plain
    // hovering.
    if (!dispatcher.IsDragging() || dispatcher.GetDragPreview() == nullptr)
        state.SkipWithError("no drag with a preview began");
    usize i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(dispatcher.InjectMouseMove(tree.points[i], 0));
        i = (i + 1) % tree.points.size();
    }
    // Needs both a current drop target and at least one "dragover" counted by a row.
    if (dispatcher.GetDropTarget() == nullptr || tree.overs == 0)
        state.SkipWithError("no row took the drag");
}
BENCHMARK(DragMove_Quoravel)->Name("DragMove1000/Quoravel")->Unit(benchmark::kNanosecond);

void DragMove_Floor(benchmark::State& state)
{
    // The same scene with its drag already started, so both cases search an identical tree.
    DragList tree;
    EventDispatcher& dispatcher = *tree.root->GetEventDispatcher();
    usize i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(dispatcher.HitTest(tree.points[i]));
        i = (i + 1) % tree.points.size();
    }
}
BENCHMARK(DragMove_Floor)->Name("DragMove1000/floor")->Unit(benchmark::kNanosecond);

// 10 dips inside the list's bottom or top edge; the pointer swaps edges when
// the list cannot scroll further.
void TickDrag_Quoravel(benchmark::State& state)
{
    DragList tree;
    EventDispatcher& dispatcher = *tree.root->GetEventDispatcher();
    core::Float2 const bottom(100.0f, 450.0f);
    core::Float2 const top(100.0f, 70.0f);
    bool down = true;
    // Puts the pointer at the bottom edge before the starting offset is read, so the first tick
    // already has a direction to scroll in.
    dispatcher.InjectMouseMove(bottom, 0);
    f32 const start = tree.list->GetScrollOffset().y;
    for (auto _ : state)
    {
        dispatcher.TickDrag(1.0f / 60.0f);
        f32 const offset = tree.list->GetScrollOffset().y;
        // Going down, the end is the maximum offset; going up, it is the minimum. The pointer then
        // moves to the other edge, so later ticks keep scrolling instead of resting at a limit.
        if (down ? offset >= tree.list->GetScrollMax().y : offset <= tree.list->GetScrollMin().y)
        {
            down = !down;
            dispatcher.InjectMouseMove(down ? bottom : top, 0);
        }
    }
    if (tree.list->GetScrollOffset().y == start && down)
        state.SkipWithError("the drag did not scroll the list");
}
BENCHMARK(TickDrag_Quoravel)->Name("TickDrag1000/Quoravel")->Unit(benchmark::kNanosecond);

void TickDrag_Floor(benchmark::State& state)
{
    DragList tree;
    EventDispatcher& dispatcher = *tree.root->GetEventDispatcher();
    // The same point as the bottom position in TickDrag_Quoravel, hit-tested without any
    // scrolling.
    for (auto _ : state)
        benchmark::DoNotOptimize(dispatcher.HitTest({100.0f, 450.0f}));
}
BENCHMARK(TickDrag_Floor)->Name("TickDrag1000/floor")->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
