// Menus each frame: a 10-menu bar whose first menu is open with 200 rows, its
// first row a submenu that is open too, laid out and drawn into a vector
// batch in Roboto at 14 pixels, beside Dear ImGui building the same bar,
// menu and submenu (BeginMainMenuBar, BeginMenu, MenuItem) through Render.

#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/GuiFrameBench.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Gui/Windows/MenuBar.h"
#include "Foundation/Vg/Context.h"
#include "PeerRatio.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// Times one whole GUI frame with a menu and its submenu open, in two toolkits. Each side is a
// struct whose constructor brings the menus to the open state and whose Frame method is the
// repeated work. The retained side keeps its nodes and asks them to lay out again, while the ImGui
// side submits its widgets anew in Frame. The flags ready, menuOpen and subOpen record whether the
// menus opened, because a frame with closed menus would not be the case meant here.
constexpr int kMenus = 10;
// Counts the submenu row as row 0, so the item loops start at 1 and add 199 plain items.
constexpr int kRows = 200;
constexpr int kSubRows = 8;

using quoravel::bench::gui_frames::Label;
using quoravel::bench::gui_frames::View;

// Member order matters: context is passed to root and the address of fonts to vg, so both must be
// declared first. Destruction runs in reverse, which ends vg before fonts.
struct MenuBenchScene
{
    fonts::TrueTypeFontService fonts{core::DefaultAllocator(), nullptr};
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    core::RefPtr<MenuBar> bar = core::MakeRef<MenuBar>(core::DefaultAllocator());
    // Both pointers stay null when the constructor returns early, and Frame dereferences them, so
    // Frame must not run unless ready is true.
    Menu* menu = nullptr;
    Menu* sub = nullptr;
    vg::VGContext vg{&fonts};
    bool ready = false;

    MenuBenchScene()
    {
        if (!quoravel::bench::gui_frames::LoadRobotoRoot(fonts, *context, *root))
            return;
        UINode::TextStyle text = bar->GetTextStyle();
        text.Font = fonts.GetFont(14.0f);
        bar->ChangeTextStyle(text);
        root->AddChild(bar.Get());
        for (int m = 0; m < kMenus; ++m)
        {
            Menu* const added = bar->AddMenu(View(Label("Menu", m)));
            if (m == 0)
                menu = added;
        }
        // Added before the plain items so that it becomes row 0, the row activated below through
        // an unchecked cast to MenuSubItem.
        sub = menu->AddSubMenu(u8"Submenu");
        for (int s = 0; s < kSubRows; ++s)
            sub->AddItem(View(Label("Sub item", s)));
        for (int r = 1; r < kRows; ++r)
            menu->AddItem(View(Label("Item", r)))->SetShortcut(u8"Ctrl+K");
        root->UpdateLayout();
        bar->OpenMenu(bar->ButtonAt(0), menu);
        static_cast<MenuSubItem*>(menu->RowAt(0))->HandleActivate();
        ready = menu->IsOpen() && sub->IsOpen();
        vg.SetAnalyticBoxes(true);
    }

    void Frame()
    {
        // Nothing in the tree changes between frames, so layout is asked for explicitly to keep it
        // part of the measured work.
        bar->Relayout();
        menu->Relayout();
        sub->Relayout();
        context->Update(16'000'000);
        // Empties the batch first, so that a frame's drawing does not pile up on that of the frame
        // before.
        vg.Clear();
        DrawContext dc(vg, 1.0f);
        root->DrawFrame(dc);
    }
};

void MenuFrame_Quoravel(benchmark::State& state)
{
    MenuBenchScene scene;
    quoravel::bench::gui_frames::MeasureFrames(state, scene, "Roboto is not installed or the menus did not open");
}
BENCHMARK(MenuFrame_Quoravel)->Name("MenuFrame/Quoravel")->Unit(benchmark::kMicrosecond);

struct MenuBenchImGui
{
    ImGuiContext* context = ImGui::CreateContext();
    std::vector<std::string> menus;
    std::vector<std::string> rows;
    std::vector<std::string> subRows;
    ImVec2 subCentre{0.0f, 0.0f};
    bool menuOpen = false;
    bool subOpen = false;

    MenuBenchImGui()
    {
        // CreateContext makes the new context current only if none was current, so it is selected
        // explicitly.
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        quoravel::bench::gui_frames::SetUpImGui(io);
        for (int m = 0; m < kMenus; ++m)
            menus.push_back(Label("Menu", m));
        for (int r = 1; r < kRows; ++r)
            rows.push_back(Label("Item", r));
        for (int s = 0; s < kSubRows; ++s)
            subRows.push_back(Label("Sub item", s));
        // Click the first menu open, then rest the pointer on its submenu row.
        io.MousePos = ImVec2(15.0f, 8.0f);
        // Frame 0 shows the pointer over the bar, frame 1 presses and frame 2 releases, which
        // makes one click. After frame 3 the pointer moves to the submenu row, so frames 4 to 7
        // hover it and let it open.
        for (int f = 0; f < 8; ++f)
        {
            io.MouseDown[0] = f == 1;
            Frame();
            // subCentre stays at zero until an open menu has been submitted; the test keeps the
            // pointer from jumping to the corner.
            if (f >= 3 && subCentre.x > 0.0f)
                io.MousePos = subCentre;
        }
    }
    ~MenuBenchImGui() { ImGui::DestroyContext(context); }

    void Frame()
    {
        ImGui::NewFrame();
        // Cleared on entry, so after Frame the two flags describe that frame alone.
        menuOpen = false;
        subOpen = false;
        if (ImGui::BeginMainMenuBar())
        {
            for (int m = 0; m < kMenus; ++m)
            {
                // EndMenu may be called only when BeginMenu returned true, so a closed menu skips
                // the rest of the body.
                if (!ImGui::BeginMenu(menus[static_cast<size_t>(m)].c_str()))
                    continue;
                menuOpen = true;
                if (ImGui::BeginMenu("Submenu"))
                {
                    subOpen = true;
                    for (std::string const& row : subRows)
                        ImGui::MenuItem(row.c_str());
                    ImGui::EndMenu();
                }
                // Reads the rectangle of the last item, here the submenu's row. It has to happen
                // before the loop below, where each MenuItem becomes the last item in turn.
                ImVec2 const a = ImGui::GetItemRectMin();
                ImVec2 const b = ImGui::GetItemRectMax();
                subCentre = ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
                for (std::string const& row : rows)
                    ImGui::MenuItem(row.c_str(), "Ctrl+K");
                ImGui::EndMenu();
            }
            ImGui::EndMainMenuBar();
        }
        ImGui::Render();
    }
};

void MenuFrame_ImGui(benchmark::State& state)
{
    MenuBenchImGui gui;
    // Tests the flags left by the last warm-up frame.
    if (!gui.menuOpen || !gui.subOpen)
    {
        state.SkipWithError("the ImGui menu and submenu did not open");
        return;
    }
    for (auto _ : state)
    {
        gui.Frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
}
BENCHMARK(MenuFrame_ImGui)->Name("MenuFrame/ImGui")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
