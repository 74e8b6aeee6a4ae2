// Instanced meshes: the instance edits and their revision, the one material
// slot, the revision raised by every read, the cached bounds, and the member
// component.
#include "Support/RenderWorld.h"

#include <gtest/gtest.h>
#include <functional>

namespace engine::render::testing
{
namespace
{

using core::Float4x4;
using core::Guid;
using fscene::EntityHandle;
using fscene::Scene;

// Only the x translation differs from identity, so matrices made from different x values compare
// unequal and a test can tell which instance it is looking at.
Float4x4 Moved(float x)
{
    Float4x4 m = Float4x4::Identity();
    m.m[12] = x;
    return m;
}

TEST(InstancedMesh, EditsRaiseTheRevisionOnlyWhenTheyChangeSomething)
{
    struct Case
    {
        char const* what;
        std::function<void(InstancedMeshComponent&)> edit;
        core::u32 count;
        core::u32 revision;
    };
    // The SetInstances case captures this array by reference, so it has to stay alive until the
    // loop over the table is done.
    Float4x4 const two[] = {Moved(1), Moved(2)};
    // A new component already holds one instance at revision 1, which the Reserve row shows by
    // ending at 1 and 1. From there Add gives two instances at revision 2 and Clear gives none at
    // revision 2. SetInstance at Count uses index 1, one past the end: it neither grows the array
    // nor counts as an edit.
    Case const cases[] = {
        {"Add", [](InstancedMeshComponent& c) { c.Add(Moved(3)); }, 2, 2},
        {"SetInstances", [&](InstancedMeshComponent& c) { c.SetInstances({two, 2}); }, 2, 2},
        {"SetInstances empty", [](InstancedMeshComponent& c) { c.SetInstances({}); }, 0, 2},
        {"SetInstance in range", [](InstancedMeshComponent& c) { c.SetInstance(0, Moved(4)); }, 1, 2},
        {"SetInstance at Count", [](InstancedMeshComponent& c) { c.SetInstance(c.Count(), Moved(4)); }, 1, 1},
        {"Reserve", [](InstancedMeshComponent& c) { c.Reserve(64); }, 1, 1},
        {"Clear", [](InstancedMeshComponent& c) { c.Clear(); }, 0, 2},
    };
    for (Case const& item : cases)
    {
        // Each row needs its own component, since the expected revision covers exactly one edit.
        InstancedMeshComponent set;
        item.edit(set);
        EXPECT_EQ(set.Count(), item.count) << item.what;
        EXPECT_EQ(set.instanceRevision, item.revision) << item.what;
    }
    InstancedMeshComponent set;
    set.SetInstances({two, 2});
    set.SetInstance(1, Moved(9));
    EXPECT_EQ(set.instances[0], Moved(1));
    EXPECT_EQ(set.instances[1], Moved(9));
}

TEST(InstancedMesh, SetMaterialKeepsTheFirstSlotsReference)
{
    EmptyResources resources;
    InstancedMeshComponent set;
    // Distinct GUIDs show which of the three slots survives SetMaterial.
    for (core::u64 i = 1; i <= 3; ++i)
        set.materials.PushBack(foundation::resource::Ref<foundation::materials::Material>(Guid(4, i)));
    // Only the first slot is bound, so a binding found after SetMaterial can only be the one made
    // here.
    set.materials[0].Bind(resources.Manager());
    core::RefPtr<foundation::materials::Material> const material =
        core::MakeRef<foundation::materials::Material>(core::DefaultAllocator());
    set.SetMaterial(material);
    ASSERT_EQ(set.materials.Size(), 1u);
    EXPECT_EQ(set.materials[0].GetGuid(), Guid(4, 1));
    EXPECT_TRUE(set.materials[0].IsBound());
    EXPECT_EQ(set.materials[0].Get(), material.Get()) << "the given material takes precedence";
    set.SetMaterial({});
    // Direct is read here and not Get, because the slot is still bound and its handle takes over
    // once the direct material is null.
    EXPECT_EQ(set.materials[0].Direct().Get(), nullptr);
    EXPECT_TRUE(set.materials[0].IsBound()) << "null lets the handle resolve the slot again";

    // With no slot to start from, SetMaterial has to make one, and there is no earlier GUID for it
    // to keep.
    InstancedMeshComponent bare;
    bare.SetMaterial(material);
    ASSERT_EQ(bare.materials.Size(), 1u);
    EXPECT_TRUE(bare.materials[0].GetGuid().IsNil());
}

TEST(InstancedMesh, EveryReadRaisesTheRevisionEvenForEqualData)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    EntityHandle const entity = scene->CreateEntity(u8"set");
    InstancedMeshComponentManager& sets = ManagerOf<InstancedMeshComponentManager>(*scene);
    InstancedMeshComponent& set = sets.Add(entity);
    for (SceneStreamEncoding encoding : {SceneStreamEncoding::Xml, SceneStreamEncoding::Binary})
    {
        // The record is written from the same component it is read back into, so the data is equal
        // and a higher revision can only come from the read itself.
        std::string const bytes =
            WriteRecord([&](core::ISerializer& serializer) { sets.WriteComponent(serializer, entity); }, encoding);
        core::u32 const before = set.instanceRevision;
        ASSERT_EQ(ReadRecord(bytes, encoding,
                             [&](core::ISerializer& serializer) { sets.ReadComponent(serializer, entity); }),
                  core::ErrorCode::Ok);
        EXPECT_EQ(set.instanceRevision, before + 1);
        // The stored instance replaces the one already held; appending would give 2 after the
        // first pass.
        EXPECT_EQ(set.Count(), 1u);
    }
}

TEST(InstancedMesh, BoundsAreTheCachedSphereWhileInstancesExist)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    InstancedMeshComponentManager& sets = ManagerOf<InstancedMeshComponentManager>(*scene);
    EntityHandle const entity = scene->CreateEntity(u8"set");
    core::AABB bounds;
    EXPECT_FALSE(sets.EntityBounds(*scene, entity, bounds)) << "no component";
    InstancedMeshComponent& set = sets.Add(entity);
    // The one instance of a new component is not enough: the sphere has to be filled in as well.
    EXPECT_FALSE(sets.EntityBounds(*scene, entity, bounds)) << "nothing extracted yet";
    // Stands in for extraction. The box is the centre minus and plus the radius: (1, 2, 3) with
    // radius 2 gives (-1, 0, 1) to (3, 4, 5).
    set.boundsCenter = {1, 2, 3};
    set.boundsRadius = 2;
    scene->SetActive(entity, false);
    set.visible = false;
    ASSERT_TRUE(sets.AsEntityBounds()->EntityBounds(*scene, entity, bounds)) << "visibility and activity play no part";
    EXPECT_EQ(bounds.min, core::Float3(-1, 0, 1));
    EXPECT_EQ(bounds.max, core::Float3(3, 4, 5));
    set.Clear();
    EXPECT_FALSE(sets.EntityBounds(*scene, entity, bounds)) << "members alone give no bounds";
}

