// Styling a tree of 2,000 widgets (eight levels, three classes each) against
// a 300-rule sheet at order 0 and a 1,000-rule sheet at order 1: the rule
// index, the ancestor filter, matching and the cascade, beside litehtml
// matching the same selectors over the same element tree, and beside the
// engine without the filter.

#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "LitehtmlStub.h"
#include "WidgetTreeMarkup.h"
#include "PeerRatio.h"

#include <litehtml/litehtml.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

using quoravel::bench::StubContainer;

using quoravel::bench::TreeClassesOf;
using quoravel::bench::TreeIdOf;
using quoravel::bench::TreeParentOf;
using quoravel::bench::TreeSelectorFor;
using quoravel::bench::TreeView;

// Times selector matching over one widget tree in three ways: the engine with its ancestor filter,
// the engine without it, and litehtml. Both sides take their rules from the same generated
// selectors and their elements from the same tree helpers, so they answer the same questions. The
// engine walks down from the root, collecting matches and cascading each widget's style from its
// parent's. The litehtml side only tests each selector on each element and resolves no styles. The
// trees and rule texts are function statics, built on first use and then shared by later runs.
constexpr int kWidgets = quoravel::bench::kTreeWidgets;
auto const& kTags = quoravel::bench::kTreeTags;

struct CascadeInput
{
    // The same rules in two forms: single selectors for litehtml, and whole sheets as text for the
    // engine's parser.
    std::vector<std::string> selectors[2];
    std::string sheets[2];
};

CascadeInput const& Input()
{
    static CascadeInput const input = [] {
        CascadeInput out;
        int const counts[2] = {300, 1000};
        for (int sheet = 0; sheet < 2; ++sheet)
        {
            for (int i = 0; i < counts[sheet]; ++i)
            {
                std::string const selector = TreeSelectorFor(i, sheet * 7);
                out.selectors[sheet].push_back(selector);
                // Widths repeat every 90 rules, so rule 95 sets 5px. Many rules therefore set the
                // same properties, and the cascade has to choose between them.
                out.sheets[sheet] += selector + " { width: " + std::to_string(i % 90) +
                                     "px; color: #3a6ea5; padding: 2px 4px }\n";
            }
        }
        return out;
    }();
    return input;
}

struct EngineTree
{
    StyleSheet sheets[2];
    std::vector<core::RefPtr<UIWidget>> widgets;
    std::vector<std::vector<int>> children;

    EngineTree()
    {
        for (int s = 0; s < 2; ++s)
            sheets[s] = CSSParser::Parse(TreeView(Input().sheets[s]), u8"bench", nullptr);
        // Sized before the loop, because each widget writes into its parent's list.
        children.resize(kWidgets);
        for (int i = 0; i < kWidgets; ++i)
        {
            core::RefPtr<UIWidget> widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
            widget->SetTag(TreeView(std::string(kTags[i % 5])));
            widget->SetId(TreeView(TreeIdOf(i)));
            widget->AddClasses(TreeView(TreeClassesOf(i)));
            if (i != 0)
            {
                // Relies on every parent having a lower index than its child: the parent must
                // already be in the vector when the child is attached.
                widgets[static_cast<size_t>(TreeParentOf(i))]->AddChild(widget.Get());
                children[static_cast<size_t>(TreeParentOf(i))].push_back(i);
            }
            widgets.push_back(widget);
        }
    }
};

EngineTree& TheEngineTree()
{
    static EngineTree tree;
    return tree;
}

