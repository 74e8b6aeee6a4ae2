// The style manager over 2,000 widgets under a 200-rule sheet: a full
// restyle (matching, cascade and writing into the nodes) beside litehtml
// computing the styles of the same tree as a document (its time with the
// sheet less its time with an empty one, so that parsing the markup and
// making the elements count for neither), and one hover change per frame
// beside litehtml's own hover restyle and beside a full restyle of the
// frame.

#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "LitehtmlStub.h"
#include "PeerRatio.h"
#include "WidgetTreeMarkup.h"

#include <ctime>
#include <litehtml/litehtml.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

using quoravel::bench::kTreeTags;
using quoravel::bench::kTreeWidgets;
using quoravel::bench::StubContainer;
using quoravel::bench::TreeView;

constexpr int kRules = 200;

std::string const& SheetText()
{
    static std::string const text = [] {
        std::string out;
        // The width repeats after 90 rules, so rule 95 sets 5px. The other declarations are the
        // same in all 200 rules, which leaves the selectors and the width as what tells rules
        // apart.
        for (int i = 0; i < kRules; ++i)
            out += quoravel::bench::TreeSelectorFor(i, 3) + " { width: " + std::to_string(i % 90) +
                   "px; padding: 2px 4px; margin-left: 1px; display: flex; color: #3a6ea5 }\n";
        return out;
    }();
    return text;
}

// Every rule also sets text, a painted box and grid templates.
std::string const& PaintedSheetText()
{
    static std::string const text = [] {
        std::string out;
        // Font sizes run from 10 to 17 pixels: rule 13 gets 10 + 13 % 8 = 15.
        for (int i = 0; i < kRules; ++i)
            out += quoravel::bench::TreeSelectorFor(i, 3) + " { width: " + std::to_string(i % 90) +
                   "px; padding: 2px 4px; display: grid; color: #3a6ea5; font-size: " + std::to_string(10 + i % 8) +
                   "px; line-height: 1.4; font-weight: bold; text-align: center;"
                   " background-image: linear-gradient(90deg, #102030, #405060 40%, #708090);"
                   " border: 1px solid #202020; border-radius: 4px; box-shadow: 0 2px 6px rgba(0, 0, 0, 0.5);"
                   " grid-template-columns: 40px repeat(3, 1fr); grid-template-rows: auto 20px }\n";
        return out;
    }();
    return text;
}

// A root widget that owns the element table and returns it through the override.
class BenchRoot final : public UIWidget
{
public:
    BenchRoot() : table(core::MakeRef<ElementTable>(core::DefaultAllocator())) {}
    ElementTable* GetElementTable() override { return table.Get(); }

    core::RefPtr<ElementTable> table;
};

// Builds the engine's side of the comparison: the numbered widget tree, a parsed sheet and a first
// full pass. The cases therefore start from a tree that is already styled.
struct EngineTree
{
    core::RefPtr<BenchRoot> root = core::MakeRef<BenchRoot>(core::DefaultAllocator());
    std::vector<core::RefPtr<UIWidget>> widgets;
    StyleManager manager;

    explicit EngineTree(std::string const& sheet)
    {
        for (int i = 0; i < kTreeWidgets; ++i)
        {
            // Widget 0 is the root itself, held by a second reference, so a widget's number is
            // also its index and the total includes the root.
            core::RefPtr<UIWidget> widget = i == 0 ? core::RefPtr<UIWidget>(root.Get())
                                                   : core::MakeRef<UIWidget>(core::DefaultAllocator());
            widget->SetTag(TreeView(std::string(kTreeTags[i % 5])));
            widget->SetId(TreeView(quoravel::bench::TreeIdOf(i)));
            widget->AddClasses(TreeView(quoravel::bench::TreeClassesOf(i)));
            // The parent is looked up in the vector before this widget is added, so a parent's
            // number has to be lower than its child's. The root has none and is skipped.
            if (i != 0)
                widgets[static_cast<size_t>(quoravel::bench::TreeParentOf(i))]->AddChild(widget.Get());
            widgets.push_back(widget);
        }
        manager.SetStyleSheet(CSSParser::Parse(TreeView(sheet), u8"bench", nullptr));
        manager.ApplyTree(*root);
    }
};

// One tree shared by the plain restyle case and both hover cases, built at first use. A case that
// changes a widget's state has to put it back, or the next one starts from a different tree.
EngineTree& TheEngineTree()
{
    static EngineTree tree(SheetText());
    return tree;
}

