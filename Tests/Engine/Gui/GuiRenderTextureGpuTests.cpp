// GUI drawn into textures on the machine's Vulkan driver with validation on:
// canvases and world panels get targets of the right size, are drawn once per
// GUI frame, and hand their views to the entities' sprites and decals, which
// lose them again when the target goes.
#include "../../Foundation/Vg/Renderer/VgGpuFixture.h"
#include "Engine/Gui/GuiComponents.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Render/DecalComponent.h"
#include "Engine/Render/SpriteComponent.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Scene/Scene.h"

#include <vector>

namespace engine::gui::testing
{
namespace
{

namespace rhi = foundation::rhi;
namespace fscene = foundation::scene;
using engine::render::DecalComponent;
using engine::render::DecalComponentManager;
using engine::render::SpriteComponent;
using engine::render::SpriteComponentManager;
using foundation::vg::renderer::testing::VgGpuTest;

// Lets the GUI draw components of a real scene into textures, then reads the textures, the views
// on sprites and decals, and the target counts. A test adds components with Canvas or Panel and
// calls Frame, which begins a GUI frame, records RenderTextures and waits for the GPU. Pixels goes
// through the same Record path but begins no GUI frame, so looking at a texture does not count as
// drawing. Submissions share one pool and one fence whose value only rises. The scene is announced
// to the GUI after its managers are added, and withdrawn before the GUI shuts down.
class GuiRenderTextureGpuTest : public VgGpuTest
{
public:
    GuiRenderTextureGpuTest() : VgGpuTest(64) {}

