// A combo box of 1,000 items with its list open, laid out and drawn each
// frame into a vector batch in Roboto at 14 pixels, beside Dear ImGui's
// BeginCombo with 1,000 Selectable rows through Render; and a bar of 100
// closable tabs that overflows into its list button, beside ImGui's
// BeginTabBar with 100 closable BeginTabItem tabs and its list popup button.

#include "Foundation/Gui/GuiFrameBench.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/ListBox.h"
#include "Foundation/Gui/Windows/ComboBox.h"
#include "Foundation/Gui/Windows/TabBar.h"
#include "Foundation/Vg/Context.h"
#include "PeerRatio.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// Compares an open drop-down list and an overflowing tab bar in the retained toolkit with their
// Dear ImGui counterparts. Each side is a struct whose constructor brings the widget to the state
// to be measured and whose Frame method produces one whole frame. The retained scenes record in
// ready whether that state was reached, and are passed to MeasureFrames with a message for the
// failure. The ImGui structs run some untimed frames first, because ImGui settles popups and tab
// sizes over several frames, and the timed loops then call Frame alone.
constexpr int kItems = 1000;

using quoravel::bench::gui_frames::Label;
using quoravel::bench::gui_frames::View;

struct ComboBenchScene
{
    // Member order matters here: root is built from context and vg from the address of fonts, so
    // both must come after what they use. Destruction runs in reverse, so vg goes before the fonts
    // it points to.
    fonts::TrueTypeFontService fonts{core::DefaultAllocator(), nullptr};
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    core::RefPtr<ComboBox> box = core::MakeRef<ComboBox>(core::DefaultAllocator());
    vg::VGContext vg{&fonts};
    // Stays false when the constructor returns early for want of the font, and also when the list
    // does not open, which is why the message in ComboFrame_Quoravel names both causes.
    bool ready = false;

    ComboBenchScene()
    {
        if (!quoravel::bench::gui_frames::LoadRobotoRoot(fonts, *context, *root))
            return;
        // The style is read, given the new font and written back, so its other settings keep their
        // defaults.
        UINode::TextStyle text = box->GetTextStyle();
        text.Font = fonts.GetFont(14.0f);
        box->ChangeTextStyle(text);
        LayoutStyle layout;
        // Absolute placement at (20, 20) with a width of 200 matches the cursor position and item
        // width used in the ImGui version.
        layout.position = Position::Absolute;
        layout.left = LayoutLength::Points(20.0f);
        layout.top = LayoutLength::Points(20.0f);
        layout.width = LayoutLength::Points(200.0f);
        layout.height = LayoutLength::Points(24.0f);
        box->SetLayoutStyle(layout);
        root->AddChild(box.Get());
        for (int i = 0; i < kItems; ++i)
            box->AddItem(View(Label("Item", i)));
        box->SetSelectedIndex(0);
        // This layout pass gives the box its place and size before the list is opened.
        root->UpdateLayout();
        box->OpenDropdown();
        ready = box->IsOpen();
        vg.SetAnalyticBoxes(true);
    }

    void Frame()
    {
        box->RequestLayout();
        // The list gets a request of its own next to the box's, so both are laid out in each
        // frame. Frame relies on the constructor having opened the list first.
        box->GetDropdown()->RequestLayout();
        root->UpdateLayout();
        context->Update(16'000'000);
        vg.Clear();
        DrawContext dc(vg, 1.0f);
        root->DrawFrame(dc);
    }
};

void ComboFrame_Quoravel(benchmark::State& state)
{
    ComboBenchScene scene;
    quoravel::bench::gui_frames::MeasureFrames(state, scene, "Roboto is not installed or the list did not open");
}
BENCHMARK(ComboFrame_Quoravel)->Name("ComboFrame/Quoravel")->Unit(benchmark::kMicrosecond);

struct ComboBenchImGui
{
    ImGuiContext* context = ImGui::CreateContext();
    std::vector<std::string> items;
    int selected = 0;
    bool open = false;

    ComboBenchImGui()
    {
        // CreateContext leaves an already current context in place, so the new one is selected
        // explicitly before GetIO is used.
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        quoravel::bench::gui_frames::SetUpImGui(io);
        for (int i = 0; i < kItems; ++i)
            items.push_back(Label("Item", i));
        // Click the combo open.
        io.MousePos = ImVec2(40.0f, 30.0f);
        // Frame 0 only hovers, frame 1 holds the button down and frame 2 sees it released, since
        // ImGui detects a click from changes between frames. The remaining frames let the popup
        // take its size and appear.
        for (int f = 0; f < 6; ++f)
        {
            io.MouseDown[0] = f == 1;
            Frame();
        }
    }
    ~ComboBenchImGui() { ImGui::DestroyContext(context); }

