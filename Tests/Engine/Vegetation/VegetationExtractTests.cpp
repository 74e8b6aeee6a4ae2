// The vegetation manager's frame records over a 257-sample terrain of 4 x 4
// chunks: the shared build budget, culling and thinning by distance, what
// hidden, inactive and removed components keep, materials, the record's
// fields and set keys, edits between extractions, and the profiler scope.
#include "Engine/Render/Extract.h"
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace engine::vegetation
{
namespace
{

namespace core = foundation::core;
namespace frender = foundation::render;
using foundation::geometry::StaticMesh;
using foundation::materials::Material;
using foundation::scene::EntityHandle;
using Manager = TerrainVegetationComponentManager;
using Record = frender::MultiMeshRenderData;

// Drives the vegetation manager with no device and no renderer: one terrain entity, layers added
// through AddGrass and AddRocks, then Extract to run the manager and get its records. The field is
// 256 wide and cut into 4 x 4 chunks, so each set covers 64 x 64 and a layer has 16 sets.
struct DrawScene
{
    DrawScene() : scene(core::DefaultAllocator(), u8"vegetation"), frame(core::DefaultAllocator())
    {
        terrains = terrain::AddTerrainSceneManagers(scene);
        manager = AddVegetationSceneManagers(scene);
        field = core::MakeRef<foundation::heightfield::Heightfield>(core::DefaultAllocator(), 257,
                                                                     core::Float2{256.0f, 256.0f}, 0.0f, 10.0f);
        asset = core::MakeRef<foundation::terrain::TerrainResource>(core::DefaultAllocator());
        asset->heightfield.SetDirect(field);
        ground = scene.CreateEntity(core::Guid(7, 7), u8"ground");
        terrains->Add(ground).terrain.SetDirect(asset);
        manager->Add(ground);
        // The bounds are the one part of the mesh filled in; the sets' spheres need them, and the
        // mesh itself is not drawn here.
        mesh->bounds = core::AABB{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
        scene.UpdateTransforms();
    }

    TerrainVegetationComponent& Component() { return *manager->Get(ground); }

    // Layers get the keys 0, 1 and so on in the order they are added. The far fade end keeps
    // distance out of play until a test lowers it. The reference may dangle once another layer is
    // added.
    ProceduralVegetationLayer& AddGrass(float density = 0.05f)
    {
        ProceduralVegetationLayer& layer = Component().proceduralLayers.EmplaceBack();
        layer.mesh.SetGuid(core::Guid(1, 1));
        layer.mesh.SetDirect(mesh);
        layer.placement = VegetationPlacement::Uniform;
        layer.density = density;
        layer.fadeEnd = 10000.0f;
        return layer;
    }

    // `count` unscaled instances at one point of chunk 0.
    PropVegetationLayer& AddRocks(core::u32 count)
    {
        PropVegetationLayer& layer = Component().propLayers.EmplaceBack();
        layer.mesh.SetGuid(core::Guid(1, 2));
        layer.mesh.SetDirect(mesh);
        layer.scaleRange = {1.0f, 1.0f};
        layer.fadeEnd = 10000.0f;
        core::Float4x4 instance = core::Float4x4::Identity();
        // Chunk 0 spans -128 to -64 on both axes, so -100 lies well inside it.
        instance(3, 0) = -100.0f;
        instance(3, 2) = -100.0f;
        // The copies coincide, so the set's bounding sphere is that of a single rock however many
        // there are, and fade distances do not depend on `count`.
        for (core::u32 i = 0; i < count; ++i)
            layer.instances.PushBack(instance);
        return layer;
    }

    // The records live in `frame` and are gone at the next call, which resets it; a test that
    // compares two extractions must copy a record by value. Without an origin nothing is culled or
    // thinned.
    std::vector<Record const*> Extract(std::optional<core::Float3> origin = std::nullopt, core::u64 serial = 0)
    {
        frame.Reset();
        if (origin)
            frame.SetViewOrigin(*origin);
        frame.SetSceneSerial(serial);
        manager->ExtractRenderData(frame);
        std::vector<Record const*> records;
        for (frender::RenderData const* item : frame.Items())
            records.push_back(static_cast<Record const*>(item));
        return records;
    }

    // Sets of the layer with `built` set.
    std::vector<core::u32> Built(core::u32 layerKey)
    {
        std::vector<core::u32> built;
        if (Manager::LayerCache* cache = manager->FindCache(ground, layerKey))
            for (core::u32 i = 0; i < cache->sets.Size(); ++i)
                if (cache->sets[i].built)
                    built.push_back(i);
        return built;
    }

    foundation::scene::Scene scene;
    frender::ExtractedScene frame;
    terrain::TerrainComponentManager* terrains = nullptr;
    Manager* manager = nullptr;
    core::RefPtr<foundation::heightfield::Heightfield> field;
    core::RefPtr<foundation::terrain::TerrainResource> asset;
    EntityHandle ground;
    core::RefPtr<StaticMesh> mesh = core::MakeRef<StaticMesh>(core::DefaultAllocator());
};

std::vector<core::u32> BuiltRange(core::u32 first, core::u32 end)
{
    std::vector<core::u32> values;
    for (core::u32 i = first; i < end; ++i)
        values.push_back(i);
    return values;
}

TEST(VegetationExtract, ProceduralBuildingSharesOneBudgetInLayerAndChunkOrderWhilePropsBuildAtOnce)
{
    struct Case
    {
        core::u32 budget;
        int extractions;
        core::u32 builtFirst;
        core::u32 builtSecond;
    };
    // With a budget of 4, five extractions build 20 sets: 16 finish the first layer and the other
    // 4 start the second. A budget of 40 covers both layers' 32 sets at once, and 0 builds none
    // however often it is asked.
    std::vector<Case> const cases = {
        {4, 1, 4, 0}, {4, 2, 8, 0}, {4, 4, 16, 0}, {4, 5, 16, 4}, {0, 3, 0, 0}, {40, 1, 16, 16},
    };
    for (Case const& row : cases)
    {
        SCOPED_TRACE(::testing::Message() << "budget " << row.budget << ", extractions " << row.extractions);
        DrawScene fixture;
        fixture.AddGrass();
        fixture.AddGrass(0.02f);
        fixture.AddRocks(3);
        // Rows with 4 leave the budget alone and so check the default too.
        if (row.budget != 4)
            fixture.manager->SetBuildBudget(row.budget);
        std::vector<Record const*> records;
        for (int i = 0; i < row.extractions; ++i)
            records = fixture.Extract();
        EXPECT_EQ(fixture.Built(0), BuiltRange(0, row.builtFirst));
        EXPECT_EQ(fixture.Built(1), BuiltRange(0, row.builtSecond));
        EXPECT_EQ(fixture.Built(kPropLayerBit), BuiltRange(0, 16)) << "prop sets are not budgeted";
        // The build count runs over all extractions, so the constant 16 also shows that prop sets
        // are not built again. Five extractions give 16 + 4 + 16 = 36 builds but 16 + 4 + 1 = 21
        // records, as 15 of the prop sets are empty.
        EXPECT_EQ(fixture.manager->BuildCount(), row.builtFirst + row.builtSecond + 16u);
        // A record per built procedural set (each holds instances) and the rocks' one set.
        EXPECT_EQ(records.size(), row.builtFirst + row.builtSecond + 1u);
    }
}

TEST(VegetationExtract, DistanceCullsBeyondTheFadeEndAndThinsAcrossTheFadeBand)
{
    struct Case
    {
        std::optional<float> distance;
        float fadeStart;
        float fadeEnd;
        // 0: no record.
        core::u32 drawn;
    };
    // The smoothstep worked out for distance 79 in a band of 40 to 80: t = 39 / 40 = 0.975, and 1
    // - (3 - 1.95) * 0.950625 is about 0.00184, which of 1000 instances gives 1.84, rounded to 2.
    float const t = 39.0f / 40.0f;
    auto const at79 = static_cast<core::u32>((1.0f - (3.0f - 2.0f * t) * t * t) * 1000.0f + 0.5f);
    // Both ends are covered: full at the start, no record at the end itself. A band of no width is
    // a hard cut at 80, and a start behind the end still draws in full up to the end. Without a
    // view, distance is ignored.
    std::vector<Case> const cases = {
        {60.0f, 40.0f, 80.0f, 500},  {40.0f, 40.0f, 80.0f, 1000}, {10.0f, 40.0f, 80.0f, 1000},
        {79.0f, 40.0f, 80.0f, at79}, {80.0f, 40.0f, 80.0f, 0},    {200.0f, 40.0f, 80.0f, 0},
        {60.0f, 80.0f, 80.0f, 1000}, {79.0f, 90.0f, 80.0f, 1000}, {std::nullopt, 40.0f, 80.0f, 1000},
    };
    EXPECT_EQ(at79, 2u);
    for (Case const& row : cases)
    {
        SCOPED_TRACE(::testing::Message() << "distance " << row.distance.value_or(-1.0f) << ", fade " << row.fadeStart
                                        << " to " << row.fadeEnd);
        DrawScene fixture;
        fixture.AddRocks(1000);
        // This first extraction, without a view, builds the set, whose center and radius are
        // needed to place the view below.
        ASSERT_EQ(fixture.Extract().size(), 1u);
        Manager::ChunkSet const& set = fixture.manager->FindCache(fixture.ground, kPropLayerBit)->sets[0];
        PropVegetationLayer& rocks = fixture.Component().propLayers[0];
        rocks.fadeStart = row.fadeStart;
        rocks.fadeEnd = row.fadeEnd;
        // Distance counts from the surface of the set's sphere, not from its center, so the view
        // stands one radius further out: for a row of 60 the center is worldRadius + 60 away.
        std::optional<core::Float3> origin;
        if (row.distance)
            origin = set.worldCenter + core::Float3{set.worldRadius + *row.distance, 0.0f, 0.0f};
        std::vector<Record const*> const records = fixture.Extract(origin);
        if (row.drawn == 0)
        {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]->instanceCount, row.drawn);
        EXPECT_EQ(records[0]->instanceCapacity, 1000u);
        EXPECT_EQ(records[0]->instances, set.worldInstances.Data()) << "a prefix of the set, not a copy";
    }
}

TEST(VegetationExtract, SetsBeyondTheFadeEndAreNotBuiltUntilTheViewComesNear)
{
    DrawScene fixture;
    fixture.AddGrass().fadeEnd = 80.0f;
    Manager::LayerCache* cache = nullptr;
    EXPECT_TRUE(fixture.Extract(core::Float3{0.0f, 1000.0f, 0.0f}).empty());
    // The cache and its chunk bounds exist before any set is built; the view position below is
    // taken from them.
    cache = fixture.manager->FindCache(fixture.ground, 0);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(fixture.manager->BuildCount(), 0u);
    EXPECT_TRUE(fixture.Built(0).empty());

    core::Float3 const corner = cache->chunks[0].bounds.Center();
    std::vector<Record const*> const near = fixture.Extract(corner);
    std::vector<core::u32> const built = fixture.Built(0);
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built[0], 0u) << "the chunk under the view";
    EXPECT_LE(built.size(), 4u);
    EXPECT_EQ(near.size(), built.size());
    core::u64 const key = near[0]->setKey;
    // The second call may build more sets, but chunk order keeps set 0 in front, so [0] is the
    // same set both times.
    EXPECT_EQ(fixture.Extract(corner)[0]->setKey, key) << "a set keeps its key from frame to frame";
}

// Each change makes the records vanish. What differs is the cache: it survives as long as the
// component does, and its sets stay built.
TEST(VegetationExtract, HiddenInactiveOrTerrainlessComponentsKeepTheirCachesAndRemovedOnesLoseThem)
{
    for (std::string const change : {"hidden", "layer hidden", "inactive", "no terrain", "removed"})
    {
        SCOPED_TRACE(change);
        DrawScene fixture;
        fixture.AddRocks(5);
        ASSERT_EQ(fixture.Extract().size(), 1u);
        if (change == "hidden")
            fixture.Component().visible = false;
        else if (change == "layer hidden")
            fixture.Component().propLayers[0].visible = false;
        else if (change == "inactive")
            fixture.scene.SetActive(fixture.ground, false);
        else if (change == "no terrain")
            fixture.terrains->RemoveComponent(fixture.ground);
        else
            fixture.manager->RemoveComponent(fixture.ground);
        EXPECT_TRUE(fixture.Extract().empty());
        Manager::LayerCache const* cache = fixture.manager->FindCache(fixture.ground, kPropLayerBit);
        if (change == "removed")
        {
            EXPECT_EQ(cache, nullptr);
            continue;
        }
        ASSERT_NE(cache, nullptr);
        EXPECT_TRUE(cache->sets[0].built);
        EXPECT_EQ(fixture.manager->BuildCount(), 16u) << "nothing rebuilt";
    }
}

TEST(VegetationExtract, SeveralMaterialsPassAsSubmeshMaterialsAndTheFirstGivesTheCategory)
{
    for (core::u32 count : {0u, 1u, 3u})
    {
        SCOPED_TRACE(count);
        DrawScene fixture;
        PropVegetationLayer& rocks = fixture.AddRocks(1);
        std::vector<core::RefPtr<Material>> materials;
        for (core::u32 i = 0; i < count; ++i)
        {
            materials.push_back(core::MakeRef<Material>(core::DefaultAllocator()));
            rocks.materials.EmplaceBack().SetDirect(materials.back());
        }
        // Its own depth program makes an opaque material a masked draw.
        if (count != 0)
            materials[0]->SetDepthProgram(u8"depth_masked");
        std::vector<Record const*> const records = fixture.Extract();
        ASSERT_EQ(records.size(), 1u);
        Record const& record = *records[0];
        EXPECT_EQ(record.material, count != 0 ? materials[0].Get() : nullptr);
        // Only the first material has the depth program, so with three materials a category of 1
        // shows that the first decides. No material falls back to 0.
        EXPECT_EQ(record.category, count != 0 ? 1 : 0);
        EXPECT_EQ(record.materialCount, count > 1 ? count : 0u);
        if (count > 1)
        {
            ASSERT_NE(record.materials, nullptr);
            for (core::u32 i = 0; i < count; ++i)
                EXPECT_EQ(record.materials[i], materials[i].Get());
        }
        else
        {
            EXPECT_EQ(record.materials, nullptr);
        }
        // The mesh's and the first material's address, each without its low 4 bits, are mixed and
        // cut to 24 bits, so records that share both get the same key. Mesh at 0x1000 and material
        // at 0x2000: 256 * 435 + 512 = 111872. A null material adds 0.
        auto const expectedKey = static_cast<core::u32>(
            ((reinterpret_cast<std::uintptr_t>(fixture.mesh.Get()) >> 4) * 435u +
             (reinterpret_cast<std::uintptr_t>(count != 0 ? materials[0].Get() : nullptr) >> 4)) &
            0xFFFFFFu);
        EXPECT_EQ(record.sortKey, expectedKey);
    }
}

TEST(VegetationExtract, ARecordCarriesTheSetTheLayerAndTheEntityAndItsKeyTheSceneSerial)
{
    DrawScene fixture;
    PropVegetationLayer& rocks = fixture.AddRocks(2);
    rocks.fadeStart = 10.0f;
    rocks.fadeEnd = 20000.0f;
    rocks.castShadows = true;
    std::vector<Record const*> records = fixture.Extract(std::nullopt, 5);
    ASSERT_EQ(records.size(), 1u);
    // Copied, because the Extract calls below reset the frame that owns the record.
    Record const first = *records[0];
    Manager::ChunkSet const& set = fixture.manager->FindCache(fixture.ground, kPropLayerBit)->sets[0];
    EXPECT_TRUE(first.multiMesh);
    EXPECT_EQ(first.rendererId, 0u) << "the mesh renderer's";
    EXPECT_EQ(first.mesh, fixture.mesh.Get());
    EXPECT_EQ(first.instanceCount, 2u);
    EXPECT_EQ(first.instanceCapacity, 2u);
    EXPECT_EQ(first.fadeRange.x, 10.0f);
    EXPECT_EQ(first.fadeRange.y, 20000.0f);
    EXPECT_EQ(first.revision, set.revision);
    EXPECT_EQ(first.boundsCenter, set.worldCenter);
    EXPECT_EQ(first.boundsRadius, set.worldRadius);
    EXPECT_EQ(first.entity, engine::render::PackEntity(fixture.ground));
    EXPECT_EQ(first.castsShadows, 1u);
    EXPECT_NE(first.setKey, set.seed) << "the seed stays the scatter's own";

    // The same set extracted for another scene serial gets another key.
    records = fixture.Extract(std::nullopt, 6);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0]->setKey, first.setKey);
    // Going back to serial 5 restores the first key, so the key depends on set and serial and not
    // on how often it was extracted.
    EXPECT_EQ(fixture.Extract(std::nullopt, 5)[0]->setKey, first.setKey);
}

