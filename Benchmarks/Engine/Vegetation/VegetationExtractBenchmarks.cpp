// One frame's vegetation records: two procedural layers over a 1025-sample
// terrain of 16 x 16 chunks (512 built chunk sets, nothing dirty), seen from
// above the terrain's middle so that the outer sets are thinned, beside the
// floor: the same distance, thinning, key and record filling per set over
// plain arrays of the sets' spheres and instances, with no caches to find,
// no layer to prepare and no stale caches to sweep.
#include "Engine/Render/Extract.h"
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

namespace core = foundation::core;
namespace frender = foundation::render;
using engine::vegetation::TerrainVegetationComponentManager;

// Both paths stamp this serial on their frame. FloorFrame hashes it into each set key, so the two
// frames must carry the same value to stand for the same scene.
constexpr core::u64 kSerial = 3;
core::Float3 const kOrigin{0.0f, 60.0f, 0.0f};

// Construction order matters: the scene managers come first, then the resources, then the ground
// entity with its components, then one building frame, and only then the flat copies that
// FloorFrame walks.
struct Setup
{
    Setup() : scene(core::DefaultAllocator(), u8"bench"), frame(core::DefaultAllocator()), floorFrame(core::DefaultAllocator())
    {
        engine::terrain::TerrainComponentManager* terrains = engine::terrain::AddTerrainSceneManagers(scene);
        manager = engine::vegetation::AddVegetationSceneManagers(scene);
        field = core::MakeRef<foundation::heightfield::Heightfield>(core::DefaultAllocator(), 1025,
                                                                     core::Float2{1024.0f, 1024.0f}, 0.0f, 20.0f);
        asset = core::MakeRef<foundation::terrain::TerrainResource>(core::DefaultAllocator());
        asset->heightfield.SetDirect(field);
        mesh = core::MakeRef<foundation::geometry::StaticMesh>(core::DefaultAllocator());
        mesh->bounds = core::AABB{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
        ground = scene.CreateEntity(core::Guid(7, 7), u8"ground");
        terrains->Add(ground).terrain.SetDirect(asset);
        engine::vegetation::TerrainVegetationComponent& component = manager->Add(ground);
        // Two layers that differ only in density and share one mesh. That is why FloorFrame can
        // work out its batch key once for all sets.
        for (float density : {0.01f, 0.005f})
        {
            engine::vegetation::ProceduralVegetationLayer& layer = component.proceduralLayers.EmplaceBack();
            layer.mesh.SetGuid(core::Guid(1, 1));
            layer.mesh.SetDirect(mesh);
            layer.placement = engine::vegetation::VegetationPlacement::Uniform;
            layer.density = density;
            // FloorFrame repeats these two distances as its own constants. Change them in both
            // places, or the two paths thin their sets differently and stop being comparable.
            layer.fadeStart = 200.0f;
            layer.fadeEnd = 5000.0f;
        }
        scene.UpdateTransforms();
        // Everything built once; later frames only draw.
        manager->SetBuildBudget(1024);
        // The budget of 1024 exceeds the 512 chunk sets, so this single untimed frame can build
        // them all. The caches read below exist only after it has run.
        Frame();
        manager->SetBuildBudget(4);
        for (core::u32 key : {0u, 1u})
        {
            // The instance pointers copied below are borrowed from this cache, not owned. They
            // stay valid only while the built sets are left alone, which holds because nothing is
            // changed after setup.
            TerrainVegetationComponentManager::LayerCache const* cache = manager->FindCache(ground, key);
            for (TerrainVegetationComponentManager::ChunkSet const& set : cache->sets)
                sets.push_back({set.worldInstances.Data(), static_cast<core::u32>(set.worldInstances.Size()),
                                set.worldCenter, set.worldRadius, set.seed, cache->drawEpoch, set.revision});
        }
    }

    // Resetting first keeps records from piling up over iterations, so the returned size is the
    // record count of this one frame.
    std::size_t Frame()
    {
        frame.Reset();
        frame.SetViewOrigin(kOrigin);
        frame.SetSceneSerial(kSerial);
        manager->ExtractRenderData(frame);
        return frame.Size();
    }

    struct FlatSet
    {
        core::Float4x4 const* instances;
        core::u32 count;
        core::Float3 center;
        float radius;
        core::u64 seed;
        // Taken from the layer's cache, so all sets of one layer carry the same epoch, while seed
        // and revision belong to the single set.
        core::u32 epoch;
        core::u32 revision;
    };

    // The per-set work of a frame and nothing else.
    std::size_t FloorFrame()
    {
        floorFrame.Reset();
        floorFrame.SetViewOrigin(kOrigin);
        floorFrame.SetSceneSerial(kSerial);
        float const fadeStart = 200.0f;
        float const fadeEnd = 5000.0f;
        core::u64 const pick = engine::render::PackEntity(ground);
        // The shift drops low address bits that alignment tends to leave zero, and the mask keeps
        // 24 bits. An address of 0x1000 becomes 0x100, times 435 gives 0x1B300.
        auto const batch = static_cast<core::u32>((reinterpret_cast<std::uintptr_t>(mesh.Get()) >> 4) * 435u &
                                                  0xFFFFFFu);
        for (FlatSet const& set : sets)
        {
            // Distance to the sphere's surface rather than its centre, held at 0 when the view is
            // inside. A centre 300 units away with radius 40 counts as 260.
            float const distance = std::fmax(0.0f, core::Length(floorFrame.ViewOrigin() - set.center) - set.radius);
            if (distance >= fadeEnd || set.count == 0)
                continue;
            core::u32 drawn = set.count;
            if (distance > fadeStart)
            {
                // An inverted smoothstep: at distance 1400, t is 1200 / 4800 = 0.25 and f is 1 -
                // 2.5 * 0.0625 = 0.84375. A set of 100 then draws 84, as 84.375 + 0.5 is
                // truncated.
                float const t = (distance - fadeStart) / (fadeEnd - fadeStart);
                float const f = 1.0f - (3.0f - 2.0f * t) * t * t;
                drawn = f <= 0.0f ? 0 : f < 1.0f ? std::min(set.count, core::u32(f * float(set.count) + 0.5f)) : drawn;
            }
            // A small positive f can still round down to no instances: 10 instances at f = 0.04
            // give 0.9, hence 0. Testing before Add keeps empty records out of the frame.
            if (drawn == 0)
                continue;
            auto* record = floorFrame.Add<frender::MultiMeshRenderData>();
            if (record == nullptr)
                break;
            core::u64 const serial = floorFrame.SceneSerial();
            // Each hash seeds the next, so the key depends on serial, seed and epoch in exactly
            // this order.
            core::u64 key = core::Fnv1a64(&serial, sizeof serial);
            key = core::Fnv1a64(&set.seed, sizeof set.seed, key);
            record->setKey = core::Fnv1a64(&set.epoch, sizeof set.epoch, key);
            record->instances = set.instances;
            // The pointer stays at the set's first instance, so thinning draws a prefix of the
            // array while the capacity still reports the full count.
            record->instanceCount = drawn;
            record->instanceCapacity = set.count;
            record->fadeRange = core::Float2{fadeStart, fadeEnd};
            record->revision = set.revision;
            record->mesh = mesh.Get();
            record->boundsCenter = set.center;
            record->boundsRadius = set.radius;
            record->entity = pick;
            record->sortKey = batch;
            record->castsShadows = 0;
        }
        return floorFrame.Size();
    }

    // Members are destroyed in reverse order, so the references held below are released before the
    // scene goes.
    foundation::scene::Scene scene;
    frender::ExtractedScene frame;
    frender::ExtractedScene floorFrame;
    TerrainVegetationComponentManager* manager = nullptr;
    core::RefPtr<foundation::heightfield::Heightfield> field;
    core::RefPtr<foundation::terrain::TerrainResource> asset;
    core::RefPtr<foundation::geometry::StaticMesh> mesh;
    foundation::scene::EntityHandle ground;
    std::vector<FlatSet> sets;
};

Setup& Shared()
{
    // Built on the first call, which both benchmarks make ahead of their timed loop, so setup is
    // never measured and both read the same sets.
    static Setup setup;
    return setup;
}

void VegetationExtract_Quoravel(benchmark::State& state)
{
    Setup& setup = Shared();
    std::size_t records = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(records = setup.Frame());
    state.counters["records"] = double(records);
    state.counters["built"] = double(setup.manager->BuildCount());
    // Items are the sets visited, not the records written, so sets thinned away still count and
    // both cases divide by the same number.
    state.SetItemsProcessed(state.iterations() * setup.sets.size());
}

void VegetationExtract_Floor(benchmark::State& state)
{
    Setup& setup = Shared();
    std::size_t records = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(records = setup.FloorFrame());
    state.counters["records"] = double(records);
    state.SetItemsProcessed(state.iterations() * setup.sets.size());
}

BENCHMARK(VegetationExtract_Quoravel)->Name("VegetationExtract/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(VegetationExtract_Floor)->Name("VegetationExtract/Floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, quoravel::bench::PeerRatioOptions{5, true});
}
