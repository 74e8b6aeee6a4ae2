// The vegetation's trunks for physics: one capsule per instance of a layer
// with a radius, scaled with the instance and standing at its foot; the
// answer incomplete while the terrain's data, the mask or the mesh has not
// loaded, complete for inactive vegetation; every dirty set built at once,
// whatever the drawing budget; and through the physics scene, solid trunks
// once the data arrives.
#include "Engine/Physics/Support/PhysicsRun.h"
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"
#include "Foundation/Terrain/SplatWeights.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::vegetation
{
namespace
{

namespace core = foundation::core;
using foundation::geometry::StaticMesh;
using foundation::heightfield::Heightfield;
using foundation::scene::EntityHandle;
using foundation::scene::StaticCapsule;
using foundation::terrain::TerrainResource;

// Matrices here use the row-vector layout: the uniform scale sits on the diagonal and the
// translation in row 3, which is why the tests read a position back from (3, 0) and (3, 2).
core::Float4x4 Placed(float scale, core::Float3 position)
{
    core::Float4x4 m = core::Float4x4::Identity();
    m(0, 0) = m(1, 1) = m(2, 2) = scale;
    m(3, 0) = position.x;
    m(3, 1) = position.y;
    m(3, 2) = position.z;
    return m;
}

// A flat 257-sample terrain (4 x 4 chunks over 256 m) on one entity with a
// vegetation component whose layers the tests fill.
struct TrunkScene
{
    // Both managers are added before any component, and the assets are bound directly through
    // SetDirect, so no resource manager takes part. The scene is only referenced and must outlive
    // this object.
    explicit TrunkScene(foundation::scene::Scene& target) : scene(target)
    {
        terrains = terrain::AddTerrainSceneManagers(scene);
        manager = AddVegetationSceneManagers(scene);
        field = core::MakeRef<Heightfield>(core::DefaultAllocator(), 257, core::Float2{256.0f, 256.0f}, 0.0f, 10.0f);
        asset = core::MakeRef<TerrainResource>(core::DefaultAllocator());
        asset->heightfield.SetDirect(field);
        entity = scene.CreateEntity(core::Guid(7, 7), u8"ground");
        terrains->Add(entity).terrain.SetDirect(asset);
        mesh->uid = 42;
        // The mesh is 1 m tall, while the layers ask for trunks of 4 m or 2 m. The expected
        // heights therefore come from collisionHeight and not from these bounds.
        mesh->bounds = core::AABB{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
        component = &manager->Add(entity);
    }

    // The returned reference points into propLayers, and adding another layer may move it. Finish
    // with one layer before calling this again.
    PropVegetationLayer& Props(std::vector<core::Float4x4> const& instances)
    {
        PropVegetationLayer& layer = component->propLayers.EmplaceBack();
        // The id and the direct mesh are set separately on purpose. An id without a mesh counts as
        // still loading and makes the answer incomplete, while a layer with neither is simply one
        // without a mesh.
        layer.mesh.SetGuid(core::Guid(1, 1));
        layer.mesh.SetDirect(mesh);
        layer.collisionRadius = 0.3f;
        layer.collisionHeight = 4.0f;
        layer.collisionGroup = 7;
        for (core::Float4x4 const& instance : instances)
            layer.instances.PushBack(instance);
        return layer;
    }

    // Uniform placement yields instances although this scene binds neither splat weights nor a
    // mask. With radius 0 the layer exists but gets no trunks.
    ProceduralVegetationLayer& Grass(float collisionRadius)
    {
        ProceduralVegetationLayer& layer = component->proceduralLayers.EmplaceBack();
        layer.mesh.SetGuid(core::Guid(1, 1));
        layer.mesh.SetDirect(mesh);
        layer.placement = VegetationPlacement::Uniform;
        layer.density = 0.01f;
        layer.collisionRadius = collisionRadius;
        layer.collisionHeight = 2.0f;
        return layer;
    }

    // Returns the manager's own verdict on completeness and replaces whatever out held, also when
    // the answer is incomplete.
    bool Collect(std::vector<StaticCapsule>& out)
    {
        core::Array<StaticCapsule> capsules;
        bool const complete = manager->CollectStaticCapsules(scene, capsules);
        out.assign(capsules.begin(), capsules.end());
        return complete;
    }

    foundation::scene::Scene& scene;
    terrain::TerrainComponentManager* terrains = nullptr;
    TerrainVegetationComponentManager* manager = nullptr;
    core::RefPtr<Heightfield> field;
    core::RefPtr<TerrainResource> asset;
    // Created by its member initialiser, so it already exists when the constructor body fills in
    // its bounds.
    core::RefPtr<StaticMesh> mesh = core::MakeRef<StaticMesh>(core::DefaultAllocator());
    EntityHandle entity;
    TerrainVegetationComponent* component = nullptr;
};

// The scene is declared before the trunks because they take a reference to it on construction;
// reverse destruction then also lets the trunks go first. Swapping the two members would break
// both.
struct OwnScene
{
    OwnScene() : scene(core::DefaultAllocator(), u8"trunks"), trunks(scene) {}
    foundation::scene::Scene scene;
    TrunkScene trunks;
};

TEST(VegetationColliders, ACapsuleStandsAtEachInstancesFootScaledWithIt)
{
    OwnScene fixture;
    TrunkScene& t = fixture.trunks;
    // The 256 m terrain is centred on the origin with chunks of 64 m, so z = -20 gives (-20 + 128)
    // / 64 = 1.7, row 1, and z = 90 gives 218 / 64 = 3.4, row 3. That fixes the order of the two
    // capsules.
    std::vector<core::Float4x4> const placed = {Placed(2.0f, {10.0f, 0.0f, -20.0f}), Placed(1.0f, {-100.0f, 0.0f, 90.0f})};
    t.Props(placed);
    // A moved, unscaled terrain carries its trunks along.
    core::Transform moved = fixture.scene.GetLocalTransform(t.entity);
    moved.position = {5.0f, 1.0f, 0.0f};
    fixture.scene.SetLocalTransform(t.entity, moved);
    fixture.scene.UpdateTransforms();

    std::vector<StaticCapsule> capsules;
    ASSERT_TRUE(t.Collect(capsules));
    ASSERT_EQ(capsules.size(), 2u);
    // Sets are walked in chunk order: the instance at z = -20 lies in row 1, the other in row 3.
    EXPECT_FLOAT_EQ(capsules[0].radius, 0.6f);
    // The layer's 0.3 m by 4 m is multiplied by the instance scale of 2, giving 0.6 m by 8 m. The
    // foot is the instance's place plus the terrain's offset: x = 10 + 5, y = 0 + 1.
    EXPECT_FLOAT_EQ(capsules[0].height, 8.0f);
    EXPECT_EQ(capsules[0].collisionGroup, 7);
    EXPECT_FLOAT_EQ(capsules[0].basePosition.x, 15.0f);
    EXPECT_FLOAT_EQ(capsules[0].basePosition.y, 1.0f);
    EXPECT_FLOAT_EQ(capsules[0].basePosition.z, -20.0f);
    EXPECT_FLOAT_EQ(capsules[1].radius, 0.3f);
    EXPECT_FLOAT_EQ(capsules[1].height, 4.0f);
    EXPECT_FLOAT_EQ(capsules[1].basePosition.x, -95.0f);
}

TEST(VegetationColliders, OnlyLayersWithARadiusCollideAndHiddenOnesStillDo)
{
    OwnScene fixture;
    TrunkScene& t = fixture.trunks;
    t.Grass(0.0f);
    ProceduralVegetationLayer& trees = t.Grass(0.25f);
    // Both the layer and the whole component are hidden, so neither flag may keep a trunk out of
    // the answer.
    trees.visible = false;
    t.component->visible = false;
    std::vector<StaticCapsule> capsules;
    ASSERT_TRUE(t.Collect(capsules));
    TerrainVegetationComponentManager::LayerCache const* cache = t.manager->FindCache(t.entity, 1);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(t.manager->FindCache(t.entity, 0), nullptr) << "the layer without a radius is not prepared";
    std::size_t instances = 0;
    for (TerrainVegetationComponentManager::ChunkSet const& set : cache->sets)
    {
        // Capsules are expected in the order of the sets and of the instances within them, so one
        // running index pairs the two lists.
        for (core::Float4x4 const& world : set.worldInstances)
        {
            ASSERT_LT(instances, capsules.size());
            EXPECT_EQ(capsules[instances].basePosition.x, world(3, 0));
            EXPECT_EQ(capsules[instances].basePosition.z, world(3, 2));
            ++instances;
        }
    }
    // Without this lower bound an empty cache would pass, since the loops above would compare
    // nothing.
    EXPECT_GT(instances, 100u);
    EXPECT_EQ(capsules.size(), instances);
}

TEST(VegetationColliders, EveryDirtySetIsBuiltAtOnceWhateverTheDrawingBudget)
{
    OwnScene fixture;
    TrunkScene& t = fixture.trunks;
    t.manager->SetBuildBudget(0);
    t.Grass(0.25f);
    std::vector<StaticCapsule> capsules;
    ASSERT_TRUE(t.Collect(capsules));
    // One layer over 4 x 4 chunks makes 16 sets. A budget of 0 would leave them all unbuilt if it
    // applied here.
    EXPECT_EQ(t.manager->BuildCount(), 16u);
    EXPECT_EQ(t.manager->BuiltSetCount(), 16u);
    EXPECT_EQ(capsules.size(), t.manager->InstanceCount());
    // Nothing changed: asked again, nothing is rebuilt and the same trunks come back.
    std::vector<StaticCapsule> again;
    ASSERT_TRUE(t.Collect(again));
    // The build count adds up over calls, so a rebuild of even one set would lift it above 16.
    EXPECT_EQ(t.manager->BuildCount(), 16u);
    EXPECT_EQ(again.size(), capsules.size());
}

TEST(VegetationColliders, TheAnswerIsIncompleteUntilWhatTheTrunksNeedHasLoaded)
{
    struct Case
    {
        char const* label;
        bool complete;
        std::size_t capsules;
    };
    // The rows fall into three groups: loaded with its one trunk, waiting for data and so
    // incomplete, and settled with nothing to give. The last group must still answer complete, or
    // a caller would go on asking.
    std::vector<Case> const cases = {
        {"everything loaded", true, 1},
        {"splat weights loading", false, 0},
        {"mask loading", false, 0},
        {"mesh loading", false, 0},
        {"terrain asset loading", false, 0},
        {"heightfield loading", false, 0},
        {"empty heightfield", false, 0},
        {"inactive entity", true, 0},
        {"no terrain", true, 0},
        {"no layer with a radius", true, 0},
    };
    std::vector<core::Float4x4> const placed = {Placed(1.0f, {0.0f, 0.0f, 0.0f})};
    for (Case const& row : cases)
    {
        SCOPED_TRACE(row.label);
        // Each row damages its scene in a different way, so each starts from a fresh one.
        OwnScene fixture;
        TrunkScene& t = fixture.trunks;
        PropVegetationLayer& rocks = t.Props(placed);
        // Copied into a string so that the comparisons below go by content; comparing two char
        // pointers would compare addresses.
        std::string const label = row.label;
        if (label == "splat weights loading")
            t.asset->weights.SetGuid(core::Guid(3, 3));
        else if (label == "mask loading")
            t.component->mask.SetGuid(core::Guid(4, 4));
        else if (label == "mesh loading")
            rocks.mesh.SetDirect(nullptr);
        else if (label == "terrain asset loading")
            t.terrains->Get(t.entity)->terrain.SetDirect(nullptr);
        else if (label == "heightfield loading")
            t.asset->heightfield.SetDirect(nullptr);
        else if (label == "empty heightfield")
            t.asset->heightfield.SetDirect(
                core::MakeRef<Heightfield>(core::DefaultAllocator(), 0, core::Float2{256.0f, 256.0f}, 0.0f, 10.0f));
        else if (label == "inactive entity")
            fixture.scene.SetActive(t.entity, false);
        else if (label == "no terrain")
            t.terrains->RemoveComponent(t.entity);
        else if (label == "no layer with a radius")
            rocks.collisionRadius = 0.0f;
        std::vector<StaticCapsule> capsules;
        EXPECT_EQ(t.Collect(capsules), row.complete);
        // The number of capsules is checked only for a complete answer. What an incomplete one has
        // gathered so far is left open.
        if (row.complete)
        {
            EXPECT_EQ(capsules.size(), row.capsules);
        }
    }
}

TEST(VegetationColliders, ALayerWithoutAMeshHasNoTrunksAndDoesNotHoldTheAnswerBack)
{
    OwnScene fixture;
    TrunkScene& t = fixture.trunks;
    std::vector<core::Float4x4> const placed = {Placed(1.0f, {0.0f, 0.0f, 0.0f})};
    PropVegetationLayer& bare = t.Props(placed);
    // Clearing the whole reference drops the id too, unlike the \"mesh loading\" case above, which
    // keeps the id and loses only the mesh. Nothing is left to wait for, and the second layer
    // still gives its one trunk.
    bare.mesh = {};
    t.Props(placed);
    std::vector<StaticCapsule> capsules;
    EXPECT_TRUE(t.Collect(capsules));
    EXPECT_EQ(capsules.size(), 1u);
}

// The physics scene asks at its start, and again at every step while the
// vegetation waits for its splat weights; then the trunk is solid.
TEST(VegetationColliders, ThePhysicsSceneGetsASolidTrunkOnceTheWeightsHaveLoaded)
{
    physics::testing::PhysicsRun run;
    TrunkScene t(*run.scene);
    std::vector<core::Float4x4> const placed = {Placed(2.0f, {10.0f, 0.0f, 0.0f})};
    t.Props(placed);
    // An id without data puts the weights in the loading state. It has to be set before Start, or
    // the first request would already find everything present.
    t.asset->weights.SetGuid(core::Guid(3, 3));
    run.Start();
    run.Steps(2);
    ASSERT_NE(run.system->World(), nullptr);
    // The count covers the whole physics world, so going from 0 to 1 shows that the trunk is its
    // only body.
    EXPECT_EQ(run.system->World()->BodyCount(), 0u) << "nothing while the weights load";

    t.asset->weights.SetDirect(core::MakeRef<foundation::terrain::SplatWeights>(core::DefaultAllocator(), 16, 16));
    run.Steps(1);
    EXPECT_EQ(run.system->World()->BodyCount(), 1u);
    foundation::scene::SceneRayHit hit;
    ASSERT_TRUE(run.system->CastRay({0.0f, 4.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 20.0f, 0xFFFFFFFFu, hit));
    // The ray starts at x = 0 and meets the near side of the trunk at 10 - 0.6 = 9.4. At y = 4 it
    // is half way up, clear of the rounded ends.
    EXPECT_NEAR(hit.distance, 9.4f, 0.01f) << "0.6 m of radius around x = 10";
    // The top cap is centred at 8 - 0.6 = 7.4 m. At 7.9 m it is still about 0.33 m wide on each
    // side of the axis, so a ray through the axis hits; at 8.1 m it passes over.
    EXPECT_TRUE(run.system->CastRay({0.0f, 7.9f, 0.0f}, {1.0f, 0.0f, 0.0f}, 20.0f, 0xFFFFFFFFu, hit));
    EXPECT_FALSE(run.system->CastRay({0.0f, 8.1f, 0.0f}, {1.0f, 0.0f, 0.0f}, 20.0f, 0xFFFFFFFFu, hit)) << "8 m tall";
    run.Steps(3);
    EXPECT_EQ(run.system->World()->BodyCount(), 1u) << "asked no more once complete";
}

} // namespace
} // namespace engine::vegetation
