// The game animators' hot paths: one scene update of 1,000 skeletal
// animators of 64 bones (player update, pose evaluation, posed meshes)
// beside 1,000 Cal3D models updating over the same clip; and 10,000 palette
// queries spread over eight workers, as parallel extraction asks them,
// beside the same workers reading the same matrices from a plain table (the
// floor: what a query cannot avoid).
#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Animation/SkeletalAnimationComponent.h"
#include "Engine/Render/MeshComponent.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"
#include "Support/AnimationRig.h"

#include <memory>
#include <vector>

namespace
{

using namespace quoravel::bench::rig;
namespace fscene = foundation::scene;
using engine::animation::SkeletalAnimationComponent;
using engine::animation::SkeletalAnimationComponentManager;

constexpr int kAnimators = 1000;
constexpr int kQueries = 10000;
constexpr int kWorkers = 8;

struct AnimatedScene
{
    AnimatedScene()
    {
        engine::animation::RegisterAnimationComponentReflection();
        scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"bench");
        scene->AddSystem<engine::render::MeshComponentManager>();
        engine::animation::AddAnimationSceneManagers(*scene);
        scene->SetSimulationEnabled(true);
        skeleton = EngineSkeleton();
        clip = EngineClip();
        manager = scene->GetSystem<SkeletalAnimationComponentManager>();
        for (int i = 0; i < kAnimators; ++i)
        {
            fscene::EntityHandle const entity = scene->CreateEntity(u8"animator");
            scene->GetSystem<engine::render::MeshComponentManager>()->Add(entity);
            SkeletalAnimationComponent& c = manager->Add(entity);
            c.skeleton.SetDirect(skeleton);
            c.clip.SetDirect(clip);
            meshes.push_back(entity);
        }
        scene->Update(kStep);
        int i = 0;
        for (SkeletalAnimationComponent& c : manager->Components())
            c.player->SetCurrentTime(float(i++) * 0.001f);
        scene->Update(kStep);
        for (fscene::EntityHandle mesh : meshes)
        {
            fscene::SkinningPalette palette;
            manager->SkinningPaletteOf(mesh, palette);
            table.push_back(palette);
        }
    }

    std::unique_ptr<fscene::Scene> scene;
    core::RefPtr<Skeleton> skeleton;
    core::RefPtr<AnimationClip> clip;
    SkeletalAnimationComponentManager* manager = nullptr;
    std::vector<fscene::EntityHandle> meshes;
    std::vector<fscene::SkinningPalette> table;
};

AnimatedScene& TheScene()
{
    static AnimatedScene scene;
    return scene;
}

void SkeletalAnimators_Quoravel(benchmark::State& state)
{
    fscene::Scene& scene = *TheScene().scene;
    for (auto _ : state)
        scene.Update(kStep);
}
BENCHMARK(SkeletalAnimators_Quoravel)->Name("SkeletalAnimators1000/Quoravel")->Unit(benchmark::kMillisecond);

void SkeletalAnimators_Cal3D(benchmark::State& state)
{
    RunCalModels(state, kAnimators);
}
BENCHMARK(SkeletalAnimators_Cal3D)->Name("SkeletalAnimators1000/Cal3D")->Unit(benchmark::kMillisecond);

// Each worker takes its share of the queries, meshes interleaved.
void PaletteQueries_Quoravel(benchmark::State& state)
{
    AnimatedScene& world = TheScene();
    int const worker = int(state.thread_index());
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int q = worker; q < kQueries; q += kWorkers)
        {
            fscene::SkinningPalette palette;
            if (world.manager->SkinningPaletteOf(world.meshes[std::size_t(q % kAnimators)], palette))
                sum += palette.current[palette.count - 1].m[12];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(PaletteQueries_Quoravel)
    ->Name("PaletteQueries10000/Quoravel")
    ->Threads(kWorkers)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void PaletteQueries_Floor(benchmark::State& state)
{
    AnimatedScene& world = TheScene();
    int const worker = int(state.thread_index());
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int q = worker; q < kQueries; q += kWorkers)
        {
            fscene::SkinningPalette const& palette = world.table[std::size_t(q % kAnimators)];
            sum += palette.current[palette.count - 1].m[12];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(PaletteQueries_Floor)
    ->Name("PaletteQueries10000/Floor")
    ->Threads(kWorkers)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Keys();
    TheCalRig();
    TheScene();
    // The scene update and Cal3D are single-threaded: thread CPU time; the
    // palette cases run eight workers and keep the wall clock.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
