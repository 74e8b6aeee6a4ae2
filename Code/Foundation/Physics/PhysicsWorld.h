#pragma once
// The rigid-body world of one running scene: bodies of plain shape
// descriptions, layer and group filters, stepping with a contact queue,
// queries, capsule characters and joints. Callers see value ids and plain
// records only; the simulation library stays inside the implementation.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Physics/ContactKind.h"

#include <cstddef>

namespace foundation::physics
{

using core::f32;
using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

inline constexpr u32 kInvalidPhysicsId = 0xFFFFFFFFu;

// A 16-bit slot and above it a 16-bit generation raised at every destruction,
// so an id kept past its body's end names nothing once the slot is reused.
struct BodyId
{
    u32 value = kInvalidPhysicsId;
    constexpr bool IsValid() const noexcept { return value != kInvalidPhysicsId; }
    friend constexpr bool operator==(BodyId a, BodyId b) noexcept { return a.value == b.value; }
};

// Slot indexes of the world's joint and character tables.
struct JointId
{
    u32 value = kInvalidPhysicsId;
    constexpr bool IsValid() const noexcept { return value != kInvalidPhysicsId; }
    friend constexpr bool operator==(JointId a, JointId b) noexcept { return a.value == b.value; }
};

struct CharacterId
{
    u32 value = kInvalidPhysicsId;
    constexpr bool IsValid() const noexcept { return value != kInvalidPhysicsId; }
    friend constexpr bool operator==(CharacterId a, CharacterId b) noexcept { return a.value == b.value; }
};

enum class MotionKind : u8
{
    Static = 0,
    Kinematic = 1,
    Dynamic = 2,
};

// The kind half of a body's object layer (not MotionKind's numbering).
enum class PhysicsLayer : u8
{
    Static = 0,
    Dynamic = 1,
    Kinematic = 2,
    Trigger = 3,
};

enum class ShapeKind : u8
{
    Box = 0,
    Sphere = 1,
    Capsule = 2,
    Cooked = 3,
    Plane = 4,
    Heightfield = 5,
};

struct ShapeDesc
{
    ShapeKind kind = ShapeKind::Box;
    core::Float3 halfExtents{0.5f, 0.5f, 0.5f};
    f32 radius = 0.5f;
    // Of the cylinder part, along local y.
    f32 halfHeight = 0.5f;
    core::Float3 offset;
    core::Quaternion rotation;
    // Not owned: the resource keeps the bytes alive while the body is built.
    core::Span<std::byte const> blob;
    core::Float3 scale{1.0f, 1.0f, 1.0f};
    core::Float3 planeNormal{0.0f, 1.0f, 0.0f};
    f32 planeConstant = 0.0f;
    // Limits only debug drawing and triangle extraction: the plane is unbounded.
    f32 planeHalfExtent = 100.0f;
    // Row by row, x fastest; a sample of 3.4028235e38 is a hole.
    core::Span<float const> heights;
    u32 sampleCount = 0;
    core::Float2 size;
};

struct BodyDesc
{
    MotionKind motion = MotionKind::Static;
    PhysicsLayer layer = PhysicsLayer::Static;
    core::Array<ShapeDesc> shapes;
    core::Float3 position;
    core::Quaternion rotation;
    // kg/m³; 0 or less keeps 1000.
    f32 density = 1000.0f;
    f32 friction = 0.5f;
    f32 restitution = 0.0f;
    f32 linearDamping = 0.05f;
    f32 angularDamping = 0.05f;
    bool isSensor = false;
    bool continuousCollision = false;
    // Dynamic bodies: 0 or less derives the mass from the shape.
    f32 mass = 0.0f;
    u8 group = 0;
    u64 userData = 0;
};

struct ContactEvent
{
    ContactKind kind = ContactKind::ContactBegin;
    BodyId bodyA;
    BodyId bodyB;
    u64 userDataA = 0;
    u64 userDataB = 0;
    core::Float3 point;
    core::Float3 normal;
    f32 normalSpeed = 0.0f;
};

struct PhysicsWorldSettings
{
    core::Float3 gravity;
    // At most 65535: a body id holds a 16-bit slot.
    u32 maxBodies = 4096;
    // Kept for callers; the broad phase here has no fixed pair or contact capacity.
    u32 maxBodyPairs = 4096;
    u32 maxContactConstraints = 2048;
    // Bit j of mask i set: group i may collide with group j.
    u32 groupMasks[32] = {
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    };
};

// Box, Sphere or Capsule; any other kind is not a query shape.
struct QueryShape
{
    ShapeKind kind = ShapeKind::Sphere;
    f32 radius = 0.5f;
    core::Float3 halfExtents{0.5f, 0.5f, 0.5f};
    f32 halfHeight = 0.5f;
};

// Filled only on a hit.
struct RayHit
{
    BodyId body;
    u64 userData = 0;
    core::Float3 position;
    core::Float3 normal;
    f32 fraction = 0.0f;
    // A mesh triangle's user value for ray hits on meshes, else 0.
    u32 surface = 0;
};

struct CharacterDesc
{
    f32 radius = 0.3f;
    f32 halfHeight = 0.6f;
    f32 maxSlopeDegrees = 45.0f;
    f32 mass = 70.0f;
    f32 maxStrength = 100.0f;
    f32 stepUp = 0.4f;
    f32 stepDown = 0.5f;
    // The capsule's centre.
    core::Float3 position;
    u64 userData = 0;
};

enum class GroundState : u8
{
    OnGround = 0,
    OnSteepGround = 1,
    NotSupported = 2,
    InAir = 3,
};

enum class JointKind : u8
{
    Fixed = 0,
    Point = 1,
    Hinge = 2,
    Slider = 3,
    Distance = 4,
};

struct JointDesc
{
    JointKind kind = JointKind::Fixed;
    BodyId bodyA;
    // Invalid: the world.
    BodyId bodyB;
    core::Float3 anchor;
    core::Float3 axis{0.0f, 1.0f, 0.0f};
    // Limits apply only when limitMax >= limitMin.
    f32 limitMin = 1.0f;
    f32 limitMax = -1.0f;
    // A negative bound is the distance when the joint is made.
    f32 minDistance = -1.0f;
    f32 maxDistance = -1.0f;
    bool motorEnabled = false;
    f32 motorTargetVelocity = 0.0f;
    f32 motorLimit = 0.0f;
};

class PhysicsWorld
{
public:
    PhysicsWorld(core::IAllocator& allocator, PhysicsWorldSettings const& settings);
    ~PhysicsWorld();

