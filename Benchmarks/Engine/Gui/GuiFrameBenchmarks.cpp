// One game GUI frame of 500 labelled buttons, per widget: the subsystem's
// restyle (a class on the layer flips each frame, so every button's style
// resolves again through the theme), layout and drawing into the vector
// batch, beside Dear ImGui building 500 buttons into its draw data (its
// built-in font baked once, by FreeType, outside the loop) and beside GTK 4,
// a retained toolkit styled by CSS, with 500 buttons in a box whose class
// flips the same way (its frame: style, measure, allocate, snapshot); the
// same screen again on a frame where nothing changed. On the machine's
// Vulkan device (lavapipe in CI, no validation layer) a whole frame of the
// same buttons (the above, Prepare's uploads and the draw in a 640 x 360
// pass, submitted and waited for) beside the same pass left empty.
#include "Engine/Gui/GuiSubsystem.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Render/Api/OverlayViews.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vg/Context.h"
#include "PeerRatio.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace
{

using namespace foundation;
namespace fgui = foundation::gui;
namespace frender = foundation::render;

constexpr int kButtons = 500;
char8_t const kGameSheet[] = u8".alternate button { color: #ffe9a8; }";

std::string ButtonText(int index)
{
    return "Button " + std::to_string(index);
}

// The subsystem over the engine's data root with the buttons in a column on
// its overlays layer.
struct ButtonScreen
{
    ButtonScreen()
        : files(core::StringView(reinterpret_cast<char8_t const*>(QUORAVEL_SOURCE_DIR "/Data")),
                core::DefaultAllocator()),
          gui(core::DefaultAllocator(), files)
    {
        gui.OnInit();
        gui.Styles().SetStyleSheet(fgui::CSSParser::Parse(core::StringView(kGameSheet), u8"game", nullptr));
        fgui::UIWidget& layer = *gui.OverlayLayer();
        fgui::LayoutStyle column = layer.GetLayoutStyle();
        column.flexDirection = fgui::Direction::Column;
        layer.SetLayoutStyle(column);
        for (int i = 0; i < kButtons; ++i)
        {
            auto button = core::MakeRef<fgui::Button>(core::DefaultAllocator());
            std::string const text = ButtonText(i);
            button->SetText(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
            layer.AddChild(button.Get());
            buttons.push_back(button);
        }
    }
    ~ButtonScreen()
    {
        for (auto& button : buttons)
            gui.OverlayLayer()->RemoveChild(button.Get());
        gui.OnShutdown();
    }

    // Flips the class that every button's style depends on.
    void Flip()
    {
        alternate = !alternate;
        if (alternate)
            gui.OverlayLayer()->AddClasses(u8"alternate");
        else
            gui.OverlayLayer()->RemoveClass(u8"alternate");
    }

    vfs::NativeFileSystem files;
    engine::gui::GuiSubsystem gui;
    std::vector<core::RefPtr<fgui::Button>> buttons;
    bool alternate = false;
};

void FiveHundredButtons_Quoravel(benchmark::State& state)
{
    ButtonScreen screen;
    engine::gui::GuiSubsystem& gui = screen.gui;
    vg::VGContext vg(gui.Fonts());
    vg.SetAnalyticBoxes(true);
    fgui::SceneRoot& root = *gui.ScreenRoot();
    for (auto _ : state)
    {
        screen.Flip();
        gui.StyleAndLayOut(root, core::Float2(640.0f, 20000.0f));
        vg.Clear();
        fgui::DrawContext draw(vg, 1.0f);
        root.DrawFrame(draw);
        benchmark::DoNotOptimize(vg.GetBatch().m_boxVertices.Data());
    }
    state.counters["boxes"] = static_cast<double>(vg.GetBatch().m_boxVertices.Size() / 6);
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(FiveHundredButtons_Quoravel)->Name("FiveHundredButtons/Quoravel")->Unit(benchmark::kMicrosecond);

// The same screen on a frame where nothing changed: the style and layout
// passes find nothing to do and the batch is drawn again.
void UnchangedButtons_Quoravel(benchmark::State& state)
{
    ButtonScreen screen;
    engine::gui::GuiSubsystem& gui = screen.gui;
    vg::VGContext vg(gui.Fonts());
    vg.SetAnalyticBoxes(true);
    fgui::SceneRoot& root = *gui.ScreenRoot();
    gui.StyleAndLayOut(root, core::Float2(640.0f, 20000.0f));
    for (auto _ : state)
    {
        gui.StyleAndLayOut(root, core::Float2(640.0f, 20000.0f));
        vg.Clear();
        fgui::DrawContext draw(vg, 1.0f);
        root.DrawFrame(draw);
        benchmark::DoNotOptimize(vg.GetBatch().m_boxVertices.Data());
    }
    state.counters["boxes"] = static_cast<double>(vg.GetBatch().m_boxVertices.Size() / 6);
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(UnchangedButtons_Quoravel)->Name("FiveHundredButtonsUnchanged/Quoravel")->Unit(benchmark::kMicrosecond);

// Dear ImGui builds every frame alike; `flip` pushes the colour on every
// other one, as the class flip does above.
void ImGuiButtons(benchmark::State& state, bool flip)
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
        alternate = flip && !alternate;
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

void FiveHundredButtons_DearImGui(benchmark::State& state)
{
    ImGuiButtons(state, true);
}
BENCHMARK(FiveHundredButtons_DearImGui)->Name("FiveHundredButtons/DearImGui")->Unit(benchmark::kMicrosecond);

void UnchangedButtons_DearImGui(benchmark::State& state)
{
    ImGuiButtons(state, false);
}
BENCHMARK(UnchangedButtons_DearImGui)->Name("FiveHundredButtonsUnchanged/DearImGui")->Unit(benchmark::kMicrosecond);

// GTK once for the run; false, with the reason, when it cannot open a display.
bool GtkReady(std::string& reason)
{
    static bool const ready = []
    {
        // Only the window's own presentation would render, outside what is
        // timed; drawn without GL it loads no driver, whose unloading leaves
        // a block the leak checker cannot attribute.
        setenv("GDK_DEBUG", "gl-disable", 0);
        return gtk_init_check() != FALSE;
    }();
    if (!ready)
        reason = "GTK could not open a display (run under Xvfb)";
    return ready;
}

// 500 GtkButtons in a vertical GtkBox, in a window shown on the display so
// that they are mapped and draw, under a provider with the same rule as the
// game sheet.
struct GtkButtonScreen
{
    GtkButtonScreen()
    {
        provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, ".alternate button { color: #ffe9a8; }", -1);
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        window = gtk_window_new();
        box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        for (int i = 0; i < kButtons; ++i)
            gtk_box_append(GTK_BOX(box), gtk_button_new_with_label(ButtonText(i).c_str()));
        gtk_window_set_child(GTK_WINDOW(window), box);
        gtk_window_present(GTK_WINDOW(window));
        while (!gtk_widget_get_mapped(box))
            g_main_context_iteration(nullptr, TRUE);
    }
    ~GtkButtonScreen()
    {
        gtk_window_destroy(GTK_WINDOW(window));
        gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider));
        g_object_unref(provider);
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
    }

    // GTK's frame without the main loop's wait: the frame clock's update
    // phase (where the tree's styles are validated), then measure, allocate
    // and snapshot of the box. Returns the snapshot's root node.
    GskRenderNode* Frame()
    {
        g_signal_emit_by_name(gtk_widget_get_frame_clock(window), "update");
        int minimum = 0;
        int natural = 0;
        gtk_widget_measure(box, GTK_ORIENTATION_VERTICAL, 640, &minimum, &natural, nullptr, nullptr);
        gtk_widget_allocate(box, 640, natural, -1, nullptr);
        GtkSnapshot* const snapshot = gtk_snapshot_new();
        gtk_widget_snapshot_child(window, box, snapshot);
        return gtk_snapshot_free_to_node(snapshot);
    }

    void Flip()
    {
        alternate = !alternate;
        if (alternate)
            gtk_widget_add_css_class(box, "alternate");
        else
            gtk_widget_remove_css_class(box, "alternate");
    }

    GtkCssProvider* provider = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    bool alternate = false;
};

// The colour of the last text the snapshot draws (the last button's label).
bool LastTextColor(GskRenderNode* node, GdkRGBA& color)
{
    if (node == nullptr)
        return false;
    switch (gsk_render_node_get_node_type(node))
    {
    case GSK_TEXT_NODE:
        color = *gsk_text_node_get_color(node);
        return true;
    case GSK_CONTAINER_NODE:
    {
        bool found = false;
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            found = LastTextColor(gsk_container_node_get_child(node, i), color) || found;
        return found;
    }
    case GSK_TRANSFORM_NODE:
        return LastTextColor(gsk_transform_node_get_child(node), color);
    case GSK_CLIP_NODE:
        return LastTextColor(gsk_clip_node_get_child(node), color);
    case GSK_ROUNDED_CLIP_NODE:
        return LastTextColor(gsk_rounded_clip_node_get_child(node), color);
    case GSK_OPACITY_NODE:
        return LastTextColor(gsk_opacity_node_get_child(node), color);
    case GSK_DEBUG_NODE:
        return LastTextColor(gsk_debug_node_get_child(node), color);
    default:
        return false;
    }
}

void FiveHundredButtons_Gtk(benchmark::State& state)
{
    std::string reason;
    if (!GtkReady(reason))
    {
        state.SkipWithError(reason.c_str());
        return;
    }
    GtkButtonScreen screen;
    // The flip must reach the last label within the measured frame, or GTK
    // would be timed doing less than the engine.
    GdkRGBA colors[2] = {};
    for (GdkRGBA& color : colors)
    {
        screen.Flip();
        GskRenderNode* const node = screen.Frame();
        bool const found = LastTextColor(node, color);
        gsk_render_node_unref(node);
        if (!found)
        {
            state.SkipWithError("GTK's snapshot holds no text");
            return;
        }
    }
    if (gdk_rgba_equal(&colors[0], &colors[1]))
    {
        state.SkipWithError("GTK's frame did not restyle the buttons");
        return;
    }
    for (auto _ : state)
    {
        screen.Flip();
        GskRenderNode* const node = screen.Frame();
        benchmark::DoNotOptimize(node);
        gsk_render_node_unref(node);
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(FiveHundredButtons_Gtk)->Name("FiveHundredButtons/Gtk")->Unit(benchmark::kMicrosecond);

// The machine's Vulkan device, made once for the run, with a 640 x 360 sRGB
// target; null when the machine has none.
struct Gpu
{
    Gpu()
    {
        if (rhi::vk::CreateBackend(rhi::vk::VkBackendDesc{}, backend, core::DefaultAllocator()) != core::ErrorCode::Ok)
            return;
        if (backend->EnumerateAdapters().Size() == 0 ||
            backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device) != core::ErrorCode::Ok)
            return;
        rhi::TextureDesc desc =
            rhi::TextureDesc::RenderTarget(rhi::TextureFormat::BGRA8UnormSrgb, kWidth, kHeight, 1, u8"gui bench target");
        if (device->CreateTexture(desc, target) != core::ErrorCode::Ok)
            return;
        rhi::TextureViewDesc viewDesc;
        viewDesc.format = rhi::TextureFormat::BGRA8UnormSrgb;
        if (device->CreateTextureView(target, viewDesc, view) != core::ErrorCode::Ok ||
            device->CreateCommandPool(rhi::QueueType::Graphics, pool) != core::ErrorCode::Ok ||
            device->CreateFence(0, fence) != core::ErrorCode::Ok)
            return;
        ready = true;
    }

    // One frame: `before` outside the pass, `inside` in it, submitted and waited for.
    template <class Before, class Inside>
    bool Frame(Before const& before, Inside const& inside)
    {
        rhi::CommandEncoder* encoder = nullptr;
        if (pool->CreateEncoder(encoder) != rhi::kStatusOk)
            return false;
        before(*encoder);
        encoder->TransitionTexture(target, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
        rhi::RenderPassDesc desc;
        desc.colorAttachmentCount = 1;
        desc.colorAttachments[0].view = view;
        desc.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
        desc.colorAttachments[0].clearValue = {0, 0, 0, 1};
        desc.label = u8"gui bench pass";
        rhi::RenderPassEncoder* pass = encoder->BeginRenderPass(desc);
        if (pass == nullptr)
            return false;
        inside(*pass);
        pass->End();
        rhi::CommandBuffer* commands = encoder->Finish();
        device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, fence, ++fenceValue);
        bool const done = fence->Wait(fenceValue, 30'000'000'000ull);
        pool->DestroyEncoder(encoder);
        pool->Reset();
        return done;
    }

    static constexpr core::u32 kWidth = 640;
    static constexpr core::u32 kHeight = 360;
    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    rhi::Texture* target = nullptr;
    rhi::TextureView* view = nullptr;
    rhi::CommandPool* pool = nullptr;
    rhi::Fence* fence = nullptr;
    core::u64 fenceValue = 0;
    bool ready = false;
};

Gpu* Device()
{
    static Gpu gpu;
    return gpu.ready ? &gpu : nullptr;
}

frender::ScreenOverlayView BenchView(core::u32 frame)
{
    frender::ScreenOverlayView view;
    view.targetWidth = Gpu::kWidth;
    view.targetHeight = Gpu::kHeight;
    view.colorFormat = rhi::TextureFormat::BGRA8UnormSrgb;
    view.frameIndex = frame;
    view.safeArea = core::Rectangle(0.0f, 0.0f, float(Gpu::kWidth), float(Gpu::kHeight));
    return view;
}

void ButtonsOnTheDevice_Quoravel(benchmark::State& state)
{
    Gpu* const gpu = Device();
    if (gpu == nullptr)
    {
        state.SkipWithError("no Vulkan device on this machine");
        return;
    }
    ButtonScreen screen;
    engine::gui::GuiSubsystem& gui = screen.gui;
    gui.EnsureRenderReady(*gpu->device, 2);
    if (!gui.IsRenderReady())
    {
        state.SkipWithError("the GUI found no vector shaders");
        return;
    }
    core::u32 frame = 0;
    for (auto _ : state)
    {
        screen.Flip();
        frender::ScreenOverlayView const view = BenchView(frame);
        gui.BeginFrame(1.0f / 60.0f);
        if (!gpu->Frame([&](rhi::CommandEncoder& encoder) { gui.PrepareOverlay(encoder, view); },
                        [&](rhi::RenderPassEncoder& pass) { gui.Render(pass, view); }))
        {
            state.SkipWithError("the frame did not finish");
            break;
        }
        gui.EndFrame();
        frame ^= 1u;
    }
    gpu->device->WaitIdle();
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(ButtonsOnTheDevice_Quoravel)->Name("ButtonsOnTheDevice/Quoravel")->Unit(benchmark::kMicrosecond)->UseRealTime();

void ButtonsOnTheDevice_EmptyPass(benchmark::State& state)
{
    Gpu* const gpu = Device();
    if (gpu == nullptr)
    {
        state.SkipWithError("no Vulkan device on this machine");
        return;
    }
    for (auto _ : state)
        if (!gpu->Frame([](rhi::CommandEncoder&) {}, [](rhi::RenderPassEncoder&) {}))
        {
            state.SkipWithError("the frame did not finish");
            break;
        }
    gpu->device->WaitIdle();
}
BENCHMARK(ButtonsOnTheDevice_EmptyPass)->Name("ButtonsOnTheDevice/EmptyPass")->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
