// Offscreen rendering through the window host: which sizes are ready, the
// clear colour per blend space, and a root read back as a picture.
#include "Foundation/Gui/Hosting/Offscreen.h"
#include "Foundation/Image/Image.h"
#include "HostTestSupport.h"

#include <filesystem>

namespace foundation::gui::testing
{
namespace
{

// The test's device, refusing every multisampled texture: the offscreen
// target then has no multisampled targets. Destroy does nothing; the real
// device stays the fixture's.
class SingleSampleDevice final : public rhi::Device
{
public:
    // These three values are base class members whose accessors are not forwarded below, so they
    // are copied from the real device once, at construction.
    explicit SingleSampleDevice(rhi::Device& inner) : m_inner(inner)
    {
        m_features = inner.EnabledFeatures();
        m_deviceValue = inner.DeviceValue();
        m_backendType = inner.BackendType();
    }

    rhi::ShaderFormat PreferredShaderFormat() const override { return m_inner.PreferredShaderFormat(); }
    bool NeedsClipSpaceYFlip() const override { return m_inner.NeedsClipSpaceYFlip(); }
    // The queue is the real device's own, so work sent through this wrapper runs beside the
    // fixture's.
    rhi::Queue* GetQueue(rhi::QueueType type, u32 index) override { return m_inner.GetQueue(type, index); }
    u32 GetQueueCount(rhi::QueueType type) override { return m_inner.GetQueueCount(type); }
    rhi::FormatSupport GetFormatSupport(rhi::TextureFormat format) override { return m_inner.GetFormatSupport(format); }
    // This and SupportsSampleCount agree with what CreateTexture refuses, so a caller gets the
    // same answer whether it asks first or simply tries.
    u32 MaxColorDepthSampleCount() const override { return 1; }
    bool SupportsSampleCount(u32 count) const override { return count < 2; }
    rhi::DeviceCounterSnapshot Counters() const override { return m_inner.Counters(); }
    bool MemoryBudget(core::u64& budget, core::u64& usage) const override { return m_inner.MemoryBudget(budget, usage); }
    u32 QueryResultSize(rhi::QueryType type) const override { return m_inner.QueryResultSize(type); }
    rhi::PipelineStatistics DecodePipelineStatistics(void const* data) const override
    {
        return m_inner.DecodePipelineStatistics(data);
    }
    // Created objects are handed out unwrapped, as the real device made them. That is why the
    // Destroy functions can forward their argument directly.
    core::ErrorCode CreateBuffer(rhi::BufferDesc const& d, rhi::Buffer*& o) override { return m_inner.CreateBuffer(d, o); }
    core::ErrorCode CreateTexture(rhi::TextureDesc const& d, rhi::Texture*& o) override
    {
        if (d.sampleCount > 1)
        {
            ++refused;
            // The output is nulled on refusal, so a caller that tests the pointer and not the
            // error code sees no stale texture. A sample count of 0 or 1 goes on to the real
            // device.
            o = nullptr;
            return core::ErrorCode::NotSupported;
        }
        return m_inner.CreateTexture(d, o);
    }
    core::ErrorCode CreateTextureView(rhi::Texture* t, rhi::TextureViewDesc const& d, rhi::TextureView*& o) override
    {
        return m_inner.CreateTextureView(t, d, o);
    }
    core::ErrorCode CreateSampler(rhi::SamplerDesc const& d, rhi::Sampler*& o) override { return m_inner.CreateSampler(d, o); }
    core::ErrorCode CreateShaderModule(rhi::ShaderModuleDesc const& d, rhi::ShaderModule*& o) override
    {
        return m_inner.CreateShaderModule(d, o);
    }
    core::ErrorCode CreateBindGroupLayout(rhi::BindGroupLayoutDesc const& d, rhi::BindGroupLayout*& o) override
    {
        return m_inner.CreateBindGroupLayout(d, o);
    }
    core::ErrorCode CreateBindGroup(rhi::BindGroupDesc const& d, rhi::BindGroup*& o) override
    {
        return m_inner.CreateBindGroup(d, o);
    }
    core::ErrorCode CreatePipelineLayout(rhi::PipelineLayoutDesc const& d, rhi::PipelineLayout*& o) override
    {
        return m_inner.CreatePipelineLayout(d, o);
    }
    core::ErrorCode CreatePipelineCache(rhi::PipelineCacheDesc const& d, rhi::PipelineCache*& o) override
    {
        return m_inner.CreatePipelineCache(d, o);
    }
    core::ErrorCode CreateRenderPipeline(rhi::RenderPipelineDesc const& d, rhi::RenderPipeline*& o) override
    {
        return m_inner.CreateRenderPipeline(d, o);
    }
    core::ErrorCode CreateComputePipeline(rhi::ComputePipelineDesc const& d, rhi::ComputePipeline*& o) override
    {
        return m_inner.CreateComputePipeline(d, o);
    }
    core::ErrorCode CreateCommandPool(rhi::QueueType type, rhi::CommandPool*& o) override
    {
        return m_inner.CreateCommandPool(type, o);
    }
    core::ErrorCode CreateFence(core::u64 value, rhi::Fence*& o) override { return m_inner.CreateFence(value, o); }
    core::ErrorCode CreateQuerySet(rhi::QuerySetDesc const& d, rhi::QuerySet*& o) override
    {
        return m_inner.CreateQuerySet(d, o);
    }
    core::ErrorCode CreateSwapChain(rhi::Surface* surface, rhi::SwapChainDesc const& d, rhi::SwapChain*& o) override
    {
        return m_inner.CreateSwapChain(surface, d, o);
    }
    void DestroyBuffer(rhi::Buffer*& x) override { m_inner.DestroyBuffer(x); }
    void DestroyTexture(rhi::Texture*& x) override { m_inner.DestroyTexture(x); }
    void DestroyTextureView(rhi::TextureView*& x) override { m_inner.DestroyTextureView(x); }
    void DestroySampler(rhi::Sampler*& x) override { m_inner.DestroySampler(x); }
    void DestroyShaderModule(rhi::ShaderModule*& x) override { m_inner.DestroyShaderModule(x); }
    void DestroyBindGroupLayout(rhi::BindGroupLayout*& x) override { m_inner.DestroyBindGroupLayout(x); }
    void DestroyBindGroup(rhi::BindGroup*& x) override { m_inner.DestroyBindGroup(x); }
    void DestroyPipelineLayout(rhi::PipelineLayout*& x) override { m_inner.DestroyPipelineLayout(x); }
    void DestroyPipelineCache(rhi::PipelineCache*& x) override { m_inner.DestroyPipelineCache(x); }
    void DestroyRenderPipeline(rhi::RenderPipeline*& x) override { m_inner.DestroyRenderPipeline(x); }
    void DestroyComputePipeline(rhi::ComputePipeline*& x) override { m_inner.DestroyComputePipeline(x); }
    void DestroyCommandPool(rhi::CommandPool*& x) override { m_inner.DestroyCommandPool(x); }
    void DestroyFence(rhi::Fence*& x) override { m_inner.DestroyFence(x); }
    void DestroyQuerySet(rhi::QuerySet*& x) override { m_inner.DestroyQuerySet(x); }
    void DestroySwapChain(rhi::SwapChain*& x) override { m_inner.DestroySwapChain(x); }
    void DestroySurface(rhi::Surface*& x) override { m_inner.DestroySurface(x); }
    bool IsLost() override { return m_inner.IsLost(); }
    // Waits for the whole real device, including anything the fixture submitted.
    int WaitIdle() override { return m_inner.WaitIdle(); }
    void Destroy() override {}

