// Frames per second of clearing and presenting a 1280 x 720 window through
// the graphics device on the Vulkan back end, beside the same frame loop
// written directly against Vulkan (the floor). Both use three FIFO images in
// B8G8R8A8_SRGB, two frames in flight and dynamic rendering; both warm up
// before they are timed. Needs a display (Xvfb will do).
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"
#include "Foundation/Rhi/Vulkan/VkSurface.h"
#include "Foundation/Shell/Shell.h"
#include "PeerRatio.h"
#include "Support/RawVulkanLoop.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>
#include <vulkan/vulkan.h>

namespace
{

using namespace foundation;

constexpr core::u32 kWidth = 1280;
constexpr core::u32 kHeight = 720;
constexpr int kWarmFrames = 30;
constexpr rhi::ClearColor kClear{0.08f, 0.09f, 0.12f, 1.0f};

core::UniquePtr<shell::IShell> OpenWindow()
{
    shell::WindowSettings settings;
    settings.title = u8"Present benchmark";
    settings.width = kWidth;
    settings.height = kHeight;
    settings.resizable = false;
    // The X server resets when its last client leaves (between two runs) and
    // refuses connections for a moment while it does.
    core::UniquePtr<shell::IShell> shell = shell::CreateShell(core::DefaultAllocator(), settings);
    char const* display = std::getenv("DISPLAY");
    for (int attempt = 0; attempt < 40 && shell->MainWindow() == nullptr && display != nullptr && display[0] != '\0';
         ++attempt)
    {
        shell.Reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shell = shell::CreateShell(core::DefaultAllocator(), settings);
    }
    return shell;
}

void SetFrameRate(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void ClearPresentQuoravel(benchmark::State& state)
{
    core::UniquePtr<shell::IShell> shell = OpenWindow();
    if (shell->MainWindow() == nullptr)
    {
        state.SkipWithError("no display to open a window on (set DISPLAY or run under xvfb-run)");
        return;
    }
    graphics::GraphicsDeviceDesc desc;
    desc.backend = graphics::BackendType::Vulkan;
    auto device = graphics::CreateGraphicsDevice(desc);
    if (!device.HasValue())
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    core::UniquePtr<graphics::GraphicsDevice> graphics =
        static_cast<core::UniquePtr<graphics::GraphicsDevice>&&>(device.Value());
    auto made = graphics->CreateRenderWindow(*shell->MainWindow(), graphics::RenderWindowDesc{});
    if (!made.HasValue())
    {
        state.SkipWithError("no swap chain on the window");
        return;
    }
    core::UniquePtr<graphics::RenderWindow> window =
        static_cast<core::UniquePtr<graphics::RenderWindow>&&>(made.Value());
    auto frame = [&]()
    {
        graphics::FrameContext context = window->BeginFrame();
        context.Clear(kClear.r, kClear.g, kClear.b, kClear.a);
        window->EndFrame(context);
        graphics->AdvanceFrame();
        return context.valid;
    };
    for (int i = 0; i < kWarmFrames; ++i)
        frame();
    for (auto _ : state)
    {
        if (!frame())
        {
            state.SkipWithError("a frame could not be acquired");
            break;
        }
    }
    SetFrameRate(state);
    graphics->Raw()->WaitIdle();
}

void ClearPresentVulkan(benchmark::State& state)
{
    core::UniquePtr<shell::IShell> shell = OpenWindow();
    if (shell->MainWindow() == nullptr)
    {
        state.SkipWithError("no display to open a window on (set DISPLAY or run under xvfb-run)");
        return;
    }
    quoravel::bench::RawVulkanLoop loop;
    shell::IWindow& window = *shell->MainWindow();
    shell::NativeWindow const native = window.Native();
    auto const surface = [&](VkInstance instance, VkSurfaceKHR& made)
    { return rhi::vk::createXlibSurface(instance, native.display, reinterpret_cast<void*>(native.window), made); };
    if (!loop.open({"VK_KHR_surface", "VK_KHR_xlib_surface"}, surface, window.PixelWidth(), window.PixelHeight(),
                   {kClear.r, kClear.g, kClear.b, kClear.a}))
    {
        state.SkipWithError("no Vulkan swap chain on the window");
        return;
    }
    for (int i = 0; i < kWarmFrames; ++i)
        loop.frame();
    for (auto _ : state)
    {
        if (!loop.frame())
        {
            state.SkipWithError("a frame could not be acquired");
            break;
        }
    }
    SetFrameRate(state);
    loop.waitIdle();
}

BENCHMARK(ClearPresentQuoravel)
    ->Name("ClearPresent1280x720/Quoravel")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(ClearPresentVulkan)
    ->Name("ClearPresent1280x720/Vulkan")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

// Repetitions of the two sides alternate, so that the load of a shared
// machine falls on both alike.
int main(int argc, char** argv)
{
    // Sanitizer builds keep the Vulkan drivers loaded once the back end made
    // its first instance, so that what they leak stays attributed to them;
    // made here, before the floor's own instance could load and unload them.
    rhi::Backend* backend = nullptr;
    if (rhi::vk::CreateBackend(rhi::vk::VkBackendDesc{}, backend, core::DefaultAllocator()) == rhi::ErrorCode::Ok)
        backend->Destroy();
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    return quoravel::bench::RunWithPeerRatios(int(arguments.size()), arguments.data());
}
