#pragma once
// Shared by the GUI benchmarks that draw a scene each frame beside Dear ImGui:
// Roboto at 14 pixels for both sides, a 1280 x 720 root, and the measuring
// loop over a scene's frames.
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <imgui.h>
#include <string>

namespace quoravel::bench::gui_frames
{

inline char const* const kRobotoPath = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

inline std::string Label(char const* stem, int i)
{
    return std::string(stem) + " " + std::to_string(i);
}

inline foundation::core::StringView View(std::string const& text)
{
    return foundation::core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// Roboto into the service and a 1280 x 720 root using it; false when the
// font is not installed.
inline bool LoadRobotoRoot(foundation::fonts::TrueTypeFontService& fonts, foundation::gui::GUIContext& context,
                           foundation::gui::SceneRoot& root)
{
    using namespace foundation;
    if (!std::ifstream(kRobotoPath).good())
        return false;
    fonts::FontLoadOptions options = fonts::FontLoadOptions::Default();
    options.pixelHeight = 14.0f;
    if (fonts.LoadFont(u8"Roboto", View(kRobotoPath), options) != core::ErrorCode::Ok)
        return false;
    context.SetFontService(&fonts);
    root.SetViewportSize({1280.0f, 720.0f});
    gui::LayoutStyle style;
    style.width = gui::LayoutLength::Points(1280.0f);
    style.height = gui::LayoutLength::Points(720.0f);
    root.SetLayoutStyle(style);
    return true;
}

// The same display, frame time and font for the ImGui side.
inline void SetUpImGui(ImGuiIO& io)
{
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    io.Fonts->TexDesiredWidth = 1024;
    ImFontConfig config;
    config.SizePixels = 14.0f;
    if (std::ifstream(kRobotoPath).good())
        io.Fonts->AddFontFromFileTTF(kRobotoPath, 14.0f, &config);
    else
        io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

// Three unmeasured frames, then one frame per iteration; the scene has
// `ready`, `Frame()` and its vector context `vg`.
template <typename Scene>
void MeasureFrames(benchmark::State& state, Scene& scene, char const* notReady)
{
    if (!scene.ready)
    {
        state.SkipWithError(notReady);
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

} // namespace quoravel::bench::gui_frames
