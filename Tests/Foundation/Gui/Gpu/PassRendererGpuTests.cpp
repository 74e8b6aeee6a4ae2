// The GUI pass renderer on the GPU: renderers cached per target key, frame
// slots begun once a frame, registered textures reaching every renderer,
// layers only outside a pass, and a root drawn through Prepare and Draw.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Gui/Hosting/PassRenderer.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

namespace foundation::vg::renderer::testing
{
namespace
{

using gui::GuiPassRenderer;
using gui::GuiPassView;

// Checks one pass renderer from its bookkeeping up to the pixels it leaves in a 64 x 64 target.
// The fixture supplies the renderer, a view of the target and a small tree whose faded child needs
// an opacity layer. A frame goes in a fixed order: BeginFrame, then Prepare with the encoder while
// no pass is open, then Draw inside the pass with what Prepare returned; DrawInPass does it all
// within the pass and goes without layers. The size is shared by target, view and root, and the
// pixel probes rely on it.
constexpr u32 kPassPixels = 64;

class PassRendererGpuTest : public VgGpuTest
{
public:
    PassRendererGpuTest() : VgGpuTest(kPassPixels) {}

    // The shader set and frame count are open to the caller, so that a test can pass a partial or
    // empty set, or a count of 0.
    std::unique_ptr<GuiPassRenderer> Make(gui::VgShaderSet const& shaders, u32 frames = 2)
    {
        return std::make_unique<GuiPassRenderer>(core::DefaultAllocator(), *device, frames, nullptr, shaders,
                                                 rhi::TextureFormat::RGBA8UnormSrgb, VGBlendSpace::Linear);
    }

    // Fields not set here keep their defaults, and tests copy the view and change one field to see
    // whether it makes a new key.
    static GuiPassView View(u32 width = kPassPixels, u32 height = kPassPixels)
    {
        GuiPassView view;
        view.width = width;
        view.height = height;
        view.format = rhi::TextureFormat::BGRA8UnormSrgb;
        return view;
    }

    // A root of one coloured box filling the target, with a half-opaque
    // child (an opacity layer) in its top-left quarter.
    struct PassRoot
    {
        // The context is declared before the root because members are initialised in this order
        // and the root's initialiser takes the context.
        core::RefPtr<gui::GUIContext> context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
        core::RefPtr<gui::SceneRoot> root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), context);
        core::RefPtr<gui::Node> faded = core::MakeRef<gui::Node>(core::DefaultAllocator());

        PassRoot()
        {
            root->SetViewportSize({float(kPassPixels), float(kPassPixels)});
            gui::NodeBox box;
            box.background = Color{0.0f, 0.5f, 1.0f, 1.0f};
            root->SetBox(box, false);
            gui::NodeBox red;
            red.background = Color{1, 0, 0, 1};
            faded->SetBox(red, false);
            faded->SetPosition({0, 0});
            faded->SetSize({32, 32});
            faded->SetAlpha(0.5f);
            // The child is what makes the half-opaque node a layer: a leaf at the same alpha would
            // just have its colour multiplied. Without it the test that expects a layer count
            // above 0 would fail.
            auto inner = core::MakeRef<gui::Node>(core::DefaultAllocator());
            inner->SetBox(red, false);
            inner->SetSize({16, 16});
            faded->AddChild(inner.Get());
            root->AddChild(faded.Get());
            root->UpdateLayout();
        }
    };
};

TEST_F(PassRendererGpuTest, RenderersAreKeyedByTargetConfiguration)
{
    std::unique_ptr<GuiPassRenderer> renderer = Make(Shaders());
    ASSERT_TRUE(renderer->IsUsable());
    PassRoot tree;
    // A view with no width yields no renderer, and asking with it must not create one either.
    GuiPassView empty = View(0, kPassPixels);
    GuiPassRenderer::Prepared const nothing = renderer->Prepare(*tree.root, empty, nullptr);
    EXPECT_EQ(nothing.renderer, nullptr);
    EXPECT_EQ(renderer->RendererCount(), 0u);

    GuiPassView a = View();
    // Size, offset and frame index are not part of the key, so this view shares the first one's
    // renderer.
    GuiPassView b = View(32, 16);
    b.x = 8;
    b.frameIndex = 5;
    EXPECT_EQ(renderer->RendererFor(a), renderer->RendererFor(b));
    EXPECT_EQ(renderer->RendererCount(), 1u);
    // The sample count is part of the key as given: 0 is not folded into the default and gets an
    // entry of its own.
    GuiPassView zero = a;
    zero.sampleCount = 0;
    GuiPassRenderer::Entry* const zeroEntry = renderer->RendererFor(zero);
    ASSERT_NE(zeroEntry, nullptr);
    EXPECT_NE(zeroEntry, renderer->FindRenderer(a));
    EXPECT_EQ(renderer->RendererCount(), 2u);
    GuiPassView unorm = a;
    unorm.format = rhi::TextureFormat::BGRA8Unorm;
    unorm.blendSpace = VGBlendSpace::Encoded;
    // Find just looks up; unlike RendererFor it leaves the count at 2 when the key is unknown.
    EXPECT_EQ(renderer->Find(unorm), nullptr);
    EXPECT_EQ(renderer->RendererCount(), 2u);
}