    PhysicsWorld(PhysicsWorld const&) = delete;
    PhysicsWorld& operator=(PhysicsWorld const&) = delete;

    // A vector that is not finite is ignored by every setter here.
    void SetGravity(core::Float3 gravity);
    core::Float3 Gravity() const;

    // Invalid when no shape builds or the table is full.
    BodyId CreateBody(BodyDesc const& desc);
    void DestroyBody(BodyId id);
    u32 BodyCount() const;
    // 0 but for dynamic bodies.
    f32 BodyMass(BodyId id) const;
    // The body's origin (not its centre of mass).
    void GetBodyTransform(BodyId id, core::Float3& position, core::Quaternion& rotation) const;
    void SetBodyTransform(BodyId id, core::Float3 position, core::Quaternion rotation);
    // Kinematic bodies only: the velocities that reach the pose in dt.
    void MoveKinematic(BodyId id, core::Float3 position, core::Quaternion rotation, f32 dt);
    MotionKind MotionOf(BodyId id) const;
    void SetLinearVelocity(BodyId id, core::Float3 velocity);
    core::Float3 LinearVelocity(BodyId id) const;
    void AddImpulse(BodyId id, core::Float3 impulse);
    // For the next step, at the centre of mass.
    void AddForce(BodyId id, core::Float3 force);
    bool IsActive(BodyId id) const;
    u64 UserData(BodyId id) const;

    // dt cut into collisionSteps sub-steps (at least 1), on the calling thread.
    void Step(f32 dt, int collisionSteps);
    // Appends without clearing out.
    void DrainContacts(core::Array<ContactEvent>& out);

    // Non-finite input misses. The direction's length scales the ray.
    bool RayCast(core::Float3 origin, core::Float3 direction, f32 maxDistance, RayHit& hit, u32 groupMask,
                 bool solidOnly) const;
    void QueryPoint(core::Float3 point, core::Array<BodyId>& out, u32 groupMask) const;
    // Each body once, in order of first report.
    void ShapeOverlap(QueryShape const& shape, core::Float3 position, core::Quaternion rotation,
                      core::Array<BodyId>& out, u32 groupMask) const;
    // An overlap at the start pose is a hit at fraction 0.
    bool ShapeCast(QueryShape const& shape, core::Float3 position, core::Quaternion rotation, core::Float3 direction,
                   f32 distance, RayHit& hit, u32 groupMask) const;

    CharacterId CreateCharacter(CharacterDesc const& desc);
    void DestroyCharacter(CharacterId id);
    void UpdateCharacter(CharacterId id, f32 dt);
    void SenseTriggers(CharacterId id);
    void SetCharacterVelocity(CharacterId id, core::Float3 velocity);
    core::Float3 CharacterVelocity(CharacterId id) const;
    void SetCharacterStrength(CharacterId id, f32 maxStrength);
    core::Float3 CharacterPosition(CharacterId id) const;
    // Without a collision test.
    void SetCharacterPosition(CharacterId id, core::Float3 position);
    core::Float3 CharacterGroundNormal(CharacterId id) const;
    GroundState GetCharacterGround(CharacterId id) const;

    JointId CreateJoint(JointDesc const& desc);
    void DestroyJoint(JointId id);
    bool JointHolds(JointId id, BodyId body) const;
    void SetJointMotor(JointId id, bool enabled, f32 targetVelocity);

    struct Impl;

private:
    core::IAllocator& m_allocator;
    Impl* m_impl = nullptr;
};

// Cooked blobs: u8 sub-shape type (1 hull, 2 mesh), u8 version 1, u16 0, then
// the shape's own little-endian state. Any thread, no world needed.
bool CookConvexHull(core::Span<core::Float3 const> points, core::Array<std::byte>& out, f32 hullTolerance);
bool CookTriangleMesh(core::Span<core::Float3 const> positions, core::Span<u32 const> indices,
                      core::Span<u32 const> triangleUserData, core::Array<std::byte>& out);
// Three vertices per triangle; false when nothing was appended.
bool ExtractShapeTriangles(core::Span<std::byte const> blob, core::Array<core::Float3>& out);
// World-space triangles inside bounds; returns how many bodies build no shape.
usize AppendBodyTriangles(core::Span<BodyDesc const> bodies, core::AABB const& bounds, core::Array<core::Float3>& out);

// The normal axis a hinge about axis uses: a unit perpendicular of it.
core::Float3 HingeNormalAxis(core::Float3 axis);

} // namespace foundation::physics