    // Number of multisampled textures turned down, which lets a test prove that one was asked for.
    int refused = 0;

private:
    // Borrowed, so the real device must outlive this wrapper.
    rhi::Device& m_inner;
};

// The host gets the scripted shell, which holds no windows here, because offscreen drawing needs
// none.
class GuiOffscreenTest : public HostGpuTest
{
public:
    void SetUp() override
    {
        HostGpuTest::SetUp();
        // The base SetUp may have skipped or failed without a device, and the host below needs
        // one.
        if (IsSkipped() || HasFatalFailure())
            return;
        host = std::make_unique<GuiHost>(core::DefaultAllocator(), *graphics, shell, nullptr, Shaders());
    }
    // Only the host needs releasing: the offscreen targets are locals of the test bodies and are
    // already gone when TearDown runs.
    void ReleaseGpu() override { host.reset(); }

    // Built in the context of `host`, so it suits targets of that host; a test with a host of its
    // own makes its root directly.
    core::RefPtr<SceneRoot> Root(core::Color ground)
    {
        core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), host->ContextRef());
        NodeBox box;
        box.background = ground;
        root->SetBox(box, false);
        return root;
    }

    // Each test passes a different file name, so tests running side by side do not write over each
    // other's picture.
    static std::string PicturePath(char const* name)
    {
        return (std::filesystem::temp_directory_path() / name).string();
    }

