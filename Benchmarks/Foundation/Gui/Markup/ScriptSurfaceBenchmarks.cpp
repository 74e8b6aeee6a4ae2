// What a script pays to reach a node: a reflected set and get of a float
// property ("x") and of a text property ("navUp"), a reflected call of
// "find" over a 64-widget tree, and resolving an element handle. Each
// beside the direct C++ call (the floor: no Debian library reflects these
// types), and the handle beside a raw pointer load. Widget records: a range
// value and a label text written through their set thunks, and a style
// name looked up and written, each beside the direct setter.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "PeerRatio.h"

#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// Registered as the node reflection registers these members.
class SurfaceBenchNode : public UIWidget
{
public:
    // Built once on first use and kept, so references to its properties and methods stay valid for
    // the whole run. The getters and setters are template arguments, and the strings are the names
    // the lookups below compare with.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<SurfaceBenchNode> builder("SurfaceBenchNode", "rtti::bench", &UIWidget::StaticType());
            builder.AccessorProperty<&Node::GetX, &Node::SetX>("x");
            builder.AccessorProperty<&SurfaceBenchNode::GetNavUp, &SurfaceBenchNode::SetNavUp>("navUp")
                .PropAttribute("css", core::String(u8"nav-up"));
            builder.Method<&Node::FindElement>("find");
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // The view points into the node's own string and holds only until the next SetNavUp or the end
    // of the node. A caller that keeps the text must copy it.
    core::StringView GetNavUp() const { return m_navUp; }
    // The new string is complete before it replaces the old one, so passing a view of the current
    // value works as well.
    void SetNavUp(core::StringView id) { m_navUp = core::String(id); }

private:
    core::String m_navUp;
};

// Looks only at the properties registered on SurfaceBenchNode itself, not at those of its bases.
// Names are compared by content, and an unknown name aborts the run, so callers need no null
// check. The cases call it before their loops, which keeps the search out of the figures.
core::PropertyInfo const& SurfaceProperty(char const* name)
{
    core::TypeInfo const& type = SurfaceBenchNode::StaticType();
    for (u32 i = 0; i < type.propertyCount; ++i)
        if (std::string(type.properties[i].name) == name)
            return type.properties[i];
    std::abort();
}

struct SurfaceTree
{
    // One container under the root with 64 widgets; the last is the target.
    SurfaceTree()
    {
        node = core::MakeRef<SurfaceBenchNode>(core::DefaultAllocator());
        root->AddChild(node.Get());
        for (int i = 0; i < 64; ++i)
        {
            auto widget = core::MakeRef<SurfaceBenchNode>(core::DefaultAllocator());
            // The wanted id is on the last of the 64 children, so a search in child order passes
            // 63 others before it finds the match.
            widget->SetId(i == 63 ? core::StringView(u8"target") : core::StringView(u8"other"));
            node->AddChild(widget.Get());
            widgets.push_back(widget);
        }
    }
    // These initialisers run before the constructor body even though they stand below it, so root
    // is ready when the body adds to it. The context comes first because the root is made from it.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    std::vector<core::RefPtr<SurfaceBenchNode>> widgets;
    core::RefPtr<SurfaceBenchNode> node;
};

void PropertyX_Quoravel(benchmark::State& state)
{
    SurfaceTree tree;
    core::PropertyInfo const& x = SurfaceProperty("x");
    // Pairs the raw node pointer with its type for the thunks. The tree declared above keeps the
    // node alive for the whole loop.
    core::Instance const self(tree.node.Get(), &SurfaceBenchNode::StaticType());
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        // Wrapping the number in a Variant, and unwrapping it in the thunk, is part of the price
        // being measured, so it stays inside the loop.
        x.set(self, core::Variant::From<f32>(value));
        core::Variant const read = x.get(self);
        benchmark::DoNotOptimize(read.Data());
    }
}
BENCHMARK(PropertyX_Quoravel)->Name("PropertyX/Quoravel")->Unit(benchmark::kNanosecond);

void PropertyX_Floor(benchmark::State& state)
{
    SurfaceTree tree;
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        // The same set and get as the reflected case, with plain floats and no Variant on either
        // side.
        tree.node->SetX(value);
        benchmark::DoNotOptimize(tree.node->GetX());
    }
}
BENCHMARK(PropertyX_Floor)->Name("PropertyX/floor")->Unit(benchmark::kNanosecond);

