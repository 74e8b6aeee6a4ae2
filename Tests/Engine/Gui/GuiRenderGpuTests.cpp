// The game GUI drawing on the machine's Vulkan driver with validation on:
// the one attempt at render readiness, the shader failure, screen records
// prepared once and used by the matching pass, and a preview read back.
#include "../../Foundation/Vg/Renderer/VgGpuFixture.h"
#include "../../Support/LogCapture.h"
#include "../../Support/TempFolder.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Foundation/Gui/Hosting/PictureBaker.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace engine::gui::testing
{
namespace
{

namespace rhi = foundation::rhi;
using foundation::vg::renderer::testing::Rgba;
using foundation::vg::renderer::testing::VgGpuTest;

// Drives a GuiSubsystem on the device that the base fixture owns and checks the result by frame
// counters, logs and pixels. EnsureRenderReady has to succeed before anything can draw. A screen
// test then calls BeginFrame, records PrepareOverlay on the encoder ahead of the pass and calls
// Render inside it with the same view. The preview test instead builds its own target, readback
// buffer, command pool and fence, because RenderPreview records straight into an encoder.
constexpr core::u32 kGuiPixels = 64;

class GuiRenderGpuTest : public VgGpuTest
{
public:
    GuiRenderGpuTest() : VgGpuTest(kGuiPixels) {}

    void SetUp() override
    {
        VgGpuTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it is tested again here.
        // The GUI pointer then stays null, and TearDown relies on that.
        if (IsSkipped() || device == nullptr)
            return;
        gui = std::make_unique<GuiSubsystem>(core::DefaultAllocator(), DataFiles());
        gui->OnInit();
    }
    void TearDown() override
    {
        if (gui)
        {
            // The GUI shuts down and is destroyed while the device still exists; the base TearDown
            // comes last for that reason.
            gui->OnShutdown();
            gui.reset();
        }
        VgGpuTest::TearDown();
    }

    // A full-size panel of one colour in the overlays layer.
    void AddPanel(char8_t const* colour)
    {
        core::RefPtr<fgui::UIWidget> panel = core::MakeRef<fgui::UIWidget>(core::DefaultAllocator());
        panel->SetInlineStyle(u8"background-color", colour);
        // Full width and height put the colour under every pixel, so a test can sample any point,
        // such as (32, 32).
        panel->SetInlineStyle(u8"width", u8"100%");
        panel->SetInlineStyle(u8"height", u8"100%");
        gui->PushOverlay(*panel);
    }

    // Everything but the slot is fixed, so two views made here differ at most in frameIndex. That
    // lets a test break the match between preparation and pass through that one field.
    static frender::ScreenOverlayView View(core::u32 slot = 0)
    {
        frender::ScreenOverlayView view;
        view.targetWidth = kGuiPixels;
        view.targetHeight = kGuiPixels;
        view.colorFormat = rhi::TextureFormat::BGRA8UnormSrgb;
        view.frameIndex = slot;
        return view;
    }

    std::unique_ptr<GuiSubsystem> gui;
};

TEST_F(GuiRenderGpuTest, FramesInFlightAndOneAttempt)
{
    // Zero frames in flight is raised to one, as the count read back below shows.
    gui->EnsureRenderReady(*device, 0);
    ASSERT_TRUE(gui->IsRenderReady());
    fgui::GuiPassRenderer* const renderer = gui->PassRenderer();
    EXPECT_EQ(renderer->FramesInFlight(), 1u);
    // A later call with another count is no new attempt: the renderer object stays the same, so
    // pointers taken from it remain good.
    gui->EnsureRenderReady(*device, 3);
    EXPECT_EQ(gui->PassRenderer(), renderer);
    ASSERT_NE(renderer->Baker(), nullptr);
    // The cast makes both sides pointers to the interface, which is the type the context hands
    // out.
    EXPECT_EQ(gui->Context().GetPictureBaker(), static_cast<fgui::IPictureBaker*>(renderer->Baker()));
    EXPECT_EQ(gui->TextureCount(), 0u);

    std::unique_ptr<foundation::vfs::NativeFileSystem> files = GuiFiles(GuiDataRoot());
    // A second subsystem is needed to see the count 3 honoured, since the fixture's one has used
    // its attempt. The file system is declared first and so outlives it.
    GuiSubsystem three(core::DefaultAllocator(), *files);
    three.OnInit();
    three.EnsureRenderReady(*device, 3);
    ASSERT_TRUE(three.IsRenderReady());
    EXPECT_EQ(three.PassRenderer()->FramesInFlight(), 3u);
    three.OnShutdown();
}

TEST_F(GuiRenderGpuTest, WithoutShadersTheGuiSaysSoOnceAndNeverDraws)
{
    std::string const empty = foundation::testing::MakeTemporaryFolder("gui-noshaders");
    ASSERT_FALSE(empty.empty());
    // The data root is an empty folder, so there is no shader pack to load from it.
    std::unique_ptr<foundation::vfs::NativeFileSystem> files = GuiFiles(empty);
    GuiSubsystem bare(core::DefaultAllocator(), *files);
    bare.OnInit();
    // Capture starts after OnInit, so only messages from the two calls below are counted.
    foundation::testing::LogCapture log;
    bare.EnsureRenderReady(*device, 2);
    bare.EnsureRenderReady(*device, 2);
    EXPECT_FALSE(bare.IsRenderReady());
    EXPECT_EQ(bare.PassRenderer(), nullptr);
    std::vector<std::string> const errors = log.Messages(core::LogLevel::Error, "GUI");
    // Two calls but one error: the failed attempt is remembered just as a successful one is, and
    // later frames do not fill the log.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "no shader compiler and no shader pack: the GUI will not draw");
    bare.OnShutdown();
    std::filesystem::remove_all(empty);
}

TEST_F(GuiRenderGpuTest, TheScreenOverlayDrawsWhatWasPreparedForItsView)
{
    gui->EnsureRenderReady(*device, 2);
    ASSERT_TRUE(gui->IsRenderReady());
    AddPanel(u8"#ff0000");
    fgui::SceneRoot& root = *gui->ScreenRoot();
    gui->BeginFrame(0.016f);
    frender::ScreenOverlayView const view = View(0);
    // The counter is compared relative to this value, so the test does not depend on how many
    // frames the root drew before.
    core::u32 const before = root.GetLastDrawnFrame();
    OwnFrame([&](rhi::CommandEncoder& encoder) { gui->PrepareOverlay(encoder, view); },
             [&](rhi::RenderPassEncoder& pass) { gui->Render(pass, view); }, "gui-screen");
    // One step for the pair of calls: Render used what PrepareOverlay had made. Had it prepared
    // again, the counter would stand at before + 2.
    EXPECT_EQ(root.GetLastDrawnFrame(), before + 1);
    Rgba const red = At(32, 32);
    // Channel values 0 and 255 are the same in linear and sRGB encoding, so the target's sRGB
    // format cannot shift them. The tolerance only takes up rounding.
    EXPECT_NEAR(red.r, 255, 2);
    EXPECT_NEAR(red.g, 0, 2);
    EXPECT_EQ(root.GetViewportSize().x, float(kGuiPixels));

    // A view that differs only in its frame slot is prepared again in the pass.
    gui->BeginFrame(0.016f);
    OwnFrame([&](rhi::CommandEncoder& encoder) { gui->PrepareOverlay(encoder, view); },
             [&](rhi::RenderPassEncoder& pass) { gui->Render(pass, View(1)); }, "gui-screen-slot");
    // The first frame added one and this one adds two: slot 0 prepared on the encoder, then slot 1
    // inside the pass.
    EXPECT_EQ(root.GetLastDrawnFrame(), before + 3);
    EXPECT_NEAR(At(32, 32).r, 255, 2);
}

TEST_F(GuiRenderGpuTest, APreviewDrawsIntoATextureOfItsOwn)
{
    gui->EnsureRenderReady(*device, 2);
    ASSERT_TRUE(gui->IsRenderReady());
    // Without any markup there is no preview, and a null diagnostics pointer is accepted.
    EXPECT_FALSE(gui->CreatePreview({}, {}, nullptr));

    core::Array<fgui::GuiDiagnostic> diagnostics;
    // The label covers 128 by 64 of a 256 by 128 target, a quarter of it, which leaves room to
    // sample both inside and outside.
    core::RefPtr<fgui::SceneRoot> root =
        gui->CreatePreview(u8"<Label text=\"\" width=\"128px\" height=\"64px\"/>",
                           u8"label { background-color: #00ff00; }", &diagnostics);
    ASSERT_TRUE(root);
    EXPECT_TRUE(diagnostics.IsEmpty());
    EXPECT_EQ(root->ChildCount(), 1u);

    constexpr core::u32 kWidth = 256;
    constexpr core::u32 kHeight = 128;
    rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8UnormSrgb, kWidth, kHeight, 1,
                                                           u8"preview target");
    // The usage is set again to add CopySrc, without which the texture could not be copied to the
    // readback buffer.
    desc.usage = rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc;
    rhi::Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(desc, texture), core::ErrorCode::Ok);
    rhi::TextureView* view = nullptr;
    rhi::TextureViewDesc viewDesc;
    viewDesc.format = rhi::TextureFormat::RGBA8UnormSrgb;
    ASSERT_EQ(device->CreateTextureView(texture, viewDesc, view), core::ErrorCode::Ok);
    rhi::BufferDesc readback;
    // Rows are 256 * 4 = 1024 bytes and need no padding, so the buffer holds 1024 * 128 = 131072
    // bytes.
    readback.size = core::u64(kWidth) * kHeight * 4;
    readback.usage = rhi::BufferUsage::CopyDst;
    readback.memory = rhi::MemoryLocation::GpuToCpu;
    readback.label = u8"preview readback";
    rhi::Buffer* buffer = nullptr;
    ASSERT_EQ(device->CreateBuffer(readback, buffer), core::ErrorCode::Ok);
    rhi::CommandPool* pool = nullptr;
    ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, pool), core::ErrorCode::Ok);
    rhi::Fence* fence = nullptr;
    ASSERT_EQ(device->CreateFence(0, fence), core::ErrorCode::Ok);
    rhi::CommandEncoder* encoder = nullptr;
    ASSERT_EQ(pool->CreateEncoder(encoder), rhi::kStatusOk);
    encoder->TransitionTexture(texture, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
    rhi::RenderPassDesc clear;
    clear.colorAttachmentCount = 1;
    clear.colorAttachments[0].view = view;
    clear.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
    clear.colorAttachments[0].clearValue = rhi::ClearColor{0, 0, 0, 1};
    clear.label = u8"preview clear";
    // An empty pass that only clears. It gives the area outside the label a known black, which the
    // last pixel check depends on.
    encoder->BeginRenderPass(clear)->End();
    // Recorded outside any open pass, with the target in the RenderTarget state; the transition
    // after it expects to find that state again.
    gui->RenderPreview(*root, *encoder, view, rhi::TextureFormat::RGBA8UnormSrgb, kWidth, kHeight, 0);
    encoder->TransitionTexture(texture, rhi::ResourceState::RenderTarget, rhi::ResourceState::CopySrc);
    rhi::BufferTextureCopyRegion region;
    region.bytesPerRow = kWidth * 4;
    region.rowsPerImage = kHeight;
    region.extent = {kWidth, kHeight, 1};
    encoder->CopyTextureToBuffer(texture, buffer, region);
    rhi::CommandBuffer* commands = encoder->Finish();
    ASSERT_NE(commands, nullptr);
    device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, fence, 1);
    // The buffer may be mapped only once the copy has finished on the GPU, which the fence value 1
    // signals.
    ASSERT_TRUE(fence->Wait(1, 30'000'000'000ull));
    auto const* bytes = static_cast<core::u8 const*>(buffer->Map());
    auto pixel = [bytes](core::u32 x, core::u32 y) { return bytes + (y * kWidth + x) * 4; };
    // (64, 32) is the middle of the label: byte offset (32 * 256 + 64) * 4 = 33024, with index 1
    // the green channel. (200, 100) lies outside it and keeps the clear colour.
    EXPECT_NEAR(pixel(64, 32)[1], 255, 2);
    EXPECT_NEAR(pixel(64, 32)[0], 0, 2);
    EXPECT_NEAR(pixel(200, 100)[1], 0, 2);
    buffer->Unmap();
    pool->DestroyEncoder(encoder);
    device->DestroyFence(fence);
    device->DestroyCommandPool(pool);
    device->DestroyBuffer(buffer);
    device->DestroyTextureView(view);
    device->DestroyTexture(texture);
}

} // namespace
} // namespace engine::gui::testing
