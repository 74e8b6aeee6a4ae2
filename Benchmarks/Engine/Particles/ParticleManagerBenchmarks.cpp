// One frame of the particle manager over 1,000 components that each play
// about 100 live particles, beside calling each instance's Update directly
// with the entity's position (the floor): what the manager adds per
// component is the activity test, the reference resolution, the position
// copy and the single camera lookup.
#include "Engine/Particles/ParticleComponents.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{

namespace core = foundation::core;
namespace fparticles = foundation::particles;
namespace fscene = foundation::scene;

constexpr int kComponents = 1000;
constexpr float kStep = 1.0f / 60.0f;
// 90 frames of 1/60 s are 1.5 s, longer than the 1 s a particle lives. By then deaths balance
// births and the live count is steady, so the timed frames all do about the same work.
constexpr int kWarmFrames = 90;

// 100 particles a second living 1 s: about 100 live once warm.
core::RefPtr<fparticles::ParticleEffectResource> MakeEffect()
{
    fparticles::kParticlesResourceModule.RegisterTypes();
    core::RefPtr<fparticles::ParticleEffectResource> made =
        core::MakeRef<fparticles::ParticleEffectResource>(core::DefaultAllocator());
    // Room for 128 particles leaves a margin above the 100 or so that live at once, so the limit
    // does not hold back spawning.
    fparticles::ParticleSystem& system = *made->Effect().AddSystem(128, 7);
    system.emitter.spawnRate = 100.0f;
    core::RefPtr<fparticles::LifetimeInitializer> lifetime =
        core::MakeRef<fparticles::LifetimeInitializer>(core::DefaultAllocator());
    // Equal ends of the range give each particle the same lifetime of 1 s, which keeps the live
    // count predictable.
    lifetime->lifetime = fparticles::RangeFloat{1.0f, 1.0f};
    system.AddInitializer(lifetime);
    system.AddInitializer(core::MakeRef<fparticles::VelocityInitializer>(core::DefaultAllocator()));
    system.AddBehavior(core::MakeRef<fparticles::GravityBehavior>(core::DefaultAllocator()));
    return made;
}

// Lays the components out on a grid 32 wide. The integer division picks the row: 33 becomes (1, 0,
// 1) and 999 becomes (7, 0, 31).
core::Float3 PositionOf(int i)
{
    return core::Float3(float(i % 32), 0.0f, float(i / 32));
}

void ManagerUpdate_Quoravel(benchmark::State& state)
{
    core::RefPtr<fparticles::ParticleEffectResource> const effect = MakeEffect();
    fscene::Scene scene(core::DefaultAllocator(), u8"bench");
    engine::particles::ParticleEffectComponentManager& manager =
        *scene.AddSystem<engine::particles::ParticleEffectComponentManager>();
    for (int i = 0; i < kComponents; ++i)
    {
        fscene::EntityHandle const entity = scene.CreateEntity(u8"fire");
        scene.SetLocalPosition(entity, PositionOf(i));
        engine::particles::ParticleEffectComponent& component = manager.Add(entity);
        component.effectAsset.SetGuid(core::Guid{1, 1});
        // All components refer to the same resource under the same guid, so this setup has one
        // effect played 1,000 times, not 1,000 effects.
        component.effectAsset.SetDirect(effect);
    }
    // The positions set above are local ones. The transforms are brought up to date before the
    // first manager update, which copies the entities' positions.
    scene.UpdateTransforms();
    for (int i = 0; i < kWarmFrames; ++i)
        manager.OnUpdate(fscene::ScenePhase{6}, kStep);
    for (auto _ : state)
        manager.OnUpdate(fscene::ScenePhase{6}, kStep);
    // Read from the first component only, after the updates have run. The direct case reports the
    // same counter, so a difference would show that the two sides simulate different loads.
    state.counters["alive"] =
        double(manager.Get(manager.OwnerHandles()[0])->m_instance->Effect()->GetSystem(0)->AliveCount());
    // The rate is per component and not per particle, because the manager's cost under study
    // arises once per component.
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(ManagerUpdate_Quoravel)->Name("ManagerUpdate1000/Quoravel")->Unit(benchmark::kMicrosecond);

void ManagerUpdate_Direct(benchmark::State& state)
{
    core::RefPtr<fparticles::ParticleEffectResource> const effect = MakeEffect();
    // The instances are built on these effects by reference. Holding them through unique_ptr keeps
    // their addresses fixed while the vector grows, and declaring them first means that the
    // instances are destroyed before them.
    std::vector<std::unique_ptr<fparticles::ParticleEffect>> copies;
    std::vector<std::unique_ptr<fparticles::ParticleEffectInstance>> instances;
    for (int i = 0; i < kComponents; ++i)
    {
        copies.push_back(std::make_unique<fparticles::ParticleEffect>(core::StringView(u8"Effect")));
        // Each instance gets its own clone, so that no two share particle state.
        fparticles::CloneEffect(effect->Effect(), *copies.back());
        instances.push_back(std::make_unique<fparticles::ParticleEffectInstance>(*copies.back()));
    }
    std::vector<core::Float3> positions;
    for (int i = 0; i < kComponents; ++i)
        positions.push_back(PositionOf(i));
    // One frame of direct work, shared by the warm-up and the timed loop so that both do the same.
    // The position is written before Update, which then runs with the current place.
    auto frame = [&]
    {
        for (int i = 0; i < kComponents; ++i)
        {
            instances[i]->m_position = positions[i];
            instances[i]->Update(kStep, core::Float3());
        }
    };
    for (int i = 0; i < kWarmFrames; ++i)
        frame();
    for (auto _ : state)
        frame();
    state.counters["alive"] = double(instances[0]->Effect()->GetSystem(0)->AliveCount());
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(ManagerUpdate_Direct)->Name("ManagerUpdate1000/Direct")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
