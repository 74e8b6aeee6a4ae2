// One frame of shell input through the GUI input bridge: 64 queued events
// (mouse moves and presses, keys, text) into a root of 1,000 widgets, with
// the bridge's mapping, touch-copy test and the text-input and cursor syncs
// after each event, beside the same 64 injections made straight into the
// dispatcher (the floor: no Debian library feeds this dispatcher).
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Shell/InputBridge.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "PeerRatio.h"

#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// Times a fixed list of 64 input events sent to a grid of focusable widgets, once through the
// bridge and once by direct calls on the dispatcher. The constructor lays the widgets out and
// fills the list, repeating move, press, release and Tab key, so each benchmark replays the same
// input on a root of its own. Layout has to be finished before the first event, since pointer
// events are aimed at the widgets' boxes. One iteration is the whole list, so the reported time is
// for 64 events, and hover, press and focus state carries over from one pass to the next.
struct BridgeBenchRoot
{
    BridgeBenchRoot()
    {
        root->SetViewportSize({1000.0f, 1000.0f});
        LayoutStyle style;
        style.width = LayoutLength::Points(1000.0f);
        style.height = LayoutLength::Points(1000.0f);
        root->SetLayoutStyle(style);
        for (int i = 0; i < 1000; ++i)
        {
            auto widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
            LayoutStyle place;
            place.position = Position::Absolute;
            // The widgets fill 40 columns and 25 rows of 25 by 40 cells, each one unit smaller
            // than its cell so that neighbours never touch. Widget 999 sits at column 39, row 24,
            // which is (975, 960). The division for the row must stay in integers, or each widget
            // would get a slightly different top.
            place.left = LayoutLength::Points(float(i % 40) * 25.0f);
            place.top = LayoutLength::Points(float(i / 40) * 40.0f);
            place.width = LayoutLength::Points(24.0f);
            place.height = LayoutLength::Points(39.0f);
            widget->SetLayoutStyle(place);
            widget->SetTabFocusable(true);
            root->AddChild(widget.Get());
            widgets.push_back(widget);
        }
        root->UpdateLayout();
        for (int i = 0; i < 64; ++i)
        {
            shell::InputEvent event;
            switch (i % 4)
            {
            case 0: event.kind = shell::InputEventKind::MouseMove; break;
            case 1: event.kind = shell::InputEventKind::MouseDown; break;
            case 2: event.kind = shell::InputEventKind::MouseUp; break;
            default:
                event.kind = shell::InputEventKind::KeyDown;
                event.key = shell::KeyCode::Tab;
                break;
            }
            // The steps of 37 and 53 scatter the pointer over the grid: event 1 presses at (37,
            // 53) and event 2 releases at (74, 106), in another cell. Key events get a position
            // too, which the floor ignores.
            event.position = {float((i * 37) % 1000), float((i * 53) % 1000)};
            events.push_back(event);
        }
    }

    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    std::vector<core::RefPtr<UIWidget>> widgets;
    std::vector<shell::InputEvent> events;
};

void Pump_Quoravel(benchmark::State& state)
{
    BridgeBenchRoot bench;
    // Built once outside the loop, so its setup isn't timed. It is declared after the fixture that
    // owns the dispatcher and is therefore destroyed before it.
    GuiInputBridge bridge(bench.root->GetEventDispatcher());
    for (auto _ : state)
        for (shell::InputEvent const& event : bench.events)
            benchmark::DoNotOptimize(bridge.Dispatch(event));
}
BENCHMARK(Pump_Quoravel)->Name("Pump64Events1000/Quoravel")->Unit(benchmark::kMicrosecond);

void Pump_Floor(benchmark::State& state)
{
    BridgeBenchRoot bench;
    EventDispatcher& dispatcher = *bench.root->GetEventDispatcher();
    for (auto _ : state)
        for (shell::InputEvent const& event : bench.events)
            switch (event.kind)
            {
            case shell::InputEventKind::MouseMove:
                benchmark::DoNotOptimize(dispatcher.InjectMouseMove(event.position, 0));
                break;
            case shell::InputEventKind::MouseDown:
                benchmark::DoNotOptimize(dispatcher.InjectMouseDown(event.position, MouseButton::Left, 0));
                break;
            case shell::InputEventKind::MouseUp:
                benchmark::DoNotOptimize(dispatcher.InjectMouseUp(event.position, MouseButton::Left, 0));
                break;
            // KeyDown is the only other kind in the list, so this case handles exactly the 16 key
            // events.
            default: benchmark::DoNotOptimize(dispatcher.InjectKeyDown(4, 0)); break;
            }
}
BENCHMARK(Pump_Floor)->Name("Pump64Events1000/floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
