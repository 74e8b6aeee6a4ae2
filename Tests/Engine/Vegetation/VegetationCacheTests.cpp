// The layer caches of the vegetation manager over a 257-sample terrain of
// 4 x 4 chunks: seeds per entity, layer and chunk; what resets a cache, what
// dirties its sets and what only recomposes them; edited regions; prop
// instances sorted into chunks; the warnings, once; the terrain lookup.
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Scene/Scene.h"
#include "Support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace engine::vegetation
{
namespace
{

namespace core = foundation::core;
namespace heightfield = foundation::heightfield;
using foundation::geometry::StaticMesh;
using foundation::scene::EntityHandle;
using Manager = TerrainVegetationComponentManager;

// Shared setup for the tests below. They hand layers straight to PrepareLayer and BuildSet, so
// each step of the cache can be checked without running a frame.
struct CacheScene
{
    // 257 samples over 256 units make cells of one unit. At 64 cells per chunk that is 4 chunks a
    // side, each covering 64 x 64 = 4096 square units.
    CacheScene() : scene(core::DefaultAllocator(), u8"vegetation"), field(257, {256.0f, 256.0f}, 0.0f, 10.0f)
    {
        manager = AddVegetationSceneManagers(scene);
        // The Guid is fixed because seeds follow the persistent id: two CacheScene objects must
        // agree on it to yield the same instances.
        entity = scene.CreateEntity(core::Guid(7, 7), u8"ground");
        mesh->bounds = core::AABB{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
        grass.mesh.SetGuid(core::Guid(1, 1));
        // The direct mesh is what makes the layer resolve; a Guid alone, with no asset behind it,
        // makes PrepareLayer return null, as the warnings test shows.
        grass.mesh.SetDirect(mesh);
        grass.placement = VegetationPlacement::Uniform;
        // In instances per square unit: 0.05 * 4096 is about 205 per set, well above zero, so
        // tests may read the first instance of a set once they have checked it is there.
        grass.density = 0.05f;
    }

    // Finds or creates the cache for this entity and key and updates its flags, but builds
    // nothing. A null result means the layer cannot draw. The tests look a cache up again after
    // preparing another key instead of keeping the old pointer.
    Manager::LayerCache* Prepare(ProceduralVegetationLayer const& layer, core::u32 key = 0,
                                 core::Float4x4 const& world = core::Float4x4::Identity())
    {
        return manager->PrepareLayer(entity, scene.GetEntityId(entity), key, layer, layer.ToScatterLayer(), false, {},
                                     field, nullptr, nullptr, world);
    }
    // The prop counterpart of Prepare. The default key carries kPropLayerBit, so a prop layer and
    // procedural layer 0 can live on one entity without sharing a cache. The instances are passed
    // as pointer and size into the layer's own array, so the layer must stay alive during the
    // call.
    Manager::LayerCache* PrepareProps(PropVegetationLayer const& layer, core::u32 key = kPropLayerBit)
    {
        return manager->PrepareLayer(entity, scene.GetEntityId(entity), key, layer, layer.ToScatterLayer(), true,
                                     {layer.instances.Data(), layer.instances.Size()}, field, nullptr, nullptr,
                                     core::Float4x4::Identity());
    }
    // Builds each set directly, whether dirty or not, and always as procedural: the flag is false
    // and the instance list empty. Prop layers call BuildSet themselves. The cache must come from
    // Prepare with the same rules as the layer given here.
    void BuildAll(Manager::LayerCache& cache, ProceduralVegetationLayer const& layer)
    {
        for (core::u32 i = 0; i < cache.sets.Size(); ++i)
            manager->BuildSet(cache, i, field, nullptr, nullptr, layer.ToScatterLayer(), mesh->bounds, false, {});
    }

    foundation::scene::Scene scene;
    heightfield::Heightfield field;
    Manager* manager = nullptr;
    // No vegetation component is added to it; it only supplies the handle and the persistent id
    // that PrepareLayer asks for.
    EntityHandle entity;
    // Created by its initialiser, which runs before the constructor body, so the body can already
    // set its bounds and bind it to the grass.
    core::RefPtr<StaticMesh> mesh = core::MakeRef<StaticMesh>(core::DefaultAllocator());
    ProceduralVegetationLayer grass;
};

// Copies the seeds in set order, so the result can still be compared after the cache has changed
// or other caches were added.
std::vector<core::u64> Seeds(Manager::LayerCache const& cache)
{
    std::vector<core::u64> seeds;
    for (Manager::ChunkSet const& set : cache.sets)
        seeds.push_back(set.seed);
    return seeds;
}

TEST(VegetationCaches, SeedsFollowEntityLayerAndChunkAndSurviveAReload)
{
    CacheScene first;
    Manager::LayerCache* cache = first.Prepare(first.grass);
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->chunksPerSide, 4u);
    ASSERT_EQ(cache->sets.Size(), 16u);
    std::vector<core::u64> const seeds = Seeds(*cache);
    // Compares each pair once, 120 pairs for 16 sets: two equal seeds would let two chunks repeat
    // the same scatter.
    for (std::size_t i = 0; i < seeds.size(); ++i)
        for (std::size_t j = i + 1; j < seeds.size(); ++j)
            EXPECT_NE(seeds[i], seeds[j]) << i << " " << j;
    // Only this cache of the first scene is ever built. The ones prepared below stay empty, which
    // is why the total instance counts of the two scenes can be compared later.
    first.BuildAll(*cache, first.grass);
    // Same entity and same rules under key 1: the key alone has to change the seeds.
    std::vector<core::u64> const otherLayer = Seeds(*first.Prepare(first.grass, 1));
    EXPECT_NE(otherLayer, seeds);

    EntityHandle const second = first.scene.CreateEntity(core::Guid(8, 8), u8"second");
    // Both entities use layer key 0, so the cache key has to tell the entities apart.
    EXPECT_NE(Manager::CacheKey(second, 0), Manager::CacheKey(first.entity, 0));
    Manager::LayerCache* secondCache = first.manager->PrepareLayer(
        second, first.scene.GetEntityId(second), 0, first.grass, first.grass.ToScatterLayer(), false, {}, first.field,
        nullptr, nullptr, core::Float4x4::Identity());
    EXPECT_NE(Seeds(*secondCache), seeds);

    // The same persistent id in a new scene: the same seeds and instances.
    CacheScene reloaded;
    Manager::LayerCache* again = reloaded.Prepare(reloaded.grass);
    EXPECT_EQ(Seeds(*again), seeds);
    reloaded.BuildAll(*again, reloaded.grass);
    // Guards the comparison below, which two empty scenes would pass as well.
    ASSERT_GT(reloaded.manager->InstanceCount(), 0u);
    EXPECT_EQ(reloaded.manager->InstanceCount(), first.manager->InstanceCount());
    // Looked up again because two more caches were added since the first pointer was taken.
    cache = first.manager->FindCache(first.entity, 0);
    for (core::usize s = 0; s < 16; ++s)
    {
        ASSERT_EQ(again->sets[s].localInstances.Size(), cache->sets[s].localInstances.Size());
        for (core::usize k = 0; k < again->sets[s].localInstances.Size(); ++k)
            EXPECT_EQ(again->sets[s].localInstances[k], cache->sets[s].localInstances[k]);
    }
}

TEST(VegetationCaches, WhatResetsDirtiesOrOnlyRecomposes)
{
    // Expected flags after the second Prepare. Not built, dirty and revision 0 is a full reset;
    // built and dirty keeps the old instances until a rebuild; built, clean and a higher revision
    // means only the world transforms were composed again.
    struct Case
    {
        char const* change;
        bool built;
        bool dirty;
        core::u32 revision;
    };
    // After one build every set is built, clean and at revision 1.
    std::vector<Case> const cases = {
        {"fadeEnd", true, false, 1},
        {"castShadows", true, false, 1},
        {"density", false, true, 0},
        {"mesh", false, true, 0},
        {"move", true, false, 2},
        {"heightfield version", true, true, 1},
        // What swapping two layers of identical rules and mesh amounts to.
        {"nothing", true, false, 1},
    };
    for (Case const& row : cases)
    {
        SCOPED_TRACE(row.change);
        CacheScene fixture;
        Manager::LayerCache* cache = fixture.Prepare(fixture.grass);
        fixture.BuildAll(*cache, fixture.grass);
        // Taken after the first build, so the later comparison shows that Prepare marks sets but
        // never builds them itself.
        core::u64 const builds = fixture.manager->BuildCount();
        EXPECT_EQ(builds, 16u);
        std::string const change = row.change;
        core::Float4x4 world = core::Float4x4::Identity();
        ProceduralVegetationLayer layer = fixture.grass;
        // Fade and shadow settings do not affect where instances stand, so they leave the sets
        // alone, while density and mesh do. The mesh case keeps the Guid and swaps only the direct
        // mesh, so that swap by itself has to be noticed.
        if (change == "fadeEnd")
            layer.fadeEnd = 200.0f;
        else if (change == "castShadows")
            layer.castShadows = true;
        else if (change == "density")
            layer.density = 0.06f;
        else if (change == "mesh")
            layer.mesh.SetDirect(core::MakeRef<StaticMesh>(core::DefaultAllocator()));
        else if (change == "move")
            world(3, 0) = 100.0f;
        else if (change == "heightfield version")
            fixture.field.BumpVersion();
        // Key 0 again, so this meets the cache built above and is compared with what it was built
        // from.
        cache = fixture.Prepare(layer, 0, world);
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(fixture.manager->BuildCount(), builds);
        for (Manager::ChunkSet const& set : cache->sets)
        {
            EXPECT_EQ(set.built, row.built);
            EXPECT_EQ(set.dirty, row.dirty);
            EXPECT_EQ(set.revision, row.revision);
        }
        if (change == "move")
        {
            // Row 3 of the matrix holds the translation. The world matrix only moves by 100 in x,
            // so a local x of -30 must become 70 in the world list at the same index.
            Manager::ChunkSet const& set = cache->sets[5];
            ASSERT_FALSE(set.worldInstances.IsEmpty());
            EXPECT_EQ(set.worldInstances[0](3, 0), set.localInstances[0](3, 0) + 100.0f);
        }
    }
}

TEST(VegetationCaches, SwappingLayersWithOtherRulesResetsBoth)
{
    CacheScene fixture;
    ProceduralVegetationLayer other = fixture.grass;
    other.density = 0.02f;
    fixture.BuildAll(*fixture.Prepare(fixture.grass, 0), fixture.grass);
    fixture.BuildAll(*fixture.Prepare(other, 1), other);
    // Each key now gets the rules the other was built with: key 0 goes from density 0.05 to 0.02
    // and key 1 the other way. Caches are matched by key and not by content, so neither build can
    // be reused.
    for (core::u32 key : {0u, 1u})
    {
        Manager::LayerCache* cache = fixture.Prepare(key == 0 ? other : fixture.grass, key);
        EXPECT_FALSE(cache->sets[0].built) << key;
    }
}

TEST(VegetationCaches, PropEditsDirtyOnlyTheirLayer)
{
    CacheScene fixture;
    PropVegetationLayer rocks;
    rocks.mesh.SetDirect(fixture.mesh);
    rocks.instances.PushBack(core::Float4x4::Identity());
    Manager::LayerCache* props = fixture.PrepareProps(rocks);
    for (core::u32 i = 0; i < 16; ++i)
        fixture.manager->BuildSet(*props, i, fixture.field, nullptr, nullptr, rocks.ToScatterLayer(),
                                  fixture.mesh->bounds, true, {rocks.instances.Data(), rocks.instances.Size()});
    Manager::LayerCache* grass = fixture.Prepare(fixture.grass);
    fixture.BuildAll(*grass, fixture.grass);

    // Moves the one instance from x = 0 to x = 3 in place. The number of instances stays at one,
    // so a check of the count would miss this edit.
    rocks.instances[0](3, 0) = 3.0f;
    props = fixture.PrepareProps(rocks);
    // An edit may carry an instance from any chunk to any other, so all the layer's sets turn
    // dirty, even those that hold nothing. They stay built, which sets this apart from a reset.
    for (Manager::ChunkSet const& set : props->sets)
        EXPECT_TRUE(set.dirty && set.built);
    for (Manager::ChunkSet const& set : fixture.Prepare(fixture.grass)->sets)
        EXPECT_FALSE(set.dirty);
}

TEST(VegetationCaches, FootprintsAndRegionsDirtyTheChunksTheyTouch)
{
    // The rectangle is in fractions of the terrain, size is the samples per side, and region is
    // the expected result as minX, minZ, maxX, maxZ. An empty region means nothing may be queued.
    struct Footprint
    {
        float minU, minV, maxU, maxV;
        int size;
        std::vector<core::i32> region;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Fractions scale by size - 1: 0.25 * 256 = 64 and 0.5 * 256 = 128. In turn the rows cover a
    // plain rectangle, one with min above max, one clamped to the terrain, a grid of a single
    // sample that has no cells, and NaN corners.
    std::vector<Footprint> const footprints = {
        {0.25f, 0.25f, 0.5f, 0.5f, 257, {64, 64, 128, 128}},
        {0.5f, 0.0f, 0.25f, 1.0f, 257, {}},
        {-1.0f, -1.0f, 2.0f, 2.0f, 257, {0, 0, 256, 256}},
        {0.0f, 0.0f, 1.0f, 1.0f, 1, {}},
        // NaN counts as 0.
        {0.0f, 0.0f, nan, 0.5f, 257, {0, 0, 0, 128}},
        {nan, nan, 0.5f, 0.5f, 257, {0, 0, 128, 128}},
    };
    for (Footprint const& row : footprints)
    {
        Manager manager;
        manager.InvalidateFootprint(row.minU, row.minV, row.maxU, row.maxV, row.size);
        std::vector<core::i32> queued;
        // Keeps just the last region, so the size check below is needed to catch a second one.
        for (heightfield::HeightfieldRegion const& region : manager.PendingRegions())
            queued = {region.minX, region.minZ, region.maxX, region.maxZ};
        EXPECT_EQ(queued, row.region) << row.minU << " " << row.maxU << " " << row.size;
        EXPECT_LE(manager.PendingRegions().Size(), 1u);
    }
    Manager empty;
    // A default region covers nothing and must be ignored; queueing it could look like a pending
    // edit.
    empty.InvalidateRegion(heightfield::HeightfieldRegion{});
    EXPECT_TRUE(empty.PendingRegions().IsEmpty());

    struct Dirtied
    {
        std::vector<heightfield::HeightfieldRegion> regions;
        std::vector<core::u32> sets;
    };
    std::vector<core::u32> all;
    for (core::u32 i = 0; i < 16; ++i)
        all.push_back(i);
    // Samples 70 to 100 lie inside the second chunk both ways, giving set 1 * 4 + 1 = 5. Sample
    // column 64 is shared by the first and second chunk, so starting there adds set 4. With no
    // region to narrow the change, all sets turn dirty.
    std::vector<Dirtied> const cases = {
        {{{70, 70, 100, 100}}, {5}},
        {{{64, 70, 100, 100}}, {4, 5}},
        {{}, all},
    };
    for (Dirtied const& row : cases)
    {
        CacheScene fixture;
        fixture.BuildAll(*fixture.Prepare(fixture.grass), fixture.grass);
        for (heightfield::HeightfieldRegion const& region : row.regions)
            fixture.manager->InvalidateRegion(region);
        // The new version tells Prepare that the heights changed; the regions queued before it
        // limit which sets that dirties.
        fixture.field.BumpVersion();
        Manager::LayerCache* cache = fixture.Prepare(fixture.grass);
        std::vector<core::u32> dirty;
        for (core::u32 i = 0; i < 16; ++i)
            if (cache->sets[i].dirty)
                dirty.push_back(i);
        EXPECT_EQ(dirty, row.sets);
    }
}

TEST(VegetationCaches, PropInstancesJoinTheirChunkOrTheNearestEdgeAndSkipHoles)
{
    CacheScene fixture;
    PropVegetationLayer rocks;
    rocks.mesh.SetDirect(fixture.mesh);
    // Prepared with no instances yet, only to read where the chunks lie.
    Manager::LayerCache* probe = fixture.PrepareProps(rocks);
    // A copy, since the same cache is prepared again further down.
    core::AABB const first = probe->chunks[0].bounds;
    // Used for z as well, which holds because this terrain is square.
    float const width = first.max.x - first.min.x;
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x;
        float z;
        core::u32 set;
    };
    // Sets are row-major: z * 4 + x.
    std::vector<Case> const cases = {
        {-1000.0f, first.min.z + 0.5f, 0},
        {first.min.x + width, first.min.z + 0.5f, 1},
        {first.min.x + 2.5f * width, first.min.z + 1.5f * width, 6},
        {1e9f, 1e9f, 15},
        {nan, nan, 0},
    };
    rocks.instances.Clear();
    for (Case const& row : cases)
    {
        core::Float4x4 instance = core::Float4x4::Identity();
        instance(3, 0) = row.x;
        instance(3, 2) = row.z;
        rocks.instances.PushBack(instance);
    }
    // A hole under a last instance drops it from its set, not from the layer.
    core::Float4x4 overHole = core::Float4x4::Identity();
    // The middle of the last chunk, set 15. That set also takes the 1e9 instance, so its count is
    // 1 if the hole works and 2 if it does not.
    overHole(3, 0) = first.min.x + 3.5f * width;
    overHole(3, 2) = first.min.z + 3.5f * width;
    rocks.instances.PushBack(overHole);
    int cellX = 0;
    int cellZ = 0;
    fixture.field.CellOfLocal(overHole(3, 0), overHole(3, 2), cellX, cellZ);
    // Marks the 2 x 2 block starting at the cell's indices; the assertion after it confirms the
    // cell really counts as holed before anything relies on it.
    for (int dz = 0; dz < 2; ++dz)
        for (int dx = 0; dx < 2; ++dx)
            fixture.field.SetHole(cellX + dx, cellZ + dz, true);
    ASSERT_TRUE(fixture.field.CellHasHole(cellX, cellZ));

    Manager::LayerCache* cache = fixture.PrepareProps(rocks);
    std::vector<core::u32> counts(16, 0);
    for (core::u32 i = 0; i < 16; ++i)
    {
        fixture.manager->BuildSet(*cache, i, fixture.field, nullptr, nullptr, rocks.ToScatterLayer(),
                                  fixture.mesh->bounds, true, {rocks.instances.Data(), rocks.instances.Size()});
        counts[i] = static_cast<core::u32>(cache->sets[i].localInstances.Size());
    }
    // Set 0 expects two, the far left instance and the NaN one; sets 1, 6 and 15 expect one each.
    // The instance over the hole is left out on purpose.
    std::vector<core::u32> expected(16, 0);
    for (Case const& row : cases)
        ++expected[row.set];
    EXPECT_EQ(counts, expected);
    // Five cases plus the one over the hole: building reads the layer's list and must not shorten
    // it.
    EXPECT_EQ(rocks.instances.Size(), 6u);
    // Bounds grow by the largest scale times the mesh's reach.
    float const pad =
        1.2f * (core::Length(fixture.mesh->bounds.Center()) + core::Length(fixture.mesh->bounds.Extents()));
    // Set 1 holds an instance, so its bounds are padded for the mesh; set 2 is empty and keeps the
    // plain chunk bounds.
    EXPECT_FLOAT_EQ(cache->sets[1].localBounds.min.x, cache->chunks[1].bounds.min.x - pad);
    EXPECT_EQ(cache->sets[2].localBounds.min.x, cache->chunks[2].bounds.min.x);
}

// Every placed instance lands in exactly one set, whatever the cell sizes:
// grids whose chunk borders do not fall on round numbers, instances on the
// borders, a rounding to either side of them, and scattered between.
TEST(VegetationCaches, EveryPropInstanceLandsInExactlyOneSet)
{
    struct Grid
    {
        int samples;
        core::Float2 size;
    };
    // These give 3, 4, 2 and 5 chunks per side. Widths such as 77.7 / 3 have no exact float value,
    // which is where two ways of computing the same border could disagree.
    for (Grid const grid : {Grid{193, {77.7f, 51.3f}}, Grid{257, {1000.3f, 3.1f}}, Grid{129, {0.37f, 129.9f}},
                            Grid{321, {6543.21f, 987.6f}}})
    {
        SCOPED_TRACE(::testing::Message() << grid.samples << " samples over " << grid.size.x << " x " << grid.size.y);
        CacheScene fixture;
        // Replaces the fixture's own field, so PrepareLayer is called directly below instead of
        // through PrepareProps.
        heightfield::Heightfield const field(grid.samples, grid.size, 0.0f, 10.0f);
        PropVegetationLayer rocks;
        rocks.mesh.SetDirect(fixture.mesh);
        // Neighbouring chunks share their border samples, so the cells are counted: (193 - 1) / 64
        // = 3.
        int const chunks = (grid.samples - 1) / 64;
        std::vector<float> xs, zs;
        // Runs up to and including the last index, so both outer edges of the terrain are tried
        // too.
        for (int c = 0; c <= chunks; ++c)
        {
            core::Float2 const border = field.GridToWorld(float(64 * c), float(64 * c));
            // nextafter yields the closest float on either side; the 1e30 only gives the
            // direction. At the outer edges one of the two lies just off the terrain and still has
            // to land in a set.
            for (float const x : {border.x, std::nextafter(border.x, -1e30f), std::nextafter(border.x, 1e30f)})
                xs.push_back(x);
            for (float const z : {border.y, std::nextafter(border.y, -1e30f), std::nextafter(border.y, 1e30f)})
                zs.push_back(z);
        }
        // Spreads 22 values from -0.49 to about 0.46 of the size, all inside the terrain, which is
        // centred on the origin.
        for (int k = 0; k < 22; ++k)
        {
            xs.push_back((float(k) / 22.0f - 0.49f) * grid.size.x);
            zs.push_back((float(k) / 22.0f - 0.49f) * grid.size.y);
        }
        // Pairs every x with every z, so corners where four chunks meet are covered. For 3 chunks
        // that is 4 * 3 + 22 = 34 values each way and 1156 instances.
        for (float const x : xs)
            for (float const z : zs)
            {
                core::Float4x4 instance = core::Float4x4::Identity();
                instance(3, 0) = x;
                instance(3, 2) = z;
                rocks.instances.PushBack(instance);
            }
        Manager::LayerCache* cache =
            fixture.manager->PrepareLayer(fixture.entity, fixture.scene.GetEntityId(fixture.entity), kPropLayerBit,
                                          rocks, rocks.ToScatterLayer(), true,
                                          {rocks.instances.Data(), rocks.instances.Size()}, field, nullptr, nullptr,
                                          core::Float4x4::Identity());
        ASSERT_NE(cache, nullptr);
        ASSERT_EQ(cache->sets.Size(), core::usize(chunks * chunks));
        std::vector<int> seen(rocks.instances.Size(), 0);
        for (core::u32 i = 0; i < cache->sets.Size(); ++i)
        {
            fixture.manager->BuildSet(*cache, i, field, nullptr, nullptr, rocks.ToScatterLayer(), fixture.mesh->bounds,
                                      true, {rocks.instances.Data(), rocks.instances.Size()});
            // Recognises an instance by its exact x and z, in elements 12 and 14, so BuildSet must
            // keep those bit for bit. Height is not compared. Two instances at the same spot would
            // each be counted twice, so the positions have to differ.
            for (core::Float4x4 const& kept : cache->sets[i].localInstances)
                for (core::usize k = 0; k < rocks.instances.Size(); ++k)
                    if (kept.m[12] == rocks.instances[k].m[12] && kept.m[14] == rocks.instances[k].m[14])
                        ++seen[k];
        }
        // 0 means the instance fell between two sets, 2 that both sides of a border claimed it.
        for (core::usize k = 0; k < seen.size(); ++k)
            ASSERT_EQ(seen[k], 1) << "instance at " << rocks.instances[k].m[12] << ", " << rocks.instances[k].m[14];
    }
}

// Sets built in any order, or again, hold the same instances bit for bit,
// each standing on the surface: y is the sampled height at its x and z.
TEST(VegetationCaches, ChunkOrderDoesNotChangeWhatEachSetHolds)
{
    // Both scenes use the same persistent id, so their seeds match and only the order of building
    // differs.
    CacheScene forward;
    CacheScene backward;
    // Gives both fields the same uneven surface before anything is prepared. Sample (10, 20)
    // becomes 1310 + 1420 + 200 = 2930; the remainder keeps values below 4000, within 16 bits.
    for (heightfield::Heightfield* field : {&forward.field, &backward.field})
        for (int z = 0; z < 257; ++z)
            for (int x = 0; x < 257; ++x)
                field->SetSample(x, z, core::u16((x * 131 + z * 71 + x * z) % 4000));
    Manager::LayerCache* a = forward.Prepare(forward.grass);
    Manager::LayerCache* b = backward.Prepare(backward.grass);
    ASSERT_EQ(a->sets.Size(), 16u);
    forward.BuildAll(*a, forward.grass);
    // Counts from 15 down to 0. The test comes before the decrement, so the unsigned index never
    // wraps inside the loop.
    for (core::u32 i = 16; i-- > 0;)
        backward.manager->BuildSet(*b, i, backward.field, nullptr, nullptr, backward.grass.ToScatterLayer(),
                                   backward.mesh->bounds, false, {});
    // One set again, after the others.
    backward.manager->BuildSet(*b, 5, backward.field, nullptr, nullptr, backward.grass.ToScatterLayer(),
                               backward.mesh->bounds, false, {});
    core::usize total = 0;
    for (core::u32 i = 0; i < 16; ++i)
    {
        auto const& first = a->sets[i].localInstances;
        auto const& second = b->sets[i].localInstances;
        ASSERT_EQ(first.Size(), second.Size()) << "set " << i;
        // Compares raw bytes, stricter than float equality, which treats 0 and -0 as equal. The
        // sizes must match first, because the first one sets how much is read from both arrays.
        ASSERT_EQ(std::memcmp(first.Data(), second.Data(), first.Size() * sizeof(core::Float4x4)), 0) << "set " << i;
        for (core::Float4x4 const& instance : first)
            ASSERT_EQ(instance.m[13], forward.field.GetHeightAt(instance.m[12], instance.m[14]));
        total += first.Size();
    }
    // About 0.05 * 65536 = 3277 instances are wanted; the floor of 1000 only makes sure the loops
    // above compared something.
    EXPECT_GT(total, 1000u);
}

TEST(VegetationCaches, TheWarningsComeOncePerCache)
{
    // Starts capturing before the scene exists, so the list at the end covers everything the test
    // logs.
    foundation::testing::LogCapture log;
    CacheScene fixture;
    // Has no mesh set at all: Prepare returns null without a message, unlike a reference that
    // fails to resolve.
    ProceduralVegetationLayer unnamed;
    EXPECT_EQ(fixture.Prepare(unnamed), nullptr);
    ProceduralVegetationLayer missing;
    missing.name = u8"Grass";
    missing.mesh.SetGuid(core::Guid(9, 9));
    EXPECT_EQ(fixture.Prepare(missing), nullptr);
    // The same failure a second time must stay silent; only one line for these two calls is in the
    // expected list.
    EXPECT_EQ(fixture.Prepare(missing), nullptr);
    missing.mesh.SetDirect(fixture.mesh);
    EXPECT_NE(fixture.Prepare(missing), nullptr);
    // Drops the direct mesh, leaving a reference that fails again. Having resolved in between, the
    // layer warns anew, which is why the mesh message is expected twice.
    missing.mesh.Unbind();
    EXPECT_EQ(fixture.Prepare(missing), nullptr);

    ProceduralVegetationLayer crowded = fixture.grass;
    // Asks for 2 * 4096 = 8192 instances per chunk against a cap of 100, so the density actually
    // used is 100 / 4096. All 16 sets exceed the cap, yet one message is expected.
    crowded.density = 2.0f;
    crowded.maxInstancesPerChunk = 100;
    Manager::LayerCache* cache = fixture.Prepare(crowded, 3);
    fixture.BuildAll(*cache, crowded);
    // Formatted with the engine's own formatter, so the digits match the message however it prints
    // floats.
    std::string used;
    {
        core::String text;
        core::FormatToV(text, u8"{}", 100.0f / 4096.0f);
        used.assign(reinterpret_cast<char const*>(text.Data()), text.Size());
    }
    std::string const mesh = "procedural layer 0 ('Grass'): its mesh reference does not resolve (a deleted, "
                             "uncooked or stale asset) - nothing will draw";
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Vegetation"),
              (std::vector<std::string>{mesh, mesh,
                                        "procedural layer 3 over budget: 2 instances/m2 wanted, " + used +
                                            " used (maxInstancesPerChunk = 100)"}));
    EXPECT_EQ(cache->sets[0].localInstances.Size(), 100u);
}

TEST(VegetationCaches, TheTerrainComesFromTheEntityOrItsNearestAncestorWithinSixtyFour)
{
    foundation::scene::Scene scene(core::DefaultAllocator(), u8"lookup");
    terrain::TerrainComponentManager* terrains = terrain::AddTerrainSceneManagers(scene);
    std::vector<EntityHandle> chain;
    // Each link is the child of the one before, with chain[0] as the root, so the index equals the
    // distance to the root.
    for (int i = 0; i < 66; ++i)
    {
        chain.push_back(scene.CreateEntity(u8"link"));
        if (i > 0)
            scene.SetParent(chain[i], chain[i - 1]);
    }
    EntityHandle found;
    EXPECT_EQ(FindTerrainFor(scene, chain[2], found), nullptr);
    EXPECT_TRUE(found.IsNull());
    // Only the root gets a terrain, so any hit from further down has come through the parents.
    terrains->Add(chain[0]);
    EXPECT_EQ(FindTerrainFor(scene, chain[2], found), terrains->Get(chain[0]));
    EXPECT_EQ(found.index, chain[0].index);
    // chain[63] is 63 levels down: the 64th entity looked at; chain[64] is one too far.
    EXPECT_NE(FindTerrainFor(scene, chain[63], found), nullptr);
    // A fresh handle, because found still holds the root from the last hit and could not show that
    // a miss leaves the output alone.
    EntityHandle untouched;
    EXPECT_EQ(FindTerrainFor(scene, chain[64], untouched), nullptr);
    EXPECT_TRUE(untouched.IsNull());
    // The entity itself is looked at before its parents, so a terrain on it is found with no
    // climb.
    EXPECT_EQ(FindTerrainFor(scene, chain[0], found), terrains->Get(chain[0]));
}

} // namespace
} // namespace engine::vegetation
