// The scene's terrain manager: walkable ground cut from the heightfield at a
// sample step (holes, bounds, transforms, inactive or unloaded terrains), the
// chunk caches per heightfield version, and the terrain domain record.
#include "Engine/Composition/Composition.h"
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Heightfield/Resource/HeightfieldAsset.h"
#include "Foundation/Scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace engine::terrain
{
namespace
{

namespace core = foundation::core;
namespace fscene = foundation::scene;
using foundation::heightfield::Heightfield;
using foundation::terrain::TerrainResource;

// Builds a scene with one loaded terrain, 65 samples a side, and needs no device. Most tests below
// collect its walkable ground as a flat list of points, three to a triangle and six to a block,
// and check the count, the corners or the winding. The others go through the chunk caches of the
// same manager and the terrain's domain record. Tests that change the terrain build a new fixture
// for each case, so no case sees the holes or transforms of another.
struct TerrainManagerScene
{
    // The heights rise gently along both axes. The largest sample is 64 * 37 + 64 * 11 = 3072, so
    // the remainder never wraps, and on a range of 0 to 10 that is a height of about 0.47.
    TerrainManagerScene() : scene(core::DefaultAllocator(), u8"terrain")
    {
        manager = AddTerrainSceneManagers(scene);
        field = core::MakeRef<Heightfield>(core::DefaultAllocator(), 65, core::Float2{64, 64}, 0.0f, 10.0f);
        for (int z = 0; z < 65; ++z)
            for (int x = 0; x < 65; ++x)
                field->SetSample(x, z, static_cast<core::u16>((x * 37 + z * 11) % 65536));
        asset = core::MakeRef<TerrainResource>(core::DefaultAllocator());
        asset->heightfield.SetDirect(field);
        entity = scene.CreateEntity(u8"ground");
        manager->Add(entity).terrain.SetDirect(asset);
    }

    // Goes through the geometry source interface and not the manager itself. The default bounds
    // are far larger than the terrain, so they cut nothing away.
    std::vector<core::Float3> Collect(float spacing, core::AABB const& bounds = kAll)
    {
        core::Array<core::Float3> triangles;
        manager->AsStaticGeometrySource()->CollectStaticGeometry(scene, bounds, spacing, triangles);
        return std::vector<core::Float3>(triangles.begin(), triangles.end());
    }

    static constexpr core::AABB kAll{{-1000, -1000, -1000}, {1000, 1000, 1000}};
    fscene::Scene scene;
    TerrainComponentManager* manager = nullptr;
    core::RefPtr<Heightfield> field;
    core::RefPtr<TerrainResource> asset;
    fscene::EntityHandle entity;
};

TEST(TerrainStaticGeometry, TheSpacingSetsTheStepAndTheLastBlockEndsOnTheLastSample)
{
    // With 64 cells a side, a spacing of 1 gives 64 * 64 * 2 = 8192 triangles and 16 gives 4 * 4 *
    // 2 = 32. Spacings of 0, 0.3 and NaN all end up at a step of one sample, and a huge one at a
    // single block over the whole field.
    struct Row
    {
        float spacing;
        size_t triangles;
    };
    // 64 / 10 cuts 0, 10, ... 60, 64: seven blocks a side.
    for (Row const row : {Row{1, 8192}, Row{16, 32}, Row{10, 2 * 7 * 7}, Row{0, 8192}, Row{0.3f, 8192},
                          Row{1e9f, 2}, Row{std::numeric_limits<float>::quiet_NaN(), 8192}})
    {
        TerrainManagerScene fixture;
        std::vector<core::Float3> const points = fixture.Collect(row.spacing);
        EXPECT_EQ(points.size(), 3 * row.triangles) << row.spacing;
    }

    TerrainManagerScene fixture;
    std::vector<core::Float3> const points = fixture.Collect(10);
    std::vector<float> columns;
    // Walks the first row of seven blocks. Each block's first point is its left corner, and adding
    // 32 turns the centred position back into a grid column.
    for (size_t i = 0; i < 7 * 6; i += 6)
        columns.push_back(points[i].x + 32.0f);
    // The right edge has no block starting on it, so it is read from the last point of the seventh
    // block. That block is only 4 cells wide, from 60 to 64.
    columns.push_back(points[6 * 6 + 5].x + 32.0f);
    EXPECT_EQ(columns, (std::vector<float>{0, 10, 20, 30, 40, 50, 60, 64}));
}

TEST(TerrainStaticGeometry, CornersAreExactSamplesWoundUpwards)
{
    TerrainManagerScene fixture;
    std::vector<core::Float3> const points = fixture.Collect(16);
    ASSERT_EQ(points.size(), 96u);
    // Block (0, 0): Q0, Q2, Q3 then Q0, Q3, Q1.
    auto const at = [&](int x, int z)
    { return core::Float3{float(x) - 32.0f, fixture.field->GetHeightAtGrid(x, z), float(z) - 32.0f}; };
    std::vector<core::Float3> const first(points.begin(), points.begin() + 6);
    // Compared without a tolerance: the corners must be the samples themselves and not
    // interpolated heights.
    EXPECT_EQ(first, (std::vector<core::Float3>{at(0, 0), at(0, 16), at(16, 16), at(0, 0), at(16, 16), at(16, 0)}));
    for (size_t i = 0; i < points.size(); i += 3)
    {
        // For the first triangle the edges are (0, 16) and (16, 16) in x and z, so the normal's y
        // is 16 * 16 - 0 * 16 = 256, which points up.
        core::Float3 const n = core::Cross(points[i + 1] - points[i], points[i + 2] - points[i]);
        EXPECT_GT(n.y, 0.0f) << i;
    }
}

TEST(TerrainStaticGeometry, HoleSamplesRemoveEveryBlockTheyTouch)
{
    struct Row
    {
        int x, z;
        float spacing;
        size_t blocksLeft;
    };
    // At a step of 16 there are 16 blocks. A hole at (8, 8) lies inside one block, at (16, 16) on
    // the corner of four and at (16, 8) on the edge between two. The first of these touches no
    // block corner and still removes its block, so the samples between the corners count as well.
    for (Row const row : {Row{10, 10, 1, 64 * 64 - 4}, Row{8, 8, 16, 15}, Row{16, 16, 16, 12}, Row{16, 8, 16, 14}})
    {
        TerrainManagerScene fixture;
        fixture.field->SetHole(row.x, row.z, true);
        EXPECT_EQ(fixture.Collect(row.spacing).size(), 6 * row.blocksLeft) << row.x << "," << row.z;
    }
}

TEST(TerrainStaticGeometry, BoundsPickTheCoveredSamplesAndHugeOrNaNBoundsAreClamped)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        core::AABB bounds;
        size_t triangles;
    };
    // The huge bounds have to be clamped before they become sample indices, because converting a
    // float that does not fit an int is undefined. NaN bounds give nothing, unlike a NaN spacing,
    // which gives the full grid.
    for (Row const row : {
             // Cells 0..2 by 0..1 of the grid.
             Row{{{-32, -1, -32}, {-29.5f, 20, -31}}, 2 * 3 * 1},
             // Touches the terrain's box on its edge: no whole column.
             Row{{{32, -1, -10}, {40, 20, 10}}, 0},
             Row{{{200, -1, 200}, {300, 20, 300}}, 0},
             Row{{{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}}, 8192},
             Row{{{kNaN, -1, kNaN}, {kNaN, 20, kNaN}}, 0},
         })
    {
        TerrainManagerScene fixture;
        EXPECT_EQ(fixture.Collect(1, row.bounds).size(), 3 * row.triangles)
            << row.bounds.min.x << " " << row.bounds.max.x;
    }
}

