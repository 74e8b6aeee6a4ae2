// Widget frames beside Dear ImGui. One frame of 1,000 labels and 1,000 progress bars: the retained widgets
// laid out again (every label's text changes, so every row measures anew)
// and drawn into a vector context, beside Dear ImGui building its draw lists
// for the same rows (its text and progress bar calls in one window, with its
// built-in font baked once, by FreeType, outside the loop).
#include "Foundation/Fonts/HarfBuzz/HarfBuzzShaping.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Expander.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Gui/Widgets/Slider.h"
#include "Foundation/Vg/Context.h"
#include "PeerRatio.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// Measures two kinds of widget frame, rows of labels with bars and rows of four controls, with the
// retained widgets and with Dear ImGui. The retained cases build their tree before the timed loop,
// then change values, update the layout, clear the vector context and draw, in that order. The
// ImGui cases keep no tree: they bake the font atlas first, then submit all rows again between
// NewFrame and Render. A frame variable flipping between 0 and 1 makes consecutive frames differ.
// WidgetFonts gives both retained cases one font service, and they skip with an error when it is
// null.
constexpr int kWidgetRows = 1000;
char const* const kWidgetFontPath = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

fonts::TrueTypeFontService* WidgetFonts()
{
    // The load is tried once per process and its outcome kept, a null one included, so a failed
    // load is not tried again. On success the service is never deleted, which lets the cases hold
    // plain pointers to it and its fonts.
    static fonts::TrueTypeFontService* service = [] {
        fonts::HarfBuzzShaping::Install();
        auto* made = new fonts::TrueTypeFontService(core::DefaultAllocator(), nullptr);
        fonts::FontLoadOptions options = fonts::FontLoadOptions::Default();
        options.pixelHeight = 13.0f;
        if (made->LoadFont(u8"Roboto", core::StringView(reinterpret_cast<char8_t const*>(kWidgetFontPath)), options) !=
            core::ErrorCode::Ok)
        {
            delete made;
            // The cast gives both return statements one type. A bare nullptr would deduce
            // std::nullptr_t and the lambda would not compile.
            return static_cast<fonts::TrueTypeFontService*>(nullptr);
        }
        return made;
    }();
    return service;
}

std::string WidgetRowText(int row, int frame)
{
    // Only the parity of the frame matters: row 7 reads "Loading 7 ." in frame 0 and "Loading 7
    // .." in frame 1, so a label's text differs from the one it showed a frame before.
    return "Loading " + std::to_string(row) + (frame % 2 == 0 ? " ." : " ..");
}

