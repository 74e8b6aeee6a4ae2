// The mesh component: its overrides and material slots, its stored form in
// both scene stream encodings, and the manager's bounds and surface ray casts.
#include "Foundation/Core/Math/Transform.h"
#include "Support/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace engine::render::testing
{
namespace
{

using core::Float3;
using core::Float4;
using core::Guid;
using fscene::EntityHandle;
using fscene::Scene;

TEST(MeshComponent, NewComponentHoldsTheDefaults)
{
    MeshComponent const mesh;
    EXPECT_TRUE(mesh.mesh.GetGuid().IsNil());
    EXPECT_FALSE(mesh.mesh.IsBound());
    EXPECT_TRUE(mesh.materials.IsEmpty());
    EXPECT_TRUE(mesh.resolvedMaterials.IsEmpty());
    EXPECT_EQ(mesh.color.r, 1.0f);
    EXPECT_EQ(mesh.color.a, 1.0f);
    EXPECT_TRUE(mesh.visible);
    EXPECT_EQ(mesh.fade, 0.0f);
    EXPECT_TRUE(mesh.propertyOverrides.IsEmpty());
    // Revisions start at 0, so the numbers expected in the next two tests equal the count of calls
    // that took effect.
    EXPECT_EQ(mesh.overrideRevision, 0u);
    EXPECT_EQ(mesh.lodBias, 0.0f);
    EXPECT_EQ(mesh.forceLod, -1);
}

TEST(MeshComponent, OverridesKeepOneEntryPerSlotAndName)
{
    MeshComponent mesh;
    mesh.SetMaterialProperty(0, u8"roughness", {0.2f, 0, 0, 0}, 4);
    // The same slot and name find the existing entry, and both its kind and its value are
    // replaced: kind goes from 4 to 16 while the array stays at one entry.
    mesh.SetMaterialProperty(0, u8"roughness", {1, 2, 3, 4}, 16);
    ASSERT_EQ(mesh.propertyOverrides.Size(), 1u);
    EXPECT_EQ(mesh.propertyOverrides[0].kind, 16u);
    EXPECT_EQ(mesh.propertyOverrides[0].value.w, 4.0f);
    EXPECT_EQ(mesh.overrideRevision, 2u) << "every call counts, a replacement too";

    mesh.SetMaterialProperty(1, u8"roughness", {0.5f, 0, 0, 0}, 4);
    // An empty name is a key like any other. The first of these calls adds an entry beside slot
    // 0's roughness, the second replaces it, so 7 becomes 8.
    mesh.SetMaterialProperty(0, u8"", {7, 0, 0, 0}, 4);
    mesh.SetMaterialProperty(0, u8"", {8, 0, 0, 0}, 4);
    ASSERT_EQ(mesh.propertyOverrides.Size(), 3u) << "another slot adds; an empty name matches only itself";
    EXPECT_EQ(mesh.propertyOverrides[1].slot, 1u);
    EXPECT_EQ(mesh.propertyOverrides[2].value.x, 8.0f);
    // Five calls in all, although only three entries came of them.
    EXPECT_EQ(mesh.overrideRevision, 5u);
}

TEST(MeshComponent, ClearingAnOverrideKeepsTheOthersInOrder)
{
    MeshComponent mesh;
    mesh.SetMaterialProperty(0, u8"a", {1, 0, 0, 0}, 4);
    mesh.SetMaterialProperty(0, u8"b", {2, 0, 0, 0}, 4);
    mesh.SetMaterialProperty(0, u8"c", {3, 0, 0, 0}, 4);
    // Both halves of the key have to match: first the slot is wrong, then the name is longer but
    // begins with an existing one.
    EXPECT_FALSE(mesh.ClearMaterialProperty(1, u8"b"));
    EXPECT_FALSE(mesh.ClearMaterialProperty(0, u8"bb"));
    EXPECT_EQ(mesh.overrideRevision, 3u) << "a miss changes nothing";
    EXPECT_TRUE(mesh.ClearMaterialProperty(0, u8"b"));
    EXPECT_EQ(mesh.overrideRevision, 4u);
    ASSERT_EQ(mesh.propertyOverrides.Size(), 2u);
    EXPECT_EQ(mesh.propertyOverrides[0].name, core::String(u8"a"));
    // The entry after the cleared one closes the gap, so c goes from index 2 to 1.
    EXPECT_EQ(mesh.propertyOverrides[1].name, core::String(u8"c"));
}

TEST(MeshComponent, SetMaterialLeavesOneDirectSlot)
{
    MeshComponent mesh;
    mesh.materials.PushBack(foundation::resource::Ref<foundation::materials::Material>(Guid(1, 1)));
    mesh.materials.PushBack(foundation::resource::Ref<foundation::materials::Material>(Guid(1, 2)));
    core::RefPtr<foundation::materials::Material> const material =
        core::MakeRef<foundation::materials::Material>(core::DefaultAllocator());
    // Unlike the instanced mesh, which keeps its first slot's GUID, this component drops every old
    // slot and starts one anew.
    mesh.SetMaterial(material);
    ASSERT_EQ(mesh.materials.Size(), 1u);
    EXPECT_TRUE(mesh.materials[0].GetGuid().IsNil()) << "the GUID goes too";
    EXPECT_EQ(mesh.materials[0].Get(), material.Get());

    core::Array<core::RefPtr<foundation::materials::Material>> several;
    several.PushBack(material);
    // A null entry keeps its place, so slot numbers go on matching the positions in the given
    // array.
    several.PushBack({});
    mesh.SetMaterials(several);
    ASSERT_EQ(mesh.materials.Size(), 2u);
    EXPECT_EQ(mesh.materials[0].Get(), material.Get());
    EXPECT_EQ(mesh.materials[1].Get(), nullptr);

    mesh.SetMaterial({});
    ASSERT_EQ(mesh.materials.Size(), 1u) << "a null material still makes the slot";
    EXPECT_EQ(mesh.materials[0].Get(), nullptr);
}

TEST(MeshComponent, StoredKeysInOrderAndANullMaterialAsOneNilGuid)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    EntityHandle const entity = scene->CreateEntity(u8"m");
    MeshComponentManager& meshes = ManagerOf<MeshComponentManager>(*scene);
    MeshComponent& mesh = meshes.Add(entity);
    // This leaves one slot without a material, which is not the same as having no slots: it is
    // stored as an array of one nil GUID.
    mesh.SetMaterial({});
    mesh.SetMaterialProperty(0, u8"tint", {1, 1, 1, 1}, 16);
    // Each key is a name with its type. A bracket opens an array with its element count and a
    // brace opens a group; array elements have no name, hence the bare guid key. The list is
    // compared in order, so moving, adding or renaming a stored field fails here.
    std::vector<std::string> const expected = {
        "mesh:guid", "materials[1", ":guid",   "]",           "color{",        "r:f32",         "g:f32",
        "b:f32",     "a:f32",       "}",       "visible:bool", "fade:f32",     "lodBias:f32",  "forceLod:i32"};
    EXPECT_EQ(RecordedKeys(meshes, entity), expected) << "overrides and resolved materials are not stored";
    // An entity without the component writes no keys at all, not a record of defaults.
    EXPECT_TRUE(RecordedKeys(meshes, scene->CreateEntity(u8"none")).empty());
}

// The parameter is the stream encoding, so each test of this suite runs once for Xml and once for
// Binary.
class MeshRecords : public ::testing::TestWithParam<SceneStreamEncoding>
{
};

TEST_P(MeshRecords, EveryStoredFieldRoundTripsAndTheRestStartsFresh)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    EntityHandle const entity = scene->CreateEntity(Guid(9, 9), u8"m");
    MeshComponent& mesh = ManagerOf<MeshComponentManager>(*scene).Add(entity);
    mesh.mesh.SetGuid(Guid(1, 10));
    mesh.materials.PushBack(foundation::resource::Ref<foundation::materials::Material>(Guid(2, 20)));
    // The empty slot sits between two filled ones, so a reader or writer that dropped it would
    // shift the third GUID to index 1.
    mesh.materials.PushBack({});
    mesh.materials.PushBack(foundation::resource::Ref<foundation::materials::Material>(Guid(2, 22)));
    mesh.color = {0.25f, 0.5f, 0.75f, 0.125f};
    mesh.visible = false;
    // 0.3 has no exact binary form and is compared with plain equality below, so the text encoding
    // has to write enough digits to give back the same float.
    mesh.fade = 0.3f;
    mesh.lodBias = -1.5f;
    mesh.forceLod = 2;
    // Set only to show that it does not come back: the copy must have no overrides and a revision
    // of 0, not 1.
    mesh.SetMaterialProperty(1, u8"x", {1, 0, 0, 0}, 4);

    // Starts as an error, so the Ok checked below must have been set by RoundTrip.
    core::ErrorCode status = core::ErrorCode::Internal;
    std::unique_ptr<Scene> read = RoundTrip(*scene, GetParam(), &status);
    ASSERT_EQ(status, core::ErrorCode::Ok);
    MeshComponent const* copy = ManagerOf<MeshComponentManager>(*read).Get(read->FindEntity(Guid(9, 9)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mesh.GetGuid(), Guid(1, 10));
    ASSERT_EQ(copy->materials.Size(), 3u);
    EXPECT_EQ(copy->materials[0].GetGuid(), Guid(2, 20));
    EXPECT_TRUE(copy->materials[1].GetGuid().IsNil());
    EXPECT_EQ(copy->materials[2].GetGuid(), Guid(2, 22));
    EXPECT_EQ(copy->color.g, 0.5f);
    EXPECT_EQ(copy->color.a, 0.125f);
    EXPECT_FALSE(copy->visible);
    EXPECT_EQ(copy->fade, 0.3f);
    EXPECT_EQ(copy->lodBias, -1.5f);
    EXPECT_EQ(copy->forceLod, 2);
    EXPECT_TRUE(copy->propertyOverrides.IsEmpty());
    EXPECT_EQ(copy->overrideRevision, 0u);
}

TEST_P(MeshRecords, RereadingTheSameMeshKeepsItsBindingAndAnotherDropsIt)
{
    EmptyResources resources;
    std::unique_ptr<Scene> scene = MakeRenderScene();
    EntityHandle const entity = scene->CreateEntity(u8"m");
    MeshComponentManager& meshes = ManagerOf<MeshComponentManager>(*scene);
    MeshComponent& mesh = meshes.Add(entity);
    // Both functions work on the same component, so a read goes over live state, bindings
    // included, and not into a new record.
    auto write = [&](core::ISerializer& serializer) { meshes.WriteComponent(serializer, entity); };
    auto read = [&](core::ISerializer& serializer) { meshes.ReadComponent(serializer, entity); };
    mesh.mesh.SetGuid(Guid(1, 10));
    // Both records are taken before anything is bound. They differ only in the mesh GUID, (1, 10)
    // against (1, 11).
    std::string const same = WriteRecord(write, GetParam());
    mesh.mesh.SetGuid(Guid(1, 11));
    std::string const other = WriteRecord(write, GetParam());

    // Back to the GUID of the first record, so the next read brings the same reference that is
    // about to be bound.
    mesh.mesh.SetGuid(Guid(1, 10));
    meshes.ResolveEntityResources(entity, resources.Manager());
    ASSERT_TRUE(mesh.mesh.IsBound());
    ASSERT_EQ(ReadRecord(same, GetParam(), read), core::ErrorCode::Ok);
    EXPECT_TRUE(mesh.mesh.IsBound());
    // The GUID changes from (1, 10) to (1, 11). Keeping the old binding would leave the component
    // showing the mesh of the previous GUID.
    ASSERT_EQ(ReadRecord(other, GetParam(), read), core::ErrorCode::Ok);
    EXPECT_EQ(mesh.mesh.GetGuid(), Guid(1, 11));
    EXPECT_FALSE(mesh.mesh.IsBound()) << "unbound until the next resolve";
}

INSTANTIATE_TEST_SUITE_P(Encodings, MeshRecords, ::testing::Values(SceneStreamEncoding::Xml, SceneStreamEncoding::Binary),
                         EncodingName);

TEST(MeshResources, ResolveBindsEveryReferenceOfComponentsNotLeaving)
{
    EmptyResources resources;
    std::unique_ptr<Scene> scene = MakeRenderScene();
    MeshComponentManager& meshes = ManagerOf<MeshComponentManager>(*scene);
    EntityHandle const kept = scene->CreateEntity(u8"kept");
    EntityHandle const leaving = scene->CreateEntity(u8"leaving");
    for (EntityHandle entity : {kept, leaving})
    {
        MeshComponent& mesh = meshes.Add(entity);
        // The entity index goes into the GUIDs, so the two components never share a reference.
        mesh.mesh.SetGuid(Guid(1, entity.index));
        mesh.materials.PushBack(foundation::resource::Ref<foundation::materials::Material>(Guid(2, entity.index)));
        mesh.materials.PushBack({});
    }
    // Marking does not take the component out of the store: it is still found at index 1 below,
    // and resolving has to pass it over.
    meshes.MarkLeaving(leaving);
    meshes.ResolveResources(resources.Manager());
    // Components come in the order they were added, so index 0 is the kept entity and index 1 the
    // leaving one.
    MeshComponent const& bound = meshes.Components()[0];
    MeshComponent const& skipped = meshes.Components()[1];
    EXPECT_TRUE(bound.mesh.IsBound());
    EXPECT_TRUE(bound.materials[0].IsBound());
    EXPECT_FALSE(bound.materials[1].IsBound()) << "a nil GUID leaves the slot unbound";
    EXPECT_FALSE(skipped.mesh.IsBound());
    EXPECT_FALSE(skipped.materials[0].IsBound());

    // Collected while the leaving component's GUIDs are still unbound, so an empty result shows
    // that resource references are left out whatever their state.
    core::Array<Guid> unbound;
    meshes.CollectUnboundReferences(unbound);
    EXPECT_TRUE(unbound.IsEmpty()) << "resource references are not scene references";
}

// The record is over-aligned for the frame's walk; the store's array must
// honour that through growth and the swap that fills a removed slot.
TEST(MeshStore, EveryRecordStaysAlignedThroughGrowthAndRemoval)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    MeshComponentManager& meshes = ManagerOf<MeshComponentManager>(*scene);
    // ASSERT needs a function returning void, and a failure leaves only this lambda; the test
    // itself goes on.
    auto const expectAligned = [&meshes](char const* when)
    {
        for (MeshComponent const& mesh : meshes.Components())
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(&mesh) % alignof(MeshComponent), 0u) << when;
    };
    std::vector<EntityHandle> entities;
    // The check runs after every Add, so a badly aligned array is caught at whichever size the
    // store grows.
    for (int i = 0; i < 40; ++i)
    {
        entities.push_back(scene->CreateEntity(u8"m"));
        // The fade serves as a label: record i holds the value i, which shows below whether the
        // right data moved.
        meshes.Add(entities.back()).fade = static_cast<float>(i);
        expectAligned("after growth");
    }
    // With 40 records, removing entity 3 moves the last one, 39, into index 3. Removing entity 0
    // then moves the new last one, 38, into index 0. These are the two records looked up below.
    meshes.RemoveComponent(entities[3]);
    meshes.RemoveComponent(entities[0]);
    expectAligned("after removal");
    ASSERT_NE(meshes.Get(entities[39]), nullptr);
    EXPECT_EQ(meshes.Get(entities[39])->fade, 39.0f) << "the last record moved into a hole keeps its values";
    EXPECT_EQ(meshes.Get(entities[38])->fade, 38.0f);
}

