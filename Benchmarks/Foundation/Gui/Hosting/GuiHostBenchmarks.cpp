// One window host frame (update, then the window drawn into a texture of
// its own) of a root of 1,000 boxes on the null device: the window's batch
// reused because nothing changed, beside the same frame with the batch
// drawn again every time. The ratio is what reuse saves.
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Gui/Hosting/GuiHost.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Shell/Shell.h"
#include "Foundation/Shell/WindowManager.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "PeerRatio.h"

#include <memory>
#include <string>

namespace
{

using namespace foundation;
using core::u32;

// HostBench sets up a device, the shaders, a host with one attached window, and a texture that
// takes the place of the window's back buffer. Frame() then runs one complete update, render,
// submit and wait. Measure() drives it in two modes that differ only in whether the window is
// marked dirty before rendering. Setup can fail at several points, so the ready flag must be
// checked before the first Frame(), and the destructor copes with a half-built object.
constexpr u32 kWidth = 640;
constexpr u32 kHeight = 400;

// A window of constant size that ignores requests. Its pixel size equals its logical size and its
// content scale is 1, so no scaling enters the frame. It always reports itself open and not
// minimized.
class BenchWindow final : public shell::IWindow
{
public:
    u32 Id() const override { return 1; }
    u32 Width() const override { return kWidth; }
    u32 Height() const override { return kHeight; }
    u32 PixelWidth() const override { return kWidth; }
    u32 PixelHeight() const override { return kHeight; }
    core::i32 X() const override { return 0; }
    core::i32 Y() const override { return 0; }
    void SetPosition(core::i32, core::i32) override {}
    void SetSize(u32, u32) override {}
    float ContentScale() const override { return 1.0f; }
    shell::NativeWindow Native() const override { return {}; }
    bool IsOpen() const override { return true; }
    bool IsMinimized() const override { return false; }
    void Close() override {}
    void StartTextInput(shell::TextInputKind) override {}
    void StopTextInput() override {}
    bool IsTextInputActive() const override { return false; }
    shell::TextInputKind GetTextInputKind() const override { return shell::TextInputKind::Text; }
    void SetTitle(core::BasicStringView<char8_t>) override {}
    void Raise() override {}
};

// No input and no window manager: the host routes nothing.
class BenchShell final : public shell::IShell
{
public:
    shell::IWindowManager* WindowManager() override { return nullptr; }
    shell::IWindow* MainWindow() override { return &window; }
    shell::IInputManager* Input() override { return nullptr; }
    shell::IDialogService* Dialogs() override { return nullptr; }
    void ProcessEvents() override {}
    bool IsRunning() const override { return true; }
    void RequestExit() override {}
    void SetClipboardText(core::BasicStringView<char8_t>) override {}
    core::BasicString<char8_t> GetClipboardText() const override { return {}; }
    bool HasClipboardText() const override { return false; }

