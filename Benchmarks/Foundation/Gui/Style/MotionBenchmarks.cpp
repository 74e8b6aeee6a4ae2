// Motion per frame: 10,000 running float tweens beside 10,000 tweeny
// tween<float>::step calls, and 1,000 widgets with a running opacity
// transition beside the same re-application of their styles without one.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleAnimation.h"
#include "Foundation/Gui/Style/Tween.h"
#include "PeerRatio.h"

#include <tweeny/tweeny.h>

#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

constexpr int kMotionTweens = 10000;
constexpr int kMotionWidgets = 1000;
constexpr core::Duration kMotionFrame = 16000000;

// A node with one reflected float, the value a tween moves.
class MotionLevelNode final : public Node
{
public:
    // Builds the type record once and hands out a reference into that static data, so the
    // reference stays valid for later calls. The record names Node's type as its base and
    // registers "level" through the getter and setter, which is the name the tween below is given.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<MotionLevelNode> builder("MotionLevelNode", "rtti::bench", &Node::StaticType());
            builder.AccessorProperty<&MotionLevelNode::GetLevel, &MotionLevelNode::SetLevel>("level");
            return builder.Build();
        }();
        return data.info;
    }
    // Returns this class's own record, so that a lookup through a Node reference can find "level".
    core::TypeInfo const& GetType() const override { return StaticType(); }
    f32 GetLevel() const { return m_level; }
    void SetLevel(f32 level) { m_level = level; }

private:
    f32 m_level = 0.0f;
};

// The root every benchmark tree hangs from: it runs the actions.
class MotionRoot final : public UIWidget
{
public:
    MotionRoot() : m_table(core::MakeRef<ElementTable>(core::DefaultAllocator())) { SetTag(u8"root"); }
    // Drops the actions while the table, the manager and the child nodes still exist: a
    // destructor's body runs before members and base classes are destroyed.
    ~MotionRoot() override { actions.Clear(); }
    ElementTable* GetElementTable() override { return m_table.Get(); }
    ActionManager* GetActionManager() override { return &actions; }

    ActionManager actions;

private:
    core::RefPtr<ElementTable> m_table;
};

void Tweens_Quoravel(benchmark::State& state)
{
    core::RefPtr<MotionRoot> root = core::MakeRef<MotionRoot>(core::DefaultAllocator());
    // Holds a reference to each node, so the last one can still be read after the loop.
    std::vector<core::RefPtr<MotionLevelNode>> nodes;
    for (int i = 0; i < kMotionTweens; ++i)
    {
        nodes.push_back(core::MakeRef<MotionLevelNode>(core::DefaultAllocator()));
        // The node joins the tree before Animate is called on it; the action manager in this tree
        // is the root's, the one that Update drives.
        root->AddChild(nodes.back().Get());
        // Long enough that no tween ends while measured.
        nodes.back()->Animate(u8"level", u8"1", 1.0e6f, u8"ease-out");
    }
    // One frame runs ahead of the loop, so that work done just on a tween's first update stays out
    // of the measurement.
    root->actions.Update(kMotionFrame, core::Function<float(Node&)>());
    for (auto _ : state)
        root->actions.Update(kMotionFrame, core::Function<float(Node&)>());
    // Reading one node's level after the loop makes the written values count as used.
    benchmark::DoNotOptimize(nodes.back()->GetLevel());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMotionTweens);
}
BENCHMARK(Tweens_Quoravel)->Name("Tweens/Quoravel")->Unit(benchmark::kMillisecond);

void Tweens_Tweeny(benchmark::State& state)
{
    std::vector<tweeny::tween<float>> tweens;
    std::vector<float> levels(kMotionTweens);
    // At 16 units a frame a tween of 1,000,000,000 units lasts 62,500,000 steps, so none should
    // end while measured. Like the engine's tweens, these go from 0 to 1 and slow down towards the
    // end.
    for (int i = 0; i < kMotionTweens; ++i)
        tweens.push_back(tweeny::from(0.0f).to(1.0f).during(1000000000).via(tweeny::easing::cubicOut));
    for (auto _ : state)
    {
        // The integer argument is an amount of tween time; a floating-point one would pick the
        // overload that steps by a fraction of the whole tween. Storing each result matches the
        // engine's write into its node.
        for (int i = 0; i < kMotionTweens; ++i)
            levels[static_cast<size_t>(i)] = tweens[static_cast<size_t>(i)].step(16);
    }
    benchmark::DoNotOptimize(levels.back());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMotionTweens);
}
BENCHMARK(Tweens_Tweeny)->Name("Tweens/tweeny")->Unit(benchmark::kMillisecond);

// A flat scene of 1,000 "box" widgets under one root, with its style manager. Members are
// initialised in the order they are declared, so the root and the manager are ready when the
// constructor body fills the tree.
struct MotionWidgets
{
    explicit MotionWidgets(char const* css)
        : styles(CSSParser::Parse(StringView(reinterpret_cast<char8_t const*>(css)), u8"bench", nullptr))
    {
        for (int i = 0; i < kMotionWidgets; ++i)
        {
            widgets.push_back(core::MakeRef<UIWidget>(core::DefaultAllocator()));
            widgets.back()->SetTag(u8"box");
            root->AddChild(widgets.back().Get());
        }
        // This first pass gives the widgets their starting style. A transition needs such an
        // earlier value to start from, so a class change made afterwards can set one going.
        styles.ApplyTree(*root);
    }

    core::RefPtr<MotionRoot> root = core::MakeRef<MotionRoot>(core::DefaultAllocator());
    StyleManager styles;
    std::vector<core::RefPtr<UIWidget>> widgets;
};

void Transitions_Quoravel(benchmark::State& state)
{
    MotionWidgets scene("box { opacity: 1; transition: opacity 1000000s linear; } box.dim { opacity: 0; }");
    // The class moves the target opacity from 1 to 0, and the pass after this loop is where the
    // change is seen. Both come before timing, so the loop meets transitions that are already
    // running.
    for (core::RefPtr<UIWidget> const& widget : scene.widgets)
        widget->AddClasses(u8"dim");
    scene.styles.ApplyTree(*scene.root);
    for (auto _ : state)
    {
        // Time moves on first, then the styles are applied, so the pass works with this frame's
        // progress.
        scene.root->actions.Update(kMotionFrame, core::Function<float(Node&)>());
        scene.styles.ApplyTree(*scene.root);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMotionWidgets);
}
BENCHMARK(Transitions_Quoravel)->Name("Transitions/Quoravel")->Unit(benchmark::kMillisecond);

// The floor: each widget's cached style applied again every frame (the
// motion-only restyle path), without any track to lay over it.
void Transitions_Floor(benchmark::State& state)
{
    MotionWidgets scene("box { opacity: 0.5; }");
    for (auto _ : state)
    {
        // No transition is running here to ask for a new pass, so each widget is marked by hand.
        // The marking is inside the loop and counts towards the floor.
        for (core::RefPtr<UIWidget> const& widget : scene.widgets)
            widget->MarkStyleMotionDirty();
        scene.styles.ApplyTree(*scene.root);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMotionWidgets);
}
BENCHMARK(Transitions_Floor)->Name("Transitions/Floor")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