    void SetUp() override
    {
        VgGpuTest::SetUp();
        if (IsSkipped() || device == nullptr)
            return;
        gui = std::make_unique<GuiSubsystem>(core::DefaultAllocator(), DataFiles());
        gui->OnInit();
        // Readiness is settled here once for all tests, so each of them can call Frame at once.
        gui->EnsureRenderReady(*device, 2);
        ASSERT_TRUE(gui->IsRenderReady());
        scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"textures");
        AddGuiSceneManagers(*scene);
        // Sprite and decal managers have to be in the scene too, since the GUI hands its texture
        // views to their components.
        scene->AddSystem<SpriteComponentManager>();
        scene->AddSystem<DecalComponentManager>();
        gui->OnSystemsReady(*scene);
        ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, pool), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateFence(0, fence), core::ErrorCode::Ok);
    }
    void TearDown() override
    {
        // The components' documents go before the GUI they were built with.
        if (gui && scene)
            gui->OnDestroying(*scene);
        // The scene goes after OnDestroying has told the GUI about it and before the GUI itself is
        // shut down.
        scene.reset();
        if (gui)
        {
            gui->OnShutdown();
            gui.reset();
        }
        // Fence and pool are still null when SetUp stopped early, through a skip or a failed
        // assertion.
        if (fence != nullptr)
            device->DestroyFence(fence);
        if (pool != nullptr)
            device->DestroyCommandPool(pool);
        VgGpuTest::TearDown();
    }

    // The label has no text, so nothing but the sheet's background colour reaches the pixels.
    static core::RefPtr<fgui::GuiDocument> Document()
    {
        core::RefPtr<fgui::GuiDocument> document = core::MakeRef<fgui::GuiDocument>(core::DefaultAllocator());
        document->markup = core::BasicString<char8_t>(u8"<Label text=\"\"/>");
        return document;
    }
    static core::RefPtr<fgui::GuiStyleSheet> RedSheet()
    {
        core::RefPtr<fgui::GuiStyleSheet> sheet = core::MakeRef<fgui::GuiStyleSheet>(core::DefaultAllocator());
        // Full width and height make the red reach the last texel of the GUI area, which lets
        // tests find its exact edges.
        sheet->css = core::BasicString<char8_t>(u8"label { background-color: #ff0000; width: 100%; height: 100%; }");
        return sheet;
    }

    GuiCanvasComponent& Canvas(fscene::EntityHandle entity, core::u32 width, core::u32 height)
    {
        GuiCanvasComponent& canvas = scene->GetSystem<GuiCanvasComponentManager>()->Add(entity);
        // SetDirect gives the component the objects themselves, so these tests need no asset
        // database or resource manager.
        canvas.document.SetDirect(Document());
        canvas.sheet.SetDirect(RedSheet());
        // Only this mode gives a canvas a texture; switching back to ScreenOverlay releases it
        // again.
        canvas.renderMode = GuiCanvasRenderMode::RenderTexture;
        canvas.renderTextureWidth = width;
        canvas.renderTextureHeight = height;
        return canvas;
    }
    // The size is left at the component's defaults, which come out as a GUI area of 320 by 180.
    GuiWorldPanelComponent& Panel(fscene::EntityHandle entity)
    {
        GuiWorldPanelComponent& panel = scene->GetSystem<GuiWorldPanelComponentManager>()->Add(entity);
        panel.document.SetDirect(Document());
        panel.sheet.SetDirect(RedSheet());
        return panel;
    }
    // Gives null while the entity has no sprite, which the panel test uses to show that the GUI
    // adds one.
    SpriteComponent* Sprite(fscene::EntityHandle entity) { return scene->GetSystem<SpriteComponentManager>()->Get(entity); }
    DecalComponent* Decal(fscene::EntityHandle entity) { return scene->GetSystem<DecalComponentManager>()->Get(entity); }

    // One GUI frame; RenderTextures recorded `calls` times into one submission.
    void Frame(int calls = 1) { Record([&](rhi::CommandEncoder& encoder) { for (int i = 0; i < calls; ++i) gui->RenderTextures(encoder, 0); }, true); }

    // Records into a fresh encoder, submits and waits.
    void Record(std::function<void(rhi::CommandEncoder&)> const& record, bool beginFrame = false)
    {
        // Only Frame asks for this. It opens one GUI frame for the whole recording, however often
        // RenderTextures is called in it.
        if (beginFrame)
            gui->BeginFrame(0.016f);
        rhi::CommandEncoder* encoder = nullptr;
        ASSERT_EQ(pool->CreateEncoder(encoder), rhi::kStatusOk);
        record(*encoder);
        rhi::CommandBuffer* commands = encoder->Finish();
        ASSERT_NE(commands, nullptr);
        // Each submission signals the next value, 1, 2, 3 and so on. Waiting for a value that was
        // already signalled would return before this work is done.
        device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, fence, ++fenceValue);
        ASSERT_TRUE(fence->Wait(fenceValue, 30'000'000'000ull));
        // Destroying the encoder and resetting the pool is allowed only because the wait above has
        // seen the commands finish.
        pool->DestroyEncoder(encoder);
        pool->Reset();
    }

    // The RGBA bytes of a GUI texture, copied out of its shader-read state.
    std::vector<core::u8> Pixels(rhi::Texture* texture)
    {
        // An empty result means no texture or no buffer. Tests that index into the pixels check
        // the size first where they keep the vector.
        std::vector<core::u8> out;
        if (texture == nullptr)
            return out;
        core::u32 const width = texture->Desc().width;
        core::u32 const height = texture->Desc().height;
        // Rounds a row up to a multiple of 256 bytes for the copy: 32 texels are 128 bytes and
        // take 256, 64 texels fit 256 exactly, and 324 texels are 1296 bytes and take 1536.
        core::u32 const row = (width * 4 + 255) / 256 * 256;
        rhi::BufferDesc desc;
        desc.size = core::u64(row) * height;
        desc.usage = rhi::BufferUsage::CopyDst;
        desc.memory = rhi::MemoryLocation::GpuToCpu;
        desc.label = u8"GUI texture readback";
        rhi::Buffer* buffer = nullptr;
        EXPECT_EQ(device->CreateBuffer(desc, buffer), core::ErrorCode::Ok);
        if (buffer == nullptr)
            return out;
        Record(
            [&](rhi::CommandEncoder& encoder)
            {
                encoder.TransitionTexture(texture, rhi::ResourceState::ShaderRead, rhi::ResourceState::CopySrc);
                rhi::BufferTextureCopyRegion region;
                region.bytesPerRow = row;
                region.rowsPerImage = height;
                region.extent = {width, height, 1};
                encoder.CopyTextureToBuffer(texture, buffer, region);
                // Puts the texture back into the state it was found in, so the next RenderTextures
                // or readback can again start from ShaderRead.
                encoder.TransitionTexture(texture, rhi::ResourceState::CopySrc, rhi::ResourceState::ShaderRead);
            });
        auto const* bytes = static_cast<core::u8 const*>(buffer->Map());
        // Copies only width * 4 bytes of each padded row, so the result is tightly packed, as At
        // assumes.
        for (core::u32 y = 0; y < height; ++y)
            out.insert(out.end(), bytes + core::u64(y) * row, bytes + core::u64(y) * row + width * 4);
        buffer->Unmap();
        device->DestroyBuffer(buffer);
        return out;
    }
    // Points at the red byte of a texel, with green, blue and alpha after it. The width must be
    // that of the texture read, and no bounds are checked.
    static core::u8 const* At(std::vector<core::u8> const& pixels, core::u32 width, core::u32 x, core::u32 y)
    {
        return pixels.data() + (core::u64(y) * width + x) * 4;
    }

    std::unique_ptr<GuiSubsystem> gui;
    std::unique_ptr<fscene::Scene> scene;
    rhi::CommandPool* pool = nullptr;
    rhi::Fence* fence = nullptr;
    // The last value submitted; it is raised before use, so the first submission signals 1, above
    // the fence's initial 0.
    core::u64 fenceValue = 0;
};

