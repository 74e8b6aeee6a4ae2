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
#include "PeerRatio.h"

#include <imgui.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

constexpr int kListItems = 100000;
constexpr float kListStep = 37.0f;
constexpr float kListHeight = 600.0f;
char const* const kListRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

struct ListBenchScene
{
    fonts::TrueTypeFontService fonts{core::DefaultAllocator(), nullptr};
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    core::RefPtr<ListView> view = core::MakeRef<ListView>(core::DefaultAllocator());
    StringListModel model;
    vg::VGContext vg{&fonts};
    float y = 0.0f;
    bool ready = false;

    ListBenchScene()
    {
        if (!std::ifstream(kListRoboto).good())
            return;
        fonts::FontLoadOptions options = fonts::FontLoadOptions::Default();
        options.pixelHeight = 14.0f;
        std::string const path = kListRoboto;
        if (fonts.LoadFont(u8"Roboto", core::StringView(reinterpret_cast<char8_t const*>(path.data()), path.size()),
                           options) != core::ErrorCode::Ok)
            return;
        context->SetFontService(&fonts);
        root->SetViewportSize({400.0f, 700.0f});
        LayoutStyle style;
        style.width = LayoutLength::Points(400.0f);
        style.height = LayoutLength::Points(700.0f);
        root->SetLayoutStyle(style);
        core::Array<core::String> items;
        items.Reserve(kListItems);
        for (int i = 0; i < kListItems; ++i)
            items.PushBack(core::Format(u8"Item {}", i));
        model.SetItems(std::move(items));
        LayoutStyle viewStyle = view->GetLayoutStyle();
        viewStyle.width = LayoutLength::Points(300.0f);
        viewStyle.height = LayoutLength::Points(kListHeight);
        view->SetLayoutStyle(viewStyle);
        UINode::TextStyle text = view->GetTextStyle();
        text.Font = fonts.GetFont(14.0f);
        view->ChangeTextStyle(text);
        root->AddChild(view.Get());
        view->SetModel(&model);
        root->UpdateLayout();
        vg.SetAnalyticBoxes(true);
        ready = view->VisibleRowCount() > 0;
    }
    ~ListBenchScene() { view->SetModel(nullptr); }

    void Frame()
    {
        y += kListStep;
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
    if (!scene.ready)
    {
        state.SkipWithError("Roboto is not installed or no row was realised");
        return;
    }
    for (int i = 0; i < 3; ++i)
        scene.Frame();
    for (auto _ : state)
    {
        scene.Frame();
        benchmark::DoNotOptimize(scene.vg.GetBatch().m_vertices.Data());
    }
}
BENCHMARK(ListScroll_Quoravel)->Name("ListScroll/Quoravel")->Unit(benchmark::kMicrosecond);

struct ListBenchImGui
{
    ImGuiContext* context = ImGui::CreateContext();
    std::vector<std::string> items;
    float y = 0.0f;

    ListBenchImGui()
    {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(400.0f, 700.0f);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.Fonts->TexDesiredWidth = 1024;
        ImFontConfig config;
        config.SizePixels = 14.0f;
        if (std::ifstream(kListRoboto).good())
            io.Fonts->AddFontFromFileTTF(kListRoboto, 14.0f, &config);
        else
            io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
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
        if (y > ImGui::GetScrollMaxY() && ImGui::GetScrollMaxY() > 0.0f)
            y = 0.0f;
        ImGui::SetScrollY(y);
        ImGuiListClipper clipper;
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
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
