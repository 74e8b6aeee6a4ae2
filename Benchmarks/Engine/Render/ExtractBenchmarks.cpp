// Mesh extraction of 10,000 and 100,000 mesh components (one opaque
// material each) into an extracted scene, serially and over a job system of
// four workers, beside the floor: a plain loop copying each entity's world
// matrix and its mesh's bounds into an array. Times per component.

#include "Engine/Render/Extract.h"
#include "Engine/Render/RenderComponents.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderContext.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <map>
#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using core::Float4x4;
using engine::render::MeshComponent;
using engine::render::MeshComponentManager;

// Times how long a scene's mesh components take to be gathered into an extracted scene, with one
// slot or with the slots of a global job system. Scenes are built once per component count and
// then reused by the extraction cases and the floor, which read them but do not move anything. The
// job system is process-wide state, so Extract sets it up for its own mode before timing and shuts
// it down afterwards.
constexpr unsigned kWorkers = 4;

struct World
{
    std::unique_ptr<scene::Scene> scene;
    core::RefPtr<geometry::StaticMesh> mesh;
    core::RefPtr<materials::Material> material;
};

// Returns the scene for this count, building it on first use; a null scene pointer marks a fresh
// entry. References stay valid when another count is added, because std::map does not move its
// elements.
World& WorldOf(std::size_t count)
{
    static std::map<std::size_t, World> worlds;
    World& world = worlds[count];
    if (world.scene)
        return world;
    world.scene = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"extract");
    engine::render::AddRenderSceneManagers(*world.scene);
    world.mesh = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
    // The bounds are set by hand because the mesh is given no vertices to compute them from.
    world.mesh->bounds = {{-1, -1, -1}, {1, 1, 1}};
    world.material = core::MakeRef<materials::Material>(core::DefaultAllocator());
    MeshComponentManager& meshes = *world.scene->GetSystem<MeshComponentManager>();
    core::Array<core::RefPtr<materials::Material>> slots;
    slots.PushBack(world.material);
    for (std::size_t i = 0; i < count; ++i)
    {
        scene::EntityHandle const entity = world.scene->CreateEntity(u8"m");
        // Lays the entities out in rows of 1,000: i = 12,345 lands at x = 345, z = 12.
        world.scene->SetLocalPosition(entity, {float(i % 1000), 0, float(i / 1000)});
        MeshComponent& mesh = meshes.Add(entity);
        mesh.mesh.SetDirect(world.mesh);
        mesh.SetMaterials(slots);
    }
    // Runs once, after all positions are set; the timed loops read world matrices without updating
    // them.
    world.scene->UpdateTransforms();
    return world;
}

// The counter is multiplied by the iterations, divided into the elapsed time and so reads as
// seconds per component: 10,000 components in 1 ms give 100 ns.
void PerComponent(benchmark::State& state)
{
    state.counters["per_component"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Extract(benchmark::State& state, bool parallel)
{
    World& world = WorldOf(std::size_t(state.range(0)));
    if (parallel)
        core::InitGlobalJobSystem(kWorkers);
    else
        core::ShutdownGlobalJobSystem();
    // The slot count is read after the job system is started, and GlobalJobs() is dereferenced
    // only in the parallel case; the serial case has shut it down.
    unsigned const slots = parallel ? core::GlobalJobs()->SlotCount() : 1;
    // Both objects live across iterations, so the loop measures repeated frames and not their
    // construction.
    render::ExtractedScene extracted(core::DefaultAllocator());
    render::RenderContext context(core::DefaultAllocator());
    for (auto _ : state)
    {
        context.BeginFrame(slots);
        engine::render::ExtractSceneInto(*world.scene, extracted, context);
        benchmark::DoNotOptimize(extracted.Items().Data());
    }
    // Also shows that iterations do not pile up: the size has to equal one scene's count, not a
    // multiple of it.
    if (extracted.Size() != std::size_t(state.range(0)))
        state.SkipWithError("not every component was extracted");
    core::ShutdownGlobalJobSystem();
    PerComponent(state);
}

struct Copied
{
    Float4x4 world;
    core::AABB bounds;
};

void Floor(benchmark::State& state)
{
    World& world = WorldOf(std::size_t(state.range(0)));
    MeshComponentManager& meshes = *world.scene->GetSystem<MeshComponentManager>();
    // Sized ahead of the loop so that the floor times copying alone, with no allocation.
    std::vector<Copied> out(meshes.ComponentCount());
    for (auto _ : state)
    {
        core::Span<MeshComponent> const components = meshes.Components();
        core::Span<scene::EntityHandle const> const owners = meshes.OwnerHandles();
        // Components and owners are parallel arrays, so one index serves both. The mesh is
        // dereferenced untested because WorldOf gives one to every component.
        for (core::u32 i = 0; i < owners.Size(); ++i)
            out[i] = {world.scene->GetWorldMatrix(owners[i]), components[i].mesh.Get()->bounds};
        benchmark::DoNotOptimize(out.data());
    }
    PerComponent(state);
}

void ExtractSerial_Quoravel(benchmark::State& state)
{
    Extract(state, false);
}

void ExtractParallel_Quoravel(benchmark::State& state)
{
    Extract(state, true);
}

} // namespace

BENCHMARK(ExtractSerial_Quoravel)
    ->Name("ExtractSerial/Quoravel")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor)->Name("ExtractSerial/Floor")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
// Wall time is used because the work is spread over worker threads, whose CPU time the main
// thread's clock would miss.
BENCHMARK(ExtractParallel_Quoravel)
    ->Name("ExtractParallel/Quoravel")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// The same floor again, on wall time, so that both entries of the parallel group use one clock.
BENCHMARK(Floor)->Name("ExtractParallel/Floor")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