TEST_F(GuiRenderTextureGpuTest, ACanvasIsDrawnIntoItsTextureAndShownByItsSpriteAndDecal)
{
    fscene::EntityHandle const entity = scene->CreateEntity(u8"screen");
    scene->GetSystem<SpriteComponentManager>()->Add(entity);
    scene->GetSystem<DecalComponentManager>()->Add(entity);
    // One canvas feeds both a sprite and a decal on its entity, so both are expected to hold the
    // same view.
    GuiCanvasComponent& canvas = Canvas(entity, 64, 32);
    Frame();
    ASSERT_NE(canvas.texture, nullptr);
    ASSERT_NE(canvas.textureView, nullptr);
    EXPECT_EQ(canvas.texture->Desc().width, 64u);
    EXPECT_EQ(canvas.texture->Desc().height, 32u);
    EXPECT_EQ(Sprite(entity)->textureView, canvas.textureView);
    EXPECT_EQ(Decal(entity)->textureView, canvas.textureView);
    std::vector<core::u8> const pixels = Pixels(canvas.texture);
    ASSERT_EQ(pixels.size(), 64u * 32u * 4u);
    // First texel, middle and last texel: unlike a world panel, a canvas has no border, so red
    // reaches both corners.
    for (auto [x, y] : {std::pair{0u, 0u}, {32u, 16u}, {63u, 31u}})
    {
        EXPECT_NEAR(At(pixels, 64, x, y)[0], 255, 2) << x << "," << y;
        EXPECT_NEAR(At(pixels, 64, x, y)[1], 0, 2);
        EXPECT_EQ(At(pixels, 64, x, y)[3], 255);
    }

    // Recorded twice in one GUI frame, drawn once.
    core::u32 const drawn = canvas.textureRoot->GetLastDrawnFrame();
    Frame(2);
    // The second RenderTextures call finds the root already drawn in this GUI frame and adds
    // nothing to the counter.
    EXPECT_EQ(canvas.textureRoot->GetLastDrawnFrame(), drawn + 1);

    // A new size makes a new texture once and keeps it after.
    canvas.renderTextureWidth = 32;
    canvas.renderTextureHeight = 16;
    Frame();
    ASSERT_NE(canvas.texture, nullptr);
    EXPECT_EQ(canvas.texture->Desc().width, 32u);
    EXPECT_EQ(canvas.texture->Desc().height, 16u);
    // Kept to show that the next frame, with the size unchanged, does not make the texture again.
    rhi::Texture* const resized = canvas.texture;
    Frame();
    EXPECT_EQ(canvas.texture, resized);
    // The old view went with the old texture, so the sprite must have been given the new one.
    EXPECT_EQ(Sprite(entity)->textureView, canvas.textureView);
    // The pixel vector is a temporary that lives to the end of the expression, long enough for the
    // pointer At returns. (31, 15) is the last texel of the 32 by 16 texture.
    EXPECT_NEAR(At(Pixels(canvas.texture), 32, 31, 15)[0], 255, 2);

    // Hidden: its last image stays, the target too.
    canvas.visible = false;
    Frame();
    EXPECT_EQ(canvas.texture, resized);
    // Three draws since the value was taken: the doubled recording, the resize and the repeat. The
    // hidden frame adds none.
    EXPECT_EQ(canvas.textureRoot->GetLastDrawnFrame(), drawn + 3);
    EXPECT_EQ(gui->TextureTargetCount(), 1u);
}

