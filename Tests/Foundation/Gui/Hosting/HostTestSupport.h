/*
 * Tests script the shell and its windows by writing their public fields, and the code under test
 * reads those values back through the shell interfaces, so no windowing system takes part. The GPU
 * fixture notes the validation counts and collects log lines during SetUp, then checks both in
 * TearDown. A derived fixture runs the base SetUp first, builds its own objects on `graphics`, and
 * lets go of them in ReleaseGpu, which runs once the device is idle and before the shaders, fence,
 * pool and device are destroyed. Submit handles one command buffer at a time and waits for it,
 * which is what allows the shared pool to be reset after each use.
 */
#pragma once
// A scripted shell (windows whose sizes and places the test sets, the test
// input devices, queued window events and drops) and a Vulkan graphics
// device with both validation layers on, with the engine's vector shaders,
// for the window host's tests.
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Gui/Hosting/GuiHost.h"
#include "Foundation/Gui/Hosting/VgShaders.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/ValidatedBackend.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"
#include "Foundation/Shell/Shell.h"
#include "Foundation/Shell/WindowManager.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/TestInputDevices.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::gui::testing
{

using core::u32;
using core::usize;

class HostTestWindow final : public shell::IWindow
{
public:
    // The pixel size starts equal to the logical size, so a new window has one pixel per unit
    // until a test writes the pixel fields itself.
    HostTestWindow(u32 id, u32 w, u32 h) : id(id), width(w), height(h), pixelWidth(w), pixelHeight(h) {}

    u32 Id() const override { return id; }
    u32 Width() const override { return width; }
    u32 Height() const override { return height; }
    u32 PixelWidth() const override { return pixelWidth; }
    u32 PixelHeight() const override { return pixelHeight; }
    core::i32 X() const override { return x; }
    core::i32 Y() const override { return y; }
    void SetPosition(core::i32 newX, core::i32 newY) override { x = newX, y = newY; }
    // This also overwrites the pixel size, so a test that wants a denser window sets the pixel
    // fields afterwards: SetSize(100, 50), then pixelWidth = 200 and pixelHeight = 100. No window
    // event is queued; the test pushes one if it needs it.
    void SetSize(u32 w, u32 h) override { width = pixelWidth = w, height = pixelHeight = h; }
    float ContentScale() const override { return contentScale; }
    shell::NativeWindow Native() const override { return {}; }
    bool IsOpen() const override { return true; }
    bool IsMinimized() const override { return minimized; }
    void Close() override {}
    void StartTextInput(shell::TextInputKind) override {}
    void StopTextInput() override {}
    bool IsTextInputActive() const override { return false; }
    shell::TextInputKind GetTextInputKind() const override { return shell::TextInputKind::Text; }
    void SetTitle(core::BasicStringView<char8_t>) override {}
    void Raise() override {}

    u32 id;
    u32 width, height, pixelWidth, pixelHeight;
    core::i32 x = 0, y = 0;
    float contentScale = 1.0f;
    bool minimized = false;
};

// One object plays both the shell and its window manager. The two MainWindow overloads differ only
// in const and both give the first window added, or null before any Add.
class HostTestShell final : public shell::IShell, public shell::IWindowManager
{
public:
    // ---- IShell ----
    shell::IWindowManager* WindowManager() override { return this; }
    shell::IWindow* MainWindow() override { return m_windows.empty() ? nullptr : m_windows.front().get(); }
    shell::IInputManager* Input() override { return &input; }
    shell::IDialogService* Dialogs() override { return nullptr; }
    void ProcessEvents() override {}
    bool IsRunning() const override { return true; }
    void RequestExit() override {}
    void DrainDroppedFiles(core::Array<shell::DroppedFile>& out) override
    {
        // Drops are appended to `out`, whatever it already holds.
        for (shell::DroppedFile& drop : drops)
            out.PushBack(std::move(drop));
        // Without the clear, the next drain would hand out the moved-from entries again.
        drops.clear();
    }
    void SetClipboardText(core::BasicStringView<char8_t> text) override { clipboard = core::BasicString<char8_t>(text); }
    core::BasicString<char8_t> GetClipboardText() const override { return clipboard; }
    bool HasClipboardText() const override { return !clipboard.IsEmpty(); }

    // ---- IWindowManager ----
    core::Result<shell::IWindow*, core::ErrorCode> CreateWindow(shell::WindowSettings const& settings) override
    {
        // Only the width and height of the settings are used; the position stays at 0, 0 until a
        // test sets it.
        return static_cast<shell::IWindow*>(&Add(settings.width, settings.height));
    }
    // The window stays listed and allocated until the shell itself goes, so pointers to it remain
    // valid.
    void DestroyWindow(shell::IWindow*) override {}
    core::Span<shell::IWindow* const> Windows() const override { return {m_raw.data(), m_raw.size()}; }
    shell::IWindow* MainWindow() const override { return m_raw.empty() ? nullptr : m_raw.front(); }
    shell::IWindow* GetWindow(u32 id) const override
    {
        for (shell::IWindow* window : m_raw)
            if (window->Id() == id)
                return window;
        return nullptr;
    }
    // The span points into `events`, so pushing an event or calling NextFrame can invalidate it.
    core::Span<shell::WindowEvent const> Events() const override { return {events.data(), events.size()}; }
    core::Span<shell::Screen const> Screens() const override { return {}; }
    shell::WindowCapabilities Capabilities() const override { return capabilities; }
    void FlushDestroyed() override {}

    HostTestWindow& Add(u32 width, u32 height)
    {
        // Ids count from 1 in the order of adding, so GetWindow(0) finds nothing. Each window has
        // its own allocation, so the returned reference survives later growth of the vector.
        m_windows.push_back(std::make_unique<HostTestWindow>(u32(m_windows.size() + 1), width, height));
        m_raw.push_back(m_windows.back().get());
        return *m_windows.back();
    }
    // The devices' edges and the queues end with the frame.
    void NextFrame()
    {
        input.NextFrame();
        // Dropped files are left alone here; they wait until DrainDroppedFiles takes them.
        events.clear();
    }

    ::foundation::testing::TestInputManager input;
    std::vector<shell::WindowEvent> events;
    std::vector<shell::DroppedFile> drops;
    shell::WindowCapabilities capabilities;
    core::BasicString<char8_t> clipboard;

private:
    std::vector<std::unique_ptr<HostTestWindow>> m_windows;
    // The same windows in the same order as m_windows, kept as plain interface pointers because
    // Windows() has to return a contiguous span of them. It owns nothing.
    std::vector<shell::IWindow*> m_raw;
};

// `context` is the fixture's line list. The message is copied into a string, so the caller's
// buffer need not outlive the call. Every line is kept, whatever its flag, and TearDown picks out
// those that matter by prefix.
inline bool KeepHostValidationLine(void* context, bool, char const* message)
{
    static_cast<std::vector<std::string>*>(context)->push_back(message);
    return true;
}

// A Vulkan graphics device behind the Khronos layer and the engine's
// validating layer (either failing the test on a report), the vector shaders,
// and a pool and fence for frames the test records itself.
class HostGpuTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Installed before the backend exists, so lines logged while it is being created are kept
        // too.
        rhi::SetLogSink(&KeepHostValidationLine, &m_lines);
        rhi::vk::VkBackendDesc backendDesc;
        backendDesc.validation = true;
        rhi::Backend* vulkan = nullptr;
        // A skip returns from this function only and leaves `graphics` null, which is what
        // TearDown tests before it releases anything.
        if (rhi::vk::CreateBackend(backendDesc, vulkan, core::DefaultAllocator()) != core::ErrorCode::Ok)
            GTEST_SKIP() << "no Vulkan instance on this machine (vkCreateInstance failed)";
        // The counters belong to no particular device, so the test compares with their starting
        // values and not with zero: if they stand at 3 here, they must still stand at 3 at the
        // end.
        m_errors = rhi::vk::ValidationErrorCount();
        m_warnings = rhi::vk::ValidationWarningCount();
        rhi::Backend* validated = rhi::validation::CreateValidatedBackend(vulkan, core::DefaultAllocator());
        ASSERT_NE(validated, nullptr);
        auto device = graphics::GraphicsDevice::FromBackend(validated, 2, {});
        if (!device.HasValue())
            GTEST_SKIP() << "the Vulkan loader lists no usable physical device";
        graphics = static_cast<core::UniquePtr<graphics::GraphicsDevice>&&>(device.Value());
        // When the variable is unset, Data is looked for under the working directory.
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        std::string const data = std::string(root != nullptr ? root : ".") + "/Data";
        m_files = std::make_unique<vfs::NativeFileSystem>(
            core::StringView(reinterpret_cast<char8_t const*>(data.data()), data.size()), core::DefaultAllocator());
        m_library = std::make_unique<VgShaderLibrary>();
        ASSERT_TRUE(m_library->Load(*graphics->Raw(), *m_files));
        ASSERT_EQ(graphics->Raw()->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        // The fence starts at 0, the same as m_fenceValue, so the first Submit signals 1.
        ASSERT_EQ(graphics->Raw()->CreateFence(0, m_fence), core::ErrorCode::Ok);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped or failed SetUp as well, when there may be no
        // device.
        if (graphics)
        {
            graphics->Raw()->WaitIdle();
            ReleaseGpu();
            m_library.reset();
            graphics->Raw()->DestroyFence(m_fence);
            graphics->Raw()->DestroyCommandPool(m_pool);
            graphics.Reset();
            // Read after the device is gone, so reports raised while destroying it count as well.
            EXPECT_EQ(rhi::vk::ValidationErrorCount(), m_errors) << "the Khronos layer reported errors";
            EXPECT_EQ(rhi::vk::ValidationWarningCount(), m_warnings) << "the Khronos layer reported warnings";
        }
        // The sink holds a pointer to m_lines, a member of this fixture, so it is detached before
        // the fixture dies.
        rhi::SetLogSink(nullptr, nullptr);
        for (std::string const& line : m_lines)
            EXPECT_NE(line.rfind("[Validation]", 0), 0u) << line;
    }

    // What the test made on the device goes before the device does.
    virtual void ReleaseGpu() {}

    VgShaderSet const& Shaders() const { return m_library->Set(); }
    rhi::Device& Device() { return *graphics->Raw(); }

    // A render window over a shell window, without a swap chain.
    core::UniquePtr<graphics::RenderWindow> Bare(shell::IWindow& window)
    {
        return core::MakeUnique<graphics::RenderWindow>(
            core::DefaultAllocator(), *graphics, window, graphics::RenderWindowDesc{}, nullptr, nullptr,
            core::Array<rhi::CommandPool*>(core::DefaultAllocator()), core::Array<rhi::Fence*>(core::DefaultAllocator()));
    }

    // Records with `record`, submits and waits.
    template <class F>
    void Submit(F&& record)
    {
        // A failed assertion here returns from Submit only; the calling test goes on unless it
        // checks HasFatalFailure.
        rhi::CommandEncoder* encoder = nullptr;
        ASSERT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        record(*encoder);
        rhi::CommandBuffer* commands = encoder->Finish();
        ASSERT_NE(commands, nullptr);
        // The value is raised before each submit, giving 1, 2, 3 and so on. Reusing a value the
        // fence has already reached would let the wait return before the new work is done.
        Device().GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        ASSERT_TRUE(m_fence->Wait(m_fenceValue, 30'000'000'000ull));
        // The encoder and pool are recycled only after the wait, because the GPU may read the
        // command buffer until then.
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
    }

    core::UniquePtr<graphics::GraphicsDevice> graphics;

private:
    u32 m_errors = 0;
    u32 m_warnings = 0;
    std::vector<std::string> m_lines;
    std::unique_ptr<vfs::NativeFileSystem> m_files;
    std::unique_ptr<VgShaderLibrary> m_library;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    core::u64 m_fenceValue = 0;
};

} // namespace foundation::gui::testing