// A scene of unit boxes (-1..1) on entities placed by the test.
class MeshQueries : public ::testing::Test
{
protected:
    // Some tests call this again inside a loop to start from an empty scene. The old scene goes
    // with it, so entity handles from before the call must not be used afterwards.
    void SetUp() override
    {
        scene = MakeRenderScene();
        box = MakeBox({-1, -1, -1}, {1, 1, 1});
    }

    // The mesh is set directly, so no resource manager is needed to resolve it. The ray tests cast
    // right after placing, with no UpdateTransforms in between, so the query has to see the new
    // placement by itself.
    EntityHandle Place(Float3 position, Float3 scale = {1, 1, 1}, core::Quaternion rotation = core::Quaternion::Identity)
    {
        EntityHandle const entity = scene->CreateEntity(u8"box");
        scene->SetLocalTransform(entity, core::Transform(position, rotation, scale));
        ManagerOf<MeshComponentManager>(*scene).Add(entity).mesh.SetDirect(box);
        return entity;
    }

    MeshComponentManager& Meshes() { return ManagerOf<MeshComponentManager>(*scene); }

    // The direction is passed on as given, not normalised, so maxDistance and the hit's distance
    // count in lengths of that direction. The empty default filter lets every entity through.
    bool Cast(Float3 origin, Float3 direction, float maxDistance, fscene::SceneSurfaceHit& hit,
              core::Function<bool(EntityHandle)> const& filter = {})
    {
        fscene::ISceneSurfaceQuery* query = Meshes().AsSurfaceQuery();
        return query->RaycastSurface(*scene, origin, direction, maxDistance, filter, hit);
    }

