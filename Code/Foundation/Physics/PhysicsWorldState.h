#pragma once
// Private to the physics library's units: the world's state over the
// simulation library and the built shapes. No public header includes it.
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

namespace foundation::physics
{

// What a leaf of a built shape is, for mass, triangles and what may move.
enum class LeafKind : u8
{
    Box,
    Sphere,
    Capsule,
    Hull,
    Mesh,
    Plane,
    Heightfield,
};

// Triangle data a mesh shape reads from; owned with the shape.
struct MeshData
{
    core::Array<float> vertices;
    core::Array<int> indices;
    core::Array<u32> triangleUserData;
};

struct ShapeLeaf
{
    LeafKind kind = LeafKind::Box;
    btCollisionShape* shape = nullptr;
    // In the root's frame (identity when the leaf is the root).
    btTransform local = btTransform::getIdentity();
    btVector3 scale{1, 1, 1};
    f32 density = 1000.0f;
    // Unscaled half extents, radius, half height as described.
    btVector3 halfExtents{0, 0, 0};
    f32 radius = 0.0f;
    f32 halfHeight = 0.0f;
    f32 planeHalfExtent = 0.0f;
    // Unscaled; 0 for the shapes that cannot move.
    f32 volume = 0.0f;
    // Per kilogram, unscaled, in the leaf's frame: where the mass sits and
    // its second moment about the origin (the mean of p p^T over the solid).
    btVector3 centroid{0, 0, 0};
    btMatrix3x3 secondMoment{0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Hull: the cooked points (the outer surface).
    core::Array<btVector3> points;
    MeshData* mesh = nullptr;
};

// One body's shape tree with everything it reads, deleted together.
struct BuiltShape
{
    btCollisionShape* root = nullptr;
    core::Array<ShapeLeaf> leaves;
    core::Array<btCollisionShape*> owned;
    core::Array<MeshData*> meshes;
    core::Array<btStridingMeshInterface*> meshInterfaces;

    BuiltShape() = default;
    BuiltShape(BuiltShape const&) = delete;
    BuiltShape& operator=(BuiltShape const&) = delete;
    BuiltShape(BuiltShape&& other) noexcept;
    BuiltShape& operator=(BuiltShape&& other) noexcept;
    ~BuiltShape();

    bool IsValid() const { return root != nullptr; }
    // Mesh, plane and heightfield shapes cannot move.
    bool StaticOnly() const;
    // Density times volume over the leaves, scale included.
    f32 MassFromDensity() const;
    // For mass spread over the leaves as their density and volume weigh
    // them: the centre of mass and principal axes in the root's frame, and
    // the principal moments of inertia.
    void MassProperties(btScalar mass, btTransform& principal, btVector3& inertia) const;
    void Reset();
};

// Null root on failure; nothing logged.
BuiltShape BuildShape(BodyDesc const& desc);
// Appends the leaf (and what it owns) to into; false on failure.
bool BuildOne(ShapeDesc const& shape, f32 density, BuiltShape& into, btTransform const& local);
// The leaf's world triangles whose box meets bounds (three vertices each).
void LeafTriangles(ShapeLeaf const& leaf, btTransform const& world, btVector3 const& boundsMin,
                   btVector3 const& boundsMax, core::Array<core::Float3>& out);

// The one-time set-up count; nothing to register with this library, but
// every entry that needs it still enters and leaves.
void EnterLibrary();
void LeaveLibrary();

inline btVector3 ToBt(core::Float3 v)
{
    return {v.x, v.y, v.z};
}
inline btQuaternion ToBt(core::Quaternion q)
{
    return {q.x, q.y, q.z, q.w};
}
inline core::Float3 FromBt(btVector3 const& v)
{
    return {v.x(), v.y(), v.z()};
}
inline core::Quaternion FromBt(btQuaternion const& q)
{
    return {q.x(), q.y(), q.z(), q.w()};
}
inline btVector3 VecMin(btVector3 a, btVector3 const& b)
{
    a.setMin(b);
    return a;
}
inline btVector3 VecMax(btVector3 a, btVector3 const& b)
{
    a.setMax(b);
    return a;
}
bool IsFinite(core::Float3 v);
bool IsFinite(core::Quaternion q);
// A unit rotation, or identity when q has no length or is not finite.
btQuaternion UnitRotation(core::Quaternion q);

inline constexpr u16 ObjectLayerOf(PhysicsLayer kind, u8 group)
{
    return u16((u16(kind) << 8) | (group & 31u));
}

// The pair rule over two object layers and the group matrix.
bool LayersCollide(u16 a, u16 b, u32 const* groupMasks);

struct BodySlot
{
    btRigidBody* body = nullptr;
    BuiltShape shape;
    u16 generation = 0;
    u16 objectLayer = 0;
    MotionKind motion = MotionKind::Static;
    bool isSensor = false;
    u64 userData = 0;
    // The centre of mass in the body origin's frame.
    btTransform centerOfMass = btTransform::getIdentity();
    // Kinematic bodies move by these every sub-step.
    btVector3 kinematicLinear{0, 0, 0};
    btVector3 kinematicAngular{0, 0, 0};
    btVector3 pendingForce{0, 0, 0};
    // At the start of the current sub-step, before contacts are solved.
    btVector3 approachVelocity{0, 0, 0};
};

struct JointSlot
{
    btTypedConstraint* constraint = nullptr;
    BodyId bodyA;
    BodyId bodyB;
    JointKind kind = JointKind::Fixed;
    f32 motorLimit = 0.0f;
    // Its body went first: the constraint is gone, the slot stays taken.
    bool detached = false;
};

struct CharacterSlot
{
    bool used = false;
    btVector3 position{0, 0, 0};
    btVector3 velocity{0, 0, 0};
    f32 radius = 0.3f;
    f32 halfHeight = 0.6f;
    f32 cosMaxSlope = 0.7071f;
    f32 mass = 70.0f;
    f32 maxStrength = 100.0f;
    u64 userData = 0;
    GroundState ground = GroundState::InAir;
    btVector3 groundNormal{0, 1, 0};
    BodyId groundBody;
    btVector3 groundPoint{0, 0, 0};
};

struct ContactPair
{
    u64 key = 0;
    BodyId bodyA;
    BodyId bodyB;
    int manifold = 0;
};

struct PhysicsWorld::Impl
{
    struct PairFilter final : btOverlapFilterCallback
    {
        Impl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
    };

