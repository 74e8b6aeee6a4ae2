// One game GUI frame of 500 labelled buttons, per widget: the subsystem's
// restyle (a class on the layer flips each frame, so every button's style
// resolves again through the theme), layout and drawing into the vector
// batch, beside Dear ImGui building 500 buttons into its draw data (its
// built-in font baked once, by FreeType, outside the loop). The GPU side
// (Prepare and the lavapipe draw beside an empty pass) is not measured here.
#include "Engine/Gui/GuiSubsystem.h"
#include "Foundation/Gui/Button.h"
#include "Foundation/Gui/CssParser.h"
#include "Foundation/Gui/DrawContext.h"
#include "Foundation/Gui/SceneRoot.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vg/Context.h"
#include "PeerRatio.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
namespace fgui = foundation::gui;

constexpr int kButtons = 500;
char8_t const kGameSheet[] = u8".alternate button { color: #ffe9a8; }";

std::string ButtonText(int index)
{
    return "Button " + std::to_string(index);
}

void FiveHundredButtons_Quoravel(benchmark::State& state)
{
    vfs::NativeFileSystem files(core::StringView(reinterpret_cast<char8_t const*>(QUORAVEL_SOURCE_DIR "/Data")),
                                core::DefaultAllocator());
    engine::gui::GuiSubsystem gui(core::DefaultAllocator(), files);
    gui.OnInit();
    gui.Styles().SetStyleSheet(fgui::CSSParser::Parse(core::StringView(kGameSheet), u8"game", nullptr));
    fgui::UIWidget& layer = *gui.OverlayLayer();
    fgui::LayoutStyle column = layer.GetLayoutStyle();
    column.flexDirection = fgui::Direction::Column;
    layer.SetLayoutStyle(column);
    std::vector<core::RefPtr<fgui::Button>> buttons;
    for (int i = 0; i < kButtons; ++i)
    {
        auto button = core::MakeRef<fgui::Button>(core::DefaultAllocator());
        std::string const text = ButtonText(i);
        button->SetText(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
        layer.AddChild(button.Get());
        buttons.push_back(button);
    }
    vg::VGContext vg(gui.Fonts());
    vg.SetAnalyticBoxes(true);
    fgui::SceneRoot& root = *gui.ScreenRoot();
    bool alternate = false;
    for (auto _ : state)
    {
        alternate = !alternate;
        if (alternate)
            layer.AddClasses(u8"alternate");
        else
            layer.RemoveClass(u8"alternate");
        gui.StyleAndLayOut(root, core::Float2(640.0f, 20000.0f));
        vg.GetBatch().Clear();
        fgui::DrawContext draw(vg, 1.0f);
        root.DrawFrame(draw);
        benchmark::DoNotOptimize(vg.GetBatch().m_boxVertices.Data());
    }
    state.counters["boxes"] = static_cast<double>(vg.GetBatch().m_boxVertices.Size() / 6);
    state.SetItemsProcessed(state.iterations() * kButtons);
    for (auto& button : buttons)
        layer.RemoveChild(button.Get());
    gui.OnShutdown();
}
BENCHMARK(FiveHundredButtons_Quoravel)->Name("FiveHundredButtons/Quoravel")->Unit(benchmark::kMicrosecond);

void FiveHundredButtons_DearImGui(benchmark::State& state)
{
    ImGuiContext* const imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640.0f, 20000.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    std::vector<std::string> texts;
    for (int i = 0; i < kButtons; ++i)
        texts.push_back(ButtonText(i));
    bool alternate = false;
    int vertices = 0;
    for (auto _ : state)
    {
        alternate = !alternate;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("buttons", nullptr, ImGuiWindowFlags_NoDecoration);
        if (alternate)
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 233, 168, 255));
        for (int i = 0; i < kButtons; ++i)
            benchmark::DoNotOptimize(ImGui::Button(texts[static_cast<size_t>(i)].c_str()));
        if (alternate)
            ImGui::PopStyleColor();
        ImGui::End();
        ImGui::Render();
        vertices = ImGui::GetDrawData()->TotalVtxCount;
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.SetItemsProcessed(state.iterations() * kButtons);
    ImGui::DestroyContext(imgui);
}
BENCHMARK(FiveHundredButtons_DearImGui)->Name("FiveHundredButtons/DearImGui")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
