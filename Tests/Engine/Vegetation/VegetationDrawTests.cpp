// Vegetation drawn through the render subsystem's mesh renderer on a
// validated device: a Uniform layer of the sample's cube over the sample's
// terrain, seen from straight above; its cubes in the read-back pixels, fewer
// of them across the fade band and none beyond it; a layer scattered again
// showing its new cubes; and the same scene twice in one frame, each view
// showing its own instances.
#include "Engine/Render/CameraComponent.h"
#include "Engine/Render/EnvironmentSettings.h"
#include "Engine/Render/LightComponent.h"
#include "Engine/Render/RenderComponents.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Geometry/Resource/MeshFactory.h"
#include "Foundation/Heightfield/Resource/HeightfieldAsset.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/CookedAssets.h"
#include "Support/ValidatedVulkanDevice.h"

#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::vegetation
{
namespace
{

namespace core = foundation::core;
namespace frender = foundation::render;
namespace fscene = foundation::scene;
namespace rhi = foundation::rhi;

// A shot has 128 * 128 = 16384 pixels. The lit-pixel limits in the tests, such as 500, are meant
// for this size and must change with it.
constexpr core::u32 kShotSize = 128;
// The sample's cube mesh and terrain (Samples/Starter/Content).
core::Guid const kCubeId{0xf4dd641332dc4869ull, 0xa3f433aef34d0c5dull};
core::Guid const kTerrainId{0x7465'7272'6169'6e01ull, 0x4869'6c6c'0000'0003ull};

std::string SourceFolder()
{
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return root != nullptr ? root : ".";
}

// Borrows the string's bytes without a copy or a conversion, so the string must outlive the view.
// SetUp keeps its paths in named locals for that reason.
core::BasicStringView<char8_t> View(std::string const& text)
{
    return {reinterpret_cast<char8_t const*>(text.data()), text.size()};
}

// Local -z (a camera's and a light's forward) turned to world -y.
core::Quaternion LookingDown()
{
    return core::Quaternion::FromAxisAngle({1, 0, 0}, -1.5707964f);
}

// Runs the whole path from components to pixels. A test makes scenes with MakeScene, edits them
// through CubesOf, MoveTerrain or MoveCamera, and calls Frame, which draws, waits for the GPU and
// reads the pixels back as lit or unlit. Drawn then tells from the same frame's records how many
// instances were handed over, so a test can check the count and the picture against each other.
class VegetationDrawTest : public ::testing::Test
{
protected:
    // The device comes first because the render subsystem, pool, fence and buffer are made from
    // it. When none can be opened, GTEST_SKIP returns from here and the test body is not run, but
    // TearDown still is; hence the null checks there.
    void SetUp() override
    {
        std::string reason;
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        std::string const data = SourceFolder() + "/Data";
        m_data = std::make_unique<foundation::vfs::NativeFileSystem>(View(data), core::DefaultAllocator());
        render = std::make_unique<engine::render::RenderSubsystem>(core::DefaultAllocator(), *m_gpu.device, 2, *m_data);
        render->OnInit();
        ASSERT_TRUE(render->IsReady());

        std::string const content = SourceFolder() + "/Samples/Starter/Content";
        m_content = std::make_unique<foundation::vfs::NativeFileSystem>(View(content), core::DefaultAllocator());
        for (foundation::resource::ResourceModule const* module :
             {&foundation::geometry::kGeometryResourceModule, &foundation::terrain::kTerrainResourceModule,
              &foundation::heightfield::kHeightfieldResourceModule})
            module->RegisterTypes();
        m_loader = std::make_unique<foundation::testing::AssetLoader>(
            std::make_unique<foundation::content::ContentDatabase>(
                core::DefaultAllocator(), *m_content, foundation::xml::XmlSerializerFactory(), u8".xasset"),
            std::initializer_list<foundation::resource::ResourceModule const*>{
                &foundation::geometry::kGeometryResourceModule, &foundation::terrain::kTerrainResourceModule,
                &foundation::heightfield::kHeightfieldResourceModule},
            m_services);
        cube = m_loader->manager.Bind<foundation::geometry::StaticMesh>(kCubeId).Get();
        hill = m_loader->manager.Bind<foundation::terrain::TerrainResource>(kTerrainId).Get();
        ASSERT_NE(cube, nullptr);
        ASSERT_NE(hill, nullptr);
        ASSERT_NE(hill->heightfield.Get(), nullptr);

        ASSERT_EQ(m_gpu.device->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        // The fence starts at 0, as m_fenceValue does, so the first submission signals 1 and a
        // wait for 1 cannot be met too early.
        ASSERT_EQ(m_gpu.device->CreateFence(0, m_fence), core::ErrorCode::Ok);
        rhi::BufferDesc readback;
        readback.size = core::u64(kShotSize) * kShotSize * 4;
        readback.usage = rhi::BufferUsage::CopyDst;
        readback.memory = rhi::MemoryLocation::GpuToCpu;
        readback.label = u8"vegetation.readback";
        ASSERT_EQ(m_gpu.device->CreateBuffer(readback, m_readback), core::ErrorCode::Ok);
    }

    void TearDown() override
    {
        if (m_gpu.device == nullptr)
            return;
        // Nothing may be destroyed while the GPU can still be using it, so the wait comes before
        // the rest. From there users go before what they use: scenes, renderer, shots, loader and
        // at last the device.
        m_gpu.device->WaitIdle();
        m_scenes.clear();
        if (render)
            render->OnShutdown();
        render.reset();
        for (Shot& shot : m_shots)
        {
            m_gpu.device->DestroyTextureView(shot.view);
            m_gpu.device->DestroyTexture(shot.texture);
        }
        if (m_readback != nullptr)
            m_gpu.device->DestroyBuffer(m_readback);
        if (m_fence != nullptr)
            m_gpu.device->DestroyFence(m_fence);
        if (m_pool != nullptr)
            m_gpu.device->DestroyCommandPool(m_pool);
        m_loader.reset();
        m_gpu.Close();
    }

    // The sample terrain with a Uniform layer of cubes, a camera `height`
    // metres above its middle looking down and a sun shining down; its
    // vegetation registered with the render subsystem.
    fscene::Scene& MakeScene(float height)
    {
        // The scene sits behind a unique_ptr, so the reference returned stays valid when a second
        // MakeScene makes the vector grow.
        m_scenes.push_back(std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"vegetation"));
        fscene::Scene& scene = *m_scenes.back();
        engine::render::AddRenderSceneManagers(scene);
        terrain::TerrainComponentManager* const terrains = terrain::AddTerrainSceneManagers(scene);
        TerrainVegetationComponentManager* const vegetation = AddVegetationSceneManagers(scene);
        // The ground gets the same guid in each scene, as it would if one scene were loaded twice.
        // The tests compare scenes made here and need them to scatter alike.
        fscene::EntityHandle const ground = scene.CreateEntity(core::Guid(7, 7), u8"Terrain");
        terrains->Add(ground).terrain.SetDirect(core::RefPtr<foundation::terrain::TerrainResource>(hill));
        ProceduralVegetationLayer& cubes = vegetation->Add(ground).proceduralLayers.EmplaceBack();
        cubes.name = u8"Cubes";
        cubes.mesh.SetGuid(kCubeId);
        cubes.mesh.SetDirect(core::RefPtr<foundation::geometry::StaticMesh>(cube));
        cubes.placement = VegetationPlacement::Uniform;
        cubes.density = 0.03f;
        cubes.scaleRange = {2.0f, 2.0f};
        cubes.maxSlopeDegrees = 90.0f;
        // The band starts far beyond the heights of 60 and 120 the tests look from, so nothing
        // thins until a test narrows it.
        cubes.fadeStart = 1000.0f;
        cubes.fadeEnd = 2000.0f;
        // The budget limits how many sets one extraction may build. The tests compare the very
        // first frame with later ones, so the first has to build what it shows; with too small a
        // budget cubes would still be arriving in the second.
        vegetation->SetBuildBudget(16);

        fscene::EntityHandle const eye = scene.CreateEntity(u8"Camera");
        scene.SetLocalTransform(eye, core::Transform({0.0f, height, 0.0f}, LookingDown(), {1, 1, 1}));
        engine::render::CameraComponent& camera =
            scene.GetSystem<engine::render::CameraComponentManager>()->Add(eye);
        camera.clearColor = core::Color{0, 0, 0, 1};
        // Far beyond the greatest camera height used, 400, so an empty picture there comes from
        // the fade and not from the far plane.
        camera.farZ = 2000.0f;
        fscene::EntityHandle const sun = scene.CreateEntity(u8"Sun");
        scene.SetLocalTransform(sun, core::Transform({}, LookingDown(), {1, 1, 1}));
        engine::render::LightComponent& light = scene.GetSystem<engine::render::LightComponentManager>()->Add(sun);
        light.intensity = 3.0f;
        // A black backdrop and no ambient: only the cubes' sunlit tops light up.
        auto& environment = *static_cast<engine::render::EnvironmentSettings*>(
            scene.GetSystem<engine::render::EnvironmentSystem>()->SettingsInstance());
        environment.skyMode = foundation::render::SkyMode::Color;
        environment.skyZenith = core::Color{0, 0, 0, 1};
        environment.skyHorizon = core::Color{0, 0, 0, 1};
        environment.skyGround = core::Color{0, 0, 0, 1};
        environment.ambientIntensity = 0.0f;
        scene.UpdateTransforms();
        render->RegisterProvider(scene, *vegetation);
        return scene;
    }

    // Gives the live layer, not a copy: the next Frame picks up a change made through it. Index 0
    // is the one layer MakeScene adds.
    ProceduralVegetationLayer& CubesOf(fscene::Scene& scene)
    {
        auto* const vegetation = scene.GetSystem<TerrainVegetationComponentManager>();
        return vegetation->Get(scene.FindEntityByName(u8"Terrain"))->proceduralLayers[0];
    }

    void MoveTerrain(fscene::Scene& scene, core::Float3 to)
    {
        scene.SetLocalTransform(scene.FindEntityByName(u8"Terrain"),
                                core::Transform(to, core::Quaternion::Identity, {1, 1, 1}));
        scene.UpdateTransforms();
    }

    void MoveCamera(fscene::Scene& scene, float height)
    {
        scene.SetLocalTransform(scene.FindEntityByName(u8"Camera"),
                                core::Transform({0.0f, height, 0.0f}, LookingDown(), {1, 1, 1}));
        scene.UpdateTransforms();
    }

    struct Shot
    {
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
    };

    Shot& NewShot()
    {
        rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8Unorm, kShotSize, kShotSize,
                                                               1, u8"vegetation.shot");
        desc.usage = desc.usage | rhi::TextureUsage::CopySrc;
        // m_shots is a deque so that this reference, and the pointers Frame collects, stay valid
        // while more shots are added at the end; a vector could move them.
        Shot& shot = m_shots.emplace_back();
        EXPECT_EQ(m_gpu.device->CreateTexture(desc, shot.texture), core::ErrorCode::Ok);
        EXPECT_EQ(m_gpu.device->CreateTextureView(shot.texture, rhi::TextureViewDesc{}, shot.view),
                  core::ErrorCode::Ok);
        return shot;
    }

    // One frame drawing each scene into a target of its own, every effect
    // off; the pixels of each, lit or not.
    std::vector<std::vector<bool>> Frame(std::vector<fscene::Scene*> const& scenes)
    {
        std::vector<Shot*> shots;
        for (std::size_t i = 0; i < scenes.size(); ++i)
            shots.push_back(&NewShot());
        rhi::CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        render->BeginRendering(*encoder, m_frameIndex++);
        frender::ViewPostOverride post;
        post.allPostOff = true;
        // The scenes are recorded between one BeginRendering and one EndRendering and go out in
        // one submission. Instance data mixed up between two views would therefore show, which
        // separate frames could hide.
        for (std::size_t i = 0; i < scenes.size(); ++i)
        {
            // The target is new, so it has no contents to keep and starts as Undefined. It is left
            // in CopySrc, the state the copy in ReadLit needs, as ReadLit records no transition
            // itself.
            frender::TargetState state;
            state.texture = shots[i]->texture;
            state.initialState = rhi::ResourceState::Undefined;
            state.finalState = rhi::ResourceState::CopySrc;
            render->RenderScene(*scenes[i], shots[i]->view, rhi::TextureFormat::RGBA8Unorm, kShotSize, kShotSize,
                                frender::ViewportRect{}, nullptr, state, &post, nullptr, nullptr,
                                frender::SceneSize{0, 0});
        }
        render->EndRendering();
        rhi::CommandBuffer* commands = encoder->Finish();
        // The counter is raised in the call and the wait is for that same value. The limit on the
        // wait makes a hung GPU fail the test instead of blocking it. The encoder and pool are
        // given up only after it.
        m_gpu.device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        EXPECT_TRUE(m_fence->Wait(m_fenceValue, 60'000'000'000ull));
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();

        std::vector<std::vector<bool>> lit;
        for (Shot* shot : shots)
            lit.push_back(ReadLit(*shot));
        return lit;
    }

    // Makes a submission of its own: copy to the readback buffer, wait, map, then test each pixel.
    // Pixel (x, y) is at y * 128 + x, so two shots can be compared with ==.
    std::vector<bool> ReadLit(Shot const& shot)
    {
        rhi::CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        rhi::BufferTextureCopyRegion region;
        region.bytesPerRow = kShotSize * 4;
        region.rowsPerImage = kShotSize;
        region.extent = {kShotSize, kShotSize, 1};
        encoder->CopyTextureToBuffer(shot.texture, m_readback, region);
        rhi::CommandBuffer* commands = encoder->Finish();
        m_gpu.device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        EXPECT_TRUE(m_fence->Wait(m_fenceValue, 60'000'000'000ull));
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
        auto const* bytes = static_cast<core::u8 const*>(m_readback->Map());
        std::vector<bool> lit(std::size_t(kShotSize) * kShotSize);
        // A pixel is lit when red, green or blue is above 40 of 255, which leaves out faint values
        // over black. Alpha is not looked at: the clear color has alpha 1, so it would make the
        // backdrop count as lit.
        for (std::size_t i = 0; i < lit.size(); ++i)
            lit[i] = bytes[i * 4] > 40 || bytes[i * 4 + 1] > 40 || bytes[i * 4 + 2] > 40;
        m_readback->Unmap();
        return lit;
    }

    static std::size_t Count(std::vector<bool> const& lit)
    {
        std::size_t count = 0;
        for (bool pixel : lit)
            count += pixel ? 1 : 0;
        return count;
    }

    // Instances the last frame's first view was handed, and those its sets hold.
    std::pair<core::u64, core::u64> Drawn() const
    {
        core::u64 drawn = 0;
        core::u64 held = 0;
        if (render->FrameViews().IsEmpty())
            return {drawn, held};
        for (frender::RenderData const* item : render->FrameViews()[0].scene->Items())
        {
            // isMesh is tested first because only a mesh record may be cast to MeshRenderData, and
            // multiMesh there is what permits the second cast below.
            if (item->isMesh == 0 || !static_cast<frender::MeshRenderData const*>(item)->multiMesh)
                continue;
            auto const* record = static_cast<frender::MultiMeshRenderData const*>(item);
            // The count is what is left after thinning, the capacity the whole set. The sums are
            // equal when nothing is thinned; a culled set has no record and adds to neither.
            drawn += record->instanceCount;
            held += record->instanceCapacity;
        }
        return {drawn, held};
    }

    foundation::testing::ValidatedVulkanDevice m_gpu;
    std::unique_ptr<foundation::vfs::NativeFileSystem> m_data;
    std::unique_ptr<foundation::vfs::NativeFileSystem> m_content;
    foundation::resource::ResourceServiceTable m_services;
    std::unique_ptr<foundation::testing::AssetLoader> m_loader;
    std::unique_ptr<engine::render::RenderSubsystem> render;
    foundation::geometry::StaticMesh* cube = nullptr;
    foundation::terrain::TerrainResource* hill = nullptr;
    std::vector<std::unique_ptr<fscene::Scene>> m_scenes;
    std::deque<Shot> m_shots;
    rhi::Buffer* m_readback = nullptr;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    core::u64 m_fenceValue = 0;
    core::u32 m_frameIndex = 0;
};

TEST_F(VegetationDrawTest, TheCubesShowAndThinOutWithDistance)
{
    fscene::Scene& scene = MakeScene(60.0f);
    std::size_t const near = Count(Frame({&scene})[0]);
    auto const [nearDrawn, held] = Drawn();
    EXPECT_GT(held, 50u);
    EXPECT_EQ(nearDrawn, held);
    EXPECT_GT(near, 500u) << "the cubes' tops in the sun";

    // Twice as high: the fade band thins what is drawn.
    MoveCamera(scene, 120.0f);
    // Still no thinning, as the band starts at 1000: the perspective alone makes the cubes
    // smaller. This count is the base that tells thinning from mere distance below.
    std::size_t const farFull = Count(Frame({&scene})[0]);
    EXPECT_GT(farFull, 0u);
    EXPECT_LT(farFull, near);
    // The kept share falls along a smoothstep. A set at distance 80 is halfway, t = 0.5, and keeps
    // half; at 105, t = 0.75 and it keeps 1 - (3 - 1.5) * 0.5625, about 16 percent. From a height
    // of 120 the sum falls below half.
    CubesOf(scene).fadeStart = 30.0f;
    CubesOf(scene).fadeEnd = 130.0f;
    std::size_t const farFaded = Count(Frame({&scene})[0]);
    auto const [farDrawn, farHeld] = Drawn();
    // The held sum would drop if a set were culled, so equality shows that the cubes went missing
    // by thinning alone.
    EXPECT_EQ(farHeld, held) << "the same sets";
    EXPECT_LT(farDrawn, held / 2);
    EXPECT_GT(farDrawn, 0u);
    EXPECT_GT(farFaded, 0u);
    EXPECT_LT(farFaded, farFull * 3 / 4);

    // Beyond the fade end nothing is drawn.
    MoveCamera(scene, 400.0f);
    // A set at or past the fade end gives no record, not one with a count of 0, so the held sum is
    // 0 as well.
    EXPECT_EQ(Count(Frame({&scene})[0]), 0u);
    EXPECT_EQ(Drawn().second, 0u);
}

TEST_F(VegetationDrawTest, OneSceneLoadedTwiceDrawsEachOfItsSets)
{
    fscene::Scene& first = MakeScene(60.0f);
    fscene::Scene& second = MakeScene(60.0f);
    // The second copy's terrain stands elsewhere: its sets have the same
    // seeds but other world instances.
    MoveTerrain(second, {12.0f, 0.0f, 0.0f});
    std::vector<std::vector<bool>> const both = Frame({&first, &second});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_GT(Count(both[0]), 500u);
    EXPECT_GT(Count(both[1]), 500u);
    EXPECT_NE(both[0], both[1]);
    // Drawn on its own the second scene cannot borrow from the first, so this picture is the
    // reference for it. The last line makes the same check the other way round.
    std::vector<bool> const alone = Frame({&second})[0];
    EXPECT_EQ(both[1], alone) << "the second copy's view shows its own cubes, not the first's";
    EXPECT_EQ(Frame({&first})[0], both[0]);
}

// New scatter rules reset the layer's sets, whose revisions start again with
// as many instances as before: they must not keep drawing the old ones.
TEST_F(VegetationDrawTest, ALayerScatteredAgainDrawsItsNewCubes)
{
    fscene::Scene& edited = MakeScene(60.0f);
    std::vector<bool> const before = Frame({&edited})[0];
    // Both frame slots of the set's buffer uploaded: the next frame reuses the first.
    EXPECT_EQ(Frame({&edited})[0], before);
    CubesOf(edited).scaleRange = {3.0f, 3.0f};
    std::vector<bool> const after = Frame({&edited})[0];
    // Being different is not enough, since a mix of old and new cubes would pass too. The
    // comparison with a fresh scene below settles that.
    EXPECT_NE(after, before);

    fscene::Scene& fresh = MakeScene(60.0f);
    // Set before the scene's first frame, so its sets are built with the new range from the start
    // and are not reset.
    CubesOf(fresh).scaleRange = {3.0f, 3.0f};
    EXPECT_EQ(Frame({&fresh})[0], after) << "the same cubes as a scene scattered with those rules from the start";
}

} // namespace
} // namespace engine::vegetation
