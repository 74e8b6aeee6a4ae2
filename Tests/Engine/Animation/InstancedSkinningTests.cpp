// Instanced skinning: the pools of poses it samples, what it hands the
// instanced meshes it targets, and that no mesh keeps pointing into pools
// it no longer owns.
#include "Engine/Animation/InstancedSkinningComponent.h"
#include "Engine/Render/InstancedMeshComponent.h"
#include "Foundation/Animation/ClipSampling.h"
#include "Support/AnimationWorld.h"

#include <cmath>
#include <gtest/gtest.h>

namespace engine::animation::testing
{
namespace
{

using engine::render::InstancedMeshComponent;
using engine::render::InstancedMeshComponentManager;

// Runs a small animated scene frame by frame and compares the matrices that instanced skinning
// publishes with separately computed poses. CrowdWorld holds the scene, a ten-bone skeleton and
// two clips; a test puts the component on the owner entity, adds target meshes, updates the scene
// and reads pointers and counts from the meshes. Those pointers lead into the component's own
// palette arrays, so later tests change the pose count, the targets or the component itself and
// check what the meshes hold then. A pool is laid out clip by clip, then pose by pose, then bone
// by bone.
struct CrowdWorld
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    EntityHandle owner = scene->CreateEntity(u8"crowd");
    core::RefPtr<fanim::Skeleton> skeleton = Chain(10);
    // Clip 0 turns bone 1 a radian a second, clip 1 two, both over a second.
    core::RefPtr<fanim::AnimationClip> clips[2] = {Turn(1.0f), Turn(2.0f)};