    std::unique_ptr<Scene> scene;
    // Shared by every component that Place makes. A test that needs other bounds or other
    // triangles gives the component a mesh of its own and leaves this one alone.
    core::RefPtr<foundation::geometry::StaticMesh> box;
};

TEST_F(MeshQueries, BoundsFollowTheWorldMatrixAndNeedAResolvedValidMesh)
{
    float const angle = std::numbers::pi_v<float> / 4.0f;
    // An eighth of a turn about z puts the corners of the square at sqrt(2) from the centre, so x
    // spans 3 - 1.414 to 3 + 1.414. The z axis is not affected by the turn and only shows the
    // scale of 2.
    EntityHandle const turned = Place({3, 0, 0}, {1, 1, 2}, core::Quaternion::FromAxisAngle({0, 0, 1}, angle));
    // Brings the world matrix up to date with the placement before the bounds are asked for.
    scene->UpdateTransforms();
    core::AABB bounds;
    ASSERT_TRUE(Meshes().AsEntityBounds()->EntityBounds(*scene, turned, bounds));
    float const half = std::sqrt(2.0f);
    EXPECT_NEAR(bounds.min.x, 3.0f - half, 1e-5f);
    EXPECT_NEAR(bounds.max.x, 3.0f + half, 1e-5f);
    EXPECT_NEAR(bounds.max.y, half, 1e-5f);
    EXPECT_NEAR(bounds.max.z, 2.0f, 1e-5f);

    scene->SetActive(turned, false);
    ManagerOf<MeshComponentManager>(*scene).Get(turned)->visible = false;
    EXPECT_TRUE(Meshes().EntityBounds(*scene, turned, bounds)) << "activity and visibility play no part";

    EntityHandle const empty = scene->CreateEntity(u8"empty");
    EXPECT_FALSE(Meshes().EntityBounds(*scene, empty, bounds)) << "no component";
    // The component now has a reference but no mesh behind it, so there is no box to transform.
    Meshes().Add(empty).mesh.SetGuid(Guid(5, 5));
    EXPECT_FALSE(Meshes().EntityBounds(*scene, empty, bounds)) << "a mesh still loading";
    core::RefPtr<foundation::geometry::StaticMesh> unbounded = MakeBox({0, 0, 0}, {1, 1, 1});
    // The triangles are still there; only the box is empty. The query has to answer false and not
    // carry an empty box into the world.
    unbounded->bounds = core::AABB::Empty();
    Meshes().Get(empty)->mesh.SetDirect(unbounded);
    EXPECT_FALSE(Meshes().EntityBounds(*scene, empty, bounds)) << "an invalid box";
}