EngineTree& ThePaintedTree()
{
    static EngineTree tree(PaintedSheetText());
    return tree;
}

// Processor time used by the calling thread, in seconds, so time spent waiting is left out. Just
// the difference between two readings is of use: 2 s and 500,000,000 ns read as 2.5.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void RestyleEngineTree(benchmark::State& state, EngineTree& tree)
{
    // Timed by hand like the peer, whose time is a difference.
    for (auto _ : state)
    {
        double const start = ThreadSeconds();
        // Passing true on the root is meant to dirty the whole tree; without the mark, ApplyTree
        // would find nothing changed since the last pass. The count after the loop checks that the
        // final pass reached all widgets, root included.
        tree.root->MarkStyleDirty(true);
        tree.manager.ApplyTree(*tree.root);
        state.SetIterationTime(ThreadSeconds() - start);
    }
    if (tree.manager.LastRestyleCount() != static_cast<u32>(kTreeWidgets))
        state.SkipWithError("the pass did not restyle every widget");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTreeWidgets);
}
void Restyle_Quoravel(benchmark::State& state)
{
    RestyleEngineTree(state, TheEngineTree());
}
// UseManualTime makes the report use the values given to SetIterationTime. Both sides of the pair
// need it.
BENCHMARK(Restyle_Quoravel)->Name("Restyle/Quoravel")->UseManualTime()->Unit(benchmark::kMillisecond);

void PaintedRestyle_Quoravel(benchmark::State& state)
{
    RestyleEngineTree(state, ThePaintedTree());
}
BENCHMARK(PaintedRestyle_Quoravel)->Name("PaintedRestyle/Quoravel")->UseManualTime()->Unit(benchmark::kMillisecond);

// Holds the same markup twice, with the sheet and with an empty one, so that the time of the
// second can be taken from the first. Container and context live here because the documents made
// by the cases refer to them.
struct PeerDocuments
{
    explicit PeerDocuments(std::string const& sheet) : styled(quoravel::bench::TreeMarkup(sheet)) {}

    StubContainer container;
    litehtml::context context;
    std::string styled;
    std::string plain = quoravel::bench::TreeMarkup("");
};

PeerDocuments& ThePeerDocuments()
{
    static PeerDocuments documents(SheetText());
    return documents;
}

PeerDocuments& ThePaintedPeerDocuments()
{
    static PeerDocuments documents(PaintedSheetText());
    return documents;
}