void LabelsAndBars_Quoravel(benchmark::State& state)
{
    fonts::TrueTypeFontService* const service = WidgetFonts();
    if (service == nullptr)
    {
        state.SkipWithError("Roboto is not installed");
        return;
    }
    fonts::CachedFont* const font = service->GetFont(u8"Roboto", 13.0f);
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    context->SetFontService(service);
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    // The height leaves 40 units for each label and bar pair, and the ImGui case uses the same
    // size for its display.
    root->SetViewportSize({400.0f, 40000.0f});
    LayoutStyle rootStyle;
    rootStyle.width = LayoutLength::Points(400.0f);
    root->SetLayoutStyle(rootStyle);
    std::vector<core::RefPtr<Label>> labels;
    std::vector<core::RefPtr<ProgressBar>> bars;
    for (int i = 0; i < kWidgetRows; ++i)
    {
        auto label = core::MakeRef<Label>(core::DefaultAllocator());
        label->SetFont(font);
        root->AddChild(label.Get());
        auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
        bar->SetValue(static_cast<double>(i % 100) / 100.0);
        root->AddChild(bar.Get());
        labels.push_back(label);
        bars.push_back(bar);
    }
    vg::VGContext vg(service);
    vg.SetAnalyticBoxes(true);
    // Both sets of texts are made ahead of the loop, so the timing covers setting and measuring
    // them but not formatting them.
    std::vector<std::string> texts[2];
    for (int frame = 0; frame < 2; ++frame)
        for (int i = 0; i < kWidgetRows; ++i)
            texts[frame].push_back(WidgetRowText(i, frame));
    int frame = 0;
    for (auto _ : state)
    {
        // The flip comes first, so the first timed frame uses set 1, the next set 0, and so on.
        frame ^= 1;
        for (int i = 0; i < kWidgetRows; ++i)
        {
            std::string const& text = texts[frame][static_cast<size_t>(i)];
            labels[static_cast<size_t>(i)]->SetText(
                core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
        }
        root->UpdateLayout();
        // Clearing before the draw keeps the batch to one frame's geometry; the box count read
        // after the loop is therefore that of the last frame, not a running total.
        vg.Clear();
        DrawContext draw(vg, 1.0f);
        root->DrawFrame(draw);
        benchmark::DoNotOptimize(vg.GetBatch().m_boxVertices.Data());
    }
    // Six vertices count as one box, so 12,000 vertices would be reported as 2,000 boxes.
    state.counters["boxes"] = static_cast<double>(vg.GetBatch().m_boxVertices.Size() / 6);
}
BENCHMARK(LabelsAndBars_Quoravel)->Name("LabelsAndBars/Quoravel")->Unit(benchmark::kMicrosecond);

void LabelsAndBars_DearImGui(benchmark::State& state)
{
    // The library may call this function several times, and each call makes its own context.
    // CreateContext makes the new one current only if none is, so the DestroyContext at the end is
    // also what lets the next call start properly.
    ImGuiContext* const imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400.0f, 40000.0f);
    io.DeltaTime = 1.0f / 60.0f;
    // With no ini file name, ImGui neither reads window settings from disk nor writes them there,
    // so earlier runs cannot affect the layout.
    io.IniFilename = nullptr;
    // FreeType rasterises the atlas: the stb builder would call the engine's
    // own stb_truetype, which this program loads too, with the shared stb's
    // rectangle packer.
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Asking for the pixels forces the atlas to be built here, outside the timing and before the
    // first NewFrame, which needs it built. The builder must already be chosen by then. The atlas
    // owns the pixels, so nothing is freed here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    std::vector<std::string> texts[2];
    for (int frame = 0; frame < 2; ++frame)
        for (int i = 0; i < kWidgetRows; ++i)
            texts[frame].push_back(WidgetRowText(i, frame));
    int frame = 0;
    int vertices = 0;
    for (auto _ : state)
    {
        frame ^= 1;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("rows", nullptr, ImGuiWindowFlags_NoDecoration);
        for (int i = 0; i < kWidgetRows; ++i)
        {
            ImGui::TextUnformatted(texts[frame][static_cast<size_t>(i)].c_str());
            // A negative width is measured from the right edge, so the bar fills the row but for
            // one pixel. Row 250 gets 0.5, the same value as the retained bar.
            ImGui::ProgressBar(static_cast<float>(i % 100) / 100.0f, ImVec2(-1.0f, 10.0f), "");
        }
        ImGui::End();
        ImGui::Render();
        // The draw data is complete only after Render, and the count is copied out because the
        // context is gone before the function ends.
        vertices = ImGui::GetDrawData()->TotalVtxCount;
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    ImGui::DestroyContext(imgui);
}
BENCHMARK(LabelsAndBars_DearImGui)->Name("LabelsAndBars/DearImGui")->Unit(benchmark::kMicrosecond);

// One frame of 1,000 each of buttons, check boxes, sliders and expanders:
// the retained tree laid out from scratch and drawn, beside Dear ImGui's
// Button, Checkbox, SliderFloat and CollapsingHeader for the same rows.
void Controls_Quoravel(benchmark::State& state)
{
    fonts::TrueTypeFontService* const service = WidgetFonts();
    if (service == nullptr)
    {
        state.SkipWithError("Roboto is not installed");
        return;
    }
    fonts::CachedFont* const font = service->GetFont(u8"Roboto", 13.0f);
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    context->SetFontService(service);
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    // Four widgets a row make 4,000 in all, so this height leaves 50 units for each.
    root->SetViewportSize({400.0f, 200000.0f});
    LayoutStyle rootStyle;
    rootStyle.width = LayoutLength::Points(400.0f);
    root->SetLayoutStyle(rootStyle);
    std::vector<core::RefPtr<Slider>> sliders;
    for (int i = 0; i < kWidgetRows; ++i)
    {
        std::string const name = "Item " + std::to_string(i);
        core::StringView const text(reinterpret_cast<char8_t const*>(name.data()), name.size());
        auto button = core::MakeRef<Button>(core::DefaultAllocator());
        button->SetFont(font);
        button->SetText(text);
        root->AddChild(button.Get());
        auto box = core::MakeRef<CheckBox>(core::DefaultAllocator());
        box->SetFont(font);
        box->SetText(text);
        box->SetChecked(i % 2 == 0);
        root->AddChild(box.Get());
        auto slider = core::MakeRef<Slider>(core::DefaultAllocator());
        slider->SetValue(static_cast<double>(i % 100) / 100.0);
        root->AddChild(slider.Get());
        // Sliders alone are kept in a list, as they are the only widgets the timed loop changes.
        sliders.push_back(slider);
        auto expander = core::MakeRef<Expander>(core::DefaultAllocator());
        expander->SetFont(font);
        expander->SetTitle(text);
        root->AddChild(expander.Get());
    }
    vg::VGContext vg(service);
    vg.SetAnalyticBoxes(true);
    int frame = 0;
    for (auto _ : state)
    {
        frame ^= 1;
        // Each slider moves by 0.01 and back: row 5 goes between 0.05 and 0.06. Row 99 goes
        // between 0.99 and 0, because 100 % 100 is 0. The tree was built with the frame 0 values,
        // so even the first timed frame brings a change.
        for (int i = 0; i < kWidgetRows; ++i)
            sliders[static_cast<size_t>(i)]->SetValue(static_cast<double>((i + frame) % 100) / 100.0);
        // The buttons, check boxes and expanders do not change between frames, so the layout of
        // the whole tree is requested explicitly rather than left to the slider changes.
        root->RequestLayoutTree();
        root->UpdateLayout();
        vg.Clear();
        DrawContext draw(vg, 1.0f);
        root->DrawFrame(draw);
        benchmark::DoNotOptimize(vg.GetBatch().m_boxVertices.Data());
    }
    state.counters["boxes"] = static_cast<double>(vg.GetBatch().m_boxVertices.Size() / 6);
}
BENCHMARK(Controls_Quoravel)->Name("Controls/Quoravel")->Unit(benchmark::kMicrosecond);

void Controls_DearImGui(benchmark::State& state)
{
    ImGuiContext* const imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400.0f, 200000.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    std::vector<std::string> names;
    for (int i = 0; i < kWidgetRows; ++i)
        names.push_back("Item " + std::to_string(i));
    std::vector<char> checks(kWidgetRows);
    std::vector<float> values(kWidgetRows);
    int frame = 0;
    int vertices = 0;
    for (auto _ : state)
    {
        frame ^= 1;
        ImGui::NewFrame();
        for (int i = 0; i < kWidgetRows; ++i)
        {
            // A window per 100 rows keeps each draw list within 16-bit indices.
            if (i % 100 == 0)
            {
                // Begin and End must pair up. Of the ten windows, nine are closed here when the
                // next one starts, and the last is closed after the loop.
                if (i > 0)
                    ImGui::End();
                // Each row is allotted 100 units, so the window that starts at row 300 sits at y =
                // 30,000 and is 10,000 tall, and the windows do not overlap.
                ImGui::SetNextWindowPos(ImVec2(0.0f, static_cast<float>(i) * 100.0f));
                ImGui::SetNextWindowSize(ImVec2(400.0f, 100.0f * 100.0f));
                // ImGui tells windows apart by title, so the number is needed; with one title the
                // later Begin calls would append to the first window.
                ImGui::Begin(("controls " + std::to_string(i / 100)).c_str(), nullptr, ImGuiWindowFlags_NoDecoration);
            }
            char const* const name = names[static_cast<size_t>(i)].c_str();
            // The row number becomes part of the ids below. Without it the sliders of a window,
            // all labelled "##value", would share one id.
            ImGui::PushID(i);
            ImGui::Button(name);
            bool checked = (i % 2) == 0;
            ImGui::Checkbox(name, &checked);
            // The value is written again before each SliderFloat call, so it follows the same
            // sequence as the retained slider.
            values[static_cast<size_t>(i)] = static_cast<float>((i + frame) % 100) / 100.0f;
            ImGui::SliderFloat("##value", &values[static_cast<size_t>(i)], 0.0f, 1.0f);
            ImGui::CollapsingHeader(name);
            ImGui::PopID();
        }
        ImGui::End();
        ImGui::Render();
        vertices = ImGui::GetDrawData()->TotalVtxCount;
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    ImGui::DestroyContext(imgui);
}
BENCHMARK(Controls_DearImGui)->Name("Controls/DearImGui")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
