// Keystroke routing and scrolling. RouteKeystroke of one bound key with the
// focus 20 nodes deep under 3 key contexts and 200 more bindings (collecting
// the context layers, matching the chord, finding a handler, running the
// command) beside a HashMap lookup of the precomputed keystroke (the floor).
// 600 frames of wheel scrolling a 10,000-row column (the wheel event's route
// and default action, the frame update, drawing the rows in view) beside
// drawing the same rows at the same offsets straight into the vector
// context (the floor).
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Vg/Context.h"
#include "PeerRatio.h"

#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// Measures two paths through the node tree, each beside a floor that gets the same answer without
// nodes. The keystroke half builds a chain of nested nodes with a filled keymap, then sends one
// parsed chord from the focused leaf to a command handler on the root; its floor looks the chord
// up in a flat hash map. The scroll half turns the wheel over a column of coloured rows and draws
// a frame after each notch; its floor works out the rows in view from the offset and draws them
// itself. Setup runs in the fixtures' constructors, outside the timed loops.
constexpr int kDepth = 20;
constexpr int kExtraBindings = 200;
constexpr int kRows = 10000;
constexpr float kRowHeight = 20.0f;
constexpr int kFrames = 600;

struct KeystrokeTree
{
    KeystrokeTree()
    {
        // Each new node becomes the parent of the next, so the nodes form one chain: nodes[0]
        // hangs under the root and nodes[19] is the leaf. The contexts land on nodes 4, 11 and 19,
        // which puts all three on the path from the focus to the root.
        Node* parent = root.Get();
        for (int d = 0; d < kDepth; ++d)
        {
            auto node = core::MakeRef<Node>(core::DefaultAllocator());
            if (d == 4)
                node->SetKeyContext(u8"editor");
            if (d == 11)
                node->SetKeyContext(u8"panel mode=normal");
            if (d == kDepth - 1)
            {
                node->SetKeyContext(u8"textinput");
                node->SetTabFocusable(true);
            }
            parent->AddChild(node.Get());
            parent = node.Get();
            nodes.push_back(node);
        }
        char8_t const* const modifiers[] = {u8"ctrl-", u8"alt-", u8"ctrl-shift-", u8"alt-shift-",
                                            u8"ctrl-alt-", u8"super-", u8"super-shift-", u8"ctrl-super-"};
        char8_t const* const contexts[] = {u8"", u8"editor", u8"panel", u8"textinput && !readonly"};
        Keymap& keymap = context->GetKeymap();
        int made = 0;
        // Eight prefixes by 26 letters could give 208 chords, and the count stops them at 200:
        // seven full alphabets make 182, then "ctrl-super-" runs from a to r. No chord repeats,
        // and none uses f12, so these bindings only add bulk to the keymap.
        for (int m = 0; m < 8 && made < kExtraBindings; ++m)
            for (char letter = 'a'; letter <= 'z' && made < kExtraBindings; ++letter, ++made)
            {
                core::String keys(modifiers[m]);
                char8_t const key[2] = {static_cast<char8_t>(letter), 0};
                keys.Append(key, 1);
                core::String command(u8"cmd.");
                command.Append(keys.Data(), keys.Size());
                keymap.Bind(keys, command, contexts[made % 4]);
            }
        // The predicate names contexts set on two different nodes, so it can hold only when the
        // layers along the whole focus path are taken together.
        keymap.Bind(u8"ctrl-alt-f12", u8"fire", u8"editor && panel");
        // The handler sits on the root while the focus goes to the deepest node, so the command
        // has the full depth of the chain between them. The lambda captures this, so the fixture
        // must stay where it was built.
        root->OnCommand(u8"fire", [this](CommandEvent&) { ++fired; });
        nodes.back()->RequestFocus();
        // Parsed once here, which keeps text parsing out of the timed loop.
        keystroke = ParseKeystroke(u8"ctrl-alt-f12").Value();
    }

    // The members' order matters: the root's initializer uses the context, so the context must be
    // declared first.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    std::vector<core::RefPtr<Node>> nodes;
    Keystroke keystroke;
    u64 fired = 0;
};

void RouteKeystroke_Quoravel(benchmark::State& state)
{
    KeystrokeTree tree;
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.root->RouteKeystroke(tree.keystroke));
    // Without this check a chord that matched nothing would still give a time, and a misleadingly
    // short one.
    if (tree.fired == 0)
        state.SkipWithError("the command never ran");
}
BENCHMARK(RouteKeystroke_Quoravel)->Name("RouteKeystroke/Quoravel")->Unit(benchmark::kNanosecond);

void RouteKeystroke_Floor(benchmark::State& state)
{
    KeystrokeTree tree;
    core::HashMap<u64, u32> commands;
    // Packs a keystroke into one integer: the pad flag in bit 0, the modifiers from bit 1 and the
    // key from bit 8. Key 16 with modifiers 1 and no pad gives 4096 + 2 = 4098. Modifiers have to
    // stay below 128 or they would run into the key's bits.
    auto code = [](Keystroke const& k) { return (u64(k.key) << 8) | (u64(k.modifiers) << 1) | (k.pad ? 1u : 0u); };
    // The pairs run from 16 and 1 for i = 0 to 33 and 8 for i = 199 without repeating, so the map
    // holds 200 separate entries.
    for (u32 i = 0; i < kExtraBindings; ++i)
        commands.InsertOrAssign(code(Keystroke{16 + i % 26, i / 26 + 1, false}), i);
    commands.InsertOrAssign(code(tree.keystroke), 9999);
    u64 const wanted = code(tree.keystroke);
    for (auto _ : state)
    {
        u64 key = wanted;
        // Makes the compiler treat the key as unknown in every pass, so the hash and lookup can't
        // be worked out once and moved out of the loop.
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(commands.Find(key));
    }
}
BENCHMARK(RouteKeystroke_Floor)->Name("RouteKeystroke/floor")->Unit(benchmark::kNanosecond);

