// Extraction of instanced meshes and the instance members that join them
// into multi-mesh records.
#include "Engine/Render/Extract.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Support/ExtractionWorld.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace engine::render::testing
{
namespace
{

using core::Float3;
using core::Float4x4;
using foundation::render::MultiMeshRenderData;
using fscene::EntityHandle;
using fscene::Scene;

// Elements 12 to 14 of the matrix hold the translation, which is why the tests read an instance's
// position back from m[12] and m[13].
Float4x4 Translation(Float3 offset)
{
    Float4x4 m = Float4x4::Identity();
    m.m[12] = offset.x;
    m.m[13] = offset.y;
    m.m[14] = offset.z;
    return m;
}

// Holds a scene with one instanced set, whose entity is kept in `entity`. AddSet must run before
// Set, AddMember or Extract, since they work on that entity or expect its record.
class InstancedExtraction : public ::testing::Test
{
protected:
    // Instances stand 10 apart on x, so a count of 3 puts them at 0, 10 and 20. A count of 0 gives
    // a set that has a mesh but nothing of its own to draw.
    InstancedMeshComponent& AddSet(core::u32 instances, core::Transform const& transform = {})
    {
        entity = PlacedEntity(*scene, transform);
        InstancedMeshComponent& set = ManagerOf<InstancedMeshComponentManager>(*scene).Add(entity);
        set.mesh.SetDirect(box);
        std::vector<Float4x4> transforms;
        for (core::u32 i = 0; i < instances; ++i)
            transforms.push_back(Translation({float(i) * 10.0f, 0, 0}));
        set.SetInstances({transforms.data(), transforms.size()});
        return set;
    }
    // Looks the component up on each call, so it stays right after a test has replaced the scene
    // and called AddSet again.
    InstancedMeshComponent& Set() { return *ManagerOf<InstancedMeshComponentManager>(*scene).Get(entity); }

    // The member names its set by entity id, not by handle or pointer. Tests overwrite that id to
    // detach a member.
    InstanceMemberComponent& AddMember(Float3 position, core::u32 clip, core::Color tint = {1, 1, 1, 1})
    {
        core::Transform placed;
        placed.position = position;
        EntityHandle const member = PlacedEntity(*scene, placed);
        InstanceMemberComponent& component = ManagerOf<InstanceMemberComponentManager>(*scene).Add(member);
        component.instancedMesh.SetId(scene->GetEntityId(entity));
        component.clip = clip;
        component.tint = tint;
        return component;
    }

    // The returned record belongs to `extracted`, which the next call resets. A value to be
    // compared across calls, such as a revision, has to be copied out first.
    MultiMeshRenderData const& Extract()
    {
        extracted.Reset();
        ExtractInstancedMeshesInto(*scene, extracted);
        // The fatal ASSERT macros return without a value, so a function that returns a reference
        // has to report with ADD_FAILURE.
        if (extracted.Size() != 1)
            ADD_FAILURE() << extracted.Size() << " records";
        return *static_cast<MultiMeshRenderData const*>(extracted.Items()[0]);
    }

    // Members are destroyed from last to first, so the extracted records go before the mesh and
    // the scene they were made from.
    std::unique_ptr<Scene> scene = MakeRenderScene();
    core::RefPtr<foundation::geometry::StaticMesh> box = MakeBox({-1, -1, -1}, {1, 1, 1});
    ExtractedScene extracted{core::DefaultAllocator()};
    EntityHandle entity;
};

TEST_F(InstancedExtraction, ARecordOfTheSetsWorldInstances)
{
    core::Transform placed;
    placed.position = {0, 5, 0};
    InstancedMeshComponent& set = AddSet(2, placed);
    set.color = {0.5f, 1, 1, 1};
    set.SetMaterial(MaterialOf(foundation::materials::BlendMode::Alpha));
    MultiMeshRenderData const& record = Extract();
    EXPECT_TRUE(record.multiMesh);
    EXPECT_FALSE(record.splitByCategory);
    // The alpha-blended material is what puts this record in category 2.
    EXPECT_EQ(record.category, 2u);
    EXPECT_EQ(record.setKey, PersistentKey(*scene, entity));
    EXPECT_EQ(record.entity, PackEntity(entity));
    ASSERT_EQ(record.instanceCount, 2u);
    // Instance 1 is at x 10 within the set and the entity is at y 5, so the world translation is
    // (10, 5, 0).
    EXPECT_EQ(record.instances[1].m[12], 10.0f) << "instance first, then the entity";
    EXPECT_EQ(record.instances[1].m[13], 5.0f);
    EXPECT_EQ(record.colors, nullptr) << "no tints: every instance takes the set's colour";
    // The set's colour is given in sRGB and recorded in linear light: 0.5 becomes 0.21404.
    EXPECT_NEAR(record.color.x, 0.21404f, 1e-5f);
    EXPECT_EQ(record.mesh, box.Get());
    EXPECT_EQ(record.material, set.resolvedMaterials[0].Get());
    EXPECT_EQ(record.instanceCapacity, 0u);
    EXPECT_EQ(record.fadeRange.x, 0.0f);
    // Two unit boxes of radius sqrt(3) at x 0 and 10.
    EXPECT_NEAR(record.boundsCenter.x, 5.0f, 1e-5f);
    EXPECT_NEAR(record.boundsCenter.y, 5.0f, 1e-5f);
    // The radius is half the diagonal of the box around both spheres: half sizes of 6.732, 1.732
    // and 1.732 give about 7.164.
    EXPECT_NEAR(record.boundsRadius, core::Length({5.0f + std::sqrt(3.0f), std::sqrt(3.0f), std::sqrt(3.0f)}), 1e-4f);
}

TEST_F(InstancedExtraction, LeftOutWhenHiddenInactiveMeshlessOrEmpty)
{
    struct Row
    {
        char const* name;
        std::function<void()> change;
    };
    // The changes run after the loop has built a new scene, so they reach the set through `this`
    // and Set() instead of capturing a component.
    Row const rows[] = {
        {"hidden", [this] { Set().visible = false; }},
        {"inactive", [this] { scene->SetActive(entity, false); }},
        {"no mesh", [this] { Set().mesh.SetDirect(nullptr); }},
        {"no instances, no members", [this] { Set().Clear(); }},
    };
    for (Row const& row : rows)
    {
        // A fresh scene for each row keeps one row's change from hiding the effect of the next.
        scene = MakeRenderScene();
        AddSet(1);
        row.change();
        extracted.Reset();
        // Called directly because Extract() reports a failure for any count other than one.
        ExtractInstancedMeshesInto(*scene, extracted);
        EXPECT_EQ(extracted.Size(), 0u) << row.name;
    }
}

TEST_F(InstancedExtraction, CachesRebuildOnlyWhenTheInstancesTheMatrixOrTheTintsChange)
{
    AddSet(3);
    core::u32 const first = Extract().revision;
    EXPECT_EQ(Extract().revision, first) << "nothing changed";
    // An impossible radius serves as a marker: it survives as long as the cached bounds are kept
    // and is overwritten by a rebuild.
    Set().boundsRadius = -1.0f;
    Extract();
    EXPECT_EQ(Set().boundsRadius, -1.0f) << "bounds are not recomputed";

    // The step is far below any usual tolerance, so this fails if the cached matrix is compared
    // approximately.
    scene->SetLocalPosition(entity, {0, 0, 1e-6f});
    // Carries the new local position into the world matrix, which is what the extraction compares.
    scene->UpdateTransforms();
    EXPECT_EQ(Extract().revision, first + 1) << "moved by any amount";
    EXPECT_GT(Set().boundsRadius, 0.0f);

    // A matrix element turning from 0 to -0 is no change.
    Set().cachedWorld.m[1] = -0.0f;
    // The values are equal although their bits differ, so a bytewise comparison of the matrices
    // would raise the revision here.
    EXPECT_EQ(Extract().revision, first + 1);

    Set().SetInstance(0, Translation({0, 1, 0}));
    EXPECT_EQ(Extract().revision, first + 2);
    // One tint for three instances is too few to be used, yet going from 0 tints to 1 still counts
    // as a change.
    Set().tints.PushBack({0.5f, 0.5f, 0.5f, 1.0f});
    EXPECT_EQ(Extract().revision, first + 3) << "another tint count";
}

TEST_F(InstancedExtraction, MembersJoinTheSetEveryFrame)
{
    AddSet(0);
    AddMember({1, 0, 0}, 4);
    AddMember({2, 0, 0}, 5);
    InstanceMemberComponent& elsewhere = AddMember({3, 0, 0}, 6);
    // An empty id joins no set. The next member has an id that is not this set's, and both must
    // stay out of the record.
    elsewhere.instancedMesh.SetId({});
    AddMember({3, 0, 0}, 7).instancedMesh.SetId(core::Guid{1, 2});

    MultiMeshRenderData const& record = Extract();
    ASSERT_EQ(record.instanceCount, 2u) << "0 instances and 2 members draw 2";
    EXPECT_EQ(record.instances[0].m[12], 1.0f);
    EXPECT_EQ(record.instances[1].m[12], 2.0f);
    core::u32 const revision = record.revision;
    // Nothing has moved between the two extractions, so the members alone cause the new revision.
    EXPECT_EQ(Extract().revision, revision + 1) << "a set with members changes every frame";
    // Two extractions with two members would leave 4 entries if the list were only appended to.
    EXPECT_EQ(Set().memberTransforms.Size(), 2u) << "emptied before each extraction";
}

TEST_F(InstancedExtraction, ClipsOfInstancesAndMembers)
{
    InstancedMeshComponent& set = AddSet(3);
    set.instanceClips.PushBack(8);
    set.instanceClips.PushBack(9);
    // Clips are used only when there is one for each instance; otherwise the record has none.
    EXPECT_EQ(Extract().phases, nullptr) << "two clips for three instances";
    set.instanceClips.PushBack(10);
    ASSERT_NE(Extract().phases, nullptr);
    EXPECT_EQ(Extract().phases[2], 10);
    // Back to two clips for three instances, so the instances' clips are unusable again when the
    // members join.
    set.instanceClips.PopBack();

    AddMember({1, 0, 0}, 4);
    AddMember({2, 0, 0}, 5);
    MultiMeshRenderData const& record = Extract();
    ASSERT_EQ(record.instanceCount, 5u);
    std::vector<core::i32> clips(record.phases, record.phases + 5);
    // Members bring their own clips, so the array is needed and the three instances are filled in
    // with clip 0.
    EXPECT_EQ(clips, (std::vector<core::i32>{0, 0, 0, 4, 5}));
    EXPECT_EQ(record.variations, nullptr);
}

TEST_F(InstancedExtraction, ExplicitPosesWithoutMembersAndTheirPaletteReadOnce)
{
    InstancedMeshComponent& set = AddSet(2);
    set.poseAssignment = foundation::render::PoseAssignment::Explicit;
    set.poseIndices.PushBack(3);
    set.poseIndices.PushBack(1);
    Float4x4 palette[4] = {};
    set.skinningPalette = palette;
    // The palettes are compared by address, so an offset of 2 is enough to tell them apart.
    set.previousSkinningPalette = palette + 2;
    set.skinningPoseCount = 2;
    set.skinningBoneCount = 2;
    set.skinningPosesPerClip = 1;

    // The palette pointers reach the record before the component's own are cleared, so both sides
    // can be checked after one call.
    MultiMeshRenderData const& record = Extract();
    ASSERT_NE(record.variations, nullptr);
    EXPECT_EQ(record.variations[0], 3);
    EXPECT_EQ(record.variationMode, 2u);
    EXPECT_EQ(record.palette, palette);
    EXPECT_EQ(record.prevPalette, palette + 2);
    EXPECT_EQ(record.poseCount, 2u);
    EXPECT_EQ(record.bonesPerPose, 2u);
    EXPECT_EQ(record.variationCount, 1u);
    EXPECT_EQ(set.skinningPalette, nullptr) << "a palette is drawn only in the frame it was written";
    EXPECT_EQ(set.skinningPosesPerClip, 0u);
    // Without a newly written palette the second extraction has none to pass on.
    EXPECT_EQ(Extract().palette, nullptr);

    AddMember({1, 0, 0}, 0);
    EXPECT_EQ(Extract().variations, nullptr) << "members take no explicit poses";
}

TEST_F(InstancedExtraction, TintsOfInstancesAndMembers)
{
    // A record without colours gives an empty list, so a missing array fails the comparison
    // instead of being read.
    auto colours = [](MultiMeshRenderData const& record)
    {
        std::vector<float> reds;
        for (core::u32 i = 0; record.colors != nullptr && i < record.instanceCount; ++i)
            reds.push_back(record.colors[i].x);
        return reds;
    };
    float const half = core::SrgbToLinear(0.5f);
    InstancedMeshComponent& set = AddSet(3);
    set.color = {0.5f, 1, 1, 1};
    AddMember({1, 0, 0}, 0);
    // Set and member need no separate colours here: the record's single colour already gives the
    // right result for all four.
    EXPECT_EQ(Extract().colors, nullptr) << "a white member alone sets no colours";

    AddMember({2, 0, 0}, 0, {0.5f, 1, 1, 1});
    // The instances and the white member take the set's red, 0.21404. The tinted member gets
    // 0.21404 times 0.21404, about 0.0458.
    EXPECT_EQ(colours(Extract()), (std::vector<float>{half, half, half, half, half * half}))
        << "without instance tints, member tints times the set's colour";

    set.tints.PushBack({1, 1, 1, 1});
    set.tints.PushBack({0, 1, 1, 1});
    set.tints.PushBack({0.5f, 1, 1, 1});
    // Three tints now match three instances, so the set's colour drops out: the white member goes
    // from 0.21404 to 1.
    EXPECT_EQ(colours(Extract()), (std::vector<float>{1, 0, half, 1, half})) << "with them, member tints alone";
}

TEST_F(InstancedExtraction, InstanceTintsWithoutMembers)
{
    InstancedMeshComponent& set = AddSet(2);
    set.tints.PushBack({0.5f, 0, 0, 1});
    EXPECT_EQ(Extract().colors, nullptr) << "one tint for two instances is not used";
    set.tints.PushBack({1, 0, 0, 1});
    MultiMeshRenderData const& record = Extract();
    ASSERT_NE(record.colors, nullptr);
    // Tints are converted from sRGB to linear as well, so 0.5 arrives as 0.21404 while 0 and 1
    // stay as they are.
    EXPECT_NEAR(record.colors[0].x, 0.21404f, 1e-5f);
    EXPECT_EQ(record.colors[1].x, 1.0f);
}

} // namespace
} // namespace engine::render::testing