    PairFilter pairFilter;
    u32 groupMasks[32] = {};

    core::Mutex contactMutex;
    core::Array<ContactEvent> events;
    // Body pairs whose manifolds held points after the last sub-step, by key.
    core::Array<ContactPair> pairs;
    core::Array<ContactPair> currentPairs;

    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;

    u32 maxBodies = 4096;
    u32 bodyCount = 0;
    core::Array<BodySlot> bodies;
    core::Array<u32> freeBodySlots;

    core::Array<JointSlot> joints;
    core::Array<CharacterSlot> characters;
    // Step-up and step-down per character slot.
    core::Array<core::Float2> characterSteps;
    core::Array<core::Array<BodyId>> sensedTriggers;

    f32 subStep = 1.0f / 60.0f;

    BodySlot* Find(BodyId id);
    BodySlot const* Find(BodyId id) const;
    BodyId IdOf(btCollisionObject const* object) const;
    u64 UserDataOf(BodyId id) const;
    void Queue(ContactEvent const& event);
    void CompareManifolds();
    void QueueEnd(ContactPair const& pair);
    void ClampVelocities();
    void DetachJointsOf(BodyId id);
    void RemoveBody(u32 slot);
};

// The body's origin from its centre-of-mass transform and back.
btTransform OriginOf(BodySlot const& slot);

// The square face of a body whose shape is one unscaled plane, in world
// space: rays and characters meet it in closed form, which is exact and far
// cheaper than the library's tests against the slab under it.
struct PlaneSquare
{
    btVector3 normal;
    btVector3 centre;
    btVector3 u;
    btVector3 v;
    btScalar extent;

    btScalar Height(btVector3 const& point) const { return normal.dot(point - centre); }
    bool Covers(btVector3 const& point) const
    {
        btVector3 const offset = point - centre;
        return btFabs(u.dot(offset)) <= extent && btFabs(v.dot(offset)) <= extent;
    }
};
bool PlaneSquareOf(btCollisionObject const* object, PhysicsWorld::Impl const& impl, PlaneSquare& out);

// Filters for queries over the world's bodies.
bool GroupPasses(btCollisionObject const* object, u32 groupMask);
bool IsSensorObject(btCollisionObject const* object);

// A touching point of a query object and a body.
struct Touch
{
    // From the body towards the query object.
    btVector3 normal;
    // On the body.
    btVector3 point;
    btScalar distance;
    btCollisionObject const* object;
};

// Contacts of a query object against the world's bodies; the library also
// reports points a little apart, and only touching ones are kept.
struct TouchCollector final : btCollisionWorld::ContactResultCallback
{
    enum class Filter : u8
    {
        // Bodies whose group is in the mask, sensors included.
        GroupMask,
        // Sensor bodies of any group.
        Sensors,
        // Solid bodies a character in group 0 collides with.
        CharacterBlocks,
    };

    TouchCollector(btCollisionObject const* query, Filter filter, u32 groupMask, u32 const* groupMasks)
        : self(query), filter(filter), groupMask(groupMask), groupMasks(groupMasks)
    {
    }
    // An upright capsule query meets planes in closed form.
    void MeetPlanesAsCapsule(PhysicsWorld::Impl const* world, btVector3 const& centre, btScalar radius,
                             btScalar halfHeight)
    {
        planes = world;
        capsuleCentre = centre;
        capsuleRadius = radius;
        capsuleHalfHeight = halfHeight;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override;
    btScalar addSingleResult(btManifoldPoint& point, btCollisionObjectWrapper const* wrap0, int, int,
                             btCollisionObjectWrapper const* wrap1, int, int) override;

    btCollisionObject const* self;
    Filter filter;
    u32 groupMask;
    u32 const* groupMasks;
    // Touches found in closed form are added while the broad phase asks.
    mutable core::Array<Touch> touches;
    PhysicsWorld::Impl const* planes = nullptr;
    btVector3 capsuleCentre{0, 0, 0};
    btScalar capsuleRadius = 0;
    btScalar capsuleHalfHeight = 0;
};

// Where an upright capsule (cylinder half height h, radius r) at centre
// would meet the square: its gap (negative inside) and the nearest point
// of its axis; false when that point lies beyond the square.
bool CapsuleOverSquare(PlaneSquare const& square, btVector3 const& centre, btScalar radius, btScalar halfHeight,
                       btScalar& gap, btVector3& onSquare);

// The character's layer: Dynamic in group 0.
bool CharacterCollides(btCollisionObject const* object, u32 const* groupMasks);

} // namespace foundation::physics