TEST(TerrainStaticGeometry, ATranslatedTerrainMovesItsTrianglesAndEarlierOutputStaysInFront)
{
    TerrainManagerScene fixture;
    // The reference for the comparison below, taken before the move and at the same spacing so
    // that the points pair up by index.
    std::vector<core::Float3> const still = fixture.Collect(16);
    fixture.scene.SetLocalTransform(fixture.entity, core::Transform({100, 5, 0}, core::Quaternion::Identity, {1, 1, 1}));

    core::Array<core::Float3> triangles;
    // A marker that is already in the array. Collecting must append after it, hence the i + 1 in
    // the loop.
    triangles.PushBack({7, 8, 9});
    fixture.manager->CollectStaticGeometry(fixture.scene, TerrainManagerScene::kAll, 16, triangles);
    ASSERT_EQ(triangles.Size(), still.size() + 1);
    EXPECT_EQ(triangles[0], (core::Float3{7, 8, 9}));
    for (size_t i = 0; i < still.size(); ++i)
    {
        EXPECT_NEAR(triangles[i + 1].x, still[i].x + 100, 1e-4f);
        EXPECT_NEAR(triangles[i + 1].y, still[i].y + 5, 1e-4f);
        EXPECT_NEAR(triangles[i + 1].z, still[i].z, 1e-4f);
    }
}

TEST(TerrainStaticGeometry, InactiveUnloadedAndTinyTerrainsGiveNothing)
{
    {
        TerrainManagerScene fixture;
        fixture.scene.SetActive(fixture.entity, false);
        EXPECT_TRUE(fixture.Collect(1).empty());
    }
    {
        TerrainManagerScene fixture;
        fixture.asset->heightfield.SetDirect(nullptr);
        EXPECT_TRUE(fixture.Collect(1).empty());
    }
    {
        // Here the component has lost its resource, while in the case above the resource was there
        // without a heightfield.
        TerrainManagerScene fixture;
        fixture.manager->Get(fixture.entity)->terrain.SetDirect(nullptr);
        EXPECT_TRUE(fixture.Collect(1).empty());
    }
    {
        // A single sample has no cell, so there is no block to cut.
        TerrainManagerScene fixture;
        fixture.asset->heightfield.SetDirect(
            core::MakeRef<Heightfield>(core::DefaultAllocator(), 1, core::Float2{64, 64}, 0.0f, 1.0f));
        EXPECT_TRUE(fixture.Collect(1).empty());
    }
    {
        // Leaving components are skipped; visibility is not consulted.
        TerrainManagerScene fixture;
        fixture.manager->Get(fixture.entity)->visible = false;
        EXPECT_EQ(fixture.Collect(16).size(), 96u);
        // The component still exists at this point; being marked as leaving is enough to take its
        // ground away.
        fixture.manager->MarkLeaving(fixture.entity);
        EXPECT_TRUE(fixture.Collect(16).empty());
    }
}

