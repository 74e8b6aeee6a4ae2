/*
 * Implements the solve that runs inside the pose stack and the per-step helpers that decide
 * whether the modifier is on that stack at all. The helpers find an animator, first upward and
 * then below, and work on the IkRuntime of one component. Apply and ApplyFoot read the inputs
 * stored in the modifier, call the matching solver and leave a result and world-space bone
 * positions behind. DrawIk, IkReached and IkError only read what the last Apply left, so they
 * describe that solve and not the inputs set since.
 */
#include "Engine/Animation/IkComponent.h"

#include "Engine/Animation/IkShared.h"

#include "Engine/Animation/AimIkComponent.h"
#include "Engine/Animation/AnimationGraphComponent.h"
#include "Engine/Animation/FootIkComponent.h"
#include "Engine/Animation/SkeletalAnimationComponent.h"
#include "Engine/Animation/TwoBoneIkComponent.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Render/Debug/DebugDraw.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"

#include <cmath>

namespace engine::animation
{

namespace core = foundation::core;
namespace fanim = foundation::animation;
namespace scene = foundation::scene;
using core::usize;

IkModifier::IkModifier()
{
    aim.up = core::Float3::Zero;
    // Angles are in radians: the aim limits are 60 degrees of turn and 45 of tilt, and the foot
    // tilt limit below is 30 degrees.
    aim.maxTurn = 1.0471976f;
    aim.maxTilt = 0.7853982f;
    foot.pelvisDropMax = 0.3f;
    foot.maxTilt = 0.5235988f;
    foot.liftHeight = 0.15f;
    foot.raiseRate = 20.0f;
    foot.lowerRate = 8.0f;
    // Until the first probe each leg reads as having no ground, with a usable unit normal.
    for (fanim::FootGround& slot : ground)
        slot = {false, core::Float3::Zero, core::Float3::UnitY};
}

void IkModifier::Apply(fanim::Skeleton const& skeleton, core::Span<core::Transform> pose, fanim::ModelPoseCache& cache)
{
    if (kind == IkSolverKind::Foot)
    {
        ApplyFoot(skeleton, pose, cache);
        return;
    }
    if (kind == IkSolverKind::TwoBone)
    {
        result = fanim::SolveTwoBone(skeleton, pose, cache, chain, twoBone);
        drawnBones[0] = chain.start;
        drawnBones[1] = chain.mid;
        drawnBones[2] = chain.end;
        drawnCount = 3;
    }
    else
    {
        // The bone index is checked against both the skeleton and the cache before the read. If
        // either check fails, aim.up keeps its previous value.
        if (hasUpPoint && !aimBones.IsEmpty() && skeleton.InBounds(aimBones.Back()) &&
            usize(aimBones.Back()) < cache.Model().Size())
            aim.up = upPoint - fanim::ik::PositionOf(cache.At(aimBones.Back()));
        result = fanim::SolveAim(skeleton, pose, cache, {aimBones.Data(), aimBones.Size()},
                                 {aimShares.Data(), aimShares.Size()}, aim);
        // Only the drawing is shortened: with 20 aim bones the solver gets all 20 and the first 16
        // are drawn.
        drawnCount = aimBones.Size() < kMaxDrawnBones ? aimBones.Size() : kMaxDrawnBones;
        for (usize i = 0; i < drawnCount; ++i)
            drawnBones[i] = aimBones[i];
    }
    drawnGroup = 0;
    // Runs after the solver, because it reads bone positions from the cache the solver was given.
    DrawnToWorld(cache);
    hasResult = true;
}

void IkModifier::ApplyFoot(fanim::Skeleton const& skeleton, core::Span<core::Transform> pose,
                           fanim::ModelPoseCache& cache)
{
    // The ray origins below come from model-space foot positions, so the cache must be ready
    // before the solver is called.
    fanim::ik::EnsureModel(skeleton, pose, cache);
    usize const n = legs.Size() < fanim::kMaxFootIkLegs ? legs.Size() : fanim::kMaxFootIkLegs;
    float dt = 0.0f;
    if (probePending)
    {
        // Cleared before the work, so rays are cast and time advances once per request however
        // often the pose is evaluated.
        probePending = false;
        dt = stepSeconds;
        core::Float3 up = foot.up;
        float const lengthSquared = Dot(up, up);
        // An up vector too short to normalise becomes zero. Then reach is zero as well, and every
        // leg is treated as having no ground.
        up = lengthSquared > 1e-12f ? up * (1.0f / std::sqrt(lengthSquared)) : core::Float3::Zero;
        core::Float3 const down = fanim::ik::TransformDirection(-up, world);
        // World length of one model unit along up, which carries the entity's scale into the ray.
        // At scale 2 reach is 2, so the direction is halved back to unit length and the default
        // ray of 1.25 model units becomes 2.5 in the world.
        float const reach = Length(down);
        for (usize i = 0; i < n; ++i)
        {
            // Reset before the checks, so a leg that is skipped or misses does not keep the hit of
            // an earlier probe.
            ground[i] = {false, core::Float3::Zero, core::Float3::UnitY};
            groundHit[i] = false;
            if (reach <= 1e-6f || rays == nullptr || !skeleton.InBounds(legs[i].end))
                continue;
            // Inside this loop the name foot is a position and hides the settings member; the
            // solver call further down uses the member again.
            core::Float3 const foot = fanim::ik::PositionOf(cache.At(legs[i].end));
            core::Float3 const origin = core::TransformPoint(foot + up * rayUp, world);
            scene::SceneRayHit hit{0.0f, core::Float3::Zero, core::Float3::UnitY};
            if (!rays->CastRay(origin, down * (1.0f / reach), (rayUp + rayDown) * reach, groupMask, hit))
                continue;
            // The solver works in model space. The inverse matrix can carry scale, so the normal
            // is brought back to unit length after the transform.
            core::Float3 normal = fanim::ik::TransformDirection(hit.normal, worldInverse);
            float const normalSquared = Dot(normal, normal);
            normal = normalSquared > 1e-12f ? normal * (1.0f / std::sqrt(normalSquared)) : core::Float3::Zero;
            ground[i] = {true, core::TransformPoint(hit.point, worldInverse), normal};
            groundHit[i] = true;
            groundPoint[i] = hit.point;
        }
    }
    // With no new probe dt is still zero, and the solver works from the ground kept from the last
    // one.
    footResult = fanim::SolveFootIk(skeleton, pose, cache, pelvis, {legs.Data(), n}, {ground, n}, foot, footState, dt);
    result.solved = footResult.solved;
    float error = 0.0f;
    // The worst leg speaks for all of them: errors of 0.0004 and 0.002 give 0.002, which is above
    // 0.001 and so not reached.
    for (usize i = 0; i < n; ++i)
        error = footResult.legError[i] > error ? footResult.legError[i] : error;
    result.error = error;
    result.reached = result.solved && error <= 0.001f;
    drawnCount = 0;
    for (usize i = 0; i < n; ++i)
    {
        // The order start, mid, end is relied on by DrawIk, which finds the foot of leg j at index
        // 3 * j + 2.
        drawnBones[drawnCount++] = legs[i].start;
        drawnBones[drawnCount++] = legs[i].mid;
        drawnBones[drawnCount++] = legs[i].end;
    }
    drawnGroup = 3;
    DrawnToWorld(cache);
    hasResult = true;
}

void IkModifier::DrawnToWorld(fanim::ModelPoseCache const& cache)
{
    usize const bones = cache.Model().Size();
    for (usize i = 0; i < drawnCount; ++i)
    {
        int const bone = drawnBones[i];
        // A bone index outside the cache is drawn at the model origin, so drawnWorld keeps one
        // entry for each entry of drawnBones.
        core::Float3 const model =
            bone >= 0 && usize(bone) < bones ? fanim::ik::PositionOf(cache.At(bone)) : core::Float3::Zero;
        drawnWorld[i] = core::TransformPoint(model, world);
    }
}

namespace ik_detail
{

namespace
{

// Works for both animator components because each has player, playerSkeleton and meshEntities.
// Without a player the stack pointer is null, which callers must check.
template <class Component>
void FillLink(scene::Scene& scene, scene::EntityHandle entity, Component& component, IkAnimatorLink& link)
{
    link.animator = entity;
    link.modifiers = component.player != nullptr ? &component.player->Modifiers() : nullptr;
    link.skeleton = component.playerSkeleton.Get();
    link.poseEntity = entity;
    for (scene::EntityRef const& mesh : component.meshEntities)
    {
        scene::EntityHandle const found = scene.FindEntity(mesh.Id());
        if (scene.IsValid(found))
        {
            link.poseEntity = found;
            break;
        }
    }
}

struct SearchState
{
    IkAnimatorLink* link;
};

} // namespace

bool AnimatorOn(scene::Scene& scene, scene::EntityHandle entity, IkAnimatorLink& link)
{
    if (AnimationGraphComponentManager* graphs = scene.GetSystem<AnimationGraphComponentManager>())
        if (AnimationGraphComponent* graph = graphs->Get(entity))
        {
            FillLink(scene, entity, *graph, link);
            return true;
        }
    if (SkeletalAnimationComponentManager* skeletal = scene.GetSystem<SkeletalAnimationComponentManager>())
        if (SkeletalAnimationComponent* animator = skeletal->Get(entity))
        {
            FillLink(scene, entity, *animator, link);
            return true;
        }
    return false;
}

// Any match at or above the entity wins at once, however many lie below. Below it the match must
// be unique. The predicate may write to its context on each match, so the context is meaningful
// only when the answer is Found; after Ambiguous it holds the second match.
Lookup FindAnimatorFrom(scene::Scene& scene, scene::EntityHandle entity, AnimatorPredicate accept, void* context)
{
    if (scene.IsValid(entity))
    {
        scene::EntityHandle at = entity;
        for (int visited = 0; visited < kUpwardLimit && scene.IsValid(at); ++visited)
        {
            if (accept(context, scene, at))
                return Lookup::Found;
            at = scene.GetParent(at);
        }
    }
    // Pre-order below the entity, never climbing past it.
    int found = 0;
    int visited = 0;
    scene::EntityHandle at = scene.IsValid(entity) ? scene.GetFirstChild(entity) : scene::kInvalidEntity;
    while (scene.IsValid(at) && visited < kDownwardLimit)
    {
        ++visited;
        // Stops at the second match, since further ones could not change the answer.
        if (accept(context, scene, at) && ++found == 2)
            return Lookup::Ambiguous;
        scene::EntityHandle const child = scene.GetFirstChild(at);
        if (scene.IsValid(child))
        {
            at = child;
            continue;
        }
        // Climbs from a leaf until some ancestor has a next sibling. For an entity with children A
        // and B, where A has a child A1, the order is A, A1, B: A1 has no sibling, so the walk
        // returns to A and moves on to B. Reaching the entity itself ends the search, so its own
        // siblings are not visited.
        while (scene.IsValid(at) && !(at == entity))
        {
            scene::EntityHandle const sibling = scene.GetNextSibling(at);
            if (scene.IsValid(sibling))
            {
                at = sibling;
                break;
            }
            at = scene.GetParent(at);
        }
        if (at == entity)
            break;
    }
    return found == 1 ? Lookup::Found : Lookup::None;
}

bool Prepare(scene::Scene& scene, IkRuntime& runtime, scene::EntityHandle entity, IkAnimatorLink& link)
{
    // Done before any early return, so the later stages of a step can use the modifier without a
    // null check.
    if (runtime.modifier == nullptr)
    {
        core::IAllocator& allocator = scene.Allocator();
        runtime.modifier = core::UniquePtr<IkModifier>(allocator.New<IkModifier>(), &allocator);
    }
    if (!scene.IsEffectivelyActive(entity))
    {
        // An inactive entity loses its weight at once, without a fade, and fades in from zero when
        // it becomes active again.
        DetachIk(scene, runtime);
        runtime.weight = 0.0f;
        return false;
    }
    Lookup const lookup = FindIkAnimator(scene, entity, link);
    if (lookup == Lookup::Ambiguous)
    {
        Disable(scene, runtime, entity, IkStatus::NoAnimator,
                u8"nothing animated at or above it and several below: put it on or under one model");
        return false;
    }
    if (lookup == Lookup::None)
    {
        Disable(scene, runtime, entity, IkStatus::NoAnimator,
                u8"no animation graph or skeletal animation at, above or below it");
        return false;
    }
    if (!(link.animator == runtime.animator))
    {
        // Detach first: DetachIk finds the old stack through runtime.animator, which the next line
        // replaces. Clearing the skeleton then forces a new resolution even if both animators
        // share one skeleton.
        DetachIk(scene, runtime);
        runtime.animator = link.animator;
        runtime.skeleton = nullptr;
    }
    if (link.modifiers == nullptr || link.skeleton == nullptr)
    {
        // The animator may still be loading or have no player, so this is not logged as a failure
        // and the weight is left alone.
        runtime.status = IkStatus::Waiting;
        return false;
    }
    return true;
}

void Disable(scene::Scene& scene, IkRuntime& runtime, scene::EntityHandle entity, IkStatus status,
             core::BasicStringView<char8_t> reason)
{
    DetachIk(scene, runtime);
    runtime.status = status;
    runtime.weight = 0.0f;
    // Callers reach this in every step while the problem lasts, so only a change of status writes
    // to the log. A bone missing for 100 steps gives one warning.
    if (runtime.loggedStatus == status)
        return;
    runtime.loggedStatus = status;
    core::Logf(core::LogLevel::Warning, u8"Animation", u8"inverse kinematics on '{}' is off: {}",
               scene.GetEntityName(entity), reason);
}

float TargetWeight(bool active, bool heldOff, float weight) noexcept
{
    // Written as a negated comparison so that a NaN weight also gives zero. Otherwise the result
    // is capped at 1, so 0.8 stays 0.8 and 1.5 becomes 1.
    if (!active || heldOff || !(weight > 0.0f))
        return 0.0f;
    return weight < 1.0f ? weight : 1.0f;
}

bool Fade(scene::Scene& scene, IkRuntime& runtime, float target, float fadeSeconds, bool heldOff, float dt)
{
    // The share of a full fade covered in this step: with fadeSeconds 0.25 and dt 0.05 it is 0.2,
    // so going from 0 to 1 takes about five steps. A fade time of zero or less gives 1, which
    // reaches any target in one step.
    float const rate = fadeSeconds > 0.0f ? dt / fadeSeconds : 1.0f;
    if (target > runtime.weight)
        runtime.weight = runtime.weight + rate < target ? runtime.weight + rate : target;
    else
        runtime.weight = runtime.weight - rate > target ? runtime.weight - rate : target;
    // At zero weight the modifier normally leaves the stack and the step ends. While held off it
    // goes on, so Fill still runs at zero weight and the derived manager can keep its state
    // current.
    if (runtime.weight <= 0.0f && !heldOff)
    {
        DetachIk(scene, runtime);
        return false;
    }
    return true;
}

void ComputeWorld(scene::Scene& scene, IkRuntime& runtime, IkAnimatorLink const& link)
{
    IkModifier& modifier = *runtime.modifier;
    // Uses the entity that shows the pose and not the one carrying the IK component, because bone
    // positions are relative to the former.
    modifier.world = scene.ComposeWorldMatrix(link.poseEntity);
    // At any scale: a character kept in centimetres is far from singular.
    modifier.worldInverse = core::InverseAtAnyScale(modifier.world);
}

void Place(IkRuntime& runtime, IkAnimatorLink const& link, core::i32 order)
{
    // A changed order needs the modifier removed before it is added at its new place.
    if (runtime.addedOrder != order)
    {
        link.modifiers->Remove(runtime.modifier.Get());
        runtime.addedOrder = order;
    }
    // Called in every step, so a stack that was replaced since the last one receives the modifier
    // too.
    link.modifiers->Add(runtime.modifier.Get(), order);
}

void Profiled(char const* name, void (*run)(void*), void* context)
{
    foundation::profiler::ScopedProfile scope(name);
    run(context);
}

} // namespace ik_detail

namespace detail
{

// The mid bone must lie below the start. The end may lie below the mid, or on a branch where
// neither it nor the start is above the other. An end that hangs below the start but not below the
// mid is refused.
bool IsTwoBoneChain(fanim::Skeleton const& skeleton, int start, int mid, int end)
{
    if (!fanim::ik::IsBelow(skeleton, mid, start))
        return false;
    if (fanim::ik::IsBelow(skeleton, end, mid))
        return true;
    return end != start && end != mid && !fanim::ik::IsBelow(skeleton, end, start) &&
           !fanim::ik::IsBelow(skeleton, start, end);
}

bool TargetMatrix(scene::Scene& scene, scene::EntityRef const& target, IkRuntime const& runtime,
                  scene::EntityHandle entity, core::Float4x4& out)
{
    // A nil reference falls back to the script point if one was set, and otherwise to the IK
    // entity's own transform. A reference that is set but cannot be found returns false instead,
    // so a lost target is not silently replaced by another point.
    if (target.IsNil())
    {
        if (runtime.hasScriptTarget)
        {
            // The script gives only a point, so the rotation stays identity; elements 12 to 14
            // hold the translation.
            out = core::Float4x4::Identity();
            out.m[12] = runtime.scriptTarget.x;
            out.m[13] = runtime.scriptTarget.y;
            out.m[14] = runtime.scriptTarget.z;
        }
        else
        {
            out = scene.ComposeWorldMatrix(entity);
        }
        return true;
    }
    scene::EntityHandle const found = scene.FindEntity(target.Id());
    if (!scene.IsValid(found))
        return false;
    out = scene.ComposeWorldMatrix(found);
    return true;
}

// A nil reference and a missing entity both return false and leave out untouched, so a caller can
// preset a default.
bool FindPoint(scene::Scene& scene, scene::EntityRef const& reference, core::Float3& out)
{
    if (reference.IsNil())
        return false;
    scene::EntityHandle const found = scene.FindEntity(reference.Id());
    if (!scene.IsValid(found))
        return false;
    out = fanim::ik::PositionOf(scene.ComposeWorldMatrix(found));
    return true;
}

} // namespace detail

ik_detail::Lookup FindIkAnimator(scene::Scene& scene, scene::EntityHandle entity, IkAnimatorLink& link)
{
    // The lambda captures nothing, as a plain function pointer requires, and receives the link
    // through the context argument.
    return ik_detail::FindAnimatorFrom(
        scene, entity,
        [](void* context, scene::Scene& in, scene::EntityHandle candidate)
        { return ik_detail::AnimatorOn(in, candidate, *static_cast<IkAnimatorLink*>(context)); },
        &link);
}

// Looks the stack up again instead of keeping a pointer to it, since the player that owns it may
// have been replaced or destroyed. Status and weight are left for the caller to set.
void DetachIk(scene::Scene& scene, IkRuntime& runtime)
{
    if (runtime.modifier == nullptr || !scene.IsValid(runtime.animator))
        return;
    IkAnimatorLink link;
    if (ik_detail::AnimatorOn(scene, runtime.animator, link) && link.modifiers != nullptr)
        link.modifiers->Remove(runtime.modifier.Get());
}

void DrawIk(foundation::render::debug::DebugDraw& draw, IkRuntime const& runtime)
{
    IkModifier const* modifier = runtime.modifier.Get();
    // The status check is needed because hasResult stays true after the IK is switched off, and
    // old positions would still be drawn.
    if (modifier == nullptr || !modifier->hasResult || runtime.status != IkStatus::Running)
        return;
    core::Color const chain{0.3f, 0.7f, 1.0f, 1.0f};
    core::Color const reached{0.2f, 0.9f, 0.3f, 1.0f};
    core::Color const missed{1.0f, 0.55f, 0.1f, 1.0f};
    // Leaves out the line between separate chains. With groups of three, i = 3 gives remainder 0,
    // so the end of the first leg is not joined to the start of the second.
    for (usize i = 1; i < modifier->drawnCount; ++i)
        if (modifier->drawnGroup == 0 || i % modifier->drawnGroup != 0)
            draw.DrawLine(modifier->drawnWorld[i - 1], modifier->drawnWorld[i], chain, true);
    for (usize i = 0; i < modifier->drawnCount; ++i)
        draw.DrawWireSphere(modifier->drawnWorld[i], 0.02f, chain, 8, true);
    if (modifier->kind == IkSolverKind::Foot)
    {
        usize const legs = modifier->legs.Size() < fanim::kMaxFootIkLegs ? modifier->legs.Size() : fanim::kMaxFootIkLegs;
        // The second condition covers a leg list that has grown since the last Apply, when fewer
        // positions than legs are stored.
        for (usize j = 0; j < legs && 3 * j + 2 < modifier->drawnCount; ++j)
        {
            core::Float3 const foot = modifier->drawnWorld[3 * j + 2];
            if (modifier->groundHit[j])
            {
                draw.DrawLine(foot, modifier->groundPoint[j], reached, true);
                draw.DrawWireSphere(modifier->groundPoint[j], 0.04f, reached, 10, true);
            }
            else
            {
                draw.DrawWireSphere(foot, 0.04f, missed, 10, true);
            }
        }
        return;
    }
    draw.DrawWireSphere(runtime.targetWorld, 0.05f, modifier->result.reached ? reached : missed, 12, true);
    // Index 1 is the middle bone of a two-bone chain, the joint that the pole steers.
    if (runtime.hasPole && modifier->drawnCount >= 2)
        draw.DrawLine(modifier->drawnWorld[1], runtime.poleWorld, core::Color{0.8f, 0.4f, 1.0f, 1.0f}, true);
}

namespace
{

// Calls `visit` with the runtime of each IK component the entity has.
template <class Visit>
void EachIkRuntime(scene::Scene& scene, scene::EntityHandle entity, Visit const& visit)
{
    // The three kinds are tested independently, because one entity may carry several of them and
    // each has its own runtime.
    if (TwoBoneIkComponentManager* manager = scene.GetSystem<TwoBoneIkComponentManager>())
        if (TwoBoneIkComponent* component = manager->Get(entity))
            visit(component->runtime);
    if (AimIkComponentManager* manager = scene.GetSystem<AimIkComponentManager>())
        if (AimIkComponent* component = manager->Get(entity))
            visit(component->runtime);
    if (FootIkComponentManager* manager = scene.GetSystem<FootIkComponentManager>())
        if (FootIkComponent* component = manager->Get(entity))
            visit(component->runtime);
}

} // namespace

// Writes only to components present now: one added later does not receive the point, and an entity
// without any is left unchanged.
void SetIkTarget(scene::Scene& scene, scene::EntityHandle entity, core::Float3 point)
{
    EachIkRuntime(scene, entity,
                  [&](IkRuntime& runtime)
                  {
                      runtime.hasScriptTarget = true;
                      runtime.scriptTarget = point;
                  });
}

bool IkReached(scene::Scene& scene, scene::EntityHandle entity)
{
    int seen = 0;
    bool all = true;
    EachIkRuntime(scene, entity,
                  [&](IkRuntime const& runtime)
                  {
                      ++seen;
                      IkModifier const* modifier = runtime.modifier.Get();
                      // The status has to be tested too, because a component that was switched off
                      // keeps its last result, which may say reached.
                      all = all && runtime.status == IkStatus::Running && modifier != nullptr &&
                            modifier->hasResult && modifier->result.reached;
                  });
    // An entity with no IK component answers false, although no component contradicted it.
    return seen > 0 && all;
}

float IkError(scene::Scene& scene, scene::EntityHandle entity)
{
    float largest = 0.0f;
    EachIkRuntime(scene, entity,
                  [&](IkRuntime const& runtime)
                  {
                      IkModifier const* modifier = runtime.modifier.Get();
                      // Status is not checked here, so the last error of a component that is
                      // switched off still counts. Zero is also returned when nothing has been
                      // solved, so it does not by itself mean that a target was reached.
                      if (modifier != nullptr && modifier->hasResult && modifier->result.error > largest)
                          largest = modifier->result.error;
                  });
    return largest;
}

} // namespace engine::animation