TEST_F(MeshQueries, RayCastEdgeCases)
{
    EntityHandle const front = Place({0, 0, 0});
    fscene::SceneSurfaceHit hit;

    // The front face lies at z = 1, so from z = 5 the hit is at 4. The limit is exclusive: 4.0
    // misses and 4.01 hits.
    EXPECT_FALSE(Cast({0, 0, 5}, {0, 0, -1}, 4.0f, hit)) << "a hit exactly at the limit is not reported";
    ASSERT_TRUE(Cast({0, 0, 5}, {0, 0, -1}, 4.01f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 4.0f);
    EXPECT_EQ(hit.entity, front);

    // The origin lies on the front face itself, so a distance of exactly 0 must count as a hit.
    ASSERT_TRUE(Cast({0.5f, 0.25f, 1}, {0, 0, -1}, 10.0f, hit)) << "a hit at parameter 0";
    EXPECT_EQ(hit.distance, 0.0f);

    // From the centre the ray meets the face at z = -1 from behind, at distance 1. Skipping back
    // faces would lose this hit.
    ASSERT_TRUE(Cast({0, 0, 0}, {0, 0, -1}, 10.0f, hit)) << "a ray from inside the box still meets its faces";
    EXPECT_FLOAT_EQ(hit.distance, 1.0f);

    // The y direction is 0, so the slab gives no entry or exit distance. The origin's y of 5 lies
    // outside -1 to 1, and that alone must rule the box out.
    EXPECT_FALSE(Cast({0, 5, 5}, {0, 0, -1}, 100.0f, hit)) << "parallel, outside the y slab";

    MeshComponent& mesh = *Meshes().Get(front);
    mesh.visible = false;
    mesh.fade = 1.0f;
    EXPECT_TRUE(Cast({0, 0, 5}, {0, 0, -1}, 100.0f, hit)) << "invisible and faded meshes are hit";

    scene->SetActive(front, false);
    EXPECT_FALSE(Cast({0, 0, 5}, {0, 0, -1}, 100.0f, hit)) << "its own flag is off";
    scene->SetActive(front, true);
    EntityHandle const parent = scene->CreateEntity(u8"parent");
    // The parent has the default transform, so the box stays where it was and only the active flag
    // is being tested.
    scene->SetParent(front, parent);
    scene->SetActive(parent, false);
    EXPECT_TRUE(Cast({0, 0, 5}, {0, 0, -1}, 100.0f, hit)) << "an inactive parent is not consulted";

    // The entity's own flag is on again at this point, so the miss comes from the empty mesh
    // alone.
    mesh.mesh.SetDirect(core::MakeRef<foundation::geometry::StaticMesh>(core::DefaultAllocator()));
    EXPECT_FALSE(Cast({0, 0, 5}, {0, 0, -1}, 100.0f, hit)) << "a mesh without positions";
}

TEST_F(MeshQueries, TheBoxIsTestedBeforeTheTrianglesUnlessItIsInvalid)
{
    EntityHandle const entity = Place({0, 0, 0});
    fscene::SceneSurfaceHit hit;
    // Bounds smaller than the triangles: a ray the box does not admit misses.
    core::RefPtr<foundation::geometry::StaticMesh> narrow = MakeBox({-1, -1, -1}, {1, 1, 1});
    // The box now ends at y = 0.5 while the triangles still reach y = 1. A ray at y = 0.8 would
    // meet a triangle but must be turned away by the box.
    narrow->bounds = core::AABB({-1, -1, -1}, {1, 0.5f, 1});
    Meshes().Get(entity)->mesh.SetDirect(narrow);
    EXPECT_FALSE(Cast({0, 0.8f, 5}, {0, 0, -1}, 100.0f, hit));
    // The slight y slope makes this ray not parallel to the slab, so distances are worked out. It
    // is within y up to 0.5 only before parameter -3000, and within z from 4 to 6, so the two
    // ranges never overlap.
    EXPECT_FALSE(Cast({0, 0.8f, 5}, {0, 0.0001f, -1}, 100.0f, hit)) << "the slabs leave no interval";
    EXPECT_TRUE(Cast({0, 0.4f, 5}, {0, 0, -1}, 100.0f, hit));
    // The bounds query answers false for an empty box, but the ray cast goes straight on to the
    // triangles.
    narrow->bounds = core::AABB::Empty();
    EXPECT_TRUE(Cast({0, 0.8f, 5}, {0, 0, -1}, 100.0f, hit)) << "no valid box, no box test";
}

TEST_F(MeshQueries, NearestHitWinsAndTiesKeepTheEarlierComponent)
{
    // The far box is added first, so a cast that took the first component it met, and not the
    // nearest, would return this one.
    EntityHandle const far = Place({0, 0, -10});
    EntityHandle const first = Place({0, 0, 0});
    // Same place as the previous box, so both are hit at exactly 4. An equal distance must not
    // replace the hit already held.
    EntityHandle const twin = Place({0, 0, 0});
    fscene::SceneSurfaceHit hit;
    ASSERT_TRUE(Cast({0, 0, 5}, {0, 0, -1}, 100.0f, hit));
    EXPECT_EQ(hit.entity, first);

    ASSERT_TRUE(Cast({0, 0, 5}, {0, 0, -1}, 100.0f, hit, [&](EntityHandle e) { return !(e == first); }));
    EXPECT_EQ(hit.entity, twin) << "the filter passes the first over";
    ASSERT_TRUE(Cast({0, 0, 5}, {0, 0, -1}, 100.0f, hit, [&](EntityHandle e) { return e == far; }));
    EXPECT_EQ(hit.entity, far);
    // The far box's front face is at z = -9, which is 14 from z = 5. The two nearer boxes must not
    // shorten the search once the filter has refused them.
    EXPECT_FLOAT_EQ(hit.distance, 14.0f);

    // The component is still in the store, ahead of its twin, so without the skip it would win the
    // tie again.
    Meshes().MarkLeaving(first);
    ASSERT_TRUE(Cast({0, 0, 5}, {0, 0, -1}, 100.0f, hit));
    EXPECT_EQ(hit.entity, twin) << "components leaving the scene are skipped";
}

TEST_F(MeshQueries, HitsAreInWorldSpace)
{
    // Scaled by 2 about z = -10, the front face lies at z = -8, which is 8 from the origin's z of
    // 0. A distance left in the mesh's own space would be half of that.
    EntityHandle const scaled = Place({0, 0, -10}, {2, 2, 2});
    fscene::SceneSurfaceHit hit;
    ASSERT_TRUE(Cast({0.5f, 0.3f, 0}, {0, 0, -1}, 100.0f, hit));
    EXPECT_EQ(hit.entity, scaled);
    EXPECT_FLOAT_EQ(hit.distance, 8.0f);
    EXPECT_NEAR(hit.position.x, 0.5f, 1e-5f);
    EXPECT_NEAR(hit.position.y, 0.3f, 1e-5f);
    EXPECT_NEAR(hit.position.z, -8.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-6f);
    // The nearest vertex is given in world space too: the mesh corner (1, 1, 1) scaled by 2 and
    // moved by -10 in z is (2, 2, -8).
    EXPECT_NEAR(hit.nearestVertex.x, 2.0f, 1e-5f);
    EXPECT_NEAR(hit.nearestVertex.y, 2.0f, 1e-5f);
    EXPECT_NEAR(hit.nearestVertex.z, -8.0f, 1e-5f);

    // A direction of length 2 measures in its own units.
    ASSERT_TRUE(Cast({0.5f, 0.3f, 0}, {0, 0, -2}, 100.0f, hit));
    // The face is 8 world units away and each unit of distance now covers 2 of them, so the result
    // is 4.
    EXPECT_FLOAT_EQ(hit.distance, 4.0f);

    // Turned a quarter about Y: the face that looked along +z now looks along +x,
    // and the squashed x axis leaves the normal a unit vector.
    scene->SetLocalTransform(scaled, core::Transform({0, 0, 0}, core::Quaternion::FromAxisAngle(
                                                                     {0, 1, 0}, std::numbers::pi_v<float> / 2.0f),
                                                     {1, 1, 0.25f}));
    // The mesh's z half-size of 1, scaled to 0.25, now lies along world x. The ray from x = 5
    // meets the face at x = 0.25 after 4.75.
    ASSERT_TRUE(Cast({5, 0.1f, 0.1f}, {-1, 0, 0}, 100.0f, hit));
    EXPECT_NEAR(hit.distance, 4.75f, 1e-5f);
    EXPECT_NEAR(hit.normal.x, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.z, 0.0f, 1e-5f);
}

// Models kept in centimetres sit at a scale of 0.01 and below: their world
// matrices are far from singular, so a ray meets the box where its scaled
// faces are (the face at z = 10 + s, hit from z = 20 along -z).
TEST_F(MeshQueries, SmallUniformScalesAreHitWhereTheScaledFacesAre)
{
    for (float const s : {0.5f, 0.02f, 0.01f, 0.005f, 0.001f})
    {
        // Starts each scale with an empty scene, so the box of the previous scale cannot be hit in
        // place of this one.
        SetUp();
        EntityHandle const small = Place({0, 0, 10}, {s, s, s});
        fscene::SceneSurfaceHit hit;
        // The offsets shrink with the box and so stay inside its face, whose half-size is s. At s
        // = 0.01 the ray runs at x = 0.003 and the face is at z = 10.01, a distance of 9.99.
        ASSERT_TRUE(Cast({0.3f * s, -0.2f * s, 20}, {0, 0, -1}, 100.0f, hit)) << "scale " << s;
        EXPECT_EQ(hit.entity, small) << "scale " << s;
        EXPECT_NEAR(hit.distance, 10.0f - s, 1e-4f) << "scale " << s;
        // The tolerance is tighter for x than for z because x stays near 0, while z is near 10,
        // where neighbouring floats lie about 1e-6 apart.
        EXPECT_NEAR(hit.position.x, 0.3f * s, 1e-6f) << "scale " << s;
        EXPECT_NEAR(hit.position.z, 10.0f + s, 1e-4f) << "scale " << s;
        EXPECT_NEAR(hit.normal.z, 1.0f, 1e-5f) << "scale " << s;
        // Beside the box by twice its half-size: nothing there.
        EXPECT_FALSE(Cast({2.0f * s, 0, 20}, {0, 0, -1}, 100.0f, hit)) << "scale " << s;
    }
}

// The surface ray cast against a brute-force one in double: every box's
// triangles carried into the world by its position, rotation and scale,
// each met by the ray in world space, the nearest kept.
TEST_F(MeshQueries, RayCastsAgreeWithWorldSpaceTrianglesInDouble)
{
    // A plain double vector keeps the reference's rounding far below that of the float code under
    // test, and keeps it independent of the engine's own maths.
    struct D3
    {
        double x, y, z;
    };
    auto const sub = [](D3 a, D3 b) { return D3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto const dot = [](D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto const cross = [](D3 a, D3 b) {
        return D3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // q (v, 0) q* for a unit q.
    auto const rotate = [&](core::Quaternion q, D3 v)
    {
        D3 const u{q.x, q.y, q.z};
        double const w = q.w;
        D3 const t = cross(u, v);
        D3 const t2{2 * t.x, 2 * t.y, 2 * t.z};
        D3 const c = cross(u, t2);
        return D3{v.x + w * t2.x + c.x, v.y + w * t2.y + c.y, v.z + w * t2.z + c.z};
    };

    // The fixed seed repeats the same layouts on every run with one standard library. The
    // distributions may give other values with another library, so the totals at the end are
    // checked only as lower bounds.
    std::mt19937 random(606u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Scales stay well above 0, so every world matrix can be inverted, and they differ per axis,
    // which a normal has to take into account.
    std::uniform_real_distribution<float> scale(0.3f, 3.0f);
    std::normal_distribution<float> normal;
    int hits = 0;
    int misses = 0;
    // 20 layouts of 60 rays make 1200 casts, less those passed over as too close to call.
    for (int layout = 0; layout < 20; ++layout)
    {
        SetUp();
        struct Placed
        {
            EntityHandle entity;
            Float3 position;
            core::Quaternion rotation;
            Float3 scale;
        };
        std::vector<Placed> placed;
        for (int b = 0; b < 6; ++b)
        {
            // Four normal values, normalised, give a rotation with no preferred axis. rotate
            // depends on this unit length.
            Placed p{{},
                     {unit(random) * 8.0f, unit(random) * 8.0f, unit(random) * 8.0f},
                     core::Normalized(core::Quaternion{normal(random), normal(random), normal(random), normal(random)}),
                     {scale(random), scale(random), scale(random)}};
            p.entity = Place(p.position, p.scale, p.rotation);
            placed.push_back(p);
        }
        for (int ray = 0; ray < 60; ++ray)
        {
            Float3 const origin(unit(random) * 15.0f, unit(random) * 15.0f, unit(random) * 15.0f);
            // With 60 rays and 6 boxes, each box is aimed at ten times per layout.
            Placed const& aim = placed[std::size_t(ray) % placed.size()];
            Float3 const towards = aim.position + Float3(unit(random), unit(random), unit(random)) * 2.0f;
            // The full vector to the target is scaled by 0.5 to 1, so the target lies at parameter
            // 1 to 2 and the direction is seldom of unit length. The limit below runs from 0.2 to
            // 1.8 in the same units, so it falls on both sides of the hits.
            Float3 const direction = (towards - origin) * (0.5f + 0.5f * std::fabs(unit(random)));
            // Short limits as well, so that some rays stop before any box.
            float const maxDistance = 0.2f + 1.6f * std::fabs(unit(random));

            // The reference: the nearest crossing and the next one (crossings
            // within rounding of an edge count only as the next one).
            double best = 1e30, second = 1e30, incidence = 1.0;
            int bestBox = -1;
            D3 bestNormal{}, bestCorners[3];
            D3 const o{origin.x, origin.y, origin.z}, d{direction.x, direction.y, direction.z};
            for (std::size_t b = 0; b < placed.size(); ++b)
            {
                // Scale first, then rotation, then position. Scaling after the rotation would
                // stretch the box along the world's axes and not its own.
                auto const toWorld = [&](Float3 p)
                {
                    D3 const r =
                        rotate(placed[b].rotation, {p.x * double(placed[b].scale.x), p.y * double(placed[b].scale.y),
                                                    p.z * double(placed[b].scale.z)});
                    return D3{r.x + placed[b].position.x, r.y + placed[b].position.y, r.z + placed[b].position.z};
                };
                for (u32 t = 0; t < box->TriangleCount(); ++t)
                {
                    D3 const p0 = toWorld(box->vertices[box->Corner(t, 0)].position);
                    D3 const p1 = toWorld(box->vertices[box->Corner(t, 1)].position);
                    D3 const p2 = toWorld(box->vertices[box->Corner(t, 2)].position);
                    // Left unnormalised. Its length is twice the triangle's area, so the value
                    // named area below is the square of that length.
                    D3 const n = cross(sub(p1, p0), sub(p2, p0));
                    // The sign tells which side the ray comes from. Both signs are accepted, since
                    // the cast meets faces from behind as well; only 0, a ray parallel to the
                    // plane, has no crossing.
                    double const denom = dot(n, d);
                    if (denom == 0.0)
                        continue;
                    double const at = dot(n, sub(p0, o)) / denom;
                    D3 const q{o.x + d.x * at, o.y + d.y * at, o.z + d.z * at};
                    double const area = dot(n, n);
                    // b1 and b2 are the barycentric weights of p1 and p2, and p0 has the
                    // remainder. At p1 itself they are 1 and 0; outside the triangle at least one
                    // of the three is negative, so the smallest tells how far inside the point
                    // lies.
                    double const b1 = dot(cross(sub(q, p0), sub(p2, p0)), n) / area;
                    double const b2 = dot(cross(sub(p1, p0), sub(q, p0)), n) / area;
                    double const inside = std::min({1.0 - b1 - b2, b1, b2});
                    if (inside < -1e-3 || at < 0.0)
                        continue;
                    // This also takes in rays through the diagonal shared by two triangles of one
                    // face. When such a crossing is nearer than best, second falls below best, the
                    // difference turns negative and the ray is passed over.
                    if (inside < 1e-3)
                    {
                        // On an edge: the nearer side of the ambiguity.
                        second = std::min(second, at);
                        continue;
                    }
                    if (at < best)
                    {
                        // The old best has to be kept as second before it is overwritten.
                        // Crossings at 3, 2 and 2.5 in that order leave best at 2, with second
                        // going from 3 to 2.5.
                        second = std::min(second, best);
                        best = at;
                        bestBox = int(b);
                        // The absolute cosine between the ray and the normal: 1 for a head-on hit,
                        // near 0 for a grazing one.
                        incidence = std::fabs(denom) / std::sqrt(area * dot(d, d));
                        double const length = std::sqrt(area);
                        // The expected normal always faces against the ray. A ray that runs along
                        // n meets the triangle from behind, so n is flipped.
                        double const facing = denom > 0.0 ? -1.0 : 1.0;
                        bestNormal = {facing * n.x / length, facing * n.y / length, facing * n.z / length};
                        bestCorners[0] = p0, bestCorners[1] = p1, bestCorners[2] = p2;
                    }
                    else
                        second = std::min(second, at);
                }
            }
            // Near the limit, near another crossing or near an edge either
            // answer holds; a grazing crossing moves far for a small change.
            if (std::fabs(best - maxDistance) < 1e-3 || second - best < 1e-3 || incidence < 0.05)
                continue;

            // A ray that met no triangle does not get here: best and second are both still 1e30,
            // so their difference is 0. Every ray from here on has a clear nearest crossing, and a
            // miss means that its limit ends before it.
            fscene::SceneSurfaceHit hit;
            bool const got = Cast(origin, direction, maxDistance, hit);
            // This has to stop the test on a mismatch: past it, got also vouches that bestBox is a
            // real index and no longer -1.
            ASSERT_EQ(got, best < maxDistance) << "layout " << layout << " ray " << ray;
            if (!got)
            {
                ++misses;
                continue;
            }
            ++hits;
            EXPECT_EQ(hit.entity, placed[std::size_t(bestBox)].entity) << "layout " << layout << " ray " << ray;
            // Float rounding grows with the size of the coordinates, so the tolerances grow with
            // the origin's distance from the world origin plus a fixed margin. With reach 40 and
            // incidence 0.5 the distance may be off by 1e-5 * 40 / 0.5 = 0.0008.
            double const reach = std::sqrt(dot(o, o)) + 30.0;
            EXPECT_NEAR(hit.distance, best, 1e-5 * reach / incidence) << "layout " << layout << " ray " << ray;
            EXPECT_NEAR(hit.position.x, o.x + d.x * best, 1e-4 * reach / incidence);
            EXPECT_NEAR(hit.position.y, o.y + d.y * best, 1e-4 * reach / incidence);
            EXPECT_NEAR(hit.position.z, o.z + d.z * best, 1e-4 * reach / incidence);
            // A normal does not depend on where along the ray the face is met, so its tolerance
            // uses neither reach nor incidence.
            EXPECT_NEAR(hit.normal.x, bestNormal.x, 1e-4) << "layout " << layout << " ray " << ray;
            EXPECT_NEAR(hit.normal.y, bestNormal.y, 1e-4) << "layout " << layout << " ray " << ray;
            EXPECT_NEAR(hit.normal.z, bestNormal.z, 1e-4) << "layout " << layout << " ray " << ray;
            D3 const at{o.x + d.x * best, o.y + d.y * best, o.z + d.z * best};
            // Only the corners of the triangle that was hit are candidates, not those of the whole
            // box. Squared distances are enough for the comparison.
            D3 nearest = bestCorners[0];
            for (D3 const& corner : bestCorners)
                if (dot(sub(corner, at), sub(corner, at)) < dot(sub(nearest, at), sub(nearest, at)))
                    nearest = corner;
            // Corners stay put when the hit point shifts a little, so incidence is left out here.
            EXPECT_NEAR(hit.nearestVertex.x, nearest.x, 1e-4 * reach);
            EXPECT_NEAR(hit.nearestVertex.y, nearest.y, 1e-4 * reach);
            EXPECT_NEAR(hit.nearestVertex.z, nearest.z, 1e-4 * reach);
        }
    }
    // These floors keep the test from passing with little checked, for instance if a change made
    // most rays fall under the rule that passes them over.
    EXPECT_GT(hits, 200);
    EXPECT_GT(misses, 100);
}

} // namespace
} // namespace engine::render::testing
