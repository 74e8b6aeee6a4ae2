// Windows each frame: 20 open windows (title bar, close button, resize grip)
// and four toast cards laid out and drawn into a vector batch in Roboto at 14
// pixels, beside Dear ImGui building 20 windows with title bar, close button
// and resize grip through Render. Also ToastHost::Tick with four cards and 100
// waiting beside a plain loop over 104 countdowns (the floor).

#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/GuiFrameBench.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Windows/Toast.h"
#include "Foundation/Gui/Windows/Window.h"
#include "Foundation/Vg/Context.h"
#include "PeerRatio.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// Measures two things: a frame of open windows with toast cards, and the cost of ticking a toast
// queue. The frame cases follow one pattern, a struct that opens everything in its constructor and
// a Frame method that the benchmark repeats. Both place their windows on the same grid at the same
// size, so the layouts match. The tick cases need no fonts or drawing and compare ToastHost with a
// bare loop over as many floats. Cases whose setup can fall short check their counts first, so
// that a half-built scene is not taken for a fast one.
constexpr int kWindows = 20;
// Has to equal the number of cards the host shows at once: the tick case posts 104 toasts and
// expects exactly 4 shown and 100 waiting.
constexpr int kCards = 4;
constexpr int kWaiting = 100;

using quoravel::bench::gui_frames::Label;
using quoravel::bench::gui_frames::View;

ToastRequest WindowBenchToast(int i, f32 duration)
{
    ToastRequest request;
    // Held in a named string because View only refers to its characters, which must live until
    // request.Title has been built.
    std::string const title = Label("Saved", i);
    request.Title = core::String(View(title));
    request.Message = core::String(u8"scene.xml");
    request.Duration = duration;
    return request;
}

// fonts comes before vg and context before root because the later member is initialised from the
// earlier one.
struct WindowBenchScene
{
    fonts::TrueTypeFontService fonts{core::DefaultAllocator(), nullptr};
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    std::vector<core::RefPtr<Window>> windows;
    core::RefPtr<ToastHost> host = core::MakeRef<ToastHost>(core::DefaultAllocator());
    vg::VGContext vg{&fonts};
    // Stays false when the font cannot be loaded, since the constructor then returns before any
    // window exists.
    bool ready = false;

    WindowBenchScene()
    {
        if (!quoravel::bench::gui_frames::LoadRobotoRoot(fonts, *context, *root))
            return;
        for (int w = 0; w < kWindows; ++w)
        {
            core::RefPtr<Window> const window = core::MakeRef<Window>(core::DefaultAllocator());
            UINode::TextStyle text = window->GetTextStyle();
            text.Font = fonts.GetFont(14.0f);
            window->ChangeTextStyle(text);
            window->SetTitle(View(Label("Window", w)));
            window->SetSize({240.0f, 160.0f});
            window->Open(*root);
            // Five columns, 250 by 170 apart, leave gaps of 10 around windows of 240 by 160, so
            // none overlap. Window 7 is in column 2 of row 1 and lands at (520, 190).
            window->SetPosition({static_cast<f32>(20 + (w % 5) * 250), static_cast<f32>(20 + (w / 5) * 170)});
            windows.push_back(window);
        }
        UINode::TextStyle text = host->GetTextStyle();
        text.Font = fonts.GetFont(14.0f);
        host->ChangeTextStyle(text);
        root->AddChild(host.Get());
        for (int c = 0; c < kCards; ++c)
            host->Post(WindowBenchToast(c, 0.0f));
        root->UpdateLayout();
        // Starts from the card count, then the loop lowers it to false if a single window is not
        // open.
        ready = host->ShownCount() == kCards;
        for (core::RefPtr<Window> const& window : windows)
            ready = ready && window->IsOpen();
        vg.SetAnalyticBoxes(true);
    }

    void Frame()
    {
        // The windows and the host are marked first and UpdateLayout follows, so the new layout is
        // done before the frame is drawn.
        for (core::RefPtr<Window> const& window : windows)
            window->Relayout();
        host->RequestLayout();
        root->UpdateLayout();
        context->Update(16'000'000);
        vg.Clear();
        DrawContext dc(vg, 1.0f);
        root->DrawFrame(dc);
    }
};

