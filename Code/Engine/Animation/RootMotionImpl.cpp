/*
 * Turns the root movement an animator's player reports for a frame into world space and hands it
 * on according to the mode. Apply stores the converted motion in the animator's RootMotionRuntime
 * before it looks at the mode, so Manual and Ignore still leave fresh values to read. Character
 * mode passes a velocity to the scene's character system and records who received it; Release uses
 * that record to stop the character once it is no longer driven.
 */
#include "Engine/Animation/RootMotion.h"

#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"

namespace engine::animation
{

namespace core = foundation::core;
namespace scene = foundation::scene;

namespace
{

// Multiplies as a row vector and skips the fourth row, so position has no effect but scale does:
// with a uniform scale of 0.01, a step of 100 becomes 1.
core::Float3 RootDirection(core::Float3 d, core::Float4x4 const& m)
{
    return {d.x * m(0, 0) + d.y * m(1, 0) + d.z * m(2, 0), d.x * m(0, 1) + d.y * m(1, 1) + d.z * m(2, 1),
            d.x * m(0, 2) + d.y * m(1, 2) + d.z * m(2, 2)};
}

scene::ISceneCharacterMotion* CharacterMotionOf(scene::Scene& scene)
{
    for (scene::SceneSystem* system : scene.OrderedSystems())
        if (scene::ISceneCharacterMotion* motion = system->AsCharacterMotion())
            return motion;
    return nullptr;
}

// Turns about the world up as seen from the entity's own frame, so that a
// tilted or scaled parent does not tip the heading. At any scale: an entity
// kept in centimetres is far from singular.
void TurnByYaw(scene::Scene& scene, scene::EntityHandle entity, core::Float3 up, float yaw)
{
    core::Float3 axis = RootDirection(up, core::InverseAtAnyScale(scene.ComposeWorldMatrix(entity)));
    // The limit applies to the squared length, so axes up to about 1e-6 long fall back to local Y
    // instead of being normalized.
    if (core::LengthSquared(axis) <= 1e-12f)
        axis = {0.0f, 1.0f, 0.0f};
    else
        axis = core::Normalized(axis);
    core::Quaternion const turn = core::Quaternion::FromAxisAngle(axis, yaw);
    core::Transform local = scene.GetLocalTransform(entity);
    local.rotation = core::Normalized(local.rotation * turn);
    scene.SetLocalTransform(entity, local);
}

} // namespace

namespace root_motion_apply
{

void Release(scene::Scene& scene, RootMotionRuntime& runtime)
{
    // The handle is kept between frames, so its entity may be gone by now. The record is cleared
    // either way, which makes a repeated call harmless.
    if (runtime.characterHeld && scene.IsValid(runtime.character))
        if (scene::ISceneCharacterMotion* motion = CharacterMotionOf(scene))
            motion->MoveCharacter(runtime.character, {0.0f, 0.0f, 0.0f});
    runtime.characterHeld = false;
    runtime.character = scene::EntityHandle{};
}

void Apply(scene::Scene& scene, scene::EntityHandle entity, core::Span<scene::EntityRef const> meshEntities,
           scene::EntityRef const& target, RootMotionMode mode, RootMotionRuntime& runtime,
           foundation::animation::RootMotionDelta const& delta, float dt)
{
    scene::EntityHandle basis = entity;
    // The first mesh entity that resolves supplies the basis; with none, the animator's own entity
    // does.
    for (scene::EntityRef const& mesh : meshEntities)
    {
        scene::EntityHandle const found = scene.FindEntity(mesh.Id());
        if (scene.IsValid(found))
        {
            basis = found;
            break;
        }
    }
    core::Float4x4 const world = scene.ComposeWorldMatrix(basis);
    runtime.translation = RootDirection(delta.translation, world);
    runtime.yaw = delta.yaw;
    core::Float3 const up{world(1, 0), world(1, 1), world(1, 2)};

    if (mode == RootMotionMode::Character)
    {
        scene::ISceneCharacterMotion* motion = CharacterMotionOf(scene);
        if (motion == nullptr)
        {
            Release(scene, runtime);
            return;
        }
        scene::EntityHandle holder = entity;
        // Depth 0 tests the entity itself, then each parent. The bound ends the walk even if the
        // parent links formed a loop.
        for (core::u32 depth = 0; scene.IsValid(holder) && !motion->HasCharacter(holder); ++depth)
        {
            if (depth == kMaxCharacterSearchDepth)
            {
                holder = scene::EntityHandle{};
                break;
            }
            holder = scene.GetParent(holder);
        }
        if (!scene.IsValid(holder) || !motion->HasCharacter(holder))
        {
            Release(scene, runtime);
            return;
        }
        // Must run before the new holder is recorded, because Release clears the same fields.
        if (runtime.characterHeld && !(runtime.character == holder))
            Release(scene, runtime);
        // A step of 0.05 over 0.02 seconds gives a speed of 2.5; a zero dt gives zero velocity
        // rather than a division by zero.
        core::Float3 const velocity = dt > 0.0f ? runtime.translation / dt : core::Float3{0.0f, 0.0f, 0.0f};
        motion->MoveCharacter(holder, velocity);
        runtime.characterHeld = true;
        runtime.character = holder;
        if (delta.yaw != 0.0f)
            TurnByYaw(scene, holder, up, delta.yaw);
        return;
    }

    // Leaving Character mode ends here, so the last velocity does not keep driving the character.
    Release(scene, runtime);
    if (mode != RootMotionMode::Entity)
        return;
    scene::EntityHandle const moved = target.IsNil() ? entity : scene.FindEntity(target.Id());
    if (!scene.IsValid(moved))
        return;
    core::Float3 step = runtime.translation;
    scene::EntityHandle const parent = scene.GetParent(moved);
    // Local position is relative to the parent, so under a parent scaled by 2 a world step of 1
    // becomes 0.5.
    if (scene.IsValid(parent))
        step = RootDirection(step, core::InverseAtAnyScale(scene.ComposeWorldMatrix(parent)));
    core::Transform local = scene.GetLocalTransform(moved);
    local.position = local.position + step;
    scene.SetLocalTransform(moved, local);
    if (delta.yaw != 0.0f)
        TurnByYaw(scene, moved, up, delta.yaw);
}

} // namespace root_motion_apply

} // namespace engine::animation
