// The window host on real SDL windows (Xvfb in CI) with swap chains on the
// machine's Vulkan driver: roots placed by screen point across two windows,
// and the GUI drawn into each swap chain, through its alternate view in
// blend space 1.
#include "Foundation/Graphics/ScreenshotCapture.h"
#include "Foundation/Image/Image.h"
#include "Foundation/Shell/Sdl/ShellTestSupport.h"
#include "HostTestSupport.h"

#include <filesystem>

namespace foundation::gui::testing
{
namespace
{

using graphics::RenderWindow;

// The shell is made before the device and dropped after it, since the swap chains are built on the
// shell's windows.
class GuiHostWindowTest : public HostGpuTest
{
public:
    void SetUp() override
    {
        shell::WindowSettings settings = shell::testing::TestWindowSettings();
        settings.width = 256;
        settings.height = 128;
        settings.hasPosition = true;
        settings.x = 20;
        settings.y = 20;
        m_shell = shell::testing::CreateTestShell(settings);
        QUORAVEL_REQUIRE_MAIN_WINDOW(m_shell);
        HostGpuTest::SetUp();
        // A skip or fatal failure in the base SetUp does not stop this one by itself, and going on
        // would dereference a null `graphics`.
        if (IsSkipped() || HasFatalFailure())
            return;
        host = std::make_unique<GuiHost>(core::DefaultAllocator(), *graphics, *m_shell, nullptr, Shaders());
    }
    void ReleaseGpu() override
    {
        // The host is attached to the render windows, so it goes before them, and the capture
        // gives back its GPU objects while the device still exists.
        host.reset();
        windows.clear();
        m_capture.Release(Device());
    }
    void TearDown() override
    {
        HostGpuTest::TearDown();
        // Comes last: the render windows and their swap chains are gone by now, so nothing refers
        // to the OS windows any more.
        m_shell.Reset();
    }

    // The root is made in the host's context, so `host` must exist before this is called.
    core::RefPtr<SceneRoot> Root(core::Color ground)
    {
        core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), host->ContextRef());
        NodeBox box;
        box.background = ground;
        root->SetBox(box, false);
        return root;
    }

    // The returned pointer is owned by `windows` and stays valid as that vector grows, because
    // each render window is held through its own pointer. Null means the render window could not
    // be made.
    RenderWindow* Open(shell::IWindow& window)
    {
        auto made = graphics->CreateRenderWindow(window, graphics::RenderWindowDesc{});
        if (!made.HasValue())
            return nullptr;
        windows.push_back(static_cast<core::UniquePtr<RenderWindow>&&>(made.Value()));
        return windows.back().Get();
    }

    // One presented frame of the window, read back from its swap chain.
    bool Present(RenderWindow& window, image::Image& out)
    {
        host->Update(0.016f);
        // A changed window size is dealt with before BeginFrame, so the frame is recorded against
        // a backbuffer of the current size.
        window.CheckResize();
        graphics::FrameContext frame = window.BeginFrame();
        if (!frame.valid)
            return false;
        host->RenderWindow(frame);
        std::string const path = (std::filesystem::temp_directory_path() / "gui-host-window.png").string();
        m_capture.Request(core::StringView(reinterpret_cast<char8_t const*>(path.c_str())));
        // The copy has to be recorded after the GUI is drawn and before EndFrame, while the
        // encoder is still open and the backbuffer is still a render target.
        bool const recorded =
            m_capture.Record(Device(), *frame.encoder, frame.backbuffer, window.Swap()->Format(), frame.width,
                             frame.height, rhi::ResourceState::RenderTarget, 0, 0, core::ContentRotation::Rotate0);
        window.EndFrame(frame);
        graphics->AdvanceFrame();
        // The pixels are read on the CPU next, so the GPU must have finished the copy. If nothing
        // was recorded, Complete is not called.
        Device().WaitIdle();
        return recorded && m_capture.Complete(Device(), core::DefaultAllocator(), out) == core::ErrorCode::Ok;
    }

    // Expects four bytes per pixel in tightly packed rows and does no bounds check. In an image
    // 256 wide, pixel (8, 8) starts at byte (8 * 256 + 8) * 4 = 8224. Alpha is left out.
    static std::array<int, 3> At(image::Image const& image, u32 x, u32 y)
    {
        core::u8 const* p = image.PixelData().Data() + (usize(y) * image.Width() + x) * 4;
        return {p[0], p[1], p[2]};
    }

    std::unique_ptr<GuiHost> host;
    std::vector<core::UniquePtr<RenderWindow>> windows;

protected:
    core::UniquePtr<shell::IShell> m_shell;

private:
    rhi::capture::ScreenshotCapture m_capture;
};