    void Frame()
    {
        ImGui::NewFrame();
        // Cleared at the start of each frame and set only inside BeginCombo, so after Frame it
        // tells whether that very frame showed the list.
        open = false;
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(400.0f, 300.0f), ImGuiCond_Always);
        ImGui::Begin("combo", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetCursorPos(ImVec2(20.0f, 20.0f));
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::BeginCombo("##quality", items[static_cast<size_t>(selected)].c_str()))
        {
            open = true;
            for (int i = 0; i < kItems; ++i)
            {
                if (ImGui::Selectable(items[static_cast<size_t>(i)].c_str(), i == selected))
                    selected = i;
            }
            // EndCombo may be called only when BeginCombo returned true, whereas End below is due
            // whatever Begin returned.
            ImGui::EndCombo();
        }
        ImGui::End();
        ImGui::Render();
    }
};

void ComboFrame_ImGui(benchmark::State& state)
{
    ComboBenchImGui gui;
    // A closed combo would submit none of its rows and look far too fast, so the case is skipped
    // instead of timed.
    if (!gui.open)
    {
        state.SkipWithError("the ImGui combo did not open");
        return;
    }
    for (auto _ : state)
    {
        gui.Frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
}
BENCHMARK(ComboFrame_ImGui)->Name("ComboFrame/ImGui")->Unit(benchmark::kMicrosecond);

constexpr int kTabs = 100;

struct TabBarBenchScene
{
    fonts::TrueTypeFontService fonts{core::DefaultAllocator(), nullptr};
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    core::RefPtr<TabBar> bar = core::MakeRef<TabBar>(core::DefaultAllocator());
    vg::VGContext vg{&fonts};
    bool ready = false;

    TabBarBenchScene()
    {
        if (!quoravel::bench::gui_frames::LoadRobotoRoot(fonts, *context, *root))
            return;
        UINode::TextStyle text = bar->GetTextStyle();
        text.Font = fonts.GetFont(14.0f);
        bar->ChangeTextStyle(text);
        LayoutStyle layout;
        layout.position = Position::Absolute;
        layout.left = LayoutLength::Points(0.0f);
        layout.top = LayoutLength::Points(0.0f);
        layout.width = LayoutLength::Points(400.0f);
        layout.height = LayoutLength::Points(28.0f);
        bar->SetLayoutStyle(layout);
        root->AddChild(bar.Get());
        // Close buttons on all tabs match the ImGui side, where passing a pointer to BeginTabItem
        // adds one.
        bar->SetCloseDisplay(TabCloseDisplay::Always);
        for (int i = 0; i < kTabs; ++i)
            bar->AddTab(View(Label("Tab", i)));
        // Selects tab 50, in the middle of the row.
        bar->SetSelectedIndex(kTabs / 2);
        root->UpdateLayout();
        // The list button shows that the tabs overflowed. 100 tabs in 400 units would have 4 units
        // each, so they are expected not to fit. It can be asked only after the layout above.
        ready = bar->GetListButton()->IsDisplayed();
        vg.SetAnalyticBoxes(true);
    }

    void Frame()
    {
        bar->RequestLayout();
        root->UpdateLayout();
        context->Update(16'000'000);
        vg.Clear();
        DrawContext dc(vg, 1.0f);
        root->DrawFrame(dc);
    }
};

void TabBarFrame_Quoravel(benchmark::State& state)
{
    TabBarBenchScene scene;
    quoravel::bench::gui_frames::MeasureFrames(state, scene, "Roboto is not installed or the tabs did not overflow");
}
BENCHMARK(TabBarFrame_Quoravel)->Name("TabBarFrame/Quoravel")->Unit(benchmark::kMicrosecond);

struct TabBarBenchImGui
{
    ImGuiContext* context = ImGui::CreateContext();
    std::vector<std::string> names;
    // Has no initial values, so the constructor must set all entries to true before the first
    // Frame; BeginTabItem leaves out a tab whose flag is false.
    bool open[kTabs];

    TabBarBenchImGui()
    {
        ImGui::SetCurrentContext(context);
        quoravel::bench::gui_frames::SetUpImGui(ImGui::GetIO());
        for (int i = 0; i < kTabs; ++i)
        {
            names.push_back(Label("Tab", i));
            open[i] = true;
        }
        // ImGui lays out a tab bar partly from what it measured the frame before, so a few frames
        // run untimed until the sizes settle.
        for (int f = 0; f < 3; ++f)
            Frame();
    }
    ~TabBarBenchImGui() { ImGui::DestroyContext(context); }

    void Frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(400.0f, 300.0f), ImGuiCond_Always);
        ImGui::Begin("tabs", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        // The scroll policy keeps tabs at their own width instead of shrinking them to fit, so the
        // bar really overflows.
        if (ImGui::BeginTabBar("##bar", ImGuiTabBarFlags_FittingPolicyScroll | ImGuiTabBarFlags_TabListPopupButton))
        {
            for (int i = 0; i < kTabs; ++i)
            {
                // Returns true only for the selected tab, so EndTabItem runs for that one alone,
                // though all 100 tabs are submitted.
                if (ImGui::BeginTabItem(names[static_cast<size_t>(i)].c_str(), &open[i]))
                    ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
        ImGui::End();
        ImGui::Render();
    }
};

void TabBarFrame_ImGui(benchmark::State& state)
{
    TabBarBenchImGui gui;
    for (auto _ : state)
    {
        gui.Frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
}
BENCHMARK(TabBarFrame_ImGui)->Name("TabBarFrame/ImGui")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
