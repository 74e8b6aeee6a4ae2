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

class GuiOffscreenTest : public HostGpuTest
{
public:
    void SetUp() override
    {
        HostGpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        host = std::make_unique<GuiHost>(core::DefaultAllocator(), *graphics, shell, nullptr, Shaders());
    }
    void ReleaseGpu() override { host.reset(); }

    core::RefPtr<SceneRoot> Root(core::Color ground)
    {
        core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), host->ContextRef());
        NodeBox box;
        box.background = ground;
        root->SetBox(box, false);
        return root;
    }

    static std::string PicturePath(char const* name)
    {
        return (std::filesystem::temp_directory_path() / name).string();
    }

    static std::array<int, 4> At(image::Image const& image, u32 x, u32 y)
    {
        core::u8 const* p = image.PixelData().Data() + (usize(y) * image.Width() + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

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
    for (Row const row : {Row{0, 64}, Row{64, 0}})
    {
        GuiOffscreen offscreen(core::DefaultAllocator(), *host, row.width, row.height,
                               rhi::TextureFormat::RGBA8UnormSrgb, vg::renderer::VGBlendSpace::Linear);
        EXPECT_FALSE(offscreen.IsReady());
        EXPECT_EQ(offscreen.Texture(), nullptr);
        EXPECT_FALSE(offscreen.Draw(*root, nullptr));
    }
    GuiOffscreen ready(core::DefaultAllocator(), *host, 32, 32, rhi::TextureFormat::RGBA8UnormSrgb,
                       vg::renderer::VGBlendSpace::Linear);
    ASSERT_TRUE(ready.IsReady());
    EXPECT_TRUE(ready.Multisampled());
    EXPECT_EQ(core::StringView(ready.Texture()->Desc().label), core::StringView(u8"GUI offscreen"));
    // The renderer draws baked pictures while it lives.
    ASSERT_NE(host->Baker(), nullptr);
    EXPECT_EQ(host->Baker()->TargetCount(), 1u);
    GuiOffscreen::Times times;
    EXPECT_TRUE(ready.Draw(*root, &times));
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
    Row const rows[] = {
        {vg::renderer::VGBlendSpace::Linear, rhi::TextureFormat::RGBA8UnormSrgb, 0.0060f, 0.0085f},
        {vg::renderer::VGBlendSpace::Encoded, rhi::TextureFormat::RGBA8Unorm, 0.07f, 0.09f},
    };
    for (Row const& row : rows)
    {
        GuiOffscreen offscreen(core::DefaultAllocator(), *host, 64, 32, row.format, row.space);
        ASSERT_TRUE(offscreen.IsReady());
        rhi::ClearColor const clear = offscreen.ClearColor();
        EXPECT_NEAR(clear.r, row.r, 5e-5f);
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
    EXPECT_EQ(picture.PixelData().Size(), 128u * 64u * 4u);
    EXPECT_EQ(root->GetViewportSize().x, 128.0f);
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{127u, 63u}, std::pair{0u, 63u}, std::pair{64u, 32u}})
        EXPECT_EQ(At(picture, x, y), (std::array<int, 4>{51, 102, 204, 255})) << x << "," << y;
    EXPECT_EQ(At(picture, 120, 4), (std::array<int, 4>{255, 0, 0, 255}));
    // A second render of the same object draws again.
    EXPECT_TRUE(offscreen.Draw(*root, nullptr));
}

} // namespace
} // namespace foundation::gui::testing
