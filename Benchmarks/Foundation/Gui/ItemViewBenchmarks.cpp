// A list view of 100,000 strings, 600 points tall, scrolled 37 points per
// frame, realised and drawn into a vector batch in Roboto at 14 pixels,
// beside Dear ImGui showing the same strings in a window of the same size
// through ImGuiListClipper, built through Render each frame.

#include "Foundation/Core/Text/Format.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/DrawContext.h"
#include "Foundation/Gui/ListView.h"
#include "Foundation/Gui/SceneRoot.h"
#include "Foundation/Vg/Context.h"
#include "GuiFrameBench.h"
#include "PeerRatio.h"

#include <imgui.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
namespace gui_frames = quoravel::bench::gui_frames;
using namespace foundation::gui;

constexpr int kListItems = 100000;
// Not a multiple of the 24-point row, so the top edge cuts rows at changing places and at least
// one new row comes into view per frame. At y = 37 the view runs from inside row 1 to inside row
// 26.
constexpr float kListStep = 37.0f;
constexpr float kListHeight = 600.0f;

struct ListBenchScene
{
    // Member order matters: vg takes the address of fonts and root takes context, so each must be
    // declared after what it uses.
    fonts::TrueTypeFontService fonts{core::DefaultAllocator(), nullptr};
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    core::RefPtr<ListView> view = core::MakeRef<ListView>(core::DefaultAllocator());
    StringListModel model;
    vg::VGContext vg{&fonts};
    float y = 0.0f;
    // Stays false when the font root fails to load or the first layout shows no rows, the two
    // cases named in the error text given to MeasureFrames.
    bool ready = false;

    ListBenchScene()
    {
        if (!gui_frames::LoadRobotoRoot(fonts, *context, *root))
            return;
        core::Array<core::String> items;
        items.Reserve(kListItems);
        for (int i = 0; i < kListItems; ++i)
            items.PushBack(core::Format(u8"Item {}", i));
        model.SetItems(std::move(items));
        // Starts from the current style so that only width and height change; the text style below
        // is handled the same way.
        LayoutStyle viewStyle = view->GetLayoutStyle();
        viewStyle.width = LayoutLength::Points(300.0f);
        viewStyle.height = LayoutLength::Points(kListHeight);
        view->SetLayoutStyle(viewStyle);
        UINode::TextStyle text = view->GetTextStyle();
        text.Font = fonts.GetFont(14.0f);
        view->ChangeTextStyle(text);
        root->AddChild(view.Get());
        // The model goes in before the layout, and the row count is read after it, since ready
        // depends on rows that the layout has produced.
        view->SetModel(&model);
        root->UpdateLayout();
        vg.SetAnalyticBoxes(true);
        ready = view->VisibleRowCount() > 0;
    }
    // Detaches the model first, because model is declared after view and is therefore destroyed
    // before the scene lets go of the view.
    ~ListBenchScene() { view->SetModel(nullptr); }

    // The offset is set before the layout so that the rows drawn belong to the new position, and
    // the batch is cleared so that it holds one frame only.
    void Frame()
    {
        y += kListStep;
        // Row height is taken as 24, so the last offset is 2,400,000 - 600 = 2,399,400. Frame
        // 64,849 would reach 2,399,413 and starts again at the top.
        if (y > 24.0f * kListItems - kListHeight)
            y = 0.0f;
        view->SetScrollOffset(core::Float2(0.0f, y));
        root->UpdateLayout();
        vg.Clear();
        DrawContext dc(vg, 1.0f);
        root->DrawFrame(dc);
    }
};

void ListScroll_Quoravel(benchmark::State& state)
{
    ListBenchScene scene;
    gui_frames::MeasureFrames(state, scene, "Roboto is not installed or no row was realised");
}
BENCHMARK(ListScroll_Quoravel)->Name("ListScroll/Quoravel")->Unit(benchmark::kMicrosecond);

struct ListBenchImGui
{
    ImGuiContext* context = ImGui::CreateContext();
    std::vector<std::string> items;
    float y = 0.0f;

    ListBenchImGui()
    {
        // CreateContext leaves an already current context in place, so this one is selected
        // explicitly before GetIO reads from it.
        ImGui::SetCurrentContext(context);
        gui_frames::SetUpImGui(ImGui::GetIO());
        items.reserve(kListItems);
        for (int i = 0; i < kListItems; ++i)
            items.push_back("Item " + std::to_string(i));
    }
    ~ListBenchImGui() { ImGui::DestroyContext(context); }

    void Frame()
    {
        ImGui::SetCurrentContext(context);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(300.0f, kListHeight));
        ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        y += kListStep;
        // ImGui derives the scroll range from the content of the frame before, so it is 0 on the
        // first frame. Without the second test that frame would reset y at once.
        if (y > ImGui::GetScrollMaxY() && ImGui::GetScrollMaxY() > 0.0f)
            y = 0.0f;
        ImGui::SetScrollY(y);
        ImGuiListClipper clipper;
        // No item height is given, so the clipper measures the first item and then steps again for
        // the visible range; the loop must run until Step returns false.
        clipper.Begin(kListItems);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                ImGui::TextUnformatted(items[static_cast<size_t>(i)].c_str());
        clipper.End();
        ImGui::End();
        ImGui::Render();
    }
};

void ListScroll_ImGui(benchmark::State& state)
{
    ListBenchImGui gui;
    // Untimed frames let ImGui learn the content height and apply a requested scroll, which takes
    // effect on a later Begin than the one that asked for it.
    for (int i = 0; i < 3; ++i)
        gui.Frame();
    for (auto _ : state)
    {
        gui.Frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
}
BENCHMARK(ListScroll_ImGui)->Name("ListScroll/ImGui")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Thread CPU time leaves out time spent waiting, and would also leave out work handed to
    // another thread.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