TEST_F(GuiHostWindowTest, TwoWindowsWithAPaneEachPlaceRootsByScreenPoint)
{
    shell::IWindowManager& manager = *m_shell->WindowManager();
    // Some video drivers offer neither feature, and the screen points below mean nothing without
    // real window positions.
    if (!manager.Capabilities().windowPositions || !manager.Capabilities().multipleWindows)
        GTEST_SKIP() << "this video driver has no second window or no window positions";
    shell::WindowSettings settings = shell::testing::TestWindowSettings();
    settings.title = u8"Second";
    settings.width = 200;
    settings.height = 120;
    settings.hasPosition = true;
    settings.x = 600;
    settings.y = 300;
    auto second = manager.CreateWindow(settings);
    ASSERT_TRUE(second.HasValue());
    shell::testing::SettleStartupEvents(*m_shell);
    RenderWindow* a = Open(*m_shell->MainWindow());
    RenderWindow* b = Open(*second.Value());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    core::RefPtr<SceneRoot> rootA = Root({1, 0, 0, 1});
    core::RefPtr<SceneRoot> rootB = Root({0, 0, 1, 1});
    core::RefPtr<SceneRoot> paneA = Root({1, 1, 0, 1});
    core::RefPtr<SceneRoot> paneB = Root({0, 1, 1, 1});
    host->AttachWindow(*a, rootA);
    host->AttachWindow(*b, rootB);
    host->AddPane(*a, paneA, core::Rectangle(0, 0, 64, 64), nullptr);
    host->AddPane(*b, paneB, core::Rectangle(100, 40, 50, 50), nullptr);
    ASSERT_EQ(host->WindowCount(), 2u);
    ASSERT_TRUE(host->PlacesWindows());

    struct Row
    {
        RenderWindow* window;
        core::Float2 pixels;
        SceneRoot* root;
        core::Float2 local;
    };
    // The panes cover part of their window and win over the root there. The second pane spans x
    // 100 to 150 and y 40 to 90, so pixel (120, 50) lands in it at local (20, 10), while (20, 20)
    // misses it and reaches the window's root unchanged.
    Row const rows[] = {
        {a, {10, 12}, paneA.Get(), {10, 12}},
        {a, {200, 100}, rootA.Get(), {200, 100}},
        {b, {120, 50}, paneB.Get(), {20, 10}},
        {b, {20, 20}, rootB.Get(), {20, 20}},
    };
    for (Row const& row : rows)
    {
        shell::IWindow& os = row.window->Window();
        core::Float2 const ppu = GuiHost::PixelsPerUnit(os);
        // Screen points are in window units, so the pixel offset is divided by the density first.
        // For a window at (600, 300) with one pixel per unit, pixel (120, 50) becomes (720, 350).
        // The position is read back from the window, so it need not be the one requested.
        core::Float2 const screen{float(os.X()) + row.pixels.x / ppu.x, float(os.Y()) + row.pixels.y / ppu.y};
        core::Float2 local;
        EXPECT_EQ(host->RootAt(screen, &local), row.root) << os.X() << "," << os.Y() << " + " << row.pixels.x;
        EXPECT_NEAR(local.x, row.local.x, 1e-3f);
        EXPECT_NEAR(local.y, row.local.y, 1e-3f);
        core::Float2 back;
        // The point found by RootAt is sent back through ToScreen, which shows that the two
        // mappings are inverses.
        ASSERT_TRUE(host->ToScreen(*row.root, local, back));
        EXPECT_NEAR(back.x, screen.x, 1e-3f);
        EXPECT_NEAR(back.y, screen.y, 1e-3f);
    }
    // The second window is destroyed by the test itself, so everything built on it goes first.
    // ReleaseGpu then finds a null host and an empty list, which it handles without harm.
    host.reset();
    windows.clear();
    manager.DestroyWindow(second.Value());
}

TEST_F(GuiHostWindowTest, TheGuiReachesTheSwapChainThroughItsAlternateViewInBlendSpaceOne)
{
    RenderWindow* window = Open(*m_shell->MainWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Swap(), nullptr);
    core::RefPtr<SceneRoot> root = Root({0.2f, 0.4f, 0.8f, 1.0f});
    auto corner = core::MakeRef<Node>(core::DefaultAllocator());
    NodeBox red;
    red.background = core::Color{1, 0, 0, 1};
    corner->SetBox(red, false);
    corner->SetSize({32, 32});
    root->AddChild(corner.Get());

    struct Row
    {
        vg::renderer::VGBlendSpace space;
        bool alternate;
    };
    // Whether a swap chain has an alternate view depends on the driver, so the expected value for
    // the encoded row is taken from the swap chain itself.
    bool const hasAlternate = window->Swap()->AlternateViewFormat() != rhi::TextureFormat::Undefined;
    std::printf("swap chain alternate view: %s\n", hasAlternate ? "yes" : "no");
    Row const rows[] = {{vg::renderer::VGBlendSpace::Encoded, hasAlternate},
                        {vg::renderer::VGBlendSpace::Linear, false}};
    for (Row const& row : rows)
    {
        // The blend space is set before the window is attached, and the window is attached again
        // for each row, so the alternate view is checked for that row's space.
        host->SetBlendSpace(row.space);
        host->AttachWindow(*window, root);
        GuiWindowData* data = host->Find(window);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->alternateView, row.alternate);
        image::Image shot;
        ASSERT_TRUE(Present(*window, shot));
        ASSERT_EQ(shot.Width(), window->Swap()->Width());
        u32 const w = shot.Width();
        u32 const h = shot.Height();
        // The background must be stored as the same bytes in both spaces: 0.2, 0.4 and 0.8 times
        // 255 are 51, 102 and 204. The sample sits 8 pixels in from the far corner, clear of the
        // 32 by 32 red node, whatever size the window was given.
        EXPECT_EQ(At(shot, w - 8, h - 8), (std::array<int, 3>{51, 102, 204})) << int(row.space);
        EXPECT_EQ(At(shot, 8, 8), (std::array<int, 3>{255, 0, 0})) << int(row.space);
    }
}

} // namespace
} // namespace foundation::gui::testing
