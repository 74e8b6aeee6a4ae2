/*
 * Each step runs in a fixed order: find the animator, resolve bones if its skeleton changed, fade
 * the weight, compute the matrices, let the derived manager fill the solver's inputs, then put the
 * modifier on the animator's stack. Solving happens apart from that, when Apply is called on the
 * modifier, so the modifier carries inputs one way and the result back. IkRuntime keeps what must
 * survive between steps, while IkAnimatorLink is looked up afresh in each one. A failure at any
 * stage takes the modifier off the stack, except while the animator's player or skeleton is still
 * absent, which only waits.
 */
#pragma once
// What the three inverse-kinematics components share: the pose modifier each
// owns, the run-time state that ends every IK record, the search for the
// animator whose stack the modifier goes on, and the manager base that
// resolves, fades, fills and places the modifier once per frame.
#include "Foundation/Animation/AimIk.h"
#include "Foundation/Animation/FootIk.h"
#include "Foundation/Animation/PoseModifierStack.h"
#include "Foundation/Animation/TwoBoneIk.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/ComponentManager.h"

namespace foundation::render::debug
{
class DebugDraw;
}

namespace foundation::scene
{
class Scene;
class ISceneRayQuery;
} // namespace foundation::scene

namespace engine::animation
{

// Drawing and IkReached accept only Running. Waiting is the quiet state, set without a warning
// when an animator exists but its player or skeleton does not yet.
enum class IkStatus : foundation::core::u8
{
    Waiting = 0,
    Running = 1,
    NoAnimator = 2,
    MissingBone = 3,
    BadChain = 4,
};

enum class IkSolverKind : foundation::core::u8
{
    TwoBone = 0,
    Aim = 1,
    Foot = 2,
};

// Must stay at least three times kMaxFootIkLegs, since ApplyFoot writes three entries per leg
// without checking. Longer aim chains are cut to this length for drawing only.
inline constexpr foundation::core::usize kMaxDrawnBones = 16;

// The pose stack is given a raw pointer to this object, so its address must not change and it must
// leave the stack before it is freed.
class IkModifier final : public foundation::animation::IPoseModifier
{
public:
    IkModifier();
    void Apply(foundation::animation::Skeleton const& skeleton,
               foundation::core::Span<foundation::core::Transform> pose,
               foundation::animation::ModelPoseCache& cache) override;
    void ApplyFoot(foundation::animation::Skeleton const& skeleton,
                   foundation::core::Span<foundation::core::Transform> pose,
                   foundation::animation::ModelPoseCache& cache);
    void DrawnToWorld(foundation::animation::ModelPoseCache const& cache);