TEST(VegetationExtract, EditsBetweenExtractionsRebuildRecomposeOrKeepTheSets)
{
    // `builds` counts what the edit alone causes, while `revisionAfter` is the set's revision
    // itself. A move recomposes the world instances of sets already built: no build, but a new
    // revision.
    struct Case
    {
        char const* edit;
        core::u64 builds;
        core::u32 revisionAfter;
        bool sameKey;
    };
    // After the first extraction every grass set is built once, at revision 1.
    std::vector<Case> const cases = {
        {"fadeEnd", 0, 1, true},
        {"castShadows", 0, 1, true},
        {"move", 0, 2, true},
        // A reset's sets start their revisions again: a new key keeps the
        // renderer from taking them for the old ones.
        {"density", 16, 1, false},
    };
    for (Case const& row : cases)
    {
        SCOPED_TRACE(row.edit);
        DrawScene fixture;
        fixture.AddGrass();
        // Enough for all 16 sets, so a reset is built again within a single extraction and both
        // record lists are full.
        fixture.manager->SetBuildBudget(16);
        std::vector<Record const*> before = fixture.Extract();
        ASSERT_EQ(before.size(), 16u);
        // A copy of the record of chunk 5. Records come in chunk order and all 16 sets give one,
        // so index 5 is the same chunk after the edit.
        Record const old = *before[5];
        // The count is a running total, so the edit's share is the difference; for density 32 - 16
        // = 16.
        core::u64 const builds = fixture.manager->BuildCount();
        std::string const edit = row.edit;
        ProceduralVegetationLayer& grass = fixture.Component().proceduralLayers[0];
        // An edit name not listed here falls into the last branch and is taken for a move.
        if (edit == "fadeEnd")
            grass.fadeEnd = 5000.0f;
        else if (edit == "castShadows")
            grass.castShadows = true;
        else if (edit == "density")
            grass.density = 0.06f;
        else
        {
            fixture.scene.SetLocalTransform(fixture.ground, core::Transform({30.0f, 0.0f, 0.0f}, core::Quaternion::Identity, {1, 1, 1}));
            fixture.scene.UpdateTransforms();
        }
        std::vector<Record const*> const after = fixture.Extract();
        ASSERT_EQ(after.size(), 16u);
        EXPECT_EQ(fixture.manager->BuildCount() - builds, row.builds);
        EXPECT_EQ(after[5]->revision, row.revisionAfter);
        EXPECT_EQ(after[5]->setKey == old.setKey, row.sameKey);
        if (edit == "move")
        {
            EXPECT_NEAR(after[5]->boundsCenter.x, old.boundsCenter.x + 30.0f, 1e-3f);
        }
        if (edit == "fadeEnd")
        {
            EXPECT_EQ(after[5]->fadeRange.y, 5000.0f);
        }
    }
}

TEST(VegetationExtract, ExtractionIsTimedUnderItsProfilerScope)
{
    DrawScene fixture;
    fixture.AddRocks(1);
    foundation::profiler::Profiler& profiler = foundation::profiler::Profiler::Get();
    // The profiler is one object for the process, so it is disarmed again for the tests that
    // follow. Only work between BeginFrame and EndFrame belongs to the frame looked at, which is
    // why the extraction sits between them.
    profiler.Arm();
    profiler.BeginFrame();
    EXPECT_EQ(fixture.Extract().size(), 1u);
    profiler.EndFrame();
    profiler.Disarm();
    ASSERT_NE(profiler.LatestFrame(), nullptr);
    // Scans the events of all threads, so the test does not depend on which thread ran the
    // extraction.
    bool found = false;
    for (foundation::profiler::ThreadFrame const& thread : profiler.LatestFrame()->threads)
        for (foundation::profiler::ScopeEvent const& event : thread.events)
            found = found || profiler.NameOf(event.nameId) == core::BasicStringView<char8_t>(u8"Vegetation.Extract");
    EXPECT_TRUE(found);
}

} // namespace
} // namespace engine::vegetation