// Depth first, as the style manager walks: style a widget, push it, visit
// its children, pop it.
void StyleSubtree(EngineTree& tree, int i, ResolvedStyle const* parent, AncestorFilter* filter,
                  Array<StyleRuleMatch>& matches, std::vector<ResolvedStyle>& styles, size_t& matched)
{
    UIWidget const& widget = *tree.widgets[static_cast<size_t>(i)];
    // One array serves the whole walk. That works because a widget's matches are used up by the
    // cascade below before any child clears them.
    matches.Clear();
    for (u32 order = 0; order < 2; ++order)
        tree.sheets[order].CollectMatches(widget, MediaContext(), true, StringView(), order, matches, 0, filter);
    matched += matches.Size();
    // The parent pointer points into this same vector, so the vector must already have its full
    // size; growing it during the walk would leave the pointer dangling.
    styles[static_cast<size_t>(i)] = StyleSheet::Cascade(matches, parent, widget.GetInlineStyle());
    // Pushed only after the widget's own matching, so that while any widget is matched the filter
    // holds its ancestors and not itself. The pop after the children keeps siblings out of each
    // other's ancestor set.
    if (filter != nullptr)
        filter->Push(widget);
    for (int child : tree.children[static_cast<size_t>(i)])
        StyleSubtree(tree, child, &styles[static_cast<size_t>(i)], filter, matches, styles, matched);
    if (filter != nullptr)
        filter->Pop();
}

size_t StyleTree(bool useFilter)
{
    EngineTree& tree = TheEngineTree();
    // Kept between runs so that the allocation isn't timed again. Old values do no harm, since the
    // walk writes a widget's entry before its children read it.
    static std::vector<ResolvedStyle> styles(kWidgets);
    AncestorFilter filter;
    Array<StyleRuleMatch> matches;
    size_t matched = 0;
    StyleSubtree(tree, 0, nullptr, useFilter ? &filter : nullptr, matches, styles, matched);
    return matched;
}

void Style_Quoravel(benchmark::State& state)
{
    // The unfiltered count is the reference. Taking it here also builds the tree and parses the
    // sheets before the timed loop begins.
    size_t const expected = StyleTree(false);
    for (auto _ : state)
    {
        // A filter may only skip work, never lose a match, so the totals must agree. The
        // comparison is of counts over the whole tree.
        if (StyleTree(true) != expected)
            state.SkipWithError("the filter changed which rules match");
    }
    state.counters["matches"] = static_cast<double>(expected);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidgets);
}
BENCHMARK(Style_Quoravel)->Name("Style/Quoravel")->Unit(benchmark::kMillisecond);

void Style_Unfiltered(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(StyleTree(false));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidgets);
}
BENCHMARK(Style_Unfiltered)->Name("Style/QuoravelWithoutFilter")->Unit(benchmark::kMillisecond);

struct PeerTree
{
    // The document is given pointers to the container and the context. Declaring them first means
    // they are built before it and destroyed after it.
    StubContainer container;
    litehtml::context context;
    litehtml::document::ptr document;
    std::vector<litehtml::element::ptr> elements;
    std::vector<litehtml::css_selector> selectors;

    PeerTree()
    {
        // The same tree as markup, with no style of its own.
        document = litehtml::document::createFromString(quoravel::bench::TreeMarkup("").c_str(), &container, &context);
        elements = quoravel::bench::TreeElements(document);
        for (int s = 0; s < 2; ++s)
        {
            // Both sheets' selectors go into one flat list of 1,300. Sheet order matters only to a
            // cascade, and none is run here.
            for (std::string const& text : Input().selectors[s])
            {
                litehtml::css_selector selector(litehtml::media_query_list::ptr(), "");
                selector.parse(text);
                selector.calc_specificity();
                selectors.push_back(selector);
            }
        }
    }
};

PeerTree& ThePeerTree()
{
    static PeerTree tree;
    return tree;
}

void Style_Litehtml(benchmark::State& state)
{
    PeerTree& tree = ThePeerTree();
    // With a different number of elements the two engines would be doing different amounts of
    // work, and the ratio would mean nothing.
    if (tree.elements.size() != static_cast<size_t>(kWidgets))
        state.SkipWithError("litehtml did not build the 2,000 elements");
    for (auto _ : state)
    {
        size_t matched = 0;
        for (litehtml::element::ptr const& element : tree.elements)
        {
            // Every selector is tried on every element, 2,000 * 1,300 = 2.6 million calls per
            // iteration, with no rule index to narrow them down. Any result other than
            // select_no_match counts as one match.
            for (litehtml::css_selector const& selector : tree.selectors)
                matched += element->select(selector, true) != litehtml::select_no_match ? 1 : 0;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidgets);
}
BENCHMARK(Style_Litehtml)->Name("Style/litehtml")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