TEST_F(PassRendererGpuTest, RegisteredTexturesReachEveryRendererOnce)
{
    std::unique_ptr<GuiPassRenderer> renderer = Make(Shaders());
    image::ImageDataRef const picture(4, 4, image::PixelFormat::RGBA8, image::ImageColorSpace::Srgb);
    rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8UnormSrgb, 4, 4, 1, u8"probe");
    desc.usage = rhi::TextureUsage::Sampled;
    rhi::Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(desc, texture), core::ErrorCode::Ok);
    rhi::TextureView* first = nullptr;
    rhi::TextureView* second = nullptr;
    rhi::TextureViewDesc viewDesc;
    viewDesc.format = rhi::TextureFormat::RGBA8UnormSrgb;
    ASSERT_EQ(device->CreateTextureView(texture, viewDesc, first), core::ErrorCode::Ok);
    ASSERT_EQ(device->CreateTextureView(texture, viewDesc, second), core::ErrorCode::Ok);

    GuiPassRenderer::Entry* const early = renderer->RendererFor(View());
    renderer->RegisterTexture(&picture, first);
    // Registering the same picture again keeps one entry, and a null picture is ignored, so the
    // count stays at 1.
    renderer->RegisterTexture(&picture, second);
    renderer->RegisterTexture(nullptr, first);
    EXPECT_EQ(renderer->TextureCount(), 1u);
    EXPECT_TRUE(early->IsExternalTextureRegistered(&picture));
    GuiPassView later = View();
    later.sampleCount = 0;
    // This renderer is made after the registration and still has to know the picture.
    GuiPassRenderer::Entry* const made = renderer->RendererFor(later);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsExternalTextureRegistered(&picture));
    // Equal in size and format but a different object: pictures are told apart by address, so
    // unregistering this one changes nothing.
    image::ImageDataRef const other(4, 4, image::PixelFormat::RGBA8, image::ImageColorSpace::Srgb);
    renderer->UnregisterTexture(&other);
    EXPECT_EQ(renderer->TextureCount(), 1u);
    renderer->UnregisterTexture(&picture);
    EXPECT_EQ(renderer->TextureCount(), 0u);
    EXPECT_FALSE(early->IsExternalTextureRegistered(&picture));
    EXPECT_FALSE(made->IsExternalTextureRegistered(&picture));
    // The renderer goes before the views it was given, and the views before their texture.
    renderer.reset();
    device->DestroyTextureView(first);
    device->DestroyTextureView(second);
    device->DestroyTexture(texture);
}

TEST_F(PassRendererGpuTest, ARootDrawsThroughPrepareAndLayersOnlyOutsideAPass)
{
    std::unique_ptr<GuiPassRenderer> renderer = Make(Shaders());
    PassRoot tree;
    renderer->BeginFrame();
    // Declared outside the frame because the first callback fills it and the second, run inside
    // the pass, reads it.
    GuiPassRenderer::Prepared prepared;
    OwnFrame([&](rhi::CommandEncoder& encoder)
             {
                 EXPECT_FALSE(renderer->RecordBakes(encoder, 0));
                 prepared = renderer->Prepare(*tree.root, View(), &encoder);
             },
             [&](rhi::RenderPassEncoder& pass) { renderer->Draw(pass, prepared); }, "gui-pass-prepared");
    ASSERT_NE(prepared.renderer, nullptr);
    EXPECT_GT(prepared.renderer->LastLayerStats().layers, 0u);
    EXPECT_FALSE(renderer->Context().GetBatch().m_layers.IsEmpty());
    Rgba const blue = At(48, 48);
    EXPECT_NEAR(blue.r, 0, 2);
    EXPECT_NEAR(blue.b, 255, 2);
    // Half red over a blue with no red gives a linear 0.5, about 188 once encoded.
    EXPECT_GT(At(8, 8).r, 150);

    renderer->BeginFrame();
    // Nothing is prepared here: a layer needs a pass of its own, which cannot be opened inside
    // this one, so the batch must come out without layers.
    OwnFrame([](rhi::CommandEncoder&) {},
             [&](rhi::RenderPassEncoder& pass) { renderer->DrawInPass(*tree.root, pass, View()); }, "gui-pass-inside");
    EXPECT_TRUE(renderer->Context().GetBatch().m_layers.IsEmpty());
    EXPECT_NEAR(At(48, 48).b, 255, 2);
}

TEST_F(PassRendererGpuTest, OnlyTheBasePairIsEnoughToDraw)
{
    gui::VgShaderSet bare;
    bare.vertex = Shaders().vertex;
    bare.pixel = Shaders().pixel;
    // A frame count of 0 is raised to 1.
    std::unique_ptr<GuiPassRenderer> renderer = Make(bare, 0);
    ASSERT_TRUE(renderer->IsUsable());
    EXPECT_EQ(renderer->FramesInFlight(), 1u);
    PassRoot tree;
    renderer->BeginFrame();
    GuiPassRenderer::Prepared prepared;
    OwnFrame([&](rhi::CommandEncoder& encoder) { prepared = renderer->Prepare(*tree.root, View(), &encoder); },
             [&](rhi::RenderPassEncoder& pass) { renderer->Draw(pass, prepared); }, "gui-pass-bare");
    EXPECT_NEAR(At(48, 48).b, 255, 2);

    // With no shaders at all the renderer can still be constructed and called; it answers with
    // null instead of drawing.
    std::unique_ptr<GuiPassRenderer> none = Make(gui::VgShaderSet{});
    EXPECT_FALSE(none->IsUsable());
    EXPECT_EQ(none->Prepare(*tree.root, View(), nullptr).renderer, nullptr);
    EXPECT_EQ(none->RendererFor(View()), nullptr);
}

} // namespace
} // namespace foundation::vg::renderer::testing
