// Root motion applied to entities and characters: the search for the
// character, the parent's space, the yaw, and what releases a character.
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Transform.h"
#include "Support/AnimationWorld.h"

#include <gtest/gtest.h>

namespace engine::animation::testing
{
namespace
{

using fanim::RootMotionDelta;

struct Motion
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    TestCharacters& characters = *scene->AddSystem<TestCharacters>();
    RootMotionRuntime runtime;

    void Apply(EntityHandle entity, RootMotionMode mode, RootMotionDelta delta, float dt = 0.5f,
               fscene::EntityRef target = {})
    {
        root_motion_apply::Apply(*scene, entity, {}, target, mode, runtime, delta, dt);
    }
};

// An animator `depth` levels below the top of a chain of entities.
EntityHandle ChainBelow(fscene::Scene& scene, EntityHandle top, int depth)
{
    EntityHandle entity = top;
    for (int i = 0; i < depth; ++i)
    {
        EntityHandle const child = scene.CreateEntity(u8"link");
        scene.SetParent(child, entity);
        entity = child;
    }
    return entity;
}

TEST(RootMotion, CharacterModeClimbsAtMost1024Links)
{
    struct Case
    {
        int depth;
        bool found;
    };
    Case const cases[] = {{0, true}, {2, true}, {1024, true}, {1025, false}};
    for (Case const& row : cases)
    {
        Motion motion;
        EntityHandle const top = motion.scene->CreateEntity(u8"character");
        motion.characters.characters.push_back(top);
        EntityHandle const animator = ChainBelow(*motion.scene, top, row.depth);
        motion.Apply(animator, RootMotionMode::Character, {{1, 0, 0}, 0.0f});
        EXPECT_EQ(motion.runtime.characterHeld, row.found) << row.depth;
        ASSERT_EQ(motion.characters.moves.size(), row.found ? 1u : 0u) << row.depth;
        if (row.found)
        {
            EXPECT_EQ(motion.characters.moves[0].velocity, (core::Float3{2, 0, 0}));
        }
    }
}

TEST(RootMotion, AZeroStepHoldsTheCharacterAtRestAndEntityModeReleasesItFirst)
{
    Motion motion;
    EntityHandle const entity = motion.scene->CreateEntity(u8"character");
    motion.characters.characters.push_back(entity);
    motion.Apply(entity, RootMotionMode::Character, {{1, 0, 0}, 0.0f}, 0.0f);
    EXPECT_TRUE(motion.runtime.characterHeld);
    ASSERT_EQ(motion.characters.moves.size(), 1u);
    EXPECT_EQ(motion.characters.moves[0].velocity, (core::Float3{0, 0, 0}));
    motion.characters.moves.clear();
    motion.Apply(entity, RootMotionMode::Entity, {{1, 0, 0}, 0.0f});
    ASSERT_EQ(motion.characters.moves.size(), 1u);
    EXPECT_EQ(motion.characters.moves[0].velocity, (core::Float3{0, 0, 0}));
    EXPECT_FALSE(motion.runtime.characterHeld);
    EXPECT_EQ(motion.scene->GetLocalTransform(entity).position, (core::Float3{1, 0, 0}));
}

TEST(RootMotion, EntityModeUnderATurnedParentMovesTheSameInTheWorld)
{
    Motion motion;
    EntityHandle const parent = motion.scene->CreateEntity(u8"root");
    core::Transform turned;
    turned.rotation = core::Quaternion::FromAxisAngle({0, 1, 0}, 1.5707963f);
    motion.scene->SetLocalTransform(parent, turned);
    EntityHandle const animator = motion.scene->CreateEntity(u8"model");
    EntityHandle const target = motion.scene->CreateEntity(core::Guid(5, 5), u8"target");
    motion.scene->SetParent(target, parent);
    core::Float3 const before = core::TransformPoint({0, 0, 0}, motion.scene->ComposeWorldMatrix(target));
    motion.Apply(animator, RootMotionMode::Entity, {{0, 0, 2}, 0.0f}, 0.5f, fscene::EntityRef(core::Guid(5, 5)));
    core::Float3 const after = core::TransformPoint({0, 0, 0}, motion.scene->ComposeWorldMatrix(target));
    EXPECT_NEAR(after.x - before.x, 0.0f, 1e-5f);
    EXPECT_NEAR(after.z - before.z, 2.0f, 1e-5f);
    EXPECT_TRUE(motion.scene->GetLocalTransform(animator).position == (core::Float3{0, 0, 0}));
}

TEST(RootMotion, YawTurnsAboutTheWorldUpAndZeroLeavesTheRotationAsItWas)
{
    Motion motion;
    EntityHandle const entity = motion.scene->CreateEntity(u8"e");
    core::Transform odd;
    odd.rotation = {0.0f, 0.0f, 0.0f, 2.0f}; // not normalized: any write would show
    motion.scene->SetLocalTransform(entity, odd);
    motion.Apply(entity, RootMotionMode::Entity, {{0, 0, 0}, 0.0f});
    EXPECT_TRUE(motion.scene->GetLocalTransform(entity).rotation == odd.rotation);
    motion.Apply(entity, RootMotionMode::Entity, {{0, 0, 0}, 0.5f});
    core::Quaternion const turned = motion.scene->GetLocalTransform(entity).rotation;
    core::Quaternion const expected = core::Quaternion::FromAxisAngle({0, 1, 0}, 0.5f);
    EXPECT_NEAR(turned.y, expected.y, 1e-5f);
    EXPECT_NEAR(turned.w, expected.w, 1e-5f);
    EXPECT_NEAR(motion.runtime.yaw, 0.5f, 0.0f);
}

TEST(RootMotion, IgnoreAndManualKeepTheWorldTranslationOnly)
{
    for (RootMotionMode mode : {RootMotionMode::Ignore, RootMotionMode::Manual})
    {
        Motion motion;
        EntityHandle const entity = motion.scene->CreateEntity(u8"e");
        core::Transform scaled;
        scaled.scale = {2, 2, 2};
        motion.scene->SetLocalTransform(entity, scaled);
        motion.Apply(entity, mode, {{1, 0, 0}, 0.25f});
        EXPECT_EQ(motion.runtime.translation, (core::Float3{2, 0, 0}));
        EXPECT_EQ(motion.scene->GetLocalTransform(entity).position, (core::Float3{0, 0, 0}));
    }
}

} // namespace
} // namespace engine::animation::testing