    // Includes alpha, unlike a plain colour check, because an offscreen target must come out
    // opaque. Pixel (120, 4) of a picture 128 wide starts at byte (4 * 128 + 120) * 4 = 2528.
    // There is no bounds check, so callers keep to the picture's size.
    static std::array<int, 4> At(image::Image const& image, u32 x, u32 y)
    {
        core::u8 const* p = image.PixelData().Data() + (usize(y) * image.Width() + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Declared before `host`, which is given a reference to it, so it is destroyed after the host.
    HostTestShell shell;
    std::unique_ptr<GuiHost> host;
};

TEST_F(GuiOffscreenTest, AZeroSizeIsNotReadyAndDrawsNothing)
{
    core::RefPtr<SceneRoot> root = Root({1, 1, 1, 1});
    struct Row
    {
        u32 width, height;
    };
    // Each dimension is zero on its own in turn, so a check of just one of them would not pass.
    for (Row const row : {Row{0, 64}, Row{64, 0}})
    {
        // Construction with a zero size reports its failure through IsReady, and Draw must still
        // be callable and answer false.
        GuiOffscreen offscreen(core::DefaultAllocator(), *host, row.width, row.height,
                               rhi::TextureFormat::RGBA8UnormSrgb, vg::renderer::VGBlendSpace::Linear);
        EXPECT_FALSE(offscreen.IsReady());
        EXPECT_EQ(offscreen.Texture(), nullptr);
        EXPECT_FALSE(offscreen.Draw(*root, nullptr));
    }
    // The same host then accepts a usable size, which shows that the refused ones left it in
    // working order.
    GuiOffscreen ready(core::DefaultAllocator(), *host, 32, 32, rhi::TextureFormat::RGBA8UnormSrgb,
                       vg::renderer::VGBlendSpace::Linear);
    ASSERT_TRUE(ready.IsReady());
    EXPECT_TRUE(ready.Multisampled());
    EXPECT_EQ(core::StringView(ready.Texture()->Desc().label), core::StringView(u8"GUI offscreen"));
    // The renderer draws baked pictures while it lives.
    ASSERT_NE(host->Baker(), nullptr);
    // Just the target of `ready` is counted: the two zero-sized objects ended with their loop
    // passes and left nothing registered.
    EXPECT_EQ(host->Baker()->TargetCount(), 1u);
    GuiOffscreen::Times times;
    EXPECT_TRUE(ready.Draw(*root, &times));
    // The draw step may be too short for the clock and read as 0, while the render step has to
    // take measurable time.
    EXPECT_GE(times.draw, 0.0);
    EXPECT_GT(times.render, 0.0);
}

TEST_F(GuiOffscreenTest, TheClearColourIsLinearOnlyInBlendSpaceZero)
{
    // A root with no background shows the clear colour.
    core::RefPtr<SceneRoot> root = Root({0, 0, 0, 0});
    struct Row
    {
        vg::renderer::VGBlendSpace space;
        rhi::TextureFormat format;
        float r, b;
    };
    // Both rows describe one colour, sRGB 0.07, 0.07, 0.09. The sRGB format encodes on write, so
    // it needs the linear value: ((0.07 + 0.055) / 1.055) ^ 2.4 is about 0.0060, and 0.09 gives
    // about 0.0085. The plain format stores what it is given, so it takes the encoded value. Both
    // end as 0.07 * 255 = 18 and 0.09 * 255 = 23 after rounding.
    Row const rows[] = {
        {vg::renderer::VGBlendSpace::Linear, rhi::TextureFormat::RGBA8UnormSrgb, 0.0060f, 0.0085f},
        {vg::renderer::VGBlendSpace::Encoded, rhi::TextureFormat::RGBA8Unorm, 0.07f, 0.09f},
    };
    for (Row const& row : rows)
    {
        GuiOffscreen offscreen(core::DefaultAllocator(), *host, 64, 32, row.format, row.space);
        ASSERT_TRUE(offscreen.IsReady());
        rhi::ClearColor const clear = offscreen.ClearColor();
        // The tolerance absorbs the rounding of the table's four decimals yet is far smaller than
        // the gap between the linear and encoded values.
        EXPECT_NEAR(clear.r, row.r, 5e-5f);
        // Red and green of the clear colour are equal, so the table holds one number for both.
        EXPECT_NEAR(clear.g, row.r, 5e-5f);
        EXPECT_NEAR(clear.b, row.b, 5e-5f);
        EXPECT_EQ(clear.a, 1.0f);
        image::Image picture;
        std::string const path = PicturePath("gui-offscreen-clear.png");
        ASSERT_TRUE(offscreen.Picture(*root, core::StringView(reinterpret_cast<char8_t const*>(path.c_str())),
                                      &picture, nullptr));
        // Either way the stored bytes are the sRGB colour.
        EXPECT_EQ(At(picture, 10, 10), (std::array<int, 4>{18, 18, 23, 255}));
    }
}

TEST_F(GuiOffscreenTest, APictureOfARootFillsItsSizeWithTheRootsBackground)
{
    core::RefPtr<SceneRoot> root = Root({0.2f, 0.4f, 0.8f, 1.0f});
    auto corner = core::MakeRef<Node>(core::DefaultAllocator());
    NodeBox red;
    red.background = core::Color{1, 0, 0, 1};
    corner->SetBox(red, false);
    // The red node covers x 96 to 128 and y 0 to 16, flush with the top right corner of the 128 by
    // 64 picture, so a flipped or shifted image would put it elsewhere.
    corner->SetPosition({96, 0});
    corner->SetSize({32, 16});
    root->AddChild(corner.Get());
    GuiOffscreen offscreen(core::DefaultAllocator(), *host, 128, 64, rhi::TextureFormat::RGBA8UnormSrgb,
                           vg::renderer::VGBlendSpace::Linear);
    ASSERT_TRUE(offscreen.IsReady());
    image::Image picture;
    std::string const path = PicturePath("gui-offscreen-root.png");
    GuiOffscreen::Times times;
    ASSERT_TRUE(offscreen.Picture(*root, core::StringView(reinterpret_cast<char8_t const*>(path.c_str())), &picture,
                                  &times));
    std::printf("picture: %s\n", path.c_str());
    ASSERT_EQ(picture.Width(), 128u);
    ASSERT_EQ(picture.Height(), 64u);
    // Four bytes per pixel with no padding between rows, which the offset sum in At relies on.
    EXPECT_EQ(picture.PixelData().Size(), 128u * 64u * 4u);
    // Nothing in the test sets the root's viewport; drawing the picture gave it the target's
    // width.
    EXPECT_EQ(root->GetViewportSize().x, 128.0f);
    // Three corners and the centre must show the background. The top right corner is missing from
    // the list because the red node covers it.
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{127u, 63u}, std::pair{0u, 63u}, std::pair{64u, 32u}})
        EXPECT_EQ(At(picture, x, y), (std::array<int, 4>{51, 102, 204, 255})) << x << "," << y;
    EXPECT_EQ(At(picture, 120, 4), (std::array<int, 4>{255, 0, 0, 255}));
    // A second render of the same object draws again.
    EXPECT_TRUE(offscreen.Draw(*root, nullptr));
}

