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

// One scene with a character system, plus the runtime state that successive Apply calls share.
// Keeping the runtime here lets a test see what an earlier call left behind, such as
// characterHeld. The scene must stay declared first: members are initialised in declaration order,
// and characters refers to a system that the scene hands out.
struct Motion
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    TestCharacters& characters = *scene->AddSystem<TestCharacters>();
    RootMotionRuntime runtime;

    // With the default dt of 0.5, a delta of 1 corresponds to a velocity of 2. An empty target
    // leaves the motion on the entity itself; a set one redirects it to another entity.
    void Apply(EntityHandle entity, RootMotionMode mode, RootMotionDelta delta, float dt = 0.5f,
               fscene::EntityRef target = {})
    {
        root_motion_apply::Apply(*scene, entity, {}, target, mode, runtime, delta, dt);
    }
};

// An animator `depth` levels below the top of a chain of entities.
EntityHandle ChainBelow(fscene::Scene& scene, EntityHandle top, int depth)
{
    // A depth of 0 returns top itself, so the animator and the character are then the same entity.
    EntityHandle entity = top;
    for (int i = 0; i < depth; ++i)
    {
        EntityHandle const child = scene.CreateEntity(u8"link");
        scene.SetParent(child, entity);
        entity = child;
    }
    return entity;
}

// The rows straddle the limit: a character exactly 1024 parents up is still found, one at 1025 is
// not, and then nothing is held and no move is sent.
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
        // A fresh scene and runtime for each row, so that a held flag or a recorded move cannot
        // leak from one depth into the next.
        Motion motion;
        EntityHandle const top = motion.scene->CreateEntity(u8"character");
        motion.characters.characters.push_back(top);
        EntityHandle const animator = ChainBelow(*motion.scene, top, row.depth);
        motion.Apply(animator, RootMotionMode::Character, {{1, 0, 0}, 0.0f});
        EXPECT_EQ(motion.runtime.characterHeld, row.found) << row.depth;
        // This must be an ASSERT, because moves[0] is read below.
        ASSERT_EQ(motion.characters.moves.size(), row.found ? 1u : 0u) << row.depth;
        if (row.found)
        {
            // The character receives a velocity, not a step: 1 unit over 0.5 s is 2 units per
            // second.
            EXPECT_EQ(motion.characters.moves[0].velocity, (core::Float3{2, 0, 0}));
        }
    }
}

TEST(RootMotion, AZeroStepHoldsTheCharacterAtRestAndEntityModeReleasesItFirst)
{
    Motion motion;
    EntityHandle const entity = motion.scene->CreateEntity(u8"character");
    motion.characters.characters.push_back(entity);
    // Dividing the delta by a step of 0 would give no finite velocity, so the expected move has
    // zero velocity. The character still counts as held, which the second half of the test relies
    // on.
    motion.Apply(entity, RootMotionMode::Character, {{1, 0, 0}, 0.0f}, 0.0f);
    EXPECT_TRUE(motion.runtime.characterHeld);
    ASSERT_EQ(motion.characters.moves.size(), 1u);
    EXPECT_EQ(motion.characters.moves[0].velocity, (core::Float3{0, 0, 0}));
    // Cleared so that the size check below counts only the move sent by the switch to Entity mode.
    motion.characters.moves.clear();
    // The same runtime still holds the character, so this call is expected to do two things: send
    // one last zero-velocity move that releases it, then shift the entity by the full delta.
    motion.Apply(entity, RootMotionMode::Entity, {{1, 0, 0}, 0.0f});
    ASSERT_EQ(motion.characters.moves.size(), 1u);
    EXPECT_EQ(motion.characters.moves[0].velocity, (core::Float3{0, 0, 0}));
    EXPECT_FALSE(motion.runtime.characterHeld);
    EXPECT_EQ(motion.scene->GetLocalTransform(entity).position, (core::Float3{1, 0, 0}));
}

// The parent is turned a quarter turn about Y. Writing the delta straight into the target's local
// position would send it along the world's X axis, so the step has to be converted into the
// parent's space first.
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
    // The local origin put through the world matrix gives the target's world position, parent
    // included.
    core::Float3 const before = core::TransformPoint({0, 0, 0}, motion.scene->ComposeWorldMatrix(target));
    motion.Apply(animator, RootMotionMode::Entity, {{0, 0, 2}, 0.0f}, 0.5f, fscene::EntityRef(core::Guid(5, 5)));
    core::Float3 const after = core::TransformPoint({0, 0, 0}, motion.scene->ComposeWorldMatrix(target));
    EXPECT_NEAR(after.x - before.x, 0.0f, 1e-5f);
    EXPECT_NEAR(after.z - before.z, 2.0f, 1e-5f);
    // The animator only supplies the motion; with a target named, its own transform must stay
    // untouched.
    EXPECT_TRUE(motion.scene->GetLocalTransform(animator).position == (core::Float3{0, 0, 0}));
}

