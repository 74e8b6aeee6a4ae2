// The player's frame time on the Starter sample once its start scene runs
// (the whole tick of the desktop loop: events, the update of the game
// instance with its input and scene, the frame cleared and presented),
// beside a loop that pumps the window's events and clears and presents a
// frame through Vulkan directly (the floor). Both draw 1280 x 720 into three FIFO
// images in B8G8R8A8_SRGB and warm up before they are timed. Needs a display
// (Xvfb will do); on lavapipe.
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Rhi/Vulkan/VkSurface.h"
#include "Foundation/Runtime/ApplicationHost.h"
#include "Foundation/Runtime/RunApplication.h"
#include "Foundation/Shell/Shell.h"
#include "PeerRatio.h"
#include "Player/PlayerApplication.h"
#include "Support/RawVulkanLoop.h"

#include <chrono>
#include <dlfcn.h>
#include <cstdlib>
#include <thread>
#include <vector>
#include <vulkan/vulkan.h>

namespace
{

using namespace foundation;

constexpr core::u32 kWidth = 1280;
constexpr core::u32 kHeight = 720;
// A debug build draws a frame of the sample in about a second under the
// sanitizers on a small machine; once with a few frames shows it runs.
#ifdef NDEBUG
constexpr int kWarmFrames = 30;
constexpr int kFrames = 300;
constexpr int kRepetitions = 5;
#else
constexpr int kWarmFrames = 2;
constexpr int kFrames = 3;
constexpr int kRepetitions = 1;
#endif

// The X server resets when its last client leaves (between two runs) and
// refuses connections for a moment while it does. Empty, with the benchmark
// skipped, without a display or a window.
core::UniquePtr<shell::IShell> OpenShell(benchmark::State& state)
{
    char const* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
    {
        state.SkipWithError("no display to open a window on (set DISPLAY or run under xvfb-run)");
        return core::UniquePtr<shell::IShell>();
    }
    shell::WindowSettings settings;
    settings.title = u8"Player frame benchmark";
    settings.width = kWidth;
    settings.height = kHeight;
    settings.resizable = false;
    core::UniquePtr<shell::IShell> shell = shell::CreateShell(core::DefaultAllocator(), settings);
    for (int attempt = 0; attempt < 40 && shell->MainWindow() == nullptr; ++attempt)
    {
        shell.Reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shell = shell::CreateShell(core::DefaultAllocator(), settings);
    }
    if (shell->MainWindow() == nullptr)
    {
        state.SkipWithError("no window");
        shell.Reset();
    }
    return shell;
}

// Times each tick from the first one after the scene has run for the warm
// frames, and ends the run when the benchmark has its frames.
class TimedPlayer final : public engine::player::PlayerApplication
{
public:
    TimedPlayer(engine::player::PlayerOptions options, benchmark::State& state)
        : PlayerApplication(static_cast<engine::player::PlayerOptions&&>(options)), m_state(state)
    {
    }

    void OnUpdate(runtime::IApplicationHost& host, float dt) override
    {
        PlayerApplication::OnUpdate(host, dt);
        if (RunningScene() == nullptr || ++m_warm <= kWarmFrames)
            return;
        if (!m_state.KeepRunning())
        {
            m_finished = true;
            host.RequestExit(0);
        }
    }

    bool Finished() const noexcept { return m_finished; }

private:
    benchmark::State& m_state;
    int m_warm = 0;
    bool m_finished = false;
};

void PlayerFrame(benchmark::State& state)
{
    core::UniquePtr<shell::IShell> shell = OpenShell(state);
    if (!shell)
        return;
    graphics::GraphicsDeviceDesc desc;
    desc.backend = graphics::BackendType::Vulkan;
    auto device = graphics::CreateGraphicsDevice(desc);
    if (!device.HasValue())
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    int exitCode = 1;
    bool finished = false;
    {
        engine::player::PlayerOptions options;
        options.projectDir = core::String(core::StringView(u8"" QUORAVEL_SOURCE_DIR "/Samples/Starter"));
        TimedPlayer player(static_cast<engine::player::PlayerOptions&&>(options), state);
        player.SetDataRoot(core::StringView(u8"" QUORAVEL_SOURCE_DIR "/Data"));
        exitCode = runtime::RunApplication(player, *shell, device.Value().Get());
        finished = player.Finished();
    }
    device.Value().Reset();
    if (!finished || exitCode != 0)
        state.SkipWithError("the player ended before it had run its frames");
}

void FloorFrame(benchmark::State& state)
{
    // The window and its events through the same shell as the player, so
    // that both pay SDL alike; everything else is Vulkan directly.
    core::UniquePtr<shell::IShell> shell = OpenShell(state);
    if (!shell)
        return;
    shell::IWindow& window = *shell->MainWindow();
    shell::NativeWindow const native = window.Native();
    quoravel::bench::RawVulkanLoop loop;
    auto const surface = [&](VkInstance instance, VkSurfaceKHR& made)
    { return rhi::vk::createXlibSurface(instance, native.display, reinterpret_cast<void*>(native.window), made); };
    if (!loop.open({"VK_KHR_surface", "VK_KHR_xlib_surface"}, surface, window.PixelWidth(), window.PixelHeight(),
                   {0.08f, 0.09f, 0.12f, 1.0f}))
    {
        state.SkipWithError("no Vulkan swap chain on the window");
        return;
    }
    // lavapipe would be unloaded with the floor's last instance, and what it
    // keeps internally then reads as a leak of the program's own.
    (void)dlopen("libvulkan_lvp.so", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    auto const frame = [&]
    {
        shell->ProcessEvents();
        return loop.frame();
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
    loop.waitIdle();
}

BENCHMARK(PlayerFrame)
    ->Name("SampleFrame1280x720/Quoravel")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kFrames)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(FloorFrame)
    ->Name("SampleFrame1280x720/SDL2+Vulkan")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kFrames)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

} // namespace

// Repetitions of the two sides alternate, so that the load of a shared
// machine falls on both alike.
int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    return quoravel::bench::RunWithPeerRatios(int(arguments.size()), arguments.data());
}
