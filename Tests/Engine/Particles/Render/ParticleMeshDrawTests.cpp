// Mesh particles drawn the way a frame draws them: the effect component's
// manager extracts its mesh system into one instanced record, and the mesh
// renderer draws that record over the engine's shaders on a validated device.
#include "Engine/Particles/ParticleComponents.h"
#include "Foundation/Render/Support/MeshRendererFixture.h"
#include "Foundation/Scene/Scene.h"

namespace engine::particles
{
namespace
{

namespace core = foundation::core;
namespace fparticles = foundation::particles;
namespace frender = foundation::render;
namespace fscene = foundation::scene;
using frender::testing::FrameResult;
using frender::testing::PassKind;

class ParticleMeshDrawTest : public frender::testing::MeshRendererTest
{
protected:
    fscene::Scene world{core::DefaultAllocator(), u8"particles"};
    fparticles::ParticleEffect effect{core::StringView(u8"cubes")};
};

// The test camera looks down -z over x and y in -2..2 onto a 64 x 64 target,
// 16 pixels a metre. Three particles at x = -1, 0.5 and 1.25 (pixels 16, 40
// and 52) of sizes 1, 0.5 and 0.25 on a mesh scale of 0.5 draw the unit cube
// 8, 4 and 2 pixels across, each centred on its particle, in the material's
// colour; around them the target stays clear.
TEST_F(ParticleMeshDrawTest, AMeshSystemDrawsOneCubePerParticleAtItsPlaceAndSize)
{
    fscene::EntityHandle const entity = world.CreateEntity(u8"fx");
    ParticleEffectComponentManager& manager = *world.AddSystem<ParticleEffectComponentManager>();
    manager.SetMeshRendererId(renderer->RendererId());
    ParticleEffectComponent& component = manager.Add(entity);
    core::RefPtr<foundation::geometry::StaticMesh> const cube = frender::testing::MakeCube();
    core::RefPtr<foundation::materials::Material> const material =
        frender::testing::MakeUnlit({0.8f, 0.1f, 0.3f, 1.0f});
    component.mesh.SetDirect(cube);
    component.material.SetDirect(material);
    component.meshScale = 0.5f;

    struct Particle
    {
        float x;
        float size;
        core::u32 pixel;
        core::u32 halfWidth;
    };
    Particle const particles[] = {{-1.0f, 1.0f, 16, 4}, {0.5f, 0.5f, 40, 2}, {1.25f, 0.25f, 52, 1}};
    fparticles::ParticleSystem& system = *effect.AddSystem(3, 1);
    system.emitter.spawnRate = 0.0f;
    system.renderMode = fparticles::ParticleRenderMode::Mesh;
    system.Streams().EnsureStream(fparticles::ParticleStreamId::Size, fparticles::StreamElementType::Float2);
    system.SpawnImmediate(3);
    for (int i = 0; i < 3; ++i)
    {
        (*system.Streams().Lifetimes())[i] = 10.0f;
        (*system.Streams().Positions())[i] = core::Float3{particles[i].x, 0.0f, 0.0f};
        (*system.Streams().Sizes())[i] = core::Float2{particles[i].size, particles[i].size};
    }
    component.SetEffect(effect);

    scene.Reset();
    manager.ExtractRenderData(scene);
    ASSERT_EQ(scene.Size(), 1u) << "one instanced record for the system";
    FrameResult const frame = Frame(PassKind::Forward, Context(PassKind::Forward));
    ASSERT_EQ(frame.draws.Size(), 1u);
    int const colour[3] = {frender::testing::Unorm(frender::testing::SrgbToLinear(0.8f)),
                           frender::testing::Unorm(frender::testing::SrgbToLinear(0.1f)),
                           frender::testing::Unorm(frender::testing::SrgbToLinear(0.3f))};
    for (Particle const& particle : particles)
    {
        SCOPED_TRACE("particle at x = " + std::to_string(particle.x));
        // Pixel centres inside the cube's edges, then the first ones outside.
        for (core::u32 x : {particle.pixel - particle.halfWidth, particle.pixel + particle.halfWidth - 1})
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(frame.Pixel(x, 32)[c], colour[c]) << "inside at " << x;
        for (core::u32 x : {particle.pixel - particle.halfWidth - 1, particle.pixel + particle.halfWidth})
            EXPECT_EQ(frame.Pixel(x, 32)[3], 0) << "clear at " << x;
        EXPECT_EQ(frame.Pixel(particle.pixel, 32 - particle.halfWidth - 1)[3], 0) << "clear above";
        EXPECT_EQ(frame.Pixel(particle.pixel, 32 + particle.halfWidth - 1)[3], 255) << "inside below the centre";
    }
    EXPECT_EQ(frame.Pixel(30, 32)[3], 0) << "nothing between the particles";
}

} // namespace
} // namespace engine::particles