TEST(InstancedMesh, MovingComponentsCarriesTheCaches)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    InstancedMeshComponentManager& sets = ManagerOf<InstancedMeshComponentManager>(*scene);
    EntityHandle const first = scene->CreateEntity(u8"first");
    EntityHandle const second = scene->CreateEntity(u8"second");
    sets.Add(first);
    // This reference points into the manager's storage, so it is taken after the last Add and not
    // used again once RemoveComponent has run.
    InstancedMeshComponent& moved = sets.Add(second);
    moved.worldInstances.PushBack(Moved(5));
    moved.cachedRevision = 7;
    moved.boundsRadius = 3;
    moved.combinedClips.PushBack(2);
    core::Float4x4 const palette[2] = {Moved(1), Moved(2)};
    moved.skinningPalette = palette;
    // Removing the first record makes the second one move into its place, so every cache set above
    // has to travel with it.
    sets.RemoveComponent(first);
    InstancedMeshComponent const* kept = sets.Get(second);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->worldInstances.Size(), 1u);
    EXPECT_EQ(kept->worldInstances[0], Moved(5));
    EXPECT_EQ(kept->cachedRevision, 7u);
    EXPECT_EQ(kept->boundsRadius, 3.0f);
    ASSERT_EQ(kept->combinedClips.Size(), 1u);
    // This compares addresses, not matrices: the moved record must still point at the array above.
    EXPECT_EQ(kept->skinningPalette, palette);
}

TEST(InstanceMember, RoundTripsItsTargetClipAndTintInBothEncodings)
{
    for (SceneStreamEncoding encoding : {SceneStreamEncoding::Xml, SceneStreamEncoding::Binary})
    {
        std::unique_ptr<Scene> scene = MakeRenderScene();
        // The fixed GUID lets the member name this entity and lets the test find it again in the
        // scene that was read.
        EntityHandle const self = scene->CreateEntity(Guid(8, 1), u8"self");
        ManagerOf<InstancedMeshComponentManager>(*scene).Add(self);
        InstanceMemberComponent& member = ManagerOf<InstanceMemberComponentManager>(*scene).Add(self);
        member.instancedMesh = fscene::EntityRef(Guid(8, 1));
        member.clip = 3;
        member.tint = {0.5f, 0.25f, 1, 1};
        std::unique_ptr<Scene> read = RoundTrip(*scene, encoding);
        InstanceMemberComponent const* copy =
            ManagerOf<InstanceMemberComponentManager>(*read).Get(read->FindEntity(Guid(8, 1)));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->instancedMesh.Id(), Guid(8, 1)) << "a member may name its own entity";
        EXPECT_EQ(copy->clip, 3u);
        EXPECT_EQ(copy->tint.g, 0.25f);
    }
}

} // namespace
} // namespace engine::render::testing
