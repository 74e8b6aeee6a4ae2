// The particle subsystem among a player's runtime subsystems, on a render
// subsystem over a validated device: it makes and registers its renderer,
// hands every ready scene's particle manager the renderers' ids and the
// render subsystem as its consumer, and the frame then draws the scene's
// particles.
#include "Engine/Particles/ParticleComponents.h"
#include "Engine/Particles/ParticleRenderer.h"
#include "Engine/Particles/ParticleSubsystem.h"
#include "Engine/Particles/ParticlesSubsystemModule.h"
#include "Engine/Render/CameraComponent.h"
#include "Engine/Render/RenderComponents.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Scene/SceneManager.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/ValidatedVulkanDevice.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::particles
{
namespace
{

namespace core = foundation::core;
namespace fparticles = foundation::particles;
namespace frender = foundation::render;
namespace fscene = foundation::scene;
namespace rhi = foundation::rhi;

// Passed by address to the scene module below, so a scene built from that composition carries both
// sets of managers. The test later fetches the camera and particle managers from the scene with
// GetSystem.
void AddRenderAndParticleManagers(fscene::Scene& scene)
{
    engine::render::AddRenderSceneManagers(scene);
    AddParticleSceneManagers(scene);
}

TEST(ParticleSubsystemOnARenderSubsystem, ReadyScenesGetTheRenderersAndTheirParticlesReachTheFrame)
{
    // Declared ahead of everything that uses the device, and closed as the last step. When no
    // validated device can be opened the test is skipped with the reason, not failed.
    foundation::testing::ValidatedVulkanDevice gpu;
    std::string reason;
    if (!gpu.Open(reason))
        GTEST_SKIP() << reason;
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    // Held in a named string because the file system is given a view into its bytes; the string
    // lives to the end of the test. Without the environment variable the path is "./Data",
    // relative to the working directory.
    std::string const data = std::string(root != nullptr ? root : ".") + "/Data";
    foundation::vfs::NativeFileSystem files(
        core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(data.data()), data.size()),
        core::DefaultAllocator());

    constexpr core::u32 kSize = 64;
    // These handles sit outside the inner block so that they can be destroyed after the subsystems
    // and scenes using them are gone.
    rhi::Texture* texture = nullptr;
    rhi::TextureView* target = nullptr;
    rhi::Buffer* readback = nullptr;
    rhi::CommandPool* pool = nullptr;
    rhi::Fence* fence = nullptr;
    {
        foundation::runtime::SubsystemManager subsystems{core::DefaultAllocator()};
        fscene::SceneManager scenes{core::DefaultAllocator()};
        auto* const sceneSubsystem = subsystems.AddSubsystem<engine::scene::SceneSubsystem>();
        // Static, so the module outlives the composition, which is built from a pointer to it. The
        // composition is set and the scene manager registered before CreateScene runs, otherwise
        // the new scene would lack the managers fetched below.
        static fscene::SceneModule const module(u8"render+particles", &AddRenderAndParticleManagers, nullptr, {});
        fscene::SceneModule const* modules[] = {&module};
        sceneSubsystem->SetComposition(fscene::SceneComposition::Build({modules, 1}));
        sceneSubsystem->RegisterManager(&scenes);
        auto* const render =
            subsystems.AddSubsystem<engine::render::RenderSubsystem>(core::DefaultAllocator(), *gpu.device, 2, files);
        auto* const particles = subsystems.AddSubsystem<ParticleSubsystem>();
        subsystems.Startup();
        ASSERT_TRUE(render->IsReady());
        ASSERT_NE(particles->Renderer(), nullptr) << "made once the render subsystem offers device and shaders";
        EXPECT_EQ(particles->RendererId(), particles->Renderer()->RendererId());
        // The ids must differ, since the search through the frame's items further down tells
        // particle records from mesh records by id alone.
        EXPECT_NE(particles->RendererId(), render->MeshRendererId());

        fscene::Scene& scene = *scenes.CreateScene(u8"fx", true);
        ParticleEffectComponentManager* const manager = scene.GetSystem<ParticleEffectComponentManager>();
        ASSERT_NE(manager, nullptr);
        bool provided = false;
        // Scene and manager must match in the same entry; a provider for another scene, or another
        // provider of this scene, does not count.
        for (engine::render::RenderSubsystem::SceneProvider const& provider : render->Providers())
            provided = provided || (provider.scene == &scene && provider.provider == manager);
        EXPECT_TRUE(provided) << "the ready scene's manager feeds the render subsystem";

        // A camera at the origin looking down -z, and one large white particle
        // 5 m in front of it, added over the sky: the middle of the frame is
        // brighter than in the same frame with the component hidden, the
        // corners are alike.
        engine::render::CameraComponent& camera =
            scene.GetSystem<engine::render::CameraComponentManager>()->Add(scene.CreateEntity(u8"eye"));
        camera.clearColor = core::Color{0, 0, 0, 1};
        fparticles::ParticleEffect effect{core::StringView(u8"dot")};
        fparticles::ParticleSystem& system = *effect.AddSystem(1, 1);
        // With no continuous spawning, the single particle from SpawnImmediate is the one whose
        // streams are written by hand.
        system.emitter.spawnRate = 0.0f;
        // Additive blending can brighten what lies behind but not darken it, which is what the
        // comparison of the two middle pixels rests on.
        system.blendMode = fparticles::ParticleBlendMode::Additive;
        // Size and colour streams have to exist before Sizes() and Colors() are dereferenced
        // below. Spawning also comes before those writes, as element 0 stands for the spawned
        // particle and the hand-written values must be the last ones set.
        system.Streams().EnsureStream(fparticles::ParticleStreamId::Size, fparticles::StreamElementType::Float2);
        system.Streams().EnsureStream(fparticles::ParticleStreamId::Color, fparticles::StreamElementType::Float4);
        system.SpawnImmediate(1);
        (*system.Streams().Lifetimes())[0] = 10.0f;
        (*system.Streams().Positions())[0] = core::Float3{0.0f, 0.0f, -5.0f};
        (*system.Streams().Sizes())[0] = core::Float2{3.0f, 3.0f};
        (*system.Streams().Colors())[0] = core::Float4{1.0f, 1.0f, 1.0f, 1.0f};
        ParticleEffectComponent& effectComponent = manager->Add(scene.CreateEntity(u8"fx"));
        effectComponent.SetEffect(effect);
        scene.UpdateTransforms();

        rhi::TextureDesc desc =
            rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8Unorm, kSize, kSize, 1, u8"shot");
        // The render target is also the source of the copy into the readback buffer, so it needs
        // this usage on top of the usual ones.
        desc.usage = desc.usage | rhi::TextureUsage::CopySrc;
        ASSERT_EQ(gpu.device->CreateTexture(desc, texture), core::ErrorCode::Ok);
        ASSERT_EQ(gpu.device->CreateTextureView(texture, rhi::TextureViewDesc{}, target), core::ErrorCode::Ok);
        rhi::BufferDesc bufferDesc;
        // Four bytes per RGBA8 pixel: 64 × 64 × 4 = 16384. The cast makes the whole product 64
        // bits wide.
        bufferDesc.size = core::u64(kSize) * kSize * 4;
        bufferDesc.usage = rhi::BufferUsage::CopyDst;
        bufferDesc.memory = rhi::MemoryLocation::GpuToCpu;
        bufferDesc.label = u8"shot.readback";
        ASSERT_EQ(gpu.device->CreateBuffer(bufferDesc, readback), core::ErrorCode::Ok);
        ASSERT_EQ(gpu.device->CreateCommandPool(rhi::QueueType::Graphics, pool), core::ErrorCode::Ok);
        // The fence starts at 0 and frame n signals n + 1, so the waits are for 1 and 2 and
        // neither is met by the starting value.
        ASSERT_EQ(gpu.device->CreateFence(0, fence), core::ErrorCode::Ok);
        // One frame of the scene, read back.
        auto const frame = [&](core::u32 frameIndex)
        {
            // Zero-filled at full size, so even the early return below gives an image that luma
            // can index. The checks in this lambda are EXPECT because ASSERT returns without a
            // value and cannot be used where one is returned.
            std::vector<core::u8> pixels(bufferDesc.size);
            rhi::CommandEncoder* encoder = nullptr;
            EXPECT_EQ(pool->CreateEncoder(encoder), rhi::kStatusOk);
            if (encoder == nullptr)
                return pixels;
            render->BeginRendering(*encoder, frameIndex);
            frender::TargetState state;
            state.texture = texture;
            // Undefined drops the old contents, so the second frame can start from a texture the
            // first one left in CopySrc. Ending in CopySrc readies the texture for the copy
            // recorded after EndRendering.
            state.initialState = rhi::ResourceState::Undefined;
            state.finalState = rhi::ResourceState::CopySrc;
            render->RenderScene(scene, target, rhi::TextureFormat::RGBA8Unorm, kSize, kSize, frender::ViewportRect{},
                                nullptr, state, nullptr, nullptr, nullptr, frender::SceneSize{0, 0});
            render->EndRendering();
            rhi::BufferTextureCopyRegion region;
            // Rows are packed without padding, 64 × 4 = 256 bytes each, which is the layout luma
            // assumes.
            region.bytesPerRow = kSize * 4;
            region.rowsPerImage = kSize;
            region.extent = {kSize, kSize, 1};
            encoder->CopyTextureToBuffer(texture, readback, region);
            rhi::CommandBuffer* commands = encoder->Finish();
            EXPECT_NE(commands, nullptr);
            gpu.device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, fence, frameIndex + 1);
            EXPECT_TRUE(fence->Wait(frameIndex + 1, 30'000'000'000ull));
            // The encoder and its pool are released, and the buffer is read, after the fence wait:
            // before that the GPU may still be executing the commands or writing the pixels. The
            // reset lets the next frame use the same pool.
            pool->DestroyEncoder(encoder);
            pool->Reset();
            std::memcpy(pixels.data(), readback->Map(), pixels.size());
            readback->Unmap();
            return pixels;
        };
        auto const luma = [&](std::vector<core::u8> const& pixels, core::u32 x, core::u32 y)
        {
            // For pixel (32, 32) the offset is (32 × 64 + 32) × 4 = 8320. Alpha is left out, so
            // the sum runs from 0 to 765.
            core::u8 const* p = pixels.data() + (core::u64(y) * kSize + x) * 4;
            return int(p[0]) + int(p[1]) + int(p[2]);
        };

        std::vector<core::u8> const with = frame(0);
        // The views are inspected between the two frames, while they still describe the one drawn
        // with the component visible.
        ASSERT_EQ(render->FrameViews().Size(), 1u);
        bool billboard = false;
        for (frender::RenderData* item : render->FrameViews()[0].scene->Items())
            billboard = billboard || item->rendererId == particles->RendererId();
        EXPECT_TRUE(billboard) << "the particle's record is in the frame's scene for the particle renderer";
        effectComponent.visible = false;
        std::vector<core::u8> const without = frame(1);
        // The sum has to rise by more than 120, an average of 40 for each of the three channels.
        // The corners may differ by 6 in the same sum.
        EXPECT_GT(luma(with, 32, 32), luma(without, 32, 32) + 3 * 40) << "the particle in the middle of the frame";
        for (auto [x, y] : {std::pair{1u, 1u}, {62u, 1u}, {1u, 62u}, {62u, 62u}})
            EXPECT_NEAR(luma(with, x, y), luma(without, x, y), 6) << "the corners alike at " << x << ", " << y;

        // Teardown order matters: the GPU goes idle, the scenes go while the subsystems still run,
        // then the subsystems shut down with the device still open.
        gpu.device->WaitIdle();
        // Takes the first scene each time because destroying one shortens the list.
        while (scenes.SceneCount() > 0)
            scenes.DestroyImmediate(scenes.Scenes()[0].Get());
        subsystems.Shutdown();
        subsystems.Dispose();
    }
    // Runs after the block has ended the subsystems' lifetime. The view goes before the texture it
    // was made from, and the device closes last.
    gpu.device->DestroyFence(fence);
    gpu.device->DestroyCommandPool(pool);
    gpu.device->DestroyBuffer(readback);
    gpu.device->DestroyTextureView(target);
    gpu.device->DestroyTexture(texture);
    gpu.Close();
}

} // namespace
} // namespace engine::particles