    IkSolverKind kind = IkSolverKind::TwoBone;
    foundation::animation::TwoBoneIkChain chain;
    foundation::animation::TwoBoneIkSettings twoBone;
    // Order matters: the last entry is the bone from which upPoint is measured, and debug lines
    // join neighbours.
    foundation::core::Array<foundation::core::i32> aimBones;
    foundation::core::Array<float> aimShares;
    foundation::animation::AimIkSettings aim;
    // While set, Apply overwrites aim.up with the vector from the last aim bone to upPoint, so
    // upPoint has to be in model space.
    bool hasUpPoint = false;
    foundation::core::Float3 upPoint = foundation::core::Float3::Zero;
    // Model to world for the entity that shows the pose. ComputeWorld refreshes both matrices
    // before Fill receives the inverse.
    foundation::core::Float4x4 world = foundation::core::Float4x4::Identity();
    foundation::core::Float4x4 worldInverse = foundation::core::Float4x4::Identity();
    foundation::core::Array<foundation::animation::FootIkLeg> legs;
    foundation::core::i32 pelvis = -1;
    foundation::animation::FootIkSettings foot;
    foundation::animation::FootIkState footState;
    foundation::animation::FootIkResult footResult;
    // Model-space ground per leg, kept between probes so that an Apply without a new probe reuses
    // it. groundPoint holds the same hits in world space, for drawing.
    foundation::animation::FootGround ground[foundation::animation::kMaxFootIkLegs];
    bool groundHit[foundation::animation::kMaxFootIkLegs] = {};
    foundation::core::Float3 groundPoint[foundation::animation::kMaxFootIkLegs] = {};
    // Both lengths are in model units along foot.up. With the defaults a ray starts 0.5 above the
    // foot and is 1.25 long, so it ends 0.75 below it.
    float rayUp = 0.5f;
    float rayDown = 0.75f;
    foundation::core::u32 groupMask = 0xFFFFFFFFu;
    float stepSeconds = 0.0f;
    // Makes the next Apply cast rays and spend stepSeconds, then clears itself. A further Apply
    // before it is set again runs with a time step of zero, so the foot state does not count the
    // same time twice.
    bool probePending = false;
    // Not owned. Null makes every leg count as having no ground.
    foundation::scene::ISceneRayQuery* rays = nullptr;
    foundation::animation::IkSolveResult result;
    bool hasResult = false;
    foundation::core::i32 drawnBones[kMaxDrawnBones] = {};
    foundation::core::Float3 drawnWorld[kMaxDrawnBones] = {};
    foundation::core::usize drawnCount = 0;
    // Bones per separately drawn chain; 0 draws one chain.
    foundation::core::usize drawnGroup = 0;
};

struct IkRuntime
{
    // Created by the first Prepare and held on the heap, so the pointer on the stack stays good
    // even if the component itself is moved.
    foundation::core::UniquePtr<IkModifier> modifier;
    // Kept as a handle so that DetachIk can check it is still valid before looking for the stack.
    foundation::scene::EntityHandle animator;
    // Compared by identity only, never read through: null forces a new
    // resolution.
    foundation::animation::Skeleton const* skeleton = nullptr;
    IkStatus status = IkStatus::Waiting;
    // The last failure that was logged. Disable stays silent while it matches, and a successful
    // resolution resets it to Running so that a later failure is reported again.
    IkStatus loggedStatus = IkStatus::Waiting;
    float weight = 0.0f;
    // The order last used on the stack; Place compares it to notice a changed setting.
    foundation::core::i32 addedOrder = 0;
    // TargetMatrix uses the script point only while the component's own target reference is nil.
    bool hasScriptTarget = false;
    foundation::core::Float3 scriptTarget = foundation::core::Float3::Zero;
    foundation::core::Float3 targetWorld = foundation::core::Float3::Zero;
    bool hasPole = false;
    foundation::core::Float3 poleWorld = foundation::core::Float3::Zero;
};

// The pointers belong to the animator and are meant for the current step only. Either may be null
// although an animator was found, which Prepare turns into Waiting.
struct IkAnimatorLink
{
    foundation::scene::EntityHandle animator;
    foundation::animation::PoseModifierStack* modifiers = nullptr;
    foundation::animation::Skeleton const* skeleton = nullptr;
    // The first mesh entity that still exists, or else the animator itself. Its world matrix
    // defines model space for the solver.
    foundation::scene::EntityHandle poseEntity;
};

namespace ik_detail
{

enum class Lookup : foundation::core::u8
{
    None = 0,
    Found = 1,
    Ambiguous = 2,
};

// Both limits bound the walks, so a very deep or very large hierarchy cannot hold up a frame. The
// upward count includes the starting entity.
inline constexpr int kUpwardLimit = 1024;
inline constexpr int kDownwardLimit = 65536;

// True with `link` filled when the entity carries an animator; the graph
// wins on an entity that has both.
bool AnimatorOn(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity, IkAnimatorLink& link);

using AnimatorPredicate = bool (*)(void* context, foundation::scene::Scene& scene,
                                   foundation::scene::EntityHandle entity);
// The nearest accepted entity at or above, else the one accepted below.
Lookup FindAnimatorFrom(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                        AnimatorPredicate accept, void* context);

// What the manager base does between the hooks, shared by the three kinds.
// False: stop this step (the IK is off, waiting or disabled).
bool Prepare(foundation::scene::Scene& scene, IkRuntime& runtime, foundation::scene::EntityHandle entity,
             IkAnimatorLink& link);
// After a failed resolution.
void Disable(foundation::scene::Scene& scene, IkRuntime& runtime, foundation::scene::EntityHandle entity,
             IkStatus status, foundation::core::BasicStringView<char8_t> reason);
// Moves the faded weight toward its target; false when the IK is off.
bool Fade(foundation::scene::Scene& scene, IkRuntime& runtime, float target, float fadeSeconds, bool heldOff,
          float dt);
void ComputeWorld(foundation::scene::Scene& scene, IkRuntime& runtime, IkAnimatorLink const& link);
void Place(IkRuntime& runtime, IkAnimatorLink const& link, foundation::core::i32 order);
float TargetWeight(bool active, bool heldOff, float weight) noexcept;
void Profiled(char const* name, void (*run)(void*), void* context);

} // namespace ik_detail

ik_detail::Lookup FindIkAnimator(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                                 IkAnimatorLink& link);
// Takes the modifier off its animator's stack; the component keeps it.
void DetachIk(foundation::scene::Scene& scene, IkRuntime& runtime);
void DrawIk(foundation::render::debug::DebugDraw& draw, IkRuntime const& runtime);

// What scripts reach across the entity's two-bone, aim and foot components:
// the point every one of them takes while its target is nil, whether all of
// them run and reached their targets, and the largest error left.
void SetIkTarget(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                 foundation::core::Float3 point);
bool IkReached(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity);
float IkError(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity);

// Derived must supply Resolve, which runs when the skeleton pointer changes, and Fill, which runs
// in each step that gets past the fade. HeldOff is optional and counts as false when absent.
template <class T, class Derived>
class IkComponentManagerBase : public foundation::scene::SerializableComponentManager<T>
{
public:
    using foundation::scene::SerializableComponentManager<T>::SerializableComponentManager;

    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override
    {
        if (static_cast<int>(phase) != 4 || m_scene == nullptr)
            return;
        // Profiled takes a plain function pointer, so the lambda cannot capture and receives its
        // data through this struct. The struct may live on the stack because Profiled calls back
        // before it returns.
        struct Pass
        {
            IkComponentManagerBase* self;
            float dt;
        } pass{this, dt};
        ik_detail::Profiled(
            "Animation.Ik",
            [](void* context)
            {
                Pass& p = *static_cast<Pass*>(context);
                foundation::core::Span<foundation::scene::EntityHandle const> const owners = p.self->OwnerHandles();
                for (foundation::core::u32 i = 0; i < owners.Size(); ++i)
                    if (T* component = p.self->GetAt(i, owners[i]))
                        p.self->Step(*component, owners[i], p.dt);
            },
            &pass);
    }
    int UpdateOrder() const override { return -2; }
    bool IsSimulationOnly() const override { return true; }