void WindowFrame_Quoravel(benchmark::State& state)
{
    WindowBenchScene scene;
    quoravel::bench::gui_frames::MeasureFrames(state, scene, "Roboto is not installed or the windows did not open");
}
BENCHMARK(WindowFrame_Quoravel)->Name("WindowFrame/Quoravel")->Unit(benchmark::kMicrosecond);

struct WindowBenchImGui
{
    ImGuiContext* context = ImGui::CreateContext();
    std::vector<std::string> titles;
    // Elements of vector<bool> are packed bits with no bool address, so Frame copies one into a
    // local that Begin can point to.
    std::vector<bool> open;
    int drawn = 0;

    WindowBenchImGui()
    {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        quoravel::bench::gui_frames::SetUpImGui(io);
        for (int i = 0; i < kWindows; ++i)
            titles.push_back(Label("Window", i));
        open.assign(kWindows, true);
        // Frame resets drawn on entry, so the count checked later comes from the third warm-up
        // frame.
        for (int f = 0; f < 3; ++f)
            Frame();
    }
    ~WindowBenchImGui() { ImGui::DestroyContext(context); }

    void Frame()
    {
        ImGui::NewFrame();
        drawn = 0;
        for (int i = 0; i < kWindows; ++i)
        {
            // ImGuiCond_Always applies the place and size in every frame, which holds the grid
            // whatever ImGui remembers about the window.
            ImGui::SetNextWindowPos(
                ImVec2(static_cast<float>(20 + (i % 5) * 250), static_cast<float>(20 + (i / 5) * 170)),
                ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(240.0f, 160.0f), ImGuiCond_Always);
            // The copy is not written back, so the same 20 windows are submitted in each frame.
            bool isOpen = open[static_cast<size_t>(i)];
            // The title bar, its close button and the resize grip.
            if (ImGui::Begin(titles[static_cast<size_t>(i)].c_str(), &isOpen, ImGuiWindowFlags_NoSavedSettings))
                ++drawn;
            // End must follow Begin even when Begin returns false, unlike the menu and popup
            // calls.
            ImGui::End();
        }
        ImGui::Render();
    }
};

void WindowFrame_ImGui(benchmark::State& state)
{
    WindowBenchImGui gui;
    if (gui.drawn != kWindows)
    {
        state.SkipWithError("the ImGui windows did not open");
        return;
    }
    for (auto _ : state)
    {
        gui.Frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
}
BENCHMARK(WindowFrame_ImGui)->Name("WindowFrame/ImGui")->Unit(benchmark::kMicrosecond);

// Four cards that never time out and 100 waiting: each tick walks the cards'
// countdowns and finds no room for the waiting ones.
void ToastTick_Quoravel(benchmark::State& state)
{
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    core::RefPtr<ToastHost> host = core::MakeRef<ToastHost>(core::DefaultAllocator());
    root->AddChild(host.Get());
    for (int c = 0; c < kCards + kWaiting; ++c)
        host->Post(WindowBenchToast(c, 1.0e9f));
    // Proves the split between shown and waiting before timing; with another split the tick would
    // do different work.
    if (host->ShownCount() != kCards || host->WaitingCount() != kWaiting)
    {
        state.SkipWithError("the toasts did not queue");
        return;
    }
    for (auto _ : state)
    {
        host->Tick(1.0e-6f);
        // Tick hands back no value to consume, so this makes the compiler treat its memory writes
        // as observed.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ToastTick_Quoravel)->Name("ToastTick/Quoravel")->Unit(benchmark::kNanosecond);

// The floor: a plain loop over 104 countdowns.
void ToastTick_Floor(benchmark::State& state)
{
    std::vector<f32> countdowns(kCards + kWaiting, 1.0e9f);
    for (auto _ : state)
    {
        for (f32& remaining : countdowns)
        {
            // Near 1.0e9f neighbouring floats are 64 apart, so the subtraction rounds back to the
            // same value and the reset below is not taken. The load, subtraction, comparison and
            // store are what the loop measures.
            remaining -= 1.0e-6f;
            if (remaining <= 0.0f)
                remaining = 1.0e9f;
        }
        benchmark::DoNotOptimize(countdowns.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ToastTick_Floor)->Name("ToastTick/Floor")->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