void PropertyNavUp_Quoravel(benchmark::State& state)
{
    SurfaceTree tree;
    core::PropertyInfo const& navUp = SurfaceProperty("navUp");
    core::Instance const self(tree.node.Get(), &SurfaceBenchNode::StaticType());
    // The Variant is made once, so its construction is not timed. The copy SetNavUp makes of the
    // text is timed, here and in the direct case.
    core::Variant const text = core::Variant::From(core::String(u8"previous-field"));
    for (auto _ : state)
    {
        navUp.set(self, text);
        core::Variant const read = navUp.get(self);
        benchmark::DoNotOptimize(read.Data());
    }
}
BENCHMARK(PropertyNavUp_Quoravel)->Name("PropertyNavUp/Quoravel")->Unit(benchmark::kNanosecond);

void PropertyNavUp_Floor(benchmark::State& state)
{
    SurfaceTree tree;
    core::String const text(u8"previous-field");
    for (auto _ : state)
    {
        tree.node->SetNavUp(text);
        // The reflected read hands out an owned copy; so does this one.
        core::String const read(tree.node->GetNavUp());
        benchmark::DoNotOptimize(read.Data());
    }
}
BENCHMARK(PropertyNavUp_Floor)->Name("PropertyNavUp/floor")->Unit(benchmark::kNanosecond);

void Find_Quoravel(benchmark::State& state)
{
    SurfaceTree tree;
    core::TypeInfo const& type = SurfaceBenchNode::StaticType();
    // Stays null unless a method named "find" is registered; StaticType registers it from
    // Node::FindElement. The search is done once, ahead of the loop.
    core::MethodInfo const* find = nullptr;
    for (u32 i = 0; i < type.methodCount; ++i)
        if (std::string(type.methods[i].name) == "find")
            find = &type.methods[i];
    core::Instance const widget(tree.node.Get(), &SurfaceBenchNode::StaticType());
    // The argument is wrapped once and the same array is passed to each call, so the loop times
    // the invocation and the search but not the making of the id string.
    core::Variant args[] = {core::Variant::From(core::String(u8"target"))};
    for (auto _ : state)
    {
        auto result = find->invoke(widget, core::Span<core::Variant>(args, 1));
        benchmark::DoNotOptimize(result.Value().IsEmpty());
    }
}
BENCHMARK(Find_Quoravel)->Name("Find64/Quoravel")->Unit(benchmark::kNanosecond);

void Find_Floor(benchmark::State& state)
{
    SurfaceTree tree;
    core::String const id(u8"target");
    for (auto _ : state)
    {
        // The result is put into a Variant here as well, so both cases pay for that and differ in
        // the reflected call itself.
        core::Variant const found = tree.node->FindElement(id);
        benchmark::DoNotOptimize(found.IsEmpty());
    }
}
BENCHMARK(Find_Floor)->Name("Find64/floor")->Unit(benchmark::kNanosecond);

void FromHandle_Quoravel(benchmark::State& state)
{
    SurfaceTree tree;
    // Made once before the loop, so only turning the handle back into a node is timed. The node
    // stays referenced by the tree throughout.
    core::Variant const handle = tree.node->HandleAs(Node::StaticType());
    for (auto _ : state)
        benchmark::DoNotOptimize(Node::FromHandle(handle));
}
BENCHMARK(FromHandle_Quoravel)->Name("FromHandle/Quoravel")->Unit(benchmark::kNanosecond);

void FromHandle_Floor(benchmark::State& state)
{
    SurfaceTree tree;
    // The pointer variable itself is volatile, so each pass has to load it from memory. Otherwise
    // the compiler could keep it in a register and nothing would be measured.
    Node* volatile pointer = tree.node.Get();
    for (auto _ : state)
        benchmark::DoNotOptimize(static_cast<Node*>(pointer));
}
BENCHMARK(FromHandle_Floor)->Name("FromHandle/floor")->Unit(benchmark::kNanosecond);

// Searches the given type and then each base in turn, so a property registered on a base of the
// widget is found too. If a name occurs twice, the one nearest the derived type wins. An unknown
// name aborts the run.
core::PropertyInfo const& WidgetProperty(core::TypeInfo const& type, char const* name)
{
    for (core::TypeInfo const* each = &type; each != nullptr; each = each->base)
        for (u32 i = 0; i < each->propertyCount; ++i)
            if (std::string(each->properties[i].name) == name)
                return each->properties[i];
    std::abort();
}