TEST_F(GuiRenderTextureGpuTest, CanvasTextureSidesAreRaisedFromZeroAndHeldToTheDeviceLimit)
{
    // Taken from the device, so the expected size follows whatever driver runs the test.
    core::u32 const limit = device->EnabledFeatures().maxTextureDimension2D;
    struct Case
    {
        core::u32 width, height, expectedWidth, expectedHeight;
    };
    // Each side is limited by itself: 0 by 7 becomes 1 by 7, and an oversized width falls to the
    // limit while the height stays 2.
    for (Case const c : {Case{0, 0, 1, 1}, Case{0, 7, 1, 7}, Case{0xFFFFFFFFu, 2, limit, 2}})
    {
        fscene::EntityHandle const entity = scene->CreateEntity(u8"sized");
        GuiCanvasComponent& canvas = Canvas(entity, c.width, c.height);
        Frame();
        ASSERT_NE(canvas.texture, nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(canvas.texture->Desc().width, c.expectedWidth);
        EXPECT_EQ(canvas.texture->Desc().height, c.expectedHeight);
        // Takes the canvas away so the next case does not draw it along; the reference above must
        // not be used after this.
        scene->GetSystem<GuiCanvasComponentManager>()->RemoveComponent(entity);
    }
}

TEST_F(GuiRenderTextureGpuTest, AWorldPanelGainsASpriteAndIsDrawnInsideATransparentBorder)
{
    fscene::EntityHandle const entity = scene->CreateEntity(u8"panel");
    GuiWorldPanelComponent& panel = Panel(entity);
    ASSERT_EQ(Sprite(entity), nullptr);
    Frame();
    ASSERT_NE(panel.texture, nullptr);
    // The texture has two border texels on every side: 2 + 320 + 2 = 324 and 2 + 180 + 2 = 184.
    // The root's viewport below leaves the border out.
    EXPECT_EQ(panel.texture->Desc().width, 324u);
    EXPECT_EQ(panel.texture->Desc().height, 184u);
    EXPECT_EQ(panel.textureRoot->GetViewportSize().x, 320.0f);
    EXPECT_EQ(panel.textureRoot->GetViewportSize().y, 180.0f);
    SpriteComponent* const sprite = Sprite(entity);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->orientation, engine::render::SpriteOrientation::EntityOriented);
    // The sprite covers the border as well, at 0.005 units a texel: 324 * 0.005 = 1.62 and 184 *
    // 0.005 = 0.92. The GUI area alone is thus 1.6 by 0.9.
    EXPECT_FLOAT_EQ(sprite->size.x, 1.62f);
    EXPECT_FLOAT_EQ(sprite->size.y, 0.92f);
    EXPECT_EQ(sprite->textureView, panel.textureView);
    EXPECT_TRUE(sprite->worldUi);
    EXPECT_TRUE(sprite->visible);
    std::vector<core::u8> const pixels = Pixels(panel.texture);
    ASSERT_EQ(pixels.size(), 324u * 184u * 4u);
    EXPECT_EQ(At(pixels, 324, 0, 0)[3], 0) << "border";
    // Column 1 is the last of the left border, and (322, 182) the first texel beyond the GUI area,
    // which spans 2 to 321 across and 2 to 181 down.
    EXPECT_EQ(At(pixels, 324, 1, 90)[3], 0);
    EXPECT_EQ(At(pixels, 324, 322, 182)[3], 0);
    EXPECT_NEAR(At(pixels, 324, 2, 2)[0], 255, 2) << "GUI area";
    EXPECT_NEAR(At(pixels, 324, 321, 181)[0], 255, 2);

    panel.visible = false;
    Frame();
    EXPECT_FALSE(sprite->visible);
    // Set by hand so that the coming frame has to write false itself; a value left over from the
    // hidden panel would prove nothing.
    sprite->visible = true;
    scene->SetActive(entity, false);
    // The panel wants to be seen again, so only the inactive entity can be what hides the sprite.
    panel.visible = true;
    Frame();
    EXPECT_FALSE(sprite->visible) << "inactive entity";
}