    CrowdWorld() { scene->AddSystem<InstancedMeshComponentManager>(); }
    InstancedSkinningComponentManager& Manager() { return ManagerOf<InstancedSkinningComponentManager>(*scene); }
    // The count is per clip, so the default of 4 makes a pool of 2 x 4 = 8 poses, or 80 matrices
    // for ten bones.
    InstancedSkinningComponent& Crowd(core::u32 poses = 4)
    {
        InstancedSkinningComponent& c = Manager().Add(owner);
        c.skeleton.SetDirect(skeleton);
        for (core::RefPtr<fanim::AnimationClip> const& clip : clips)
            c.clips.EmplaceBack().SetDirect(clip);
        c.poseCount = poses;
        return c;
    }
    // Finds or adds, so a test can ask again after an update and read the component as it is then.
    InstancedMeshComponent& Mesh(EntityHandle entity)
    {
        InstancedMeshComponentManager& meshes = ManagerOf<InstancedMeshComponentManager>(*scene);
        InstancedMeshComponent* found = meshes.Get(entity);
        return found != nullptr ? *found : meshes.Add(entity);
    }
    EntityHandle Target(InstancedSkinningComponent& c, char8_t const* name)
    {
        EntityHandle const entity = scene->CreateEntity(name);
        Mesh(entity);
        c.targets.PushBack(fscene::EntityRef(scene->GetEntityId(entity)));
        return entity;
    }
    // Clip `clip` sampled at `time`, as matrices.
    std::vector<core::Float4x4> Reference(int clip, float time)
    {
        std::vector<core::Transform> pose(skeleton->BoneCount());
        std::vector<core::Float4x4> out(skeleton->BoneCount());
        // Goes straight through the sampler and the skeleton, past the component under test.
        fanim::SampleClip(*clips[clip], *skeleton, time, {pose.data(), pose.size()});
        skeleton->ComputeSkinningMatrices({pose.data(), pose.size()}, {out.data(), out.size()});
        return out;
    }
};

// The length of want decides how many bones are read from got, which carries no size of its own. A
// failing ASSERT leaves only this helper, so the calling test goes on to its next pose.
void ExpectPose(core::Float4x4 const* got, std::vector<core::Float4x4> const& want, char const* what)
{
    SCOPED_TRACE(what);
    for (std::size_t b = 0; b < want.size(); ++b)
        for (int k = 0; k < 16; ++k)
            ASSERT_NEAR(got[b].m[k], want[b].m[k], 1e-4f) << "bone " << b << " element " << k;
}

// Compares exactly, without a tolerance. Zero bones count as identity.
bool IsIdentity(core::Float4x4 const* pose, std::size_t bones)
{
    core::Float4x4 const identity = core::Float4x4::Identity();
    for (std::size_t b = 0; b < bones; ++b)
        for (int k = 0; k < 16; ++k)
            if (pose[b].m[k] != identity.m[k])
                return false;
    return true;
}

TEST(InstancedSkinning, HandsOverEveryClipsPosesSpreadOverItsCycle)
{
    struct Case
    {
        char const* what;
        float speed;
        float dt;
        float clipTime;
    };
    // clipTime is speed times dt brought into the one-second cycle: -1 x 0.1 = -0.1 becomes 0.9,
    // and 2 x -5.05 = -10.1 becomes 0.9 as well, so the wrap has to hold for negative times and
    // across many cycles.
    Case const cases[] = {
        {"forward", 1.0f, 0.1f, 0.1f},
        {"standing", 0.0f, 0.1f, 0.0f},
        {"backward", -1.0f, 0.1f, 0.9f},
        {"several cycles", 1.0f, 3.25f, 0.25f},
        {"many cycles back", 2.0f, -5.05f, 0.9f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        CrowdWorld w;
        InstancedSkinningComponent& crowd = w.Crowd();
        crowd.speed = c.speed;
        EntityHandle const target = w.Target(crowd, u8"columns");
        w.scene->Update(c.dt);
        InstancedMeshComponent const& mesh = w.Mesh(target);
        EXPECT_EQ(mesh.skinningPoseCount, 8u);
        EXPECT_EQ(mesh.skinningBoneCount, 10u);
        EXPECT_EQ(mesh.skinningPosesPerClip, 4u);
        // A wrong size ends the test here, before the loop below reads 8 x 10 matrices through the
        // mesh's pointer.
        ASSERT_EQ(crowd.palette.Size(), 80u);
        ASSERT_EQ(mesh.skinningPalette, crowd.palette.Data());
        EXPECT_NEAR(crowd.clipTimes[0], c.clipTime, 1e-4f);
        for (int pose = 0; pose < 8; ++pose)
        {
            int const clip = pose / 4;
            // The four slots stand a quarter of a cycle apart, ahead of the clock. With the clock
            // at 0.9, slot 1 is at 1.15 and wraps to 0.15; the sum stays below 2, so one
            // subtraction is enough.
            float u = float(pose % 4) * 0.25f + c.clipTime;
            u -= u >= 1.0f ? 1.0f : 0.0f;
            ExpectPose(mesh.skinningPalette + pose * 10, w.Reference(clip, u), "pose");
        }
        // Pose 5: clip 1 a quarter ahead of its clock.
        ExpectPose(mesh.skinningPalette + 50, w.Reference(1, c.clipTime + 0.25f), "pose 5");
    }
}

// The clips turn bone 1, which sits one unit up, about z at a constant rate,
// so every pose of the pool is a rigid turn of the bones above it about
// (0, 1, 0) by the rate times that slot's clip time, the clock having run
// the time played times the speed modulo the cycle. Checked on a point
// skinned to several bones, for the pool and for the one before it.
TEST(InstancedSkinning, EveryPoseTurnsThePointsAboveTheJointByItsSlotsClipTime)
{
    CrowdWorld w;
    InstancedSkinningComponent& crowd = w.Crowd(5);
    crowd.speed = 1.3f;
    EntityHandle const target = w.Target(crowd, u8"columns");
    double const rates[2] = {1.0, 2.0};
    double played = 0.0;
    double before = 0.0;
    core::Float3 const point{0.3f, 2.5f, -0.2f};
    // Takes the point as a row vector, which puts the translation in elements 12 to 14.
    auto skinned = [&](core::Float4x4 const& m)
    {
        return core::Float3{point.x * m.m[0] + point.y * m.m[4] + point.z * m.m[8] + m.m[12],
                            point.x * m.m[1] + point.y * m.m[5] + point.z * m.m[9] + m.m[13],
                            point.x * m.m[2] + point.y * m.m[6] + point.z * m.m[10] + m.m[14]};
    };
    auto expectPool = [&](core::Float4x4 const* pool, double time, char const* what)
    {
        for (int pose = 0; pose < 10; ++pose)
        {
            // Five poses stand 0.2 apart. At a time of 1.5, slot 3 gives 0.6 + 0.5 = 1.1, so u is
            // 0.1 and clip 1 has turned by 0.2 radians.
            double u = double(pose % 5) / 5.0 + (time - std::floor(time));
            u -= std::floor(u);
            double const angle = rates[pose / 5] * u;
            core::Float3 const turned{float(std::cos(angle) * point.x - std::sin(angle) * (point.y - 1.0)),
                                      float(1.0 + std::sin(angle) * point.x + std::cos(angle) * (point.y - 1.0)),
                                      point.z};
            // One expected point serves all three bones, since only bone 1 turns and those further
            // along the chain follow it rigidly. Bone 0 lies below the joint and must leave the
            // point where it was.
            for (int bone : {1, 4, 9})
            {
                core::Float3 const got = skinned(pool[pose * 10 + bone]);
                EXPECT_NEAR(got.x, turned.x, 2e-4f) << what << " pose " << pose << " bone " << bone;
                EXPECT_NEAR(got.y, turned.y, 2e-4f) << what << " pose " << pose << " bone " << bone;
                EXPECT_NEAR(got.z, turned.z, 2e-4f) << what << " pose " << pose << " bone " << bone;
            }
            core::Float3 const still = skinned(pool[pose * 10]);
            EXPECT_NEAR(still.x, point.x, 1e-5f);
            EXPECT_NEAR(still.y, point.y, 1e-5f);
        }
    };
    for (int step = 0; step < 40; ++step)
    {
        float const dt = 0.001f * float(11 + (step * 41) % 113);
        // Taken before the step is added, so after the loop it is the time of the last update but
        // one, which the previous pool must show.
        before = played;
        played += double(dt) * 1.3;
        w.scene->Update(dt);
    }
    InstancedMeshComponent const& mesh = w.Mesh(target);
    ASSERT_EQ(mesh.skinningPoseCount, 10u);
    expectPool(mesh.skinningPalette, played, "pool");
    expectPool(mesh.previousSkinningPalette, before, "previous pool");
}

TEST(InstancedSkinning, TheFirstAndAResizedPoolEqualTheirPrevious)
{
    CrowdWorld w;
    InstancedSkinningComponent& crowd = w.Crowd();
    EntityHandle const target = w.Target(crowd, u8"columns");
    w.scene->Update(0.1f);
    // Requires equal matrices without a tolerance: with no earlier pool of this size, the previous
    // one must match the current one.
    auto same = [&](core::usize count)
    {
        InstancedMeshComponent const& mesh = w.Mesh(target);
        ASSERT_EQ(crowd.previousPalette.Size(), count);
        ASSERT_EQ(mesh.previousSkinningPalette, crowd.previousPalette.Data());
        for (core::usize i = 0; i < count; ++i)
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(mesh.previousSkinningPalette[i].m[k], mesh.skinningPalette[i].m[k]);
    };
    same(80);
    w.scene->Update(0.1f);
    // Index 11 is pose 1, bone 1, whose first element is the cosine of the turn: 0.45 radians now
    // against 0.35 a frame earlier. Bone 0 would not do, as it does not turn.
    EXPECT_NE(crowd.palette[11].m[0], crowd.previousPalette[11].m[0]) << "the next frame moves on";
    crowd.poseCount = 2;
    w.scene->Update(0.1f);
    same(40);
}

TEST(InstancedSkinning, AClipStillLoadingGivesTheBindPose)
{
    CrowdWorld w;
    InstancedSkinningComponent& crowd = w.Crowd();
    crowd.clips[1] = foundation::resource::Ref<fanim::AnimationClip>(core::Guid{0x1234, 0x5678});
    w.scene->Update(0.3f);
    ASSERT_EQ(crowd.palette.Size(), 80u);
    // Pose 1 of clip 0 has turned by 0.25 + 0.3 = 0.55 radians, so the missing clip does not hold
    // up the other one.
    EXPECT_FALSE(IsIdentity(crowd.palette.Data() + 10, 10));
    for (int pose = 4; pose < 8; ++pose)
        EXPECT_TRUE(IsIdentity(crowd.palette.Data() + pose * 10, 10)) << "pose " << pose;
}

TEST(InstancedSkinning, FeedsItsOwnerWithoutTargetsAndATargetListedTwiceOnce)
{
    CrowdWorld w;
    InstancedSkinningComponent& crowd = w.Crowd();
    w.Mesh(w.owner);
    w.scene->Update(0.1f);
    EXPECT_EQ(w.Mesh(w.owner).skinningPalette, crowd.palette.Data());
    // The first entry in the list ends the fallback to the owner, whose mesh was fed last frame
    // and now has to be cleared.
    EntityHandle const target = w.Target(crowd, u8"columns");
    crowd.targets.PushBack(crowd.targets.Back());
    w.scene->Update(0.1f);
    EXPECT_EQ(w.Mesh(target).skinningPalette, crowd.palette.Data());
    EXPECT_EQ(w.Mesh(target).skinningPoseCount, 8u);
    EXPECT_EQ(w.Mesh(w.owner).skinningPalette, nullptr) << "no longer targeted, it lets go";
    EXPECT_EQ(w.Mesh(w.owner).skinningPoseCount, 0u);
}

TEST(InstancedSkinning, MeshesLetGoOfThePoolsOfARemovedComponent)
{
    CrowdWorld w;
    InstancedSkinningComponent& crowd = w.Crowd();
    EntityHandle const target = w.Target(crowd, u8"columns");
    w.scene->Update(0.1f);
    ASSERT_NE(w.Mesh(target).skinningPalette, nullptr);
    // Between the scene's update and extraction.
    w.Manager().RemoveComponent(w.owner);
    // No update runs after the removal, so the removal itself must have cleared the mesh, which
    // would otherwise point into arrays that went with the component. The crowd reference must not
    // be used from here on.
    InstancedMeshComponent const& mesh = w.Mesh(target);
    EXPECT_EQ(mesh.skinningPalette, nullptr);
    EXPECT_EQ(mesh.previousSkinningPalette, nullptr);
    EXPECT_EQ(mesh.skinningPoseCount, 0u);
    EXPECT_EQ(mesh.skinningBoneCount, 0u);
    EXPECT_EQ(mesh.skinningPosesPerClip, 0u);
}

TEST(InstancedSkinning, PoolsTooLargeForTheBoneRingStopItWithoutWriting)
{
    struct Case
    {
        core::u32 poseCount;
        bool runs;
    };
    // Ten bones, two clips, two pools: 26,214 poses per clip still fit the ring.
    Case const cases[] = {{0, false}, {0x80000000u, false}, {26215, false}, {26214, true}};
    // The matrices needed are poses x 2 x 2 x 10: 26,214 gives 1,048,560 and 26,215 gives
    // 1,048,600, so the limit lies between them. 0x80000000 poses x 2 clips is 2^32, which is 0 in
    // 32 bits, so a check on the wrapped product would let it through.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.poseCount);
        CrowdWorld w;
        InstancedSkinningComponent& crowd = w.Crowd(c.poseCount);
        EntityHandle const target = w.Target(crowd, u8"columns");
        w.scene->Update(0.1f);
        EXPECT_EQ(w.Mesh(target).skinningPalette != nullptr, c.runs);
        EXPECT_EQ(crowd.palette.Size(), c.runs ? core::usize(c.poseCount) * 20 : 0u);
    }
}

} // namespace
} // namespace engine::animation::testing