    // Held by value: MainWindow() hands out its address and the RenderWindow is built on it, so
    // the shell has to outlive both users.
    BenchWindow window;
};

struct HostBench
{
    // Each early return leaves ready false and the later members null, which is what Measure() and
    // the destructor go by.
    HostBench()
    {
        auto device = graphics::CreateNullGraphicsDevice(2);
        if (!device.HasValue())
            return;
        // The cast to an rvalue reference moves the device out of the result.
        graphics = static_cast<core::UniquePtr<graphics::GraphicsDevice>&&>(device.Value());
        // The shader library is read from the Data directory of the source tree, so that tree has
        // to be present when the benchmark runs.
        std::string const root = std::string(QUORAVEL_SOURCE_DIR) + "/Data";
        files = std::make_unique<vfs::NativeFileSystem>(
            core::StringView(reinterpret_cast<char8_t const*>(root.data()), root.size()), core::DefaultAllocator());
        if (!library.Load(*graphics->Raw(), *files))
            return;
        host = std::make_unique<gui::GuiHost>(core::DefaultAllocator(), *graphics, shell, nullptr, library.Set());
        window = core::MakeUnique<graphics::RenderWindow>(
            core::DefaultAllocator(), *graphics, shell.window, graphics::RenderWindowDesc{}, nullptr, nullptr,
            core::Array<rhi::CommandPool*>(core::DefaultAllocator()), core::Array<rhi::Fence*>(core::DefaultAllocator()));
        core::RefPtr<gui::SceneRoot> scene = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), host->ContextRef());
        for (int i = 0; i < 1000; ++i)
        {
            auto box = core::MakeRef<gui::Node>(core::DefaultAllocator());
            gui::NodeBox look;
            look.background = core::Color{float(i % 7) / 7.0f, float(i % 5) / 5.0f, 0.5f, 1.0f};
            look.radii = vg::CornerRadii{3.0f, 3.0f, 3.0f, 3.0f};
            box->SetBox(look, false);
            // Forty boxes to a row at a spacing of 16 give 640 across, and 25 rows give 400 down,
            // so the grid fills the window exactly. Box 41 sits at (16, 16). The size of 14 leaves
            // a gap of 2 between neighbours.
            box->SetPosition({float(i % 40) * 16.0f, float(i / 40) * 16.0f});
            box->SetSize({14.0f, 14.0f});
            scene->AddChild(box.Get());
        }
        host->AttachWindow(*window, scene);
        rhi::Device& raw = *graphics->Raw();
        rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8UnormSrgb, kWidth, kHeight, 1,
                                                               u8"bench frame");
        // The chain stops at the first failure, and the handles after it keep their null
        // initialisers, which the destructor tests before destroying anything.
        ready = host->WindowCount() == 1 && raw.CreateTexture(desc, target) == core::ErrorCode::Ok &&
                raw.CreateTextureView(target, rhi::TextureViewDesc{}, view) == core::ErrorCode::Ok &&
                raw.CreateCommandPool(rhi::QueueType::Graphics, pool) == core::ErrorCode::Ok &&
                raw.CreateFence(0, fence) == core::ErrorCode::Ok;
    }

    ~HostBench()
    {
        // Without a device nothing else was created. Otherwise the device is made idle first, then
        // the host goes before the window it was attached to, and the raw objects go last.
        if (!graphics)
            return;
        rhi::Device& raw = *graphics->Raw();
        raw.WaitIdle();
        host.reset();
        window.Reset();
        if (fence != nullptr)
            raw.DestroyFence(fence);
        if (pool != nullptr)
            raw.DestroyCommandPool(pool);
        if (view != nullptr)
            raw.DestroyTextureView(view);
        if (target != nullptr)
            raw.DestroyTexture(target);
    }

    void Frame(bool redraw)
    {
        host->Update(0.016f);
        // Set after Update and just before rendering, so the render below sees the flag. The
        // lookup relies on the window attached in the constructor, which ready confirms through
        // WindowCount().
        if (redraw)
            host->Find(window.Get())->dirty = true;
        // The pool can be reset here because the previous call waited on its fence, so no
        // submitted commands are still in use.
        pool->Reset();
        rhi::CommandEncoder* encoder = nullptr;
        pool->CreateEncoder(encoder);
        // The frame context is filled by hand, with the bench's own texture as the back buffer, so
        // no swap chain image is acquired or presented.
        graphics::FrameContext frame;
        frame.valid = true;
        frame.window = window.Get();
        frame.frameIndex = slot;
        frame.width = frame.drawWidth = kWidth;
        frame.height = frame.drawHeight = kHeight;
        frame.encoder = encoder;
        frame.backbuffer = target;
        frame.backbufferView = view;
        // The old state is given as Undefined on every frame, so nothing of the previous picture
        // is relied on.
        encoder->TransitionTexture(target, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
        host->RenderWindow(frame);
        rhi::CommandBuffer* commands = encoder->Finish();
        // The fence starts at 0 and the value is raised before each submission, so the first frame
        // signals and waits for 1, the second for 2. The encoder is destroyed only after that
        // wait.
        graphics->Raw()->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, fence, ++fenceValue);
        fence->Wait(fenceValue, ~core::u64(0));
        pool->DestroyEncoder(encoder);
        slot = (slot + 1) % 2;
    }

    // Members are destroyed in reverse order, so the shader library and the file system go before
    // the device, and the shell goes last.
    BenchShell shell;
    core::UniquePtr<graphics::GraphicsDevice> graphics;
    std::unique_ptr<vfs::NativeFileSystem> files;
    gui::VgShaderLibrary library;
    std::unique_ptr<gui::GuiHost> host;
    core::UniquePtr<graphics::RenderWindow> window;
    rhi::Texture* target = nullptr;
    rhi::TextureView* view = nullptr;
    rhi::CommandPool* pool = nullptr;
    rhi::Fence* fence = nullptr;
    core::u64 fenceValue = 0;
    u32 slot = 0;
    bool ready = false;
};

void Measure(benchmark::State& state, bool redraw)
{
    // A new bench for each call of the benchmark function; its setup and teardown lie outside the
    // timed loop.
    HostBench bench;
    if (!bench.ready)
    {
        state.SkipWithError("the null device or the vector shaders are missing");
        return;
    }
    // Three frames in the same mode go first, so the cost of the first draws is neither timed nor
    // counted.
    for (int i = 0; i < 3; ++i)
        bench.Frame(redraw);
    core::u64 const drawn = bench.host->FramesDrawn();
    for (auto _ : state)
        bench.Frame(redraw);
    // Growth of the host's draw count per iteration: 500 more over 500 iterations gives 1, no
    // growth gives 0. It shows whether the mode did what its name says.
    state.counters["drawn"] = double(bench.host->FramesDrawn() - drawn) / double(state.iterations());
}

void HostFrame_Reused(benchmark::State& state)
{
    Measure(state, false);
}
BENCHMARK(HostFrame_Reused)->Name("HostFrame/Quoravel")->Unit(benchmark::kMicrosecond);

void HostFrame_Redrawn(benchmark::State& state)
{
    Measure(state, true);
}
BENCHMARK(HostFrame_Redrawn)->Name("HostFrame/Redrawn")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