    void Step(T& component, foundation::scene::EntityHandle entity, float dt)
    {
        foundation::scene::Scene& scene = *m_scene;
        IkRuntime& runtime = component.runtime;
        IkAnimatorLink link;
        if (!ik_detail::Prepare(scene, runtime, entity, link))
            return;
        // A failed Resolve leaves the pointer null, so resolution is tried again in the next step
        // and recovers by itself once the cause is gone.
        if (runtime.skeleton != link.skeleton)
        {
            foundation::core::BasicString<char8_t> reason;
            IkStatus const status = Self().Resolve(component, *link.skeleton, reason);
            if (status != IkStatus::Running)
            {
                runtime.skeleton = nullptr;
                ik_detail::Disable(scene, runtime, entity, status, reason.View());
                return;
            }
            runtime.skeleton = link.skeleton;
        }
        runtime.status = IkStatus::Running;
        runtime.loggedStatus = IkStatus::Running;
        bool const heldOff = HeldOffOf(component);
        float const target = ik_detail::TargetWeight(component.active, heldOff, component.weight);
        if (!ik_detail::Fade(scene, runtime, target, component.fadeSeconds, heldOff, dt))
            return;
        // Must come before Fill, which is handed the inverse computed here.
        ik_detail::ComputeWorld(scene, runtime, link);
        if (!Self().Fill(component, entity, runtime.modifier->worldInverse, dt))
        {
            // The weight is kept, so when Fill succeeds again the effect resumes from the faded
            // value instead of starting at zero.
            DetachIk(scene, runtime);
            return;
        }
        ik_detail::Place(runtime, link, component.order);
    }

    void Disable(T& component, foundation::scene::EntityHandle entity, IkStatus status,
                 foundation::core::BasicStringView<char8_t> reason)
    {
        ik_detail::Disable(*m_scene, component.runtime, entity, status, reason);
    }

    void DrawDebug(foundation::render::debug::DebugDraw& draw)
    {
        foundation::core::Span<foundation::scene::EntityHandle const> const owners = this->OwnerHandles();
        for (foundation::core::u32 i = 0; i < owners.Size(); ++i)
            if (T* component = this->GetAt(i, owners[i]); component != nullptr && component->debugDraw)
                DrawIk(draw, component->runtime);
    }

protected:
    void OnComponentDestroyed(T& component, foundation::scene::EntityHandle entity) override
    {
        (void)entity;
        // The runtime owns the modifier, so it has to leave the stack here, before the component's
        // destruction frees it.
        if (m_scene != nullptr)
            DetachIk(*m_scene, component.runtime);
    }

    foundation::scene::Scene* m_scene = nullptr;

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
    // The hook is looked for at compile time, so a derived manager without HeldOff needs no stub.
    bool HeldOffOf(T const& component)
    {
        if constexpr (requires(Derived const& d) { d.HeldOff(component); })
            return static_cast<Derived const&>(*this).HeldOff(component);
        else
            return false;
    }
};

} // namespace engine::animation
