// The stored records of bone attachments, instanced skinning and the
// property animator: keys and kinds in order, and every stored field
// through both encodings while the run-time state stays behind.
#include "Engine/Animation/BoneAttachmentComponent.h"
#include "Engine/Animation/InstancedSkinningComponent.h"
#include "Engine/Animation/PropertyAnimatorComponent.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Support/IkWorld.h"
#include "Support/RecordedKeys.h"

#include <gtest/gtest.h>

namespace engine::animation::testing
{
namespace
{

using core::Guid;
using fscene::SceneStreamEncoding;

// Compares each component's recorded keys and value kinds with a literal list, so a renamed,
// reordered or retyped field fails here even when writing and reading still agree with each other.
TEST(AttachmentRecords, KeysAndKindsInTheirStoredOrder)
{
    IkWorld world;
    ManagerOf<BoneAttachmentComponentManager>(*world.scene).Add(world.body).bone = U8("Head");
    // Each array gets one element so that the recorded list shows both its count and the kind of
    // its elements.
    InstancedSkinningComponent& crowd = ManagerOf<InstancedSkinningComponentManager>(*world.scene).Add(world.body);
    crowd.clips.PushBack(foundation::resource::Ref<fanim::AnimationClip>(Guid(1, 1)));
    crowd.targets.PushBack(fscene::EntityRef(Guid(1, 2)));
    ManagerOf<PropertyAnimatorComponentManager>(*world.scene).Add(world.body);
    using foundation::testing::RecordedKeys;
    EXPECT_EQ(RecordedKeys(ManagerOf<BoneAttachmentComponentManager>(*world.scene), world.body),
              (std::vector<std::string>{"bone:text"}));
    // The number after an array's bracket is its element count, 1 here, and its elements carry a
    // kind but no key, hence ":guid". The bone count and palette must not appear.
    EXPECT_EQ(RecordedKeys(ManagerOf<InstancedSkinningComponentManager>(*world.scene), world.body),
              (std::vector<std::string>{"skeleton:guid", "clips[1", ":guid", "]", "poseCount:u32", "speed:f32",
                                        "targets[1", ":guid", "]"}));
    // Playing, time and direction are run-time state, so only these four keys may be recorded.
    EXPECT_EQ(RecordedKeys(ManagerOf<PropertyAnimatorComponentManager>(*world.scene), world.body),
              (std::vector<std::string>{"clip:guid", "autoplay:bool", "speed:f32", "loopMode:u8"}));
}

class AttachmentStreams : public ::testing::TestWithParam<SceneStreamEncoding>
{
};

// Sets stored and run-time fields alike, writes the scene in the encoding under test and reads it
// into a second scene. No frame runs in between, so the values written are exactly those set here.
TEST_P(AttachmentStreams, EveryStoredFieldRoundTripsAndTheRunTimeStateDoesNot)
{
    IkWorld world;
    // The fixed id is what finds this entity again in the scene that is read.
    EntityHandle const entity = world.scene->CreateEntity(Guid(9, 1), u8"stored");
    BoneAttachmentComponent& hat = ManagerOf<BoneAttachmentComponentManager>(*world.scene).Add(entity);
    hat.bone = U8("Head");
    // Run-time values are set away from what a fresh component should hold (4 against -1,
    // Following against Waiting), otherwise the checks below would pass even if they had been
    // stored.
    hat.boneIndex = 4;
    hat.status = BoneAttachmentStatus::Following;
    InstancedSkinningComponent& crowd = ManagerOf<InstancedSkinningComponentManager>(*world.scene).Add(entity);
    crowd.skeleton.SetGuid(Guid(9, 2));
    // Two different ids, so that swapped or repeated elements show up as well as lost ones.
    crowd.clips.PushBack(foundation::resource::Ref<fanim::AnimationClip>(Guid(9, 3)));
    crowd.clips.PushBack(foundation::resource::Ref<fanim::AnimationClip>(Guid(9, 4)));
    crowd.poseCount = 8;
    // The float values used here are exact in binary, which lets the checks compare with plain
    // equality.
    crowd.speed = -0.5f;
    crowd.targets.PushBack(fscene::EntityRef(Guid(9, 5)));
    crowd.targets.PushBack(fscene::EntityRef(Guid(9, 6)));
    crowd.boneCount = 3;
    crowd.palette.Resize(4);
    PropertyAnimatorComponent& animator = ManagerOf<PropertyAnimatorComponentManager>(*world.scene).Add(entity);
    animator.clip.SetGuid(Guid(9, 7));
    animator.autoplay = false;
    animator.speed = 2.5f;
    animator.loopMode = PropertyLoopMode::PingPong;
    animator.playing = true;
    animator.time = 0.5f;
    animator.direction = -1;

    // A separate scene, so a value can reach it only through the written bytes.
    std::unique_ptr<fscene::Scene> read = MakeAnimationScene();
    // A failed read has to end the test here, because the component pointers below are
    // dereferenced without a check.
    ASSERT_EQ(fscene::testing::ReadSceneBytes(fscene::testing::WriteSceneBytes(*world.scene, GetParam()), *read),
              core::ErrorCode::Ok);
    EntityHandle const again = read->FindEntity(Guid(9, 1));
    BoneAttachmentComponent const& h = *ManagerOf<BoneAttachmentComponentManager>(*read).Get(again);
    EXPECT_EQ(h.bone, U8("Head"));
    EXPECT_EQ(h.boneIndex, -1);
    EXPECT_EQ(h.status, BoneAttachmentStatus::Waiting);
    InstancedSkinningComponent const& c = *ManagerOf<InstancedSkinningComponentManager>(*read).Get(again);
    EXPECT_EQ(c.skeleton.GetGuid(), Guid(9, 2));
    // The size is asserted first because the next lines index both elements.
    ASSERT_EQ(c.clips.Size(), 2u);
    EXPECT_EQ(c.clips[0].GetGuid(), Guid(9, 3));
    EXPECT_EQ(c.clips[1].GetGuid(), Guid(9, 4));
    EXPECT_EQ(c.poseCount, 8u);
    EXPECT_EQ(c.speed, -0.5f);
    ASSERT_EQ(c.targets.Size(), 2u);
    EXPECT_EQ(c.targets[0].Id(), Guid(9, 5));
    EXPECT_EQ(c.targets[1].Id(), Guid(9, 6));
    EXPECT_EQ(c.boneCount, 0u);
    EXPECT_TRUE(c.palette.IsEmpty());
    PropertyAnimatorComponent const& p = *ManagerOf<PropertyAnimatorComponentManager>(*read).Get(again);
    EXPECT_EQ(p.clip.GetGuid(), Guid(9, 7));
    EXPECT_FALSE(p.autoplay);
    EXPECT_EQ(p.speed, 2.5f);
    EXPECT_EQ(p.loopMode, PropertyLoopMode::PingPong);
    EXPECT_FALSE(p.playing);
    EXPECT_EQ(p.time, 0.0f);
    EXPECT_EQ(p.direction, 1);
}

// Runs the round trip once per encoding and ends each test name with the encoding's name, which
// googletest requires to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Encodings, AttachmentStreams,
                         ::testing::Values(SceneStreamEncoding::Xml, SceneStreamEncoding::Binary),
                         [](::testing::TestParamInfo<SceneStreamEncoding> const& info)
                         { return std::string(fscene::testing::EncodingName(info.param)); });

} // namespace
} // namespace engine::animation::testing
