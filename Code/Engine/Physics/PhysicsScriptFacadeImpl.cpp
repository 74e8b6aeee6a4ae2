/*
 * Turns script calls into queries and commands on the physics world of one scene. A call resolves
 * the weak scene reference first and gives an empty value or does nothing when a link of the chain
 * is absent. Queries start from a miss record that already carries the scene, and a found body
 * fills in the rest, so the record can later reach its entity, material and world without the
 * facade. Body commands go through the rigid body component, which keeps impulses and velocity
 * until its body id is valid. The registration functions at the end describe the types to
 * reflection and must run in dependency order, the hit record before the facade that returns it.
 */
#include "Engine/Physics/PhysicsScriptFacade.h"

#include "Engine/Physics/CharacterComponent.h"
#include "Engine/Physics/PhysicsReflection.h"
#include "Engine/Physics/PhysicsSceneSystem.h"
#include "Engine/Physics/RigidBodyComponent.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>

namespace engine::physics
{

namespace fphysics = foundation::physics;
namespace fscript = foundation::script;
using core::Float3;
using foundation::scene::EntityHandle;
using foundation::scene::Scene;

namespace
{

// All 32 bits set. The overloads without a mask parameter pass it, so leaving the mask out filters
// no group.
constexpr core::u32 kAllGroups = 0xFFFFFFFFu;
// The largest finite float, used as the starting value of the nearest-body search so that an
// ordinary squared distance beats it.
constexpr float kLargest = 3.4028235e38f;

// Kind and radius describe the sphere; the half extents and half height are the same constants at
// every call. The radius goes to the world as the script gave it, with no clamping here.
fphysics::QueryShape SphereQuery(float radius)
{
    fphysics::QueryShape shape;
    shape.kind = ShapeKind::Sphere;
    shape.radius = radius;
    shape.halfExtents = {0.5f, 0.5f, 0.5f};
    shape.halfHeight = 0.5f;
    return shape;
}

// Sets each field that Found or its callers read, so a query starts from known values. A fraction
// of 1 stands for the far end of the segment, which Found would turn into the full maxDistance.
fphysics::RayHit FreshRayHit()
{
    fphysics::RayHit hit;
    hit.body = {};
    hit.userData = 0;
    hit.position = {};
    hit.normal = {};
    hit.fraction = 1.0f;
    hit.surface = 0;
    return hit;
}

// The hit's entity when it still lives in the hit's scene.
bool HitEntity(RayCastHit const& hit, Scene*& scene, EntityHandle& entity)
{
    // A miss carries no body, so its user data of 0 must not be unpacked as if it named an entity.
    if (!hit.hit)
        return false;
    // A script may keep the record longer than the scene lives. The out parameters can be written
    // even when the result is false, so callers must go by the return value.
    scene = hit.scene.Get();
    if (scene == nullptr)
        return false;
    // The user data holds the packed entity handle. The validity test rejects an entity that was
    // destroyed between the query and this call.
    entity = UnpackEntity(hit.userData);
    return scene->IsValid(entity);
}

// A found body in the record: distance along the swept segment.
void Found(RayCastHit& result, fphysics::RayHit const& hit, float maxDistance, core::i32 surface)
{
    result.hit = true;
    result.body = hit.body;
    result.userData = hit.userData;
    result.position = hit.position;
    result.normal = hit.normal;
    // Passed in separately because the two callers differ: a ray cast hands over the surface of
    // the hit, a sphere cast hands over 0.
    result.surface = surface;
    // The fraction is relative to maxDistance: with maxDistance 20 and fraction 0.25 the distance
    // is 5. The length of the direction vector does not enter here.
    result.distance = maxDistance * hit.fraction;
}

// Makes one type known in three places: the global type registry under the runtime domain, the
// script root types and the facade names. The type's record must be built before the call, which
// is why the callers run the reflection step first.
template <class T>
void RegisterScriptType(core::TypeInfo const& type, char8_t const* name)
{
    core::GlobalTypeRegistry().Register(type, core::kRuntimeTypeDomain);
    fscript::RegisterExtraScriptRootType(&type);
    fscript::RegisterExtraFacadeName(core::StringView(name));
}

} // namespace

// Resolved anew at each call, so the same record can give an entity now and an empty one after
// that entity is destroyed.
fscript::Entity RayCastHit::entity() const
{
    Scene* resolved = nullptr;
    EntityHandle handle;
    if (!HitEntity(*this, resolved, handle))
        return {};
    return fscript::Entity(resolved, handle);
}

// Reads the component as it is now, not as it was at the time of the cast, so a later change of
// material shows through an old hit. A living entity without a rigid body component gives the zero
// Guid too.
core::Guid RayCastHit::material() const
{
    Scene* resolved = nullptr;
    EntityHandle handle;
    if (!HitEntity(*this, resolved, handle))
        return {};
    auto* bodies = resolved->GetSystem<RigidBodyComponentManager>();
    RigidBodyComponent const* component = bodies != nullptr ? bodies->Get(handle) : nullptr;
    return component != nullptr ? component->material.GetGuid() : core::Guid{};
}

// Works on the stored body id and needs no living entity or component. Unlike
// ScenePhysics::applyImpulse it keeps nothing pending: without a world the impulse is dropped.
void RayCastHit::impulse(float x, float y, float z) const
{
    if (!hit)
        return;
    // A temporary facade reuses the scene, system and world lookup with its null checks.
    if (fphysics::PhysicsWorld* world = ScenePhysics(scene).World())
        world->AddImpulse(body, {x, y, z});
}

// Makes no check of the scene. If the reference resolves to nothing, the facade is still usable
// and its queries come back empty.
ScenePhysics ScenePhysics::ForScene(fscript::Scene const& scene)
{
    return ScenePhysics(scene.SceneRef());
}

PhysicsSceneSystem* ScenePhysics::System() const
{
    Scene* scene = m_scene.Get();
    return scene != nullptr ? scene->GetSystem<PhysicsSceneSystem>() : nullptr;
}

// Two different nulls end up the same here: no system in the scene, or a system that has no world
// at the moment.
fphysics::PhysicsWorld* ScenePhysics::World() const
{
    PhysicsSceneSystem* system = System();
    return system != nullptr ? system->World() : nullptr;
}

// Looks the component up by the entity's handle in the manager of this scene. The body commands
// rely on it to filter out entities they must not touch.
RigidBodyComponent* ScenePhysics::Body(fscript::Entity entity) const
{
    Scene* scene = m_scene.Get();
    // A handle has meaning only within its own scene; without the comparison, one from another
    // scene could pick an unrelated entity here. An entity whose scene is gone resolves to null
    // and fails the same test.
    if (scene == nullptr || entity.SceneRef().Get() != scene)
        return nullptr;
    auto* bodies = scene->GetSystem<RigidBodyComponentManager>();
    return bodies != nullptr ? bodies->Get(entity.Handle()) : nullptr;
}

// Takes the same path as Body with the character manager, so character commands silently ignore
// entities of other scenes and entities without the component.
CharacterComponent* ScenePhysics::Character(fscript::Entity entity) const
{
    Scene* scene = m_scene.Get();
    if (scene == nullptr || entity.SceneRef().Get() != scene)
        return nullptr;
    auto* characters = scene->GetSystem<CharacterComponentManager>();
    return characters != nullptr ? characters->Get(entity.Handle()) : nullptr;
}

// The defaults leave hit false and distance at -1, which tells a miss apart from a contact at
// distance 0. The scene is set here because Found does not set it.
RayCastHit ScenePhysics::Miss() const
{
    RayCastHit miss;
    miss.scene = m_scene;
    return miss;
}

RayCastHit ScenePhysics::rayCast(Float3 from, Float3 direction, float maxDistance) const
{
    return rayCast(from, direction, maxDistance, kAllGroups);
}

// The overload that the other ray casts end in. A missing world and a ray that meets nothing give
// the same record, so a script cannot tell them apart.
RayCastHit ScenePhysics::rayCast(Float3 from, Float3 direction, float maxDistance, core::u32 groupMask) const
{
    RayCastHit result = Miss();
    fphysics::PhysicsWorld* world = World();
    if (world == nullptr)
        return result;
    fphysics::RayHit hit = FreshRayHit();
    // The hit is read only after the world reports success. The surface is converted because the
    // record exposes it to scripts as a signed integer.
    if (world->RayCast(from, direction, maxDistance, hit, groupMask, false))
        Found(result, hit, maxDistance, static_cast<core::i32>(hit.surface));
    return result;
}

RayCastHit ScenePhysics::rayCast(float fromX, float fromY, float fromZ, float dirX, float dirY, float dirZ,
                                 float maxDistance) const
{
    return rayCast(Float3{fromX, fromY, fromZ}, Float3{dirX, dirY, dirZ}, maxDistance, kAllGroups);
}

RayCastHit ScenePhysics::sphereCast(Float3 from, Float3 direction, float maxDistance, float radius) const
{
    return sphereCast(from, direction, maxDistance, radius, kAllGroups);
}

// Sweeps a sphere instead of a line and otherwise follows rayCast. The surface of its result is 0
// on a hit as on a miss.
RayCastHit ScenePhysics::sphereCast(Float3 from, Float3 direction, float maxDistance, float radius,
                                    core::u32 groupMask) const
{
    RayCastHit result = Miss();
    fphysics::PhysicsWorld* world = World();
    if (world == nullptr)
        return result;
    fphysics::RayHit hit = FreshRayHit();
    // The identity rotation is enough, since a sphere looks the same however it is turned.
    if (world->ShapeCast(SphereQuery(radius), from, core::Quaternion::Identity, direction, maxDistance, hit,
                         groupMask))
        Found(result, hit, maxDistance, 0);
    return result;
}

RayCastHit ScenePhysics::sphereCast(float fromX, float fromY, float fromZ, float dirX, float dirY, float dirZ,
                                    float maxDistance, float radius) const
{
    return sphereCast(Float3{fromX, fromY, fromZ}, Float3{dirX, dirY, dirZ}, maxDistance, radius, kAllGroups);
}

RayCastHit ScenePhysics::nearestOverlap(Float3 center, float radius) const
{
    return nearestOverlap(center, radius, kAllGroups);
}

// Picks, among the bodies that the sphere touches, the one whose own position is closest to the
// centre. Shape size plays no part in the choice: a large body touching the centre can lose to a
// small one whose position is nearer.
RayCastHit ScenePhysics::nearestOverlap(Float3 center, float radius, core::u32 groupMask) const
{
    RayCastHit result = Miss();
    fphysics::PhysicsWorld* world = World();
    if (world == nullptr)
        return result;
    core::Array<fphysics::BodyId> bodies;
    world->ShapeOverlap(SphereQuery(radius), center, core::Quaternion::Identity, bodies, groupMask);
    if (bodies.IsEmpty())
        return result;
    float best = kLargest;
    for (fphysics::BodyId id : bodies)
    {
        Float3 position;
        core::Quaternion rotation;
        world->GetBodyTransform(id, position, rotation);
        // Squares are compared to spare a root per body: bodies 3 and 2 away give 9 and 4, the
        // second wins, and the single root at the end gives 2.
        float const d2 = core::LengthSquared(position - center);
        // Written as a negated less-than so that a NaN distance is skipped as well. On a tie the
        // body met first stays.
        if (!(d2 < best))
            continue;
        best = d2;
        result.body = id;
        result.userData = world->UserData(id);
        result.position = position;
    }
    result.hit = true;
    // An overlap has no contact direction, so the normal is zero, and the reported position is
    // that of the body, not a contact point.
    result.normal = {};
    result.surface = 0;
    // Measured from the centre to the body's position, so it can exceed the radius: a sphere of
    // radius 1 that touches a wide floor positioned 5 away reports 5.
    result.distance = std::sqrt(best);
    return result;
}

RayCastHit ScenePhysics::nearestOverlap(float x, float y, float z, float radius, core::i32 groupMask) const
{
    // The conversion keeps the bit pattern: -1 becomes 0xFFFFFFFF, the same as kAllGroups, and 6
    // sets bits 1 and 2.
    return nearestOverlap(Float3{x, y, z}, radius, static_cast<core::u32>(groupMask));
}

core::Array<fscript::Entity> ScenePhysics::overlapSphere(Float3 center, float radius) const
{
    return overlapSphere(center, radius, kAllGroups);
}

// Returns entities rather than bodies, in the order in which the world lists the bodies, not by
// distance. Nothing removes duplicates, so two bodies with the same user data would yield the same
// entity twice.
core::Array<fscript::Entity> ScenePhysics::overlapSphere(Float3 center, float radius, core::u32 groupMask) const
{
    core::Array<fscript::Entity> found;
    fphysics::PhysicsWorld* world = World();
    Scene* scene = m_scene.Get();
    // The scene is needed besides the world, both to test the handles and to build the entities.
    if (world == nullptr || scene == nullptr)
        return found;
    core::Array<fphysics::BodyId> bodies;
    world->ShapeOverlap(SphereQuery(radius), center, core::Quaternion::Identity, bodies, groupMask);
    for (fphysics::BodyId id : bodies)
    {
        EntityHandle const handle = UnpackEntity(world->UserData(id));
        // Bodies whose user data names no living entity are left out, so the array can be shorter
        // than the overlap list. nearestOverlap still reports such a body, with an empty entity().
        if (scene->IsValid(handle))
            found.PushBack(fscript::Entity(scene, handle));
    }
    return found;
}

core::Array<fscript::Entity> ScenePhysics::overlapSphere(float x, float y, float z, float radius,
                                                         core::i32 groupMask) const
{
    return overlapSphere(Float3{x, y, z}, radius, static_cast<core::u32>(groupMask));
}

// Changes the world directly and stores nothing, so a call made before the world exists has no
// later effect.
void ScenePhysics::setGravity(Float3 gravity)
{
    if (fphysics::PhysicsWorld* world = World())
        world->SetGravity(gravity);
}

void ScenePhysics::setGravity(float x, float y, float z)
{
    setGravity(Float3{x, y, z});
}

// A zero vector can mean zero gravity or no world; the result does not tell which.
Float3 ScenePhysics::gravity() const
{
    fphysics::PhysicsWorld* world = World();
    return world != nullptr ? world->Gravity() : Float3{};
}

float ScenePhysics::gravityY() const
{
    return gravity().y;
}

float ScenePhysics::bodyCount() const
{
    fphysics::PhysicsWorld* world = World();
    // A float holds whole numbers exactly up to 16777216, so realistic body counts arrive
    // unrounded.
    return world != nullptr ? static_cast<float>(world->BodyCount()) : 0.0f;
}

void ScenePhysics::applyImpulse(fscript::Entity entity, Float3 impulse)
{
    fphysics::PhysicsWorld* world = World();
    // The world is required even for an impulse that would only be kept, so without a world
    // nothing is added to the component.
    RigidBodyComponent* component = world != nullptr ? Body(entity) : nullptr;
    if (component == nullptr)
        return;
    // A valid body id takes the impulse at once. Otherwise it is summed: (0, 2, 0) followed by (0,
    // 3, 0) leaves (0, 5, 0) pending.
    if (component->body.IsValid())
        world->AddImpulse(component->body, impulse);
    else
        component->pendingImpulse = component->pendingImpulse + impulse;
}

void ScenePhysics::applyImpulse(fscript::Entity entity, float x, float y, float z)
{
    applyImpulse(entity, Float3{x, y, z});
}

// Replaces where applyImpulse adds: of several calls made before the body is valid, the last one
// counts.
void ScenePhysics::setVelocity(fscript::Entity entity, Float3 velocity)
{
    fphysics::PhysicsWorld* world = World();
    RigidBodyComponent* component = world != nullptr ? Body(entity) : nullptr;
    if (component == nullptr)
        return;
    if (component->body.IsValid())
    {
        world->SetLinearVelocity(component->body, velocity);
        // Leaves before the pending fields, so a velocity already given to the body is not also
        // stored as a request.
        return;
    }
    component->pendingVelocity = velocity;
    // The flag marks that a velocity was asked for, so a pending velocity of zero can be told from
    // no request.
    component->hasPendingVelocity = true;
}

void ScenePhysics::setVelocity(fscript::Entity entity, float x, float y, float z)
{
    setVelocity(entity, Float3{x, y, z});
}

// Reports the motion of the body, not the request: right after setVelocity on an entity whose body
// is not yet valid, this still gives zero.
Float3 ScenePhysics::velocity(fscript::Entity entity) const
{
    fphysics::PhysicsWorld* world = World();
    RigidBodyComponent const* component = world != nullptr ? Body(entity) : nullptr;
    if (component == nullptr || !component->body.IsValid())
        return {};
    return world->LinearVelocity(component->body);
}

// Writes the component alone and needs neither world nor body, so it can be set early. A new force
// replaces the old one: 2 and then 3 along an axis leaves 3, not 5.
void ScenePhysics::setForce(fscript::Entity entity, Float3 force)
{
    if (RigidBodyComponent* component = Body(entity))
        component->force = force;
}

void ScenePhysics::setForce(fscript::Entity entity, float x, float y, float z)
{
    setForce(entity, Float3{x, y, z});
}

// Passes the X and Z velocities to the component, with no vertical part. It is const, like the
// other character commands, because it changes the component and not the facade.
void ScenePhysics::moveCharacter(fscript::Entity entity, float velocityX, float velocityZ) const
{
    if (CharacterComponent* character = Character(entity))
        character->move(velocityX, velocityZ);
}

void ScenePhysics::jumpCharacter(fscript::Entity entity, float speed) const
{
    if (CharacterComponent* character = Character(entity))
        character->jump(speed);
}

void ScenePhysics::launchCharacter(fscript::Entity entity, float speed) const
{
    if (CharacterComponent* character = Character(entity))
        character->launch(speed);
}

// Goes through the component instead of moving a body in the world, and is dropped when the entity
// has no character.
void ScenePhysics::setCharacterPosition(fscript::Entity entity, Float3 position) const
{
    if (CharacterComponent* character = Character(entity))
        character->setPosition(position);
}

// False means airborne or no such character, so a script cannot use it to test whether the
// component exists.
bool ScenePhysics::isCharacterGrounded(fscript::Entity entity) const
{
    CharacterComponent const* character = Character(entity);
    return character != nullptr && character->grounded();
}

void RttiRegisterValue_RayCastHit()
{
    // The initialiser of a local static runs once, even with several threads calling, which makes
    // repeat calls harmless. The returned true merely gives the static a value.
    static bool const once = []
    {
        using Self = RayCastHit;
        // Core types and Entity come first because the properties and methods described below use
        // them.
        core::RegisterCoreTypes();
        fscript::RttiRegisterValue_Entity();
        // Static, so that the record stays at one address after the lambda returns. Scripts see
        // the five plain results and three methods; the scene reference, body id and user data are
        // not exposed and act through those methods.
        static core::TypeData data = core::TypeBuilder<RayCastHit>("RayCastHit", kReflectionNamespace)
                                         .Property<&Self::hit>("hit")
                                         .Property<&Self::distance>("distance")
                                         .Property<&Self::position>("position")
                                         .Property<&Self::normal>("normal")
                                         .Property<&Self::surface>("surface")
                                         .Method<&Self::entity>("entity")
                                         .Method<&Self::material>("material")
                                         .Method<&Self::impulse>("impulse", "x", "y", "z")
                                         .Constructor<>()
                                         .Build();
        core::FillInternedRecord<RayCastHit>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_ScenePhysics()
{
    static bool const once = []
    {
        using Self = ScenePhysics;
        using Hit = RayCastHit;
        using Entities = core::Array<fscript::Entity>;
        using fscript::Entity;
        using core::i32;
        using core::u32;
        // The queries return RayCastHit, so its record must exist before theirs is built.
        RttiRegisterValue_RayCastHit();
        // An overloaded name is ambiguous as a template argument, so each cast selects one
        // signature. The strings after the method name are its parameter names in order and must
        // follow any change to the signature. System, World, Body, Character and SceneRef are
        // absent, which keeps them native.
        static core::TypeData data =
            core::TypeBuilder<ScenePhysics>("ScenePhysics", kReflectionNamespace)
                .Method<static_cast<Hit (Self::*)(Float3, Float3, float) const>(&Self::rayCast)>(
                    "rayCast", "from", "direction", "maxDistance")
                .Method<static_cast<Hit (Self::*)(Float3, Float3, float, u32) const>(&Self::rayCast)>(
                    "rayCast", "from", "direction", "maxDistance", "groupMask")
                .Method<static_cast<Hit (Self::*)(float, float, float, float, float, float, float) const>(
                    &Self::rayCast)>("rayCast", "fromX", "fromY", "fromZ", "dirX", "dirY", "dirZ", "maxDistance")
                .Method<static_cast<Hit (Self::*)(Float3, Float3, float, float) const>(&Self::sphereCast)>(
                    "sphereCast", "from", "direction", "maxDistance", "radius")
                .Method<static_cast<Hit (Self::*)(Float3, Float3, float, float, u32) const>(&Self::sphereCast)>(
                    "sphereCast", "from", "direction", "maxDistance", "radius", "groupMask")
                .Method<static_cast<Hit (Self::*)(float, float, float, float, float, float, float, float) const>(
                    &Self::sphereCast)>("sphereCast", "fromX", "fromY", "fromZ", "dirX", "dirY", "dirZ",
                                        "maxDistance", "radius")
                .Method<static_cast<Hit (Self::*)(Float3, float) const>(&Self::nearestOverlap)>("nearestOverlap",
                                                                                               "center", "radius")
                .Method<static_cast<Hit (Self::*)(Float3, float, u32) const>(&Self::nearestOverlap)>(
                    "nearestOverlap", "center", "radius", "groupMask")
                .Method<static_cast<Hit (Self::*)(float, float, float, float, i32) const>(&Self::nearestOverlap)>(
                    "nearestOverlap", "x", "y", "z", "radius", "groupMask")
                .Method<static_cast<Entities (Self::*)(Float3, float) const>(&Self::overlapSphere)>(
                    "overlapSphere", "center", "radius")
                .Method<static_cast<Entities (Self::*)(Float3, float, u32) const>(&Self::overlapSphere)>(
                    "overlapSphere", "center", "radius", "groupMask")
                .Method<static_cast<Entities (Self::*)(float, float, float, float, i32) const>(
                    &Self::overlapSphere)>("overlapSphere", "x", "y", "z", "radius", "groupMask")
                .Method<static_cast<void (Self::*)(Float3)>(&Self::setGravity)>("setGravity", "gravity")
                .Method<static_cast<void (Self::*)(float, float, float)>(&Self::setGravity)>("setGravity", "x", "y",
                                                                                            "z")
                .Method<&Self::gravity>("gravity")
                .Method<&Self::gravityY>("gravityY")
                .Method<&Self::bodyCount>("bodyCount")
                .Method<static_cast<void (Self::*)(Entity, Float3)>(&Self::applyImpulse)>("applyImpulse", "entity",
                                                                                         "impulse")
                .Method<static_cast<void (Self::*)(Entity, float, float, float)>(&Self::applyImpulse)>(
                    "applyImpulse", "entity", "x", "y", "z")
                .Method<static_cast<void (Self::*)(Entity, Float3)>(&Self::setVelocity)>("setVelocity", "entity",
                                                                                        "velocity")
                .Method<static_cast<void (Self::*)(Entity, float, float, float)>(&Self::setVelocity)>(
                    "setVelocity", "entity", "x", "y", "z")
                .Method<&Self::velocity>("velocity", "entity")
                .Method<static_cast<void (Self::*)(Entity, Float3)>(&Self::setForce)>("setForce", "entity", "force")
                .Method<static_cast<void (Self::*)(Entity, float, float, float)>(&Self::setForce)>(
                    "setForce", "entity", "x", "y", "z")
                .Method<&Self::moveCharacter>("moveCharacter", "entity", "velocityX", "velocityZ")
                .Method<&Self::jumpCharacter>("jumpCharacter", "entity", "speed")
                .Method<&Self::launchCharacter>("launchCharacter", "entity", "speed")
                .Method<&Self::setCharacterPosition>("setCharacterPosition", "entity", "position")
                .Method<&Self::isCharacterGrounded>("isCharacterGrounded", "entity")
                .Constructor<>()
                .Build();
        core::FillInternedRecord<ScenePhysics>(data.info);
        return true;
    }();
    (void)once;
}

// The order matters: a type's reflection is built before the type is registered, and the types a
// method returns come before the type that owns the method.
void RegisterPhysicsScriptFacade()
{
    RegisterPhysicsComponentReflection();
    RegisterScriptType<RigidBodyComponent>(core::TypeOf<RigidBodyComponent>(), u8"RigidBodyComponent");
    RegisterScriptType<CharacterComponent>(core::TypeOf<CharacterComponent>(), u8"CharacterComponent");
    RttiRegisterValue_RayCastHit();
    RegisterScriptType<RayCastHit>(core::TypeOf<RayCastHit>(), u8"RayCastHit");
    // overlapSphere returns an array of entities, so that array type must be known before
    // ScenePhysics is described.
    core::RegisterArrayType<fscript::Entity>();
    RttiRegisterValue_ScenePhysics();
    RegisterScriptType<ScenePhysics>(core::TypeOf<ScenePhysics>(), u8"ScenePhysics");
    fscript::RegisterScriptFacadeReflection();
    // Comes after the scene facade's own reflection, which it extends. Reading the property calls
    // ForScene, so a script gets a fresh facade value for the scene it asked.
    fscript::ExtendScene<&ScenePhysics::ForScene>("physics");
}

} // namespace engine::physics