void RangeValue_Quoravel(benchmark::State& state)
{
    auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    // Raises the upper end of the range far enough for a value that grows by one on each pass, so
    // that the sets go on storing new values. Doubles hold whole numbers of this size exactly.
    bar->SetMax(1e9);
    core::PropertyInfo const& value = WidgetProperty(ProgressBar::StaticType(), "value");
    core::Instance const self(bar.Get(), &ProgressBar::StaticType());
    f64 next = 0.0;
    for (auto _ : state)
    {
        next += 1.0;
        value.set(self, core::Variant::From<f64>(next));
    }
    // Read once after the loop, so the writes have a visible result without adding a read to each
    // pass.
    benchmark::DoNotOptimize(bar->GetValue());
}
BENCHMARK(RangeValue_Quoravel)->Name("RangeValue/Quoravel")->Unit(benchmark::kNanosecond);

void RangeValue_Floor(benchmark::State& state)
{
    auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    bar->SetMax(1e9);
    f64 next = 0.0;
    for (auto _ : state)
    {
        next += 1.0;
        bar->SetValue(next);
    }
    benchmark::DoNotOptimize(bar->GetValue());
}
BENCHMARK(RangeValue_Floor)->Name("RangeValue/floor")->Unit(benchmark::kNanosecond);

void LabelText_Quoravel(benchmark::State& state)
{
    auto label = core::MakeRef<Label>(core::DefaultAllocator());
    core::PropertyInfo const& text = WidgetProperty(Label::StaticType(), "text");
    core::Instance const self(label.Get(), &Label::StaticType());
    // Two texts of equal length take turns, so each set brings in a different text from the one
    // before and the work per pass stays even. Both are wrapped before the loop.
    core::Variant const values[2] = {core::Variant::From(core::String(u8"Score")),
                                     core::Variant::From(core::String(u8"Lives"))};
    usize i = 0;
    // The index is raised before its low bit is taken, so the order is "Lives", "Score", "Lives"
    // and so on.
    for (auto _ : state)
        text.set(self, values[++i & 1]);
    benchmark::DoNotOptimize(label->GetText().Data());
}
BENCHMARK(LabelText_Quoravel)->Name("LabelText/Quoravel")->Unit(benchmark::kNanosecond);

void LabelText_Floor(benchmark::State& state)
{
    auto label = core::MakeRef<Label>(core::DefaultAllocator());
    core::String const values[2] = {core::String(u8"Score"), core::String(u8"Lives")};
    usize i = 0;
    // Alternates in the same order as the reflected case, so both ask the label for the same
    // changes.
    for (auto _ : state)
        label->SetText(values[++i & 1]);
    benchmark::DoNotOptimize(label->GetText().Data());
}
BENCHMARK(LabelText_Floor)->Name("LabelText/floor")->Unit(benchmark::kNanosecond);

void CssAllowLesser_Quoravel(benchmark::State& state)
{
    auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    core::Instance const self(bar.Get(), &ProgressBar::StaticType());
    bool on = false;
    for (auto _ : state)
    {
        on = !on;
        // Unlike the other cases, the lookup by style name is inside the loop, since finding the
        // property is part of what a style write costs.
        core::PropertyInfo const* property = detail::FindCssProperty(*bar, u8"allow-lesser");
        property->set(self, core::Variant::From(on));
    }
    benchmark::DoNotOptimize(bar->AllowsLesser());
}
BENCHMARK(CssAllowLesser_Quoravel)->Name("CssAllowLesser/Quoravel")->Unit(benchmark::kNanosecond);

void CssAllowLesser_Floor(benchmark::State& state)
{
    auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    bool on = false;
    for (auto _ : state)
    {
        // Flipped on each pass as in the reflected case, so the setter is given a new value each
        // time. No lookup or Variant is involved, so the difference between the two covers both.
        on = !on;
        bar->SetAllowLesser(on);
    }
    benchmark::DoNotOptimize(bar->AllowsLesser());
}
BENCHMARK(CssAllowLesser_Floor)->Name("CssAllowLesser/floor")->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
