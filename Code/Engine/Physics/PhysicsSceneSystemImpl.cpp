/*
 * Builds a physics world when the scene starts, drives it from the fixed step and drops it when
 * the scene stops. Components hold the ids of their world objects, and removals are queued until
 * the next step. A step first reconciles joints, bodies and characters with entity activity, then
 * feeds in kinematic poses, forces and motors, steps the world, dispatches contacts and moves the
 * characters. Previous and current poses are kept on the components, and the per-frame
 * interpolation blends them into local transforms. A contact listener may stop the scene in
 * mid-step, so the world pointer is tested again after the dispatch.
 */
#include "Engine/Physics/PhysicsSceneSystem.h"

#include "Engine/Physics/BodyDescription.h"
#include "Engine/Physics/PhysicsReflection.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>

namespace engine::physics
{

namespace fphysics = foundation::physics;
using foundation::scene::EntityHandle;
using foundation::scene::Scene;

namespace
{

// Counted in fixed-step time, and only while some source is still pending.
constexpr float kPendingWarningSeconds = 5.0f;

// A NaN component counts as non-zero.
bool NonZero(core::Float3 v)
{
    return !(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f);
}

// A missing scene and a missing manager both come back as null, so callers need a single test.
template <class M>
M* ManagerIn(Scene* scene)
{
    return scene != nullptr ? scene->GetSystem<M>() : nullptr;
}

// Visits the components in dense order, skipping leaving entities; the size
// is read again at every step so that a visit may add components.
template <class T, class F>
void ForEachComponent(foundation::scene::ComponentManager<T>& manager, F&& visit)
{
    for (core::u32 i = 0; i < manager.OwnerHandles().Size(); ++i)
    {
        // Copied by value, because a visit that adds a component may move the handle array. For
        // the same reason a visitor should not go on using its component reference after adding
        // one of that type.
        EntityHandle const entity = manager.OwnerHandles()[i];
        if (T* component = manager.GetAt(i, entity))
            visit(*component, entity);
    }
}

core::Quaternion Scaled(core::Quaternion q, float s)
{
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

core::Quaternion Added(core::Quaternion a, core::Quaternion b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// Short-arc interpolation: the current rotation is negated when the two
// point into opposite half spaces.
core::Quaternion InterpolateRotation(core::Quaternion previous, core::Quaternion current, float alpha)
{
    // For unit quaternions d is the cosine of half the angle between the two rotations. A
    // quaternion and its negation are the same rotation, so flipping the sign below changes the
    // path taken, not the end pose.
    float d = previous.x * current.x + previous.y * current.y + previous.z * current.z + previous.w * current.w;
    if (d < 0.0f)
    {
        current = Scaled(current, -1.0f);
        d = -d;
    }
    // Nearly equal rotations are blended linearly and renormalised, since sin(theta) would be
    // close to zero in the division below. The limit 0.9995 gives a theta of about 0.032 radians,
    // a turn of some 3.6 degrees. It also catches a d that rounding pushed just above 1, for which
    // acos would return NaN.
    if (d > 0.9995f)
    {
        core::Quaternion q = Added(previous, Scaled(Added(current, Scaled(previous, -1.0f)), alpha));
        float const lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (lengthSquared <= 1e-12f)
            return core::Quaternion::Identity;
        return Scaled(q, 1.0f / std::sqrt(lengthSquared));
    }
    float const theta = std::acos(d);
    float const s1 = std::sin(alpha * theta) / std::sin(theta);
    // Equals sin((1 - alpha) * theta) / sin(theta), rewritten to reuse s1. With theta at 60
    // degrees and alpha 0.5, s1 is 0.5 / 0.866 = 0.577 and s0 is 0.866 - 0.5 * 0.577 = 0.577, so
    // both ends weigh the same halfway.
    float const s0 = std::cos(alpha * theta) - d * s1;
    return Added(Scaled(previous, s0), Scaled(current, s1));
}

// Writes a world pose as the entity's local pose; keeps the local scale, and
// the local rotation too when only the position moves.
void WriteBack(Scene& scene, EntityHandle entity, core::Float3 position, core::Quaternion rotation,
               bool positionOnly)
{
    // Starting from the stored local transform is what preserves the parts that are not
    // overwritten below.
    core::Transform local = scene.GetLocalTransform(entity);
    EntityHandle const parent = scene.GetParent(entity);
    if (parent.IsNull())
    {
        local.position = position;
        local.rotation = rotation;
    }
    else
    {
        core::Float4x4 const world = core::Transform(position, rotation, core::Float3::One).ToMatrix();
        // Row vectors: world = local * parent, so local = world * parent^-1
        // (the other order is right only for a parent that neither turns
        // nor scales, under a body that does not turn). At any scale: a
        // parent kept in centimetres is far from singular.
        core::Float4x4 const relative = world * core::InverseAtAnyScale(scene.GetWorldMatrix(parent));
        core::Float3 p;
        core::Quaternion q;
        core::Float3 s;
        // A pose that cannot be decomposed leaves the entity's transform as it was.
        if (!DecomposeWorld(relative, p, q, s))
            return;
        // Under a parent at x = 10 with scale 2, a body at x = 14 gets local x = (14 - 10) / 2 =
        // 2. The decomposed scale s, here 0.5, only undoes the parent's and is dropped.
        local.position = p;
        if (!positionOnly)
            local.rotation = q;
    }
    scene.SetLocalTransform(entity, local);
}

} // namespace

// Covers more than the reflected properties: the group names and the group collision masks are
// stored through here alone.
void Serialize(core::ISerializer& serializer, PhysicsSceneSettings& settings)
{
    core::SerializeKeyed(serializer, "gravity", settings.gravity);
    core::SerializeKeyed(serializer, "collisionSteps", settings.collisionSteps);
    core::SerializeKeyed(serializer, "debugDraw", settings.debugDraw);
    core::SerializeKeyed(serializer, "groupNames", settings.groupNames);
    core::SerializeKeyed(serializer, "groupCollides", settings.groupCollides);
}

PhysicsSceneSystem::PhysicsSceneSystem()
{
    RegisterPhysicsComponentReflection();
}

PhysicsSceneSystem::~PhysicsSceneSystem()
{
    DestroyWorld();
}

void PhysicsSceneSystem::OnSceneCreate(Scene& scene)
{
    m_scene = &scene;
}

core::TypeInfo const* PhysicsSceneSystem::SettingsType() const
{
    return &core::TypeOf<PhysicsSceneSettings>();
}

core::BasicStringView<char8_t> PhysicsSceneSystem::SettingsId() const
{
    // The length is written by hand and has to match the literal: "physics" is 7 units long.
    return core::BasicStringView<char8_t>(u8"physics", 7);
}

void PhysicsSceneSystem::SerializeSettings(core::ISerializer& serializer)
{
    Serialize(serializer, m_settings);
}

// Points the three component managers at the object that takes over ids of removed components, or
// at nothing when null is passed. While the scene runs this system is the releaser: its Release
// methods only queue the id, and ReconcileActiveState destroys the object at the start of a later
// step.
void PhysicsSceneSystem::SetReleasers(IPhysicsReleaser* releaser)
{
    if (auto* bodies = ManagerIn<RigidBodyComponentManager>(m_scene))
        bodies->SetReleaser(releaser);
    if (auto* characters = ManagerIn<CharacterComponentManager>(m_scene))
        characters->SetReleaser(releaser);
    if (auto* joints = ManagerIn<JointComponentManager>(m_scene))
        joints->SetReleaser(releaser);
}

void PhysicsSceneSystem::DestroyWorld()
{
    m_world.Reset();
}

// Builds the world in dependency order: bodies, static capsules, joints, then characters. Joints
// look up the bodies at both ends, so they must come after them. The activity of each entity is
// stored on its component here, which gives ReconcileActiveState the state to compare with later.
void PhysicsSceneSystem::OnSceneStarted()
{
    if (m_scene == nullptr)
        return;
    fphysics::PhysicsWorldSettings settings;
    settings.gravity = m_settings.gravity;
    settings.maxBodies = 4096;
    settings.maxBodyPairs = 4096;
    settings.maxContactConstraints = 2048;
    // Every group starts out colliding with all others, then the stored rows replace the first
    // masks. With three stored rows, groups 0 to 2 follow the settings and the rest keep all bits
    // set. Rows beyond 32 are ignored.
    for (core::u32& mask : settings.groupMasks)
        mask = 0xFFFFFFFFu;
    core::usize const stored = m_settings.groupCollides.Size() < 32 ? m_settings.groupCollides.Size() : 32;
    for (core::usize i = 0; i < stored; ++i)
        settings.groupMasks[i] = m_settings.groupCollides[i];
    m_world = core::MakeUnique<fphysics::PhysicsWorld>(core::DefaultAllocator(), core::DefaultAllocator(), settings);
    SetReleasers(this);

    Scene& scene = *m_scene;
    if (auto* bodies = ManagerIn<RigidBodyComponentManager>(m_scene))
        ForEachComponent(*bodies,
                         [&](RigidBodyComponent& component, EntityHandle entity)
                         {
                             component.active = scene.IsEffectivelyActive(entity);
                             if (component.active)
                                 CreateBodyForEntity(component, entity);
                         });

    // A source that is not ready does not hold up the start; RetryStaticCapsules asks it again on
    // the following fixed steps.
    for (foundation::scene::SceneSystem* system : scene.OrderedSystems())
        if (foundation::scene::IStaticColliderSource* source = system->AsStaticColliderSource())
            if (!CollectCapsules(*source))
                m_pendingSources.PushBack(source);

    auto* joints = ManagerIn<JointComponentManager>(m_scene);
    if (joints != nullptr && ManagerIn<RigidBodyComponentManager>(m_scene) != nullptr)
        ForEachComponent(*joints,
                         [&](JointComponent& joint, EntityHandle entity)
                         {
                             joint.active = scene.IsEffectivelyActive(entity);
                             if (joint.active)
                                 CreateJointForEntity(joint, entity, true);
                         });

    if (auto* characters = ManagerIn<CharacterComponentManager>(m_scene))
        ForEachComponent(*characters,
                         [&](CharacterComponent& character, EntityHandle entity)
                         {
                             character.active = scene.IsEffectivelyActive(entity);
                             if (character.active)
                                 CreateCharacterForEntity(character, entity);
                         });
}

// Returns the system and its components to the state before the start. It may run from inside a
// contact listener: clearing the events ends the dispatch loop, and the destroyed world tells
// OnFixedUpdate to leave early.
void PhysicsSceneSystem::OnSceneStopped()
{
    // Detached first, so that components removed after the stop no longer queue ids of a world
    // that is gone.
    SetReleasers(nullptr);
    m_releasedBodies.Clear();
    m_releasedCharacters.Clear();
    m_releasedJoints.Clear();
    if (auto* bodies = ManagerIn<RigidBodyComponentManager>(m_scene))
        for (RigidBodyComponent& component : bodies->Components())
        {
            // Ids belong to the world about to be destroyed. One left behind would look valid at
            // the next start, when a new world hands out its own.
            component.body = {};
            component.pendingImpulse = {};
            component.hasPendingVelocity = false;
            component.force = {};
            component.active = false;
        }
    if (auto* joints = ManagerIn<JointComponentManager>(m_scene))
        for (JointComponent& joint : joints->Components())
        {
            joint.joint = {};
            joint.active = false;
        }
    if (auto* characters = ManagerIn<CharacterComponentManager>(m_scene))
        for (CharacterComponent& character : characters->Components())
        {
            character.character = {};
            character.active = false;
        }
    m_events.Clear();
    m_pendingSources.Clear();
    m_pendingSeconds = 0.0f;
    m_pendingWarned = false;
    DestroyWorld();
}

// Creates the world body for one component and applies the impulse or velocity that was waiting
// for it. When the description fails, the component keeps an invalid id and nothing is logged.
// Callers have already recorded the entity as active, so no new attempt follows until its activity
// changes.
void PhysicsSceneSystem::CreateBodyForEntity(RigidBodyComponent& component, EntityHandle entity)
{
    if (m_world.Get() == nullptr || m_scene == nullptr)
        return;
    fphysics::BodyDesc desc = DefaultBodyDesc();
    // Declared in this scope so that whatever DescribeBody stores in it lives until CreateBody has
    // run.
    core::Array<core::Array<float>> heights;
    if (!DescribeBody(*m_scene, component, entity, desc, heights))
        return;
    component.body = m_world->CreateBody(desc);
    // Read back from the world; the step and the interpolation branch on this copy to tell
    // kinematic bodies from dynamic ones.
    component.bodyMotion = m_world->MotionOf(component.body);
    // Both poses start equal, so the first interpolated frames do not slide in from an old
    // position.
    component.previousPosition = component.currentPosition = desc.position;
    component.previousRotation = component.currentRotation = desc.rotation;
    if (component.body.IsValid() && NonZero(component.pendingImpulse))
    {
        m_world->AddImpulse(component.body, component.pendingImpulse);
        component.pendingImpulse = {};
    }
    if (component.body.IsValid() && component.hasPendingVelocity)
    {
        m_world->SetLinearVelocity(component.body, component.pendingVelocity);
        component.hasPendingVelocity = false;
    }
    if (!component.body.IsValid())
        core::Logf(core::LogLevel::Warning, u8"Physics", u8"body creation failed for '{}'",
                   m_scene->GetEntityName(entity));
}

// Adds one upright static capsule, given by its base point and full height including both caps.
// The body's id is not kept: these bodies cannot be removed singly and last as long as the world.
void PhysicsSceneSystem::CreateCapsuleBody(foundation::scene::StaticCapsule const& capsule)
{
    // Written as a negated comparison so that a NaN radius is rejected along with zero and
    // negative ones.
    if (m_world.Get() == nullptr || !(capsule.radius > 0.0f))
        return;
    // The straight part is what remains after both caps. Height 2 and radius 0.5 leave 1, so
    // halfHeight is 0.5. Height 0.8 with the same radius leaves nothing, and the shape becomes a
    // sphere of radius 0.5.
    float const cylinder = capsule.height - 2.0f * capsule.radius > 0.0f ? capsule.height - 2.0f * capsule.radius
                                                                          : 0.0f;
    float const halfHeight = cylinder * 0.5f;
    fphysics::BodyDesc desc = DefaultBodyDesc();
    desc.shapes.Clear();
    fphysics::ShapeDesc shape;
    shape.kind = cylinder > 0.0f ? ShapeKind::Capsule : ShapeKind::Sphere;
    shape.radius = capsule.radius;
    shape.halfHeight = halfHeight;
    desc.shapes.PushBack(shape);
    desc.motion = MotionKind::Static;
    desc.layer = PhysicsLayer::Static;
    // The body's origin is its centre while the capsule is given from its base. With height 2 and
    // radius 0.5 the centre lies 0.5 + 0.5 = 1 above the base; the sphere case gives just the
    // radius.
    desc.position = {capsule.basePosition.x, capsule.basePosition.y + halfHeight + capsule.radius,
                     capsule.basePosition.z};
    desc.rotation = core::Quaternion::Identity;
    desc.group = capsule.collisionGroup;
    // No entity stands behind a capsule, so the null handle is packed. DispatchContacts turns it
    // back into a null entity on that side of the contact.
    desc.userData = PackEntity(EntityHandle{});
    m_world->CreateBody(desc);
}

bool PhysicsSceneSystem::CollectCapsules(foundation::scene::IStaticColliderSource& source)
{
    if (m_scene == nullptr)
        return false;
    core::Array<foundation::scene::StaticCapsule> capsules;
    // Bodies are made only once the source reports success. A refusal discards anything gathered
    // so far, so asking again later does not create the same capsules twice.
    if (!source.CollectStaticCapsules(*m_scene, capsules))
        return false;
    for (foundation::scene::StaticCapsule const& capsule : capsules)
        CreateCapsuleBody(capsule);
    return true;
}

bool PhysicsSceneSystem::JointBodyReady(EntityHandle entity)
{
    auto* bodies = ManagerIn<RigidBodyComponentManager>(m_scene);
    RigidBodyComponent const* body = bodies != nullptr ? bodies->Get(entity) : nullptr;
    return body != nullptr && body->body.IsValid();
}

// Tells whether the far end of a joint can be attached now. An unnamed target is never waited for,
// since CreateJointForEntity then searches the ancestors. A named one must exist, be active and
// own a valid body.
bool PhysicsSceneSystem::JointTargetReady(JointComponent& joint)
{
    if (joint.targetEntity.IsNil())
        return true;
    if (m_scene == nullptr)
        return false;
    EntityHandle const target = m_scene->FindEntity(joint.targetEntity.Id());
    return m_scene->IsValid(target) && m_scene->IsEffectivelyActive(target) && JointBodyReady(target);
}

// Finds joints that are still attached to a body queued for destruction. The readiness tests miss
// one case: a joint without a named target, held to an ancestor whose body component was removed,
// while its own body is still there.
bool PhysicsSceneSystem::HoldsReleasedBody(fphysics::JointId joint) const
{
    if (!joint.IsValid() || m_world.Get() == nullptr)
        return false;
    for (fphysics::BodyId body : m_releasedBodies)
        if (m_world->JointHolds(joint, body))
            return true;
    return false;
}

// Joins the entity's body to the named target, or to the nearest ancestor with a body. Logging is
// on for the scene start only; ReconcileActiveState retries a failed joint on every fixed step and
// would repeat the same warning each time.
bool PhysicsSceneSystem::CreateJointForEntity(JointComponent& joint, EntityHandle entity, bool logFailures)
{
    auto* bodies = ManagerIn<RigidBodyComponentManager>(m_scene);
    if (bodies == nullptr || m_world.Get() == nullptr)
        return false;
    Scene& scene = *m_scene;
    RigidBodyComponent const* own = bodies->Get(entity);
    if (own == nullptr)
    {
        if (logFailures)
            core::Logf(core::LogLevel::Warning, u8"Physics", u8"'{}': joint needs a rigid body on its entity",
                       scene.GetEntityName(entity));
        return false;
    }
    // The body may simply not exist yet, for instance on an inactive entity, so this is left
    // silent even when failures are logged.
    if (!own->body.IsValid())
        return false;

    fphysics::BodyId target;
    if (joint.targetEntity.IsNil())
    {
        // Ancestors without a valid body are passed over: for a door under an empty group under a
        // frame with a body, the frame is chosen. If none has one, target keeps its default id and
        // is handed on as bodyB.
        for (EntityHandle ancestor = scene.GetParent(entity); !ancestor.IsNull(); ancestor = scene.GetParent(ancestor))
        {
            RigidBodyComponent const* body = bodies->Get(ancestor);
            if (body != nullptr && body->body.IsValid())
            {
                target = body->body;
                break;
            }
        }
    }
    else
    {
        EntityHandle const found = scene.FindEntity(joint.targetEntity.Id());
        RigidBodyComponent const* body = scene.IsValid(found) ? bodies->Get(found) : nullptr;
        if (body == nullptr)
        {
            if (logFailures)
                core::Logf(core::LogLevel::Warning, u8"Physics",
                           u8"'{}': joint target entity has no rigid body - joint skipped", scene.GetEntityName(entity));
            return false;
        }
        if (!body->body.IsValid())
            return false;
        target = body->body;
    }

    core::Float4x4 const world = scene.GetWorldMatrix(entity);
    fphysics::JointDesc desc;
    desc.kind = joint.kind;
    desc.bodyA = own->body;
    desc.bodyB = target;
    core::Float3 const a = joint.localAnchor;
    // The anchor goes through the full world matrix as a row vector, scale included. Anchor (1, 0,
    // 0) on an entity at x = 5 with scale 2 ends up at 1 * 2 + 5 = 7.
    desc.anchor = {a.x * world.m[0] + a.y * world.m[4] + a.z * world.m[8] + world.m[12],
                   a.x * world.m[1] + a.y * world.m[5] + a.z * world.m[9] + world.m[13],
                   a.x * world.m[2] + a.y * world.m[6] + a.z * world.m[10] + world.m[14]};
    core::Float3 position;
    core::Quaternion rotation;
    core::Float3 scale;
    // The axis is a direction, so it takes the rotation only; scale and translation would change
    // its length or heading. If the matrix cannot be decomposed, the local axis is used unrotated.
    desc.axis = DecomposeWorld(world, position, rotation, scale) ? core::RotateVector(rotation, joint.localAxis)
                                                                 : joint.localAxis;
    desc.limitMin = joint.limitMin;
    desc.limitMax = joint.limitMax;
    desc.minDistance = joint.minDistance;
    desc.maxDistance = joint.maxDistance;
    desc.motorEnabled = joint.motorEnabled;
    desc.motorTargetVelocity = joint.motorTargetVelocity;
    desc.motorLimit = joint.motorLimit;
    joint.joint = m_world->CreateJoint(desc);
    if (logFailures && !joint.joint.IsValid())
        core::Logf(core::LogLevel::Warning, u8"Physics", u8"'{}': joint creation failed", scene.GetEntityName(entity));
    return joint.joint.IsValid();
}

// Creates the character at the entity's world position; its rotation and scale are not passed on.
// A matrix that cannot be decomposed leaves the component without a character until the entity's
// activity changes. Launches, teleports, jumps and move input from before the creation are
// dropped.
void PhysicsSceneSystem::CreateCharacterForEntity(CharacterComponent& component, EntityHandle entity)
{
    if (m_world.Get() == nullptr || m_scene == nullptr)
        return;
    core::Float3 position;
    core::Quaternion rotation;
    core::Float3 scale;
    if (!DecomposeWorld(m_scene->GetWorldMatrix(entity), position, rotation, scale))
        return;
    fphysics::CharacterDesc desc;
    desc.radius = component.radius;
    desc.halfHeight = component.halfHeight;
    desc.maxSlopeDegrees = component.maxSlopeDegrees;
    desc.mass = component.mass;
    desc.maxStrength = component.maxStrength;
    desc.stepUp = component.stepUp;
    desc.stepDown = component.stepDown;
    desc.position = position;
    desc.userData = PackEntity(entity);
    component.character = m_world->CreateCharacter(desc);
    // Any value other than 0 makes UpdateCharacters apply gravity, so a new character falls until
    // its first update reports its real ground state.
    component.groundState = 3;
    component.previousPosition = component.currentPosition = position;
    component.launchPending = false;
    component.teleportPending = false;
    component.moveVelocity = {};
    component.jumpSpeed = 0.0f;
}

void PhysicsSceneSystem::RetryStaticCapsules(float dt)
{
    if (m_pendingSources.IsEmpty())
        return;
    // The list is moved out before the loop, because sources that refuse again are pushed back
    // into the member while the old list is being walked.
    core::Array<foundation::scene::IStaticColliderSource*> sources(std::move(m_pendingSources));
    m_pendingSources.Clear();
    for (foundation::scene::IStaticColliderSource* source : sources)
        if (!CollectCapsules(*source))
            m_pendingSources.PushBack(source);
    m_pendingSeconds += dt;
    // Warns once per run of the scene; OnSceneStopped resets both the time and the flag.
    if (!m_pendingSources.IsEmpty() && m_pendingSeconds > kPendingWarningSeconds && !m_pendingWarned)
    {
        m_pendingWarned = true;
        core::Logf(core::LogLevel::Warning, u8"Physics",
                   u8"{} static collider source(s) still not ready after 5 s: their content is not solid until it is",
                   m_pendingSources.Size());
    }
}

// Brings the world in line with the components before each step: destroys what was queued, creates
// what became active and destroys what became inactive. Joints go first, so that a joint is taken
// down before either of its bodies. The caller must have made sure that the world, the scene and
// the body manager exist.
void PhysicsSceneSystem::ReconcileActiveState()
{
    Scene& scene = *m_scene;
    fphysics::PhysicsWorld& world = *m_world;
    for (fphysics::JointId joint : m_releasedJoints)
        world.DestroyJoint(joint);
    m_releasedJoints.Clear();

    auto* bodies = ManagerIn<RigidBodyComponentManager>(m_scene);
    if (auto* joints = ManagerIn<JointComponentManager>(m_scene))
        ForEachComponent(*joints,
                         [&](JointComponent& joint, EntityHandle entity)
                         {
                             joint.active = scene.IsEffectivelyActive(entity);
                             // Both ends are tested on every step, not only on a change of
                             // activity, because the target can come and go by itself. A body
                             // created further down in this same call is seen here on the next
                             // step, so its joint follows one step later.
                             if (joint.active && JointBodyReady(entity) && JointTargetReady(joint))
                             {
                                 // The joint has to go before the released body does. Its id is
                                 // cleared, so the next step takes the branch below and builds a
                                 // new joint against whatever bodies exist by then.
                                 if (joint.joint.IsValid() && HoldsReleasedBody(joint.joint))
                                 {
                                     world.DestroyJoint(joint.joint);
                                     joint.joint = {};
                                 }
                                 else if (!joint.joint.IsValid())
                                 {
                                     CreateJointForEntity(joint, entity, false);
                                 }
                                 return;
                             }
                             if (joint.joint.IsValid())
                                 world.DestroyJoint(joint.joint);
                             joint.joint = {};
                         });

    // Safe to destroy only at this point in the order, after the loop above has taken down the
    // joints that hold these bodies.
    for (fphysics::BodyId body : m_releasedBodies)
        world.DestroyBody(body);
    m_releasedBodies.Clear();
    for (fphysics::CharacterId character : m_releasedCharacters)
        world.DestroyCharacter(character);
    m_releasedCharacters.Clear();

    ForEachComponent(*bodies,
                     [&](RigidBodyComponent& component, EntityHandle entity)
                     {
                         bool const active = scene.IsEffectivelyActive(entity);
                         // Only a change of activity creates or destroys a body. An active
                         // component whose creation failed is therefore not tried again on each
                         // step.
                         if (active != component.active)
                         {
                             component.active = active;
                             if (active && !component.body.IsValid())
                             {
                                 CreateBodyForEntity(component, entity);
                             }
                             else if (!active)
                             {
                                 if (component.body.IsValid())
                                     world.DestroyBody(component.body);
                                 component.body = {};
                                 component.pendingImpulse = {};
                                 component.hasPendingVelocity = false;
                             }
                         }
                         else if (!component.body.IsValid())
                         {
                             // Without a body there is nothing to push. Dropping the request keeps
                             // an old impulse or velocity from firing when the entity is activated
                             // much later.
                             component.pendingImpulse = {};
                             component.hasPendingVelocity = false;
                         }
                     });

    if (auto* characters = ManagerIn<CharacterComponentManager>(m_scene))
        ForEachComponent(*characters,
                         [&](CharacterComponent& component, EntityHandle entity)
                         {
                             bool const active = scene.IsEffectivelyActive(entity);
                             if (active == component.active)
                                 return;
                             component.active = active;
                             if (active && !component.character.IsValid())
                             {
                                 CreateCharacterForEntity(component, entity);
                             }
                             else if (!active)
                             {
                                 if (component.character.IsValid())
                                     world.DestroyCharacter(component.character);
                                 component.character = {};
                             }
                         });
}

// Passes the drained events to the registered listeners with entity handles in place of user
// values. Listeners run arbitrary code here: they may change the list, destroy entities or stop
// the scene.
void PhysicsSceneSystem::DispatchContacts()
{
    if (m_listeners == nullptr || m_listeners->entries.IsEmpty() || m_scene == nullptr || m_events.IsEmpty())
        return;
    Scene& scene = *m_scene;
    ContactListenerList& listeners = *m_listeners;
    listeners.BeginDispatch();
    // By index: a listener that stops the scene clears the events, and the
    // dispatch ends there.
    for (core::usize e = 0; e < m_events.Size(); ++e)
    {
        // Copied, since a listener that stops the scene clears the array while this event is still
        // being delivered.
        fphysics::ContactEvent const event = m_events[e];
        EntityHandle a = UnpackEntity(event.userDataA);
        EntityHandle b = UnpackEntity(event.userDataB);
        // An entity may have been destroyed since the step, even by a listener of an earlier
        // event. Its side is then reported as null, and the event is dropped when both sides are.
        if (!scene.IsValid(a))
            a = EntityHandle{};
        if (!scene.IsValid(b))
            b = EntityHandle{};
        if (a.IsNull() && b.IsNull())
            continue;
        EntityContact contact;
        contact.kind = event.kind;
        contact.scene = &scene;
        contact.entityA = a;
        contact.entityB = b;
        contact.point = event.point;
        contact.normal = event.normal;
        contact.impulse = event.normalSpeed;
        // The list may change under a listener: walk it by index and skip
        // the entries emptied by an unregistration during the dispatch.
        // Listeners registered by this event's listeners hear the next one.
        core::usize const count = listeners.entries.Size();
        for (core::usize i = 0; i < count && i < listeners.entries.Size(); ++i)
            if (IContactListener* listener = listeners.entries[i])
                listener->OnContact(contact);
    }
    listeners.EndDispatch();
}

// Moves each character once per fixed step, after the world has stepped. The vertical speed comes
// from the first case that applies: driving, a pending launch, falling, a jump, and otherwise
// zero.
void PhysicsSceneSystem::UpdateCharacters(float dt)
{
    auto* characters = ManagerIn<CharacterComponentManager>(m_scene);
    if (characters == nullptr)
        return;
    fphysics::PhysicsWorld& world = *m_world;
    float const gravityY = world.Gravity().y;
    ForEachComponent(
        *characters,
        [&](CharacterComponent& c, EntityHandle)
        {
            if (!c.character.IsValid())
                return;
            // A teleport takes up the whole step: no movement is simulated and pending launches
            // and jumps are lost. Setting both positions to the target makes the character appear
            // there at once, where interpolation would otherwise sweep it across the gap.
            if (c.teleportPending)
            {
                world.SetCharacterPosition(c.character, c.teleportTarget);
                world.SetCharacterVelocity(c.character, {});
                c.driveVelocity = {};
                c.velocity = {};
                c.moveVelocity = {};
                c.jumpSpeed = 0.0f;
                c.launchPending = false;
                c.groundNormal = {0.0f, 1.0f, 0.0f};
                c.previousPosition = c.currentPosition = c.teleportTarget;
                c.groundState = 3;
                c.teleportPending = false;
                return;
            }
            core::Float3 const v = world.CharacterVelocity(c.character);
            core::Float3 requested;
            // A driven character uses its velocity unchanged, vertical part included, and gets no
            // gravity from this code. Launches and jumps asked for meanwhile are discarded, so
            // they do not fire when driving ends.
            if (c.driving)
            {
                requested = c.driveVelocity;
                c.launchPending = false;
                c.jumpSpeed = 0.0f;
            }
            else
            {
                requested = {c.moveVelocity.x, 0.0f, c.moveVelocity.z};
                if (c.launchPending)
                {
                    requested.y = c.launchSpeed;
                    c.launchPending = false;
                    c.jumpSpeed = 0.0f;
                }
                else if (c.groundState != 0)
                {
                    requested.y = gravityY * dt + v.y;
                }
                else if (c.jumpSpeed > 0.0f)
                {
                    requested.y = c.jumpSpeed;
                    c.launchPending = false;
                    c.jumpSpeed = 0.0f;
                }
            }
            // Sent on every step, so a changed strength takes effect at once. Radius, slope and
            // step heights are read only when the character is created.
            world.SetCharacterStrength(c.character, c.maxStrength);
            world.SetCharacterVelocity(c.character, requested);
            world.UpdateCharacter(c.character, dt);
            c.groundState = static_cast<core::u8>(world.GetCharacterGround(c.character));
            c.previousPosition = c.currentPosition;
            c.currentPosition = world.CharacterPosition(c.character);
            c.groundNormal = world.CharacterGroundNormal(c.character);
            // Measured from the distance really covered, so a character stopped by a wall reports
            // no speed whatever it asked for. Moving 0.1 in a step of 0.02 gives 5. dt must be
            // above zero.
            c.velocity = (c.currentPosition - c.previousPosition) * (1.0f / dt);
        });
}

// Runs one fixed step. Inputs must reach the world before Step, and contacts go out before
// characters move and before the new body poses are recorded.
void PhysicsSceneSystem::OnFixedUpdate(float dt)
{
    if (m_world.Get() == nullptr || m_scene == nullptr)
        return;
    auto* bodies = ManagerIn<RigidBodyComponentManager>(m_scene);
    if (bodies == nullptr)
        return;
    foundation::profiler::ScopedProfile const profile("Physics.Step");
    fphysics::PhysicsWorld& world = *m_world;
    Scene& scene = *m_scene;

    RetryStaticCapsules(dt);
    ReconcileActiveState();

    ForEachComponent(*bodies,
                     [&](RigidBodyComponent& component, EntityHandle entity)
                     {
                         if (!component.body.IsValid())
                             return;
                         // Kinematic bodies follow their entity, the reverse of dynamic ones,
                         // whose entity follows the body through ApplyInterpolation.
                         if (component.bodyMotion == MotionKind::Kinematic)
                         {
                             core::Float3 position;
                             core::Quaternion rotation;
                             core::Float3 scale;
                             if (DecomposeWorld(scene.GetWorldMatrix(entity), position, rotation, scale))
                                 world.MoveKinematic(component.body, position, rotation, dt);
                         }
                         else if (component.bodyMotion == MotionKind::Dynamic && NonZero(component.force))
                         {
                             // The force is not cleared here, so it acts again on each step until
                             // it is changed or the scene stops. An impulse, in contrast, is used
                             // up when applied.
                             world.AddForce(component.body, component.force);
                         }
                     });

    if (auto* joints = ManagerIn<JointComponentManager>(m_scene))
        ForEachComponent(*joints,
                         [&](JointComponent& joint, EntityHandle)
                         {
                             // Only the motor switch and its target speed are refreshed. Limits,
                             // distances and the motor limit are fixed when the joint is created.
                             if (joint.joint.IsValid())
                                 world.SetJointMotor(joint.joint, joint.motorEnabled, joint.motorTargetVelocity);
                         });

    // Zero, or any other setting below 2, runs a single collision step.
    world.Step(dt, m_settings.collisionSteps < 2 ? 1 : m_settings.collisionSteps);
    // Cleared before draining, so Events() holds the contacts of this step alone.
    m_events.Clear();
    world.DrainContacts(m_events);
    DispatchContacts();
    // A listener may have stopped the scene, which destroys the world.
    if (m_world.Get() == nullptr)
        return;
    UpdateCharacters(dt);

    ForEachComponent(*bodies,
                     [&](RigidBodyComponent& component, EntityHandle)
                     {
                         if (!component.body.IsValid() || component.bodyMotion != MotionKind::Dynamic)
                             return;
                         // The pose from the last step becomes the start of the blend and the
                         // fresh one its end; swapping these lines would lose the old pose.
                         component.previousPosition = component.currentPosition;
                         component.previousRotation = component.currentRotation;
                         world.GetBodyTransform(component.body, component.currentPosition, component.currentRotation);
                     });
}

// Blends the last two step poses and writes the result to the entities: alpha 0 gives the previous
// pose, 0.5 the midpoint, 1 the current one. The component poses are only read, so calling it
// several times between steps does not accumulate.
void PhysicsSceneSystem::ApplyInterpolation(float alpha)
{
    if (m_world.Get() == nullptr || m_scene == nullptr || !m_scene->SimulationEnabled())
        return;
    Scene& scene = *m_scene;
    if (auto* bodies = ManagerIn<RigidBodyComponentManager>(m_scene))
        ForEachComponent(*bodies,
                         [&](RigidBodyComponent& c, EntityHandle entity)
                         {
                             // A kinematic body takes its pose from the entity, so writing back to
                             // it would feed the simulation its own output.
                             if (!c.body.IsValid() || c.bodyMotion != MotionKind::Dynamic)
                                 return;
                             core::Float3 const p = c.previousPosition + (c.currentPosition - c.previousPosition) * alpha;
                             core::Quaternion const q =
                                 InterpolateRotation(c.previousRotation, c.currentRotation, alpha);
                             WriteBack(scene, entity, p, q, false);
                         });
    if (auto* characters = ManagerIn<CharacterComponentManager>(m_scene))
        ForEachComponent(*characters,
                         [&](CharacterComponent& c, EntityHandle entity)
                         {
                             if (!c.character.IsValid())
                                 return;
                             core::Float3 const p = c.previousPosition + (c.currentPosition - c.previousPosition) * alpha;
                             // Only the position is simulated for a character; the entity's
                             // rotation stays with whoever sets it.
                             WriteBack(scene, entity, p, scene.GetLocalTransform(entity).rotation, true);
                         });
}

bool PhysicsSceneSystem::CastRay(core::Float3 origin, core::Float3 direction, float maxDistance, core::u32 mask,
                                 foundation::scene::SceneRayHit& hit)
{
    if (m_world.Get() == nullptr)
        return false;
    fphysics::RayHit rayHit;
    if (!m_world->RayCast(origin, direction, maxDistance, rayHit, mask, true))
        return false;
    // The world reports the hit as a fraction of the ray: 0.25 of a 40 unit ray is a distance of
    // 10. On a miss, or without a world, hit is left untouched.
    hit.distance = maxDistance * rayHit.fraction;
    hit.point = rayHit.position;
    hit.normal = rayHit.normal;
    return true;
}

} // namespace engine::physics