TEST(TerrainChunkCache, AVersionBumpRebuildsAndUnusedHeightfieldsAreDropped)
{
    TerrainManagerScene fixture;
    TerrainComponentManager::ChunkCache* const first = fixture.manager->GetOrBuildChunks(fixture.field.Get());
    ASSERT_NE(first, nullptr);
    // 65 samples are 64 cells, which is exactly one chunk.
    EXPECT_EQ(first->chunks.Size(), 1u);
    EXPECT_FALSE(first->quadtree.IsEmpty());
    EXPECT_EQ(first->version, fixture.field->Version());
    EXPECT_EQ(first->bounds.min.x, -32.0f);
    EXPECT_EQ(first->bounds.max.z, 32.0f);
    // The version has not changed, so the very same entry comes back.
    EXPECT_EQ(fixture.manager->GetOrBuildChunks(fixture.field.Get()), first);

    fixture.field->SetHole(3, 3, true);
    fixture.field->BumpVersion();
    // Asked for again after the bump instead of reading the earlier pointer, since it is this call
    // that rebuilds. The count below shows that the field keeps one entry.
    TerrainComponentManager::ChunkCache* const rebuilt = fixture.manager->GetOrBuildChunks(fixture.field.Get());
    EXPECT_EQ(rebuilt->version, fixture.field->Version());
    EXPECT_TRUE(rebuilt->chunks[0].hasHoles);
    EXPECT_EQ(fixture.manager->ChunkCacheCount(), 1u);

    // No component refers to this field. It gets a cache on request, and the next eviction drops
    // it while the fixture's own field stays.
    core::RefPtr<Heightfield> const other =
        core::MakeRef<Heightfield>(core::DefaultAllocator(), 129, core::Float2{128, 128}, 0.0f, 1.0f);
    EXPECT_EQ(fixture.manager->GetOrBuildChunks(other.Get())->chunks.Size(), 4u);
    EXPECT_EQ(fixture.manager->ChunkCacheCount(), 2u);
    fixture.manager->EvictUnusedChunkCaches();
    EXPECT_EQ(fixture.manager->ChunkCacheCount(), 1u);
    fixture.manager->RemoveComponent(fixture.entity);
    // Removing the component leaves the cache without a user, and this eviction then empties the
    // manager.
    fixture.manager->EvictUnusedChunkCaches();
    EXPECT_EQ(fixture.manager->ChunkCacheCount(), 0u);
    EXPECT_EQ(fixture.manager->GetOrBuildChunks(nullptr), nullptr);
}

TEST(TerrainDomain, OneRecordListingTerrainThenHeightfieldAfterPhysics)
{
    DomainModule const* const domain = TerrainDomain();
    // Repeated calls give the same record, so its address can be compared.
    EXPECT_EQ(TerrainDomain(), domain);
    EXPECT_EQ(domain->name, core::BasicStringView<char8_t>(u8"terrain"));
    EXPECT_EQ(domain->registerComponentReflection, &RegisterTerrainComponentReflection);
    EXPECT_EQ(domain->registerScriptFacades, nullptr);
    ASSERT_EQ(domain->resources.Size(), 2u);
    EXPECT_EQ(domain->resources[0], &foundation::terrain::kTerrainResourceModule);
    EXPECT_EQ(domain->resources[1], &foundation::heightfield::kHeightfieldResourceModule);

    std::vector<std::string> order;
    // The names are char8_t views, so they are copied by pointer and length and do not need a
    // terminator.
    for (DomainModule const* each : AllDomains())
        order.emplace_back(reinterpret_cast<char const*>(each->name.Data()), each->name.Size());
    auto const physics = std::find(order.begin(), order.end(), "physics");
    ASSERT_NE(physics, order.end());
    // Both checks come before physics[1] is read: the name has to be found, and something has to
    // follow it.
    ASSERT_NE(physics + 1, order.end());
    EXPECT_EQ(physics[1], "terrain");

    // A scene put together by the composition alone, to show that the terrain manager gets there
    // without being added by name.
    fscene::Scene composed(core::DefaultAllocator(), u8"composed");
    AddAllSceneManagers(composed);
    TerrainComponentManager* const manager = composed.GetSystem<TerrainComponentManager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->SerializationTypeId(), core::BasicStringView<char8_t>(u8"terrain"));
    EXPECT_NE(manager->AsStaticGeometrySource(), nullptr);
    EXPECT_FALSE(manager->IsSimulationOnly());
}

} // namespace
} // namespace engine::terrain