TEST_F(GuiRenderTextureGpuTest, TargetsGoWithTheirComponentsAndTakeOnlyTheirOwnOverrides)
{
    fscene::EntityHandle const both = scene->CreateEntity(u8"both");
    fscene::EntityHandle const other = scene->CreateEntity(u8"other");
    scene->GetSystem<DecalComponentManager>()->Add(both);
    GuiCanvasComponent& canvas = Canvas(both, 16, 16);
    Panel(both);
    Panel(other);
    Frame();
    // One canvas and two panels, each with a root and a target of its own.
    EXPECT_EQ(gui->TextureRootCount(), 3u);
    EXPECT_EQ(gui->TextureTargetCount(), 3u) << "a canvas and a panel on one entity: two targets";
    rhi::TextureView* const canvasView = canvas.textureView;
    ASSERT_NE(canvasView, nullptr);
    EXPECT_EQ(Decal(both)->textureView, canvasView);

    // Back on the screen: its target and the decal's override go in that frame.
    canvas.renderMode = GuiCanvasRenderMode::ScreenOverlay;
    Frame();
    EXPECT_EQ(gui->TextureTargetCount(), 2u);
    EXPECT_EQ(canvas.textureView, nullptr);
    EXPECT_EQ(Decal(both)->textureView, nullptr);

    // An override set by other code meanwhile is kept.
    rhi::TextureView* const bothPanelView = scene->GetSystem<GuiWorldPanelComponentManager>()->Get(both)->textureView;
    ASSERT_NE(bothPanelView, nullptr);
    SpriteComponent* const sprite = Sprite(other);
    ASSERT_NE(sprite, nullptr);
    // Removing the component does not release its target at once. The override is changed before
    // the next frame, which is when the GUI cleans up.
    scene->GetSystem<GuiWorldPanelComponentManager>()->RemoveComponent(other);
    sprite->textureView = bothPanelView;
    Frame();
    EXPECT_EQ(gui->TextureTargetCount(), 1u);
    // The GUI clears a sprite's view only if it is still the one it set there; this one is
    // another's, so it stays.
    EXPECT_EQ(sprite->textureView, bothPanelView);
    // The borrowed view dies with the panel removed next, so the sprite must let go of it first.
    sprite->textureView = nullptr;
    scene->GetSystem<GuiWorldPanelComponentManager>()->RemoveComponent(both);
    Frame();
    EXPECT_EQ(gui->TextureTargetCount(), 0u);
    // Here the sprite still held the view of its own panel, so releasing the target set it to
    // null.
    EXPECT_EQ(Sprite(both)->textureView, nullptr) << "its own override cleared";
}

} // namespace
} // namespace engine::gui::testing