// Per iteration the thread time of the styled document less that of the
// plain one.
void RestyleLitehtmlDocuments(benchmark::State& state, PeerDocuments& peer)
{
    {
        // An untimed trial build checks that the markup gives as many elements as the engine has
        // widgets. The inner scope releases it before timing starts.
        litehtml::document::ptr const document =
            litehtml::document::createFromString(peer.styled.c_str(), &peer.container, &peer.context);
        if (quoravel::bench::TreeElements(document).size() != static_cast<size_t>(kTreeWidgets))
            state.SkipWithError("litehtml did not build the 2,000 elements");
    }
    for (auto _ : state)
    {
        double const start = ThreadSeconds();
        {
            // Each document lives in its own scope, so its destruction falls between the same two
            // clock readings as its creation. Destruction is then on both sides of the
            // subtraction.
            litehtml::document::ptr const document =
                litehtml::document::createFromString(peer.styled.c_str(), &peer.container, &peer.context);
            benchmark::DoNotOptimize(document.get());
        }
        double const middle = ThreadSeconds();
        {
            litehtml::document::ptr const document =
                litehtml::document::createFromString(peer.plain.c_str(), &peer.container, &peer.context);
            benchmark::DoNotOptimize(document.get());
        }
        double const end = ThreadSeconds();
        // If the styled document takes 30 ms and the plain one 12 ms, 18 ms are reported. Noise
        // can make the difference negative, and the next line turns that into 0.
        double const styling = (middle - start) - (end - middle);
        state.SetIterationTime(styling > 0.0 ? styling : 0.0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTreeWidgets);
}
void Restyle_Litehtml(benchmark::State& state)
{
    RestyleLitehtmlDocuments(state, ThePeerDocuments());
}
BENCHMARK(Restyle_Litehtml)->Name("Restyle/litehtml")->UseManualTime()->Unit(benchmark::kMillisecond);

void PaintedRestyle_Litehtml(benchmark::State& state)
{
    RestyleLitehtmlDocuments(state, ThePaintedPeerDocuments());
}
BENCHMARK(PaintedRestyle_Litehtml)->Name("PaintedRestyle/litehtml")->UseManualTime()->Unit(benchmark::kMillisecond);

// The hovered widget moves each frame, so that every frame both ends one
// hover and starts another.
int HoverTarget(int64_t frame)
{
    // 37 shares no factor with 2,000, so all widgets are visited before one repeats: 11, 48, 85
    // and so on, and frame 54 wraps round to 9. The 64-bit frame number keeps the product from
    // overflowing in long runs.
    return static_cast<int>((frame * 37 + 11) % kTreeWidgets);
}

void Hover_Quoravel(benchmark::State& state)
{
    EngineTree& tree = TheEngineTree();
    int64_t frame = 0;
    u64 restyled = 0;
    for (auto _ : state)
    {
        // Ends the hover that the previous frame started, since its frame + 1 is this frame. In
        // the first frame the widget was not hovered yet.
        tree.widgets[static_cast<size_t>(HoverTarget(frame))]->SetHovered(false);
        tree.widgets[static_cast<size_t>(HoverTarget(frame + 1))]->SetHovered(true);
        tree.manager.ApplyTree(*tree.root);
        // The manager reports just its latest pass, so the count is added up frame by frame and
        // divided by the iterations at the end.
        restyled += tree.manager.LastRestyleCount();
        ++frame;
    }
    // After the last increment, frame names the widget that is still hovered. Clearing it and
    // applying once more leaves the shared tree unhovered and up to date for the next case.
    tree.widgets[static_cast<size_t>(HoverTarget(frame))]->SetHovered(false);
    tree.manager.ApplyTree(*tree.root);
    state.counters["restyled"] = static_cast<double>(restyled) / static_cast<double>(state.iterations());
}
BENCHMARK(Hover_Quoravel)->Name("Hover/Quoravel")->Unit(benchmark::kMicrosecond);

// The same frames with every widget restyled: the cost the incremental
// pass saves.
void Hover_FullRestyle(benchmark::State& state)
{
    EngineTree& tree = TheEngineTree();
    int64_t frame = 0;
    for (auto _ : state)
    {
        tree.widgets[static_cast<size_t>(HoverTarget(frame))]->SetHovered(false);
        tree.widgets[static_cast<size_t>(HoverTarget(frame + 1))]->SetHovered(true);
        // Marking the root after the hover changes makes this pass cover the whole tree, while the
        // rest of the frame stays as in the case above.
        tree.root->MarkStyleDirty(true);
        tree.manager.ApplyTree(*tree.root);
        ++frame;
    }
    tree.widgets[static_cast<size_t>(HoverTarget(frame))]->SetHovered(false);
    tree.manager.ApplyTree(*tree.root);
}
BENCHMARK(Hover_FullRestyle)->Name("Hover/FullRestyle")->Unit(benchmark::kMicrosecond);

// litehtml's hover path: the element and its ancestors take or lose the
// state, then the document restyles the elements whose rules read it.
void Hover_Litehtml(benchmark::State& state)
{
    PeerDocuments& peer = ThePeerDocuments();
    // This document belongs to the case alone, so the last hover need not be undone afterwards. It
    // stays referenced while its elements are in use.
    litehtml::document::ptr const document =
        litehtml::document::createFromString(peer.styled.c_str(), &peer.container, &peer.context);
    std::vector<litehtml::element::ptr> const elements = quoravel::bench::TreeElements(document);
    // The loop indexes elements by widget number, so a different count ends the case here.
    if (elements.size() != static_cast<size_t>(kTreeWidgets))
    {
        state.SkipWithError("litehtml did not build the 2,000 elements");
        return;
    }
    int64_t frame = 0;
    litehtml::position::vector boxes;
    for (auto _ : state)
    {
        elements[static_cast<size_t>(HoverTarget(frame))]->on_mouse_leave();
        elements[static_cast<size_t>(HoverTarget(frame + 1))]->on_mouse_over();
        // litehtml appends the areas to redraw to this vector; emptying it keeps it from growing
        // over the frames, while its storage can be reused.
        boxes.clear();
        benchmark::DoNotOptimize(document->root()->find_styles_changes(boxes, 0, 0));
        ++frame;
    }
}
BENCHMARK(Hover_Litehtml)->Name("Hover/litehtml")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