core::Color ScrollRowColour(int row)
{
    // Red cycles through five values, so row 7 gets 0.2 + 0.1 * 2 = 0.4. The tree and the floor
    // both call this, which keeps their boxes the same colour.
    return core::Color(0.2f + 0.1f * static_cast<float>(row % 5), 0.4f, 0.6f, 1.0f);
}

struct ScrollColumn
{
    ScrollColumn()
    {
        root->SetViewportSize({400.0f, 800.0f});
        LayoutStyle rootStyle;
        rootStyle.width = LayoutLength::Points(400.0f);
        rootStyle.height = LayoutLength::Points(800.0f);
        root->SetLayoutStyle(rootStyle);
        column = core::MakeRef<Node>(core::DefaultAllocator());
        LayoutStyle columnStyle;
        columnStyle.width = LayoutLength::Points(400.0f);
        columnStyle.height = LayoutLength::Points(800.0f);
        columnStyle.overflowY = Overflow::Auto;
        column->SetLayoutStyle(columnStyle);
        root->AddChild(column.Get());
        LayoutStyle rowStyle;
        rowStyle.width = LayoutLength::Points(400.0f);
        rowStyle.height = LayoutLength::Points(kRowHeight);
        // The rows add up to 200,000 units in a column 800 high. With shrinking allowed, flex
        // layout could squeeze them to fit and leave nothing to scroll.
        rowStyle.flexShrink = 0.0f;
        for (int r = 0; r < kRows; ++r)
        {
            auto row = core::MakeRef<Node>(core::DefaultAllocator());
            row->SetLayoutStyle(rowStyle);
            NodeBox box;
            box.background = ScrollRowColour(r);
            row->SetBox(box, false);
            column->AddChild(row.Get());
        }
        vg.SetAnalyticBoxes(true);
        // The first layout of all the rows happens here, before timing starts, and gives the first
        // wheel event laid-out boxes to land on.
        Frame();
    }

    void Frame()
    {
        context->Update(16'000'000);
        // The answer is ignored: the frame test is part of the measured work, but the frame is
        // drawn either way.
        root->NeedsFrame();
        // Drops the last frame's boxes; otherwise the batch would grow with every frame.
        vg.Clear();
        DrawContext dc(vg, 1.0f);
        root->DrawFrame(dc);
    }

    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    core::RefPtr<Node> column;
    vg::VGContext vg;
};

void WheelScroll_Quoravel(benchmark::State& state)
{
    ScrollColumn scene;
    EventDispatcher& dispatcher = *scene.root->GetEventDispatcher();
    for (auto _ : state)
    {
        // Back to the top, so that each iteration covers the same 600 offsets and the check after
        // the loop can expect one fixed value.
        scene.column->SetScrollOffset({0.0f, 0.0f});
        for (int f = 0; f < kFrames; ++f)
        {
            dispatcher.InjectMouseWheel({200.0f, 400.0f}, {0.0f, -1.0f}, 0);
            scene.Frame();
        }
    }
    // One notch has to move 40 units, so 600 of them end at 24,000, far short of the 199,200 where
    // the rows run out. Multiples of 40 of this size are exact in a float, so comparing with != is
    // sound.
    if (scene.column->GetScrollOffset().y != kFrames * 40.0f)
        state.SkipWithError("the wheel did not scroll the column");
}
BENCHMARK(WheelScroll_Quoravel)->Name("WheelScroll600/Quoravel")->Unit(benchmark::kMillisecond);

void WheelScroll_Floor(benchmark::State& state)
{
    vg::VGContext vg;
    vg.SetAnalyticBoxes(true);
    for (auto _ : state)
    {
        // Counts from 1 because the tree draws after the wheel has moved: the first frame drawn is
        // at offset 40, not 0.
        for (int f = 1; f <= kFrames; ++f)
        {
            float const offset = static_cast<float>(f) * 40.0f;
            vg.Clear();
            int const first = static_cast<int>(offset / kRowHeight);
            // Both ends are included. At offset 40 the rows run from 40 / 20 = 2 to 840 / 20 = 42,
            // which is 41 boxes.
            int const last = static_cast<int>((offset + 800.0f) / kRowHeight);
            for (int r = first; r <= last && r < kRows; ++r)
                vg.DrawBox(Rect(0.0f, static_cast<float>(r) * kRowHeight - offset, 400.0f, kRowHeight), vg::CornerRadii{},
                           ScrollRowColour(r), vg::BorderWidths{}, core::Color(0.0f, 0.0f, 0.0f, 0.0f));
            benchmark::DoNotOptimize(vg.GetBatch().m_boxVertices.Data());
        }
    }
}
BENCHMARK(WheelScroll_Floor)->Name("WheelScroll600/floor")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