TEST_F(GuiOffscreenTest, WithoutMultisampledTargetsTheRootIsDrawnSingleSampled)
{
    // Declared before `lending`, which keeps a pointer to it, so it is destroyed later.
    SingleSampleDevice single(Device());
    // Gives a host the same adapter and queue as the fixture's but sends its resource creation
    // through the wrapper, so the refusals apply to this host and to no other.
    graphics::GraphicsDevice lending(nullptr, &single, single.GetQueue(rhi::QueueType::Graphics, 0),
                                     graphics->Adapter(), 2, core::DefaultAllocator());
    {
        // The inner block ends the host, its root and the target while the lending device and
        // wrapper still exist, because their GPU objects are destroyed through them.
        GuiHost singleHost(core::DefaultAllocator(), lending, shell, nullptr, Shaders());
        // Made by hand because the fixture's Root() would tie it to the context of the other host.
        core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), singleHost.ContextRef());
        NodeBox box;
        box.background = core::Color{0.2f, 0.4f, 0.8f, 1.0f};
        root->SetBox(box, false);
        GuiOffscreen offscreen(core::DefaultAllocator(), singleHost, 64, 32, rhi::TextureFormat::RGBA8UnormSrgb,
                               vg::renderer::VGBlendSpace::Linear);
        ASSERT_TRUE(offscreen.IsReady());
        EXPECT_FALSE(offscreen.Multisampled());
        // Shows that the fallback came from an actual refusal: a multisampled texture was
        // requested, turned down, and the target still became ready.
        EXPECT_GT(single.refused, 0);
        image::Image picture;
        std::string const path = PicturePath("gui-offscreen-single.png");
        ASSERT_TRUE(offscreen.Picture(*root, core::StringView(reinterpret_cast<char8_t const*>(path.c_str())),
                                      &picture, nullptr));
        // Within a flat area the result must match the multisampled case byte for byte, since
        // sampling affects edges and not fills.
        EXPECT_EQ(At(picture, 32, 16), (std::array<int, 4>{51, 102, 204, 255}));
    }
    // The lending device destroys nothing of the fixture's.
}

} // namespace
} // namespace foundation::gui::testing