// A parent kept in centimetres (scale 0.01 and below) is far from singular:
// the step is taken in the world as under a parent at full size, and the
// yaw turns the entity about its own up, whatever the parent's tilt.
TEST(RootMotion, EntityModeUnderASmallScaleMovesAndTurnsAsInTheWorld)
{
    // The determinant of the parent's matrix is the cube of the scale, about 1.25e-7 at 0.005, so
    // a fixed threshold on it could mistake this parent for a singular one. A world step of 2 then
    // needs a local step of 400.
    for (float const s : {1.0f, 0.01f, 0.005f})
    {
        SCOPED_TRACE(::testing::Message() << "parent scale " << s);
        Motion motion;
        EntityHandle const parent = motion.scene->CreateEntity(u8"root");
        core::Transform small;
        // The turn is combined with a tilt about X, so the entity's up differs from the world's up
        // and the two yaw axes can be told apart.
        small.rotation = core::Normalized(core::Quaternion::FromAxisAngle({0, 1, 0}, 1.5707963f) *
                                          core::Quaternion::FromAxisAngle({1, 0, 0}, 0.4f));
        small.scale = {s, s, s};
        motion.scene->SetLocalTransform(parent, small);
        EntityHandle const animator = motion.scene->CreateEntity(u8"model");
        EntityHandle const target = motion.scene->CreateEntity(core::Guid(5, 5), u8"target");
        motion.scene->SetParent(target, parent);
        core::Float3 const before = core::TransformPoint({0, 0, 0}, motion.scene->ComposeWorldMatrix(target));
        motion.Apply(animator, RootMotionMode::Entity, {{0, 0, 2}, 0.0f}, 0.5f, fscene::EntityRef(core::Guid(5, 5)));
        core::Float3 const after = core::TransformPoint({0, 0, 0}, motion.scene->ComposeWorldMatrix(target));
        EXPECT_NEAR(after.x - before.x, 0.0f, 1e-4f);
        EXPECT_NEAR(after.y - before.y, 0.0f, 1e-4f);
        EXPECT_NEAR(after.z - before.z, 2.0f, 1e-4f);

        // Taken after the step and before the yaw, so the comparison below sees the turn alone.
        core::Float4x4 const turnedFrom = motion.scene->ComposeWorldMatrix(target);
        // Rows 0 to 2 of the matrix are the entity's axes in the world, and row 1 is its up. Its
        // length is the parent's scale, hence the normalising.
        core::Float3 const up = core::Normalized(core::Float3{turnedFrom(1, 0), turnedFrom(1, 1), turnedFrom(1, 2)});
        core::Quaternion const yaw = core::Quaternion::FromAxisAngle(up, 0.5f);
        motion.Apply(target, RootMotionMode::Entity, {{0, 0, 0}, 0.5f});
        core::Float4x4 const turned = motion.scene->ComposeWorldMatrix(target);
        for (int row = 0; row < 3; ++row)
        {
            core::Float3 const axis{turnedFrom(row, 0), turnedFrom(row, 1), turnedFrom(row, 2)};
            // Both sides are divided by the scale to bring the axes back to unit length. At 0.005
            // the raw rows are so short that a tolerance of 1e-4 would let an error of 2 percent
            // through.
            core::Float3 const expected = core::RotateVector(yaw, axis) * (1.0f / s);
            core::Float3 const got = core::Float3{turned(row, 0), turned(row, 1), turned(row, 2)} * (1.0f / s);
            EXPECT_NEAR(got.x, expected.x, 1e-4f) << "row " << row;
            EXPECT_NEAR(got.y, expected.y, 1e-4f) << "row " << row;
            EXPECT_NEAR(got.z, expected.z, 1e-4f) << "row " << row;
        }
    }
}

TEST(RootMotion, YawTurnsAboutTheWorldUpAndZeroLeavesTheRotationAsItWas)
{
    Motion motion;
    EntityHandle const entity = motion.scene->CreateEntity(u8"e");
    core::Transform odd;
    odd.rotation = {0.0f, 0.0f, 0.0f, 2.0f}; // not normalized: any write would show
    motion.scene->SetLocalTransform(entity, odd);
    // The exact comparison after this call shows that a zero yaw skips the write: even
    // renormalising would change w from 2 to 1.
    motion.Apply(entity, RootMotionMode::Entity, {{0, 0, 0}, 0.0f});
    EXPECT_TRUE(motion.scene->GetLocalTransform(entity).rotation == odd.rotation);
    motion.Apply(entity, RootMotionMode::Entity, {{0, 0, 0}, 0.5f});
    core::Quaternion const turned = motion.scene->GetLocalTransform(entity).rotation;
    // Half of 0.5 gives y = sin 0.25, about 0.247, and w = cos 0.25, about 0.969. The turned
    // rotation must therefore come out at unit length, although it started with w = 2.
    core::Quaternion const expected = core::Quaternion::FromAxisAngle({0, 1, 0}, 0.5f);
    EXPECT_NEAR(turned.y, expected.y, 1e-5f);
    EXPECT_NEAR(turned.w, expected.w, 1e-5f);
    EXPECT_NEAR(motion.runtime.yaw, 0.5f, 0.0f);
}

// These modes only report the motion in the runtime and leave the entity in place. The entity's
// scale of 2 makes the reported translation 2 for a delta of 1.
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
