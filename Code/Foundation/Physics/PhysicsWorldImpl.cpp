// The world: set-up, the layer rule, bodies, stepping and the contact queue.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Physics/PhysicsWorldState.h"

#include <algorithm>
#include <cmath>

// Wraps a Bullet discrete dynamics world behind generation-checked body ids, and turns its
// manifolds into a queue of begin, trigger and end events. CreateBody builds a shape and its mass,
// claims a slot and stamps the slot's id and layer on the Bullet object, so the pair filter and
// the contact code can get back from object to slot. Step feeds forces and kinematic poses into
// each sub-step; tick callbacks around the solver clamp velocities, record approach speeds and
// compare touching pairs with those of the sub-step before. Events pile up under a mutex until
// DrainContacts takes them. Joints must go before their bodies, and bodies before the world.
static_assert(BT_BULLET_VERSION >= 324, "the physics world needs Bullet 3.24 or later");

namespace foundation::physics
{

namespace
{

// Guards g_libraryUsers, since worlds may be created and destroyed on different threads.
core::Mutex g_libraryMutex;
int g_libraryUsers = 0;

// ClampVelocities applies both limits to dynamic bodies only; a kinematic body moves at whatever
// rate it was given.
constexpr f32 kMaxLinearSpeed = 500.0f;
constexpr f32 kMaxAngularSpeed = 47.12389f;

// The first id fills the high word, so sorting by key orders by a and then b: ids 2 and 5 give 2 *
// 2^32 + 5. Callers must pass the ids in a fixed order, or one pair would have two keys;
// CompareManifolds passes the smaller first.
u64 PairKey(BodyId a, BodyId b)
{
    return (u64(a.value) << 32) | b.value;
}

// A contact's speed is the speed the bodies met with: taken before the
// solver of the sub-step that finds the contact has stopped them.
void BeforeSubStep(btDynamicsWorld* world, btScalar)
{
    auto* impl = static_cast<PhysicsWorld::Impl*>(world->getWorldUserInfo());
    // Velocities set or struck in since the last sub-step are held to the
    // limits before they move anything.
    impl->ClampVelocities();
    // Sampling follows the clamp, so a dynamic body's reported contact speed is based on a
    // velocity within the limit. Static bodies count as standing still.
    for (BodySlot& slot : impl->bodies)
        if (slot.body != nullptr)
            slot.approachVelocity =
                slot.motion == MotionKind::Static ? btVector3(0, 0, 0) : slot.body->getLinearVelocity();
}

void AfterSubStep(btDynamicsWorld* world, btScalar)
{
    auto* impl = static_cast<PhysicsWorld::Impl*>(world->getWorldUserInfo());
    // The solver may have pushed a body past the limits again, so the clamp is repeated before
    // anyone outside the step can read the velocity.
    impl->ClampVelocities();
    impl->CompareManifolds();
}

// Gives the constant world-space spin, in radians per second, that carries one orientation to the
// other in dt. A quarter turn (1.5708) in 0.5 s gives 3.1416 about the turn's axis. The caller
// guarantees dt > 0.
btVector3 AngularVelocityBetween(btQuaternion const& from, btQuaternion const& to, f32 dt)
{
    btQuaternion delta = to * from.inverse();
    // q and -q are the same rotation; taking the one with w >= 0 picks the short way round, so a
    // 350 degree turn becomes 10 degrees the other way.
    if (delta.w() < 0)
        delta = -delta;
    btScalar const angle = delta.getAngle();
    // With almost no turn the axis is the quotient of two tiny numbers and means nothing, so the
    // result is no spin.
    if (angle < 1e-7f)
        return {0, 0, 0};
    return delta.getAxis() * (angle / dt);
}

// Each axis either turns freely from nothing (0) or has an inverse the
// solver can hold.
bool FiniteTransform(btTransform const& transform)
{
    // All nine basis entries and the three of the origin are checked, because one NaN or infinity
    // in the principal frame would spread to each child transform and to the body's pose.
    btMatrix3x3 const& basis = transform.getBasis();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (!std::isfinite(basis[row][column]))
                return false;
    btVector3 const& origin = transform.getOrigin();
    return std::isfinite(origin.x()) && std::isfinite(origin.y()) && std::isfinite(origin.z());
}

// Accepts exact zero or a positive normal number on each axis, and so rejects negative, subnormal,
// infinite and NaN moments. A float moment of 1e-40 is above zero, yet its inverse of 1e40 no
// longer fits a float.
bool UsableInertia(btVector3 const& inertia)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(inertia[axis] == 0.0f || (std::isnormal(inertia[axis]) && inertia[axis] > 0.0f)))
            return false;
    return true;
}

} // namespace

// Each call must be matched by one LeaveLibrary; the constructor and destructor of PhysicsWorld
// make that pair. The version is compared only when the count rises from zero.
void EnterLibrary()
{
    core::MutexLock lock(g_libraryMutex);
    if (g_libraryUsers++ == 0)
    {
        // The headers built against and the library loaded must agree.
        FOUNDATION_ASSERT(btGetVersion() == BT_BULLET_VERSION);
    }
}

void LeaveLibrary()
{
    core::MutexLock lock(g_libraryMutex);
    --g_libraryUsers;
}

// Both arguments carry the layer kind above bit 8 and the group in the low five bits. Pairs of
// static and trigger kinds are refused before groups are looked at, so a sensor reports nothing
// for static-layer bodies. After that both groups must agree: groups 3 and 5 collide only if bit 5
// of groupMasks[3] and bit 3 of groupMasks[5] are set.
bool LayersCollide(u16 a, u16 b, u32 const* groupMasks)
{
    u32 const ka = a >> 8, kb = b >> 8;
    u32 const ga = a & 31u, gb = b & 31u;
    constexpr u32 kStatic = u32(PhysicsLayer::Static), kTrigger = u32(PhysicsLayer::Trigger);
    if (ka == kStatic && kb == kStatic)
        return false;
    if (ka == kTrigger && kb == kTrigger)
        return false;
    if ((ka == kTrigger && kb == kStatic) || (ka == kStatic && kb == kTrigger))
        return false;
    return (groupMasks[ga] >> gb & 1u) != 0 && (groupMasks[gb] >> ga & 1u) != 0;
}

// Bullet asks this before it stores an overlapping pair, so a refused pair never gets a manifold
// and can raise no contact event. The answer rests on the user indices CreateBody writes.
bool PhysicsWorld::Impl::PairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                                              btBroadphaseProxy* proxy1) const
{
    auto const* a = static_cast<btCollisionObject const*>(proxy0->m_clientObject);
    auto const* b = static_cast<btCollisionObject const*>(proxy1->m_clientObject);
    // Query objects and characters' sweeps carry no slot.
    if (a->getUserIndex3() == -1 || b->getUserIndex3() == -1)
        return true;
    // At least one side must be simulated: no kinematic-versus-static pairs.
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject())
        return false;
    return LayersCollide(u16(a->getUserIndex2()), u16(b->getUserIndex2()), impl->groupMasks);
}

// Tests the object's group bit in the mask: group 3 passes with mask 8 and fails with mask 7.
bool GroupPasses(btCollisionObject const* object, u32 groupMask)
{
    return (groupMask >> (u32(object->getUserIndex2()) & 31u) & 1u) != 0;
}

// Reads back the no-contact-response flag that CreateBody sets for desc.isSensor, so it needs no
// slot lookup.
bool IsSensorObject(btCollisionObject const* object)
{
    return !object->hasContactResponse();
}

// Bullet holds the pose of the centre of mass, which CreateBody and SetBodyTransform compute as
// origin * centerOfMass. Multiplying by the inverse offset recovers the pose the caller gave.
btTransform OriginOf(BodySlot const& slot)
{
    return slot.body->getCenterOfMassTransform() * slot.centerOfMass.inverse();
}

// Succeeds only for a body whose whole shape is one bare, unscaled plane leaf; objects without a
// slot, compounds and scaled planes return false and leave out untouched.
bool PlaneSquareOf(btCollisionObject const* object, PhysicsWorld::Impl const& impl, PlaneSquare& out)
{
    BodySlot const* slot = impl.Find(impl.IdOf(object));
    if (slot == nullptr || slot->shape.leaves.Size() != 1)
        return false;
    ShapeLeaf const& leaf = slot->shape.leaves[0];
    if (leaf.kind != LeafKind::Plane || leaf.scale != btVector3(1, 1, 1) || leaf.shape != slot->shape.root)
        return false;
    // The square the shape was built on: centre, normal and axes as there.
    btVector3 u, v;
    // For a plane leaf, halfExtents holds the normal and radius the plane constant. A normal of
    // (0, 1, 0) with radius -2 puts the local centre at (0, 2, 0).
    btPlaneSpace1(leaf.halfExtents, u, v);
    btTransform const& world = slot->body->getWorldTransform();
    out.normal = world.getBasis() * leaf.halfExtents;
    out.centre = world * (leaf.halfExtents * -leaf.radius);
    out.u = world.getBasis() * u;
    out.v = world.getBasis() * v;
    out.extent = leaf.planeHalfExtent;
    return true;
}

// Treats the capsule as upright along world y. With the centre 1.5 above a level floor, halfHeight
// 0.5 and radius 0.4, the lower end is at height 1.0 and gap is 0.6; a negative gap means overlap.
// gap and onSquare are written even when the result is false, which says only that the foot point
// lies off the square.
bool CapsuleOverSquare(PlaneSquare const& square, btVector3 const& centre, btScalar radius, btScalar halfHeight,
                       btScalar& gap, btVector3& onSquare)
{
    // The end of the axis nearer the plane.
    btScalar const toward = square.normal.y() > 0 ? -halfHeight : halfHeight;
    btVector3 const end = centre + btVector3(0, toward, 0);
    btScalar const height = square.Height(end);
    gap = height - radius;
    onSquare = end - square.normal * height;
    return square.Covers(onSquare);
}

// The low 16 bits of an id are the slot and the high 16 its generation: 0x0002000A is slot 10,
// generation 2. The generation check makes an id kept after DestroyBody come back as null, even
// once the slot holds another body.
BodySlot* PhysicsWorld::Impl::Find(BodyId id)
{
    if (!id.IsValid())
        return nullptr;
    u32 const index = id.value & 0xFFFFu;
    if (index >= bodies.Size())
        return nullptr;
    BodySlot& slot = bodies[index];
    if (slot.body == nullptr || slot.generation != u16(id.value >> 16))
        return nullptr;
    return &slot;
}

BodySlot const* PhysicsWorld::Impl::Find(BodyId id) const
{
    // The non-const overload writes nothing, so casting const away only lets both share one set of
    // checks.
    return const_cast<Impl*>(this)->Find(id);
}

BodyId PhysicsWorld::Impl::IdOf(btCollisionObject const* object) const
{
    // The id travels through Bullet's signed index bit for bit, so generations of 0x8000 and up
    // appear negative here; only exactly -1 means that the object has no slot.
    int const value = object->getUserIndex3();
    return value == -1 ? BodyId{} : BodyId{u32(value)};
}

u64 PhysicsWorld::Impl::UserDataOf(BodyId id) const
{
    BodySlot const* slot = Find(id);
    return slot != nullptr ? slot->userData : 0;
}

// Takes contactMutex itself. CompareManifolds and QueueEnd already run under that lock, which is
// why they push to events directly.
void PhysicsWorld::Impl::Queue(ContactEvent const& event)
{
    core::MutexLock lock(contactMutex);
    events.PushBack(event);
}

void PhysicsWorld::Impl::ClampVelocities()
{
    for (BodySlot& slot : bodies)
    {
        if (slot.body == nullptr || slot.motion != MotionKind::Dynamic)
            continue;
        btVector3 const v = slot.body->getLinearVelocity();
        btScalar const speed = v.length();
        // Scaling the whole vector keeps its direction: a speed of 1000 is multiplied by 0.5.
        if (speed > kMaxLinearSpeed)
            slot.body->setLinearVelocity(v * (kMaxLinearSpeed / speed));
        btVector3 const w = slot.body->getAngularVelocity();
        btScalar const turn = w.length();
        if (turn > kMaxAngularSpeed)
            slot.body->setAngularVelocity(w * (kMaxAngularSpeed / turn));
    }
}

// The library's contact callbacks are process-wide; instead the manifolds
// holding points are compared with the last sub-step's, per body pair.
void PhysicsWorld::Impl::CompareManifolds()
{
    // Runs after each sub-step, so a touch that starts and ends within one Step call still yields
    // both events.
    currentPairs.Clear();
    int const count = dispatcher->getNumManifolds();
    for (int m = 0; m < count; ++m)
    {
        btPersistentManifold const* manifold = dispatcher->getManifoldByIndexInternal(m);
        // Bullet keeps a manifold while the bounds of two objects overlap, so one without points
        // means near but not touching.
        if (manifold->getNumContacts() == 0)
            continue;
        BodyId const id0 = IdOf(manifold->getBody0()), id1 = IdOf(manifold->getBody1());
        if (!id0.IsValid() || !id1.IsValid())
            continue;
        // Bullet may list the two bodies either way round; putting the smaller id first gives the
        // pair the same key in each sub-step.
        BodyId const a = id0.value < id1.value ? id0 : id1, b = id0.value < id1.value ? id1 : id0;
        currentPairs.PushBack({PairKey(a, b), a, b, m});
    }
    // Compound shapes give a manifold per child pair: the first one speaks
    // for the body pair.
    std::stable_sort(currentPairs.begin(), currentPairs.end(),
                     [](ContactPair const& x, ContactPair const& y) { return x.key < y.key; });
    // Equal keys are adjacent after the sort, so keeping the first of each run removes duplicates
    // in place. Stability makes that the manifold with the lowest index.
    usize unique = 0;
    for (usize i = 0; i < currentPairs.Size(); ++i)
        if (unique == 0 || currentPairs[unique - 1].key != currentPairs[i].key)
            currentPairs[unique++] = currentPairs[i];
    currentPairs.Resize(unique);

    auto velocityOf = [this](btCollisionObject const* object) {
        BodySlot const* slot = Find(IdOf(object));
        return slot != nullptr ? slot->approachVelocity : btVector3(0, 0, 0);
    };
    core::MutexLock lock(contactMutex);
    // Both lists are sorted by key and walked together. With keys 1 and 3 before and 2 and 3 now,
    // 1 is ended, 2 begins and 3 carries on without an event.
    usize previous = 0;
    for (ContactPair const& pair : currentPairs)
    {
        while (previous < pairs.Size() && pairs[previous].key < pair.key)
            QueueEnd(pairs[previous++]);
        if (previous < pairs.Size() && pairs[previous].key == pair.key)
        {
            ++previous;
            continue;
        }
        // The stored index is still good because nothing between the two loops adds or removes
        // manifolds.
        btPersistentManifold const* manifold = dispatcher->getManifoldByIndexInternal(pair.manifold);
        btCollisionObject const* object0 = manifold->getBody0();
        btCollisionObject const* object1 = manifold->getBody1();
        bool const firstIsA = IdOf(object0) == pair.bodyA;
        btManifoldPoint const& point = manifold->getContactPoint(0);
        ContactEvent event;
        event.kind = (IsSensorObject(object0) || IsSensorObject(object1)) ? ContactKind::TriggerEnter
                                                                           : ContactKind::ContactBegin;
        event.bodyA = pair.bodyA;
        event.bodyB = pair.bodyB;
        event.userDataA = UserDataOf(pair.bodyA);
        event.userDataB = UserDataOf(pair.bodyB);
        // The normal points from A to B; the library's points from B to A.
        btVector3 const normal = firstIsA ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
        // Bullet's A is body 0, so this choice always gives the point on the surface of the
        // event's bodyA.
        event.point = FromBt(firstIsA ? point.getPositionWorldOnA() : point.getPositionWorldOnB());
        event.normal = FromBt(normal);
        btVector3 const va = velocityOf(firstIsA ? object0 : object1);
        btVector3 const vb = velocityOf(firstIsA ? object1 : object0);
        // Only the bodies' linear velocities count, not their spin. A body falling at 5 onto a
        // resting floor with a vertical normal reports 5; the absolute value drops whether they
        // were closing or parting.
        event.normalSpeed = std::fabs(normal.dot(va - vb));
        events.PushBack(event);
    }
    // Old pairs beyond the last current key have no match left, so they have ended too.
    while (previous < pairs.Size())
        QueueEnd(pairs[previous++]);
    // The sorted, duplicate-free list becomes the baseline for the next sub-step's comparison.
    pairs.Clear();
    for (ContactPair const& pair : currentPairs)
        pairs.PushBack(pair);
}

// Under the contact mutex.
void PhysicsWorld::Impl::QueueEnd(ContactPair const& pair)
{
    // Ends both solid contacts and trigger overlaps; point, normal and speed are left at their
    // defaults.
    ContactEvent event;
    event.kind = ContactKind::ContactEnd;
    event.bodyA = pair.bodyA;
    event.bodyB = pair.bodyB;
    // 0 for a body destroyed since.
    event.userDataA = UserDataOf(pair.bodyA);
    event.userDataB = UserDataOf(pair.bodyB);
    events.PushBack(event);
}

// The joint's slot stays in the array, marked detached and with a null constraint, so Step and the
// destructor pass over it. Bodies are matched by full id, generation included.
void PhysicsWorld::Impl::DetachJointsOf(BodyId id)
{
    // A constraint must not outlive a body it holds.
    for (JointSlot& joint : joints)
    {
        if (joint.constraint == nullptr || !(joint.bodyA == id || joint.bodyB == id))
            continue;
        world->removeConstraint(joint.constraint);
        delete joint.constraint;
        joint.constraint = nullptr;
        joint.detached = true;
    }
}

// The caller must have detached the body's joints. The body leaves the world before it is deleted,
// and its shape is reset last because the body points to it until then.
void PhysicsWorld::Impl::RemoveBody(u32 index)
{
    BodySlot& slot = bodies[index];
    world->removeRigidBody(slot.body);
    delete slot.body;
    slot.body = nullptr;
    slot.shape.Reset();
    // 0xFFFF never appears as a slot, so no id equals the invalid value.
    ++slot.generation;
    slot.kinematicLinear.setZero();
    slot.kinematicAngular.setZero();
    slot.pendingForce.setZero();
    // Freed slots are reused last in, first out. The raised generation keeps a new body's contacts
    // apart from the old one's: the next comparison ends the old id's pairs and begins the new
    // id's.
    freeBodySlots.PushBack(index);
    --bodyCount;
}

PhysicsWorld::PhysicsWorld(core::IAllocator& allocator, PhysicsWorldSettings const& settings) : m_allocator(allocator)
{
    EnterLibrary();
    m_impl = allocator.New<Impl>();
    FOUNDATION_ASSERT(m_impl != nullptr);
    Impl& impl = *m_impl;
    impl.pairFilter.impl = m_impl;
    for (int i = 0; i < 32; ++i)
        impl.groupMasks[i] = settings.groupMasks[i];
    // Capping the count at 0xFFFF makes 0xFFFE the highest slot index.
    impl.maxBodies = btMin(settings.maxBodies, 0xFFFFu);
    impl.configuration = new btDefaultCollisionConfiguration();
    impl.dispatcher = new btCollisionDispatcher(impl.configuration);
    impl.broadphase = new btDbvtBroadphase();
    impl.solver = new btSequentialImpulseConstraintSolver();
    impl.world = new btDiscreteDynamicsWorld(impl.dispatcher, impl.broadphase, impl.solver, impl.configuration);
    impl.world->getPairCache()->setOverlapFilterCallback(&impl.pairFilter);
    // Each registration also sets the world's single user pointer, so both must pass m_impl; the
    // callbacks cast that pointer back to Impl.
    impl.world->setInternalTickCallback(&BeforeSubStep, m_impl, true);
    impl.world->setInternalTickCallback(&AfterSubStep, m_impl, false);
    impl.world->setGravity(IsFinite(settings.gravity) ? ToBt(settings.gravity) : btVector3(0, 0, 0));
}

// Teardown runs against the order of creation: constraints refer to bodies, bodies to shapes, and
// the world to the solver, broadphase and dispatcher, which in turn uses the configuration.
// Freeing any of them earlier would leave a dangling pointer for a later step.
PhysicsWorld::~PhysicsWorld()
{
    Impl& impl = *m_impl;
    for (JointSlot& joint : impl.joints)
    {
        if (joint.constraint == nullptr)
            continue;
        impl.world->removeConstraint(joint.constraint);
        delete joint.constraint;
    }
    for (BodySlot& slot : impl.bodies)
    {
        if (slot.body == nullptr)
            continue;
        impl.world->removeRigidBody(slot.body);
        delete slot.body;
        slot.shape.Reset();
    }
    delete impl.world;
    delete impl.solver;
    delete impl.broadphase;
    delete impl.dispatcher;
    delete impl.configuration;
    m_allocator.Delete(m_impl);
    LeaveLibrary();
}

void PhysicsWorld::SetGravity(core::Float3 gravity)
{
    if (!IsFinite(gravity))
        return;
    m_impl->world->setGravity(ToBt(gravity));
    // The library hands the new gravity to awake bodies only; a sleeping
    // body would wake still pulled by the old one.
    for (BodySlot& slot : m_impl->bodies)
        if (slot.body != nullptr && slot.motion == MotionKind::Dynamic)
            slot.body->setGravity(ToBt(gravity));
}

core::Float3 PhysicsWorld::Gravity() const
{
    return FromBt(m_impl->world->getGravity());
}

// Returns an invalid id for a non-finite pose, a full world or a shape that cannot be built. A
// slot is claimed only near the end, so these early exits have nothing to undo.
BodyId PhysicsWorld::CreateBody(BodyDesc const& desc)
{
    Impl& impl = *m_impl;
    if (!IsFinite(desc.position) || !IsFinite(desc.rotation))
        return {};
    if (impl.freeBodySlots.IsEmpty() && impl.bodies.Size() >= impl.maxBodies)
        return {};
    BuiltShape shape = BuildShape(desc);
    if (!shape.IsValid())
        return {};
    MotionKind motion = desc.motion;
    if (motion != MotionKind::Static && shape.StaticOnly())
    {
        core::Logf(core::LogLevel::Error, u8"Physics",
                   u8"{} body over a mesh/plane/heightfield shape: such a shape can only be static (a moving body "
                   u8"needs a convex shape: box, sphere, capsule, convex hull) - simulated as STATIC",
                   core::StringView(motion == MotionKind::Kinematic ? u8"kinematic" : u8"dynamic"));
        motion = MotionKind::Static;
    }

    btTransform centerOfMass = btTransform::getIdentity();
    btScalar mass = 0;
    btVector3 inertia(0, 0, 0);
    if (motion == MotionKind::Dynamic)
    {
        // The derived mass is tested even when desc.mass is given, since a shape without usable
        // volume cannot give a sound inertia for that mass either.
        f32 const derived = shape.MassFromDensity();
        // A sliver's mass or inertia can come out subnormal: its inverse is
        // then infinite and the first step makes the pose NaN, so such a
        // shape weighs as its bounds do, like one of no volume.
        bool derives = std::isnormal(derived) && derived > 0.0f;
        btTransform principal = btTransform::getIdentity();
        if (derives)
        {
            mass = desc.mass > 0.0f ? desc.mass : derived;
            // The library's own inertia of capsules and hulls is that of their
            // bounding box, and it takes a hull's origin for its centre of mass.
            shape.MassProperties(mass, principal, inertia);
            // A degenerate spread of mass (a sliver, or parts far apart) can
            // give axes or moments that are not numbers: then the shape stays
            // as it is and weighs as its bounds do.
            derives = UsableInertia(inertia) && FiniteTransform(principal);
        }
        if (derives)
        {
            if (shape.root->getShapeType() != COMPOUND_SHAPE_PROXYTYPE && shape.leaves[0].kind == LeafKind::Hull)
            {
                // A hull's centroid and axes are where its points put them:
                // held by a compound, it can be moved onto them.
                auto* holder = new btCompoundShape(false, 1);
                holder->addChildShape(btTransform::getIdentity(), shape.root);
                shape.owned.PushBack(holder);
                shape.root = holder;
            }
            if (shape.root->getShapeType() == COMPOUND_SHAPE_PROXYTYPE)
            {
                // Bodies simulate at their centre of mass: the children move
                // into the principal frame and the body keeps the offset.
                centerOfMass = principal;
                auto* compound = static_cast<btCompoundShape*>(shape.root);
                btTransform const inverse = centerOfMass.inverse();
                // Passing false puts off the bounds update, which is then done once for all
                // children. The leaves get the same shift so that they keep matching the child
                // transforms.
                for (int i = 0; i < compound->getNumChildShapes(); ++i)
                    compound->updateChildTransform(i, inverse * compound->getChildTransform(i), false);
                compound->recalculateLocalAabb();
                for (ShapeLeaf& leaf : shape.leaves)
                    leaf.local = inverse * leaf.local;
            }
        }
        // Tested afresh because MassProperties may have cleared derives above; mass and inertia
        // are then both replaced.
        if (!derives)
        {
            btVector3 lo, hi;
            shape.root->getAabb(btTransform::getIdentity(), lo, hi);
            // The floor of 0.01 keeps a flat shape from weighing nothing. Bounds of 2 by 0.01 by 3
            // at density 1000 weigh 60 kg, and the moment about x is (0.0001 + 9) * 60 / 12 =
            // 45.0005.
            btVector3 const size = VecMax((hi - lo).absolute(), btVector3(0.01f, 0.01f, 0.01f));
            f32 const density = desc.density > 0.0f ? desc.density : 1000.0f;
            f32 const boxMass = density * size.x() * size.y() * size.z();
            mass = desc.mass > 0.0f ? desc.mass : boxMass;
            inertia = btVector3(size.y() * size.y() + size.z() * size.z(), size.x() * size.x() + size.z() * size.z(),
                                size.x() * size.x() + size.y() * size.y()) *
                      (mass / 12.0f);
            core::Logf(core::LogLevel::Warning, u8"Physics",
                       u8"dynamic body: its convex shape derives no mass (zero volume); using its bounds as a solid box "
                       u8"({} kg)",
                       f32(mass));
        }
    }

    btTransform const origin(UnitRotation(desc.rotation), ToBt(desc.position));
    // No motion state is given, so Bullet takes the start pose from info, and later poses are read
    // from and written to the body directly.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.root, inertia);
    info.m_startWorldTransform = origin * centerOfMass;
    info.m_friction = desc.friction;
    info.m_restitution = desc.restitution;
    info.m_linearDamping = btClamped(desc.linearDamping, 0.0f, 1.0f);
    info.m_angularDamping = btClamped(desc.angularDamping, 0.0f, 1.0f);
    auto* body = new btRigidBody(info);
    // Clears Bullet's default body flags, which turns off its gyroscopic forces.
    body->setFlags(0);
    int flags = body->getCollisionFlags();
    if (motion == MotionKind::Static)
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (motion == MotionKind::Kinematic)
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (desc.isSensor)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body->setCollisionFlags(flags);
    if (motion == MotionKind::Dynamic && desc.continuousCollision)
    {
        btVector3 lo, hi;
        shape.root->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 const size = hi - lo;
        btScalar const smallest = btMin(size.x(), btMin(size.y(), size.z()));
        // Motion beyond half the smallest extent in one sub-step is swept with a sphere a fifth of
        // that extent in radius: 0.4 gives 0.2 and 0.08. The floor keeps both above zero, as zero
        // would switch the sweep off.
        body->setCcdMotionThreshold(btMax(0.5f * smallest, 1e-3f));
        body->setCcdSweptSphereRadius(btMax(0.2f * smallest, 1e-3f));
    }

    u32 index;
    if (!impl.freeBodySlots.IsEmpty())
    {
        index = impl.freeBodySlots.Back();
        impl.freeBodySlots.PopBack();
    }
    else
    {
        index = u32(impl.bodies.Size());
        impl.bodies.EmplaceBack();
    }
    // Taken only after EmplaceBack, which may move the array and every slot in it.
    BodySlot& slot = impl.bodies[index];
    slot.body = body;
    slot.shape = std::move(shape);
    slot.motion = motion;
    slot.isSensor = desc.isSensor;
    slot.userData = desc.userData;
    slot.centerOfMass = centerOfMass;
    // A sensor is always filed as a trigger, whatever layer desc names.
    PhysicsLayer const kind = desc.isSensor ? PhysicsLayer::Trigger : desc.layer;
    slot.objectLayer = ObjectLayerOf(kind, desc.group);
    // Slot 5 at generation 3 gives 0x00030005.
    BodyId const id{(u32(slot.generation) << 16) | index};
    // The indices and flags must be in place before addRigidBody, whose broadphase insertion can
    // already call the pair filter. With the third index still at its default of -1, the body
    // would be let through as an object without a slot.
    body->setUserIndex(int(index));
    body->setUserIndex2(slot.objectLayer);
    body->setUserIndex3(int(id.value));
    impl.world->addRigidBody(body);
    // The activation is forced because Bullet ignores an unforced one on kinematic objects, and it
    // follows addRigidBody, which can put a massless body to sleep.
    if (motion != MotionKind::Static)
        body->activate(true);
    ++impl.bodyCount;
    return id;
}

void PhysicsWorld::DestroyBody(BodyId id)
{
    BodySlot* slot = m_impl->Find(id);
    if (slot == nullptr)
        return;
    // Joints go first, while the body they refer to still exists. No end event is queued here; the
    // next sub-step finds the pairs missing and reports them with user data 0.
    m_impl->DetachJointsOf(id);
    m_impl->RemoveBody(id.value & 0xFFFFu);
}

u32 PhysicsWorld::BodyCount() const
{
    return m_impl->bodyCount;
}

f32 PhysicsWorld::BodyMass(BodyId id) const
{
    BodySlot const* slot = m_impl->Find(id);
    if (slot == nullptr || slot->motion != MotionKind::Dynamic || !(slot->body->getInvMass() > 0))
        return 0.0f;
    return 1.0f / slot->body->getInvMass();
}

void PhysicsWorld::GetBodyTransform(BodyId id, core::Float3& position, core::Quaternion& rotation) const
{
    BodySlot const* slot = m_impl->Find(id);
    if (slot == nullptr)
    {
        position = {};
        rotation = core::Quaternion::Identity;
        return;
    }
    btTransform const origin = OriginOf(*slot);
    position = FromBt(origin.getOrigin());
    rotation = FromBt(origin.getRotation());
}

// A teleport: the velocities are left as they were.
void PhysicsWorld::SetBodyTransform(BodyId id, core::Float3 position, core::Quaternion rotation)
{
    BodySlot* slot = m_impl->Find(id);
    if (slot == nullptr || !IsFinite(position) || !IsFinite(rotation))
        return;
    btTransform const com = btTransform(UnitRotation(rotation), ToBt(position)) * slot->centerOfMass;
    slot->body->setWorldTransform(com);
    // Bullet derives a kinematic body's velocity from the change between the interpolation pose
    // and the world pose, so setting both keeps the jump from counting as speed.
    slot->body->setInterpolationWorldTransform(com);
    // Refreshes the broadphase bounds at once, so the body can be found at its new place before
    // the next Step.
    m_impl->world->updateSingleAabb(slot->body);
    if (slot->motion != MotionKind::Static)
        slot->body->activate(true);
}

// Nothing moves here: the call stores the rates that reach the target after dt, and Step
// integrates them. Step does not clear them, so the body keeps moving until they are replaced.
// Going from x = 1 to x = 3 in 0.5 s stores 4 units per second.
void PhysicsWorld::MoveKinematic(BodyId id, core::Float3 position, core::Quaternion rotation, f32 dt)
{
    BodySlot* slot = m_impl->Find(id);
    if (slot == nullptr || slot->motion != MotionKind::Kinematic || !IsFinite(position) || !IsFinite(rotation) ||
        !(dt > 0.0f) || !std::isfinite(dt))
        return;
    btTransform const from = OriginOf(*slot);
    btTransform const to(UnitRotation(rotation), ToBt(position));
    btVector3 const fromCom = (from * slot->centerOfMass).getOrigin();
    btVector3 const toCom = (to * slot->centerOfMass).getOrigin();
    slot->kinematicLinear = (toCom - fromCom) / dt;
    slot->kinematicAngular = AngularVelocityBetween(from.getRotation(), to.getRotation(), dt);
    slot->body->activate(true);
}

MotionKind PhysicsWorld::MotionOf(BodyId id) const
{
    BodySlot const* slot = m_impl->Find(id);
    return slot != nullptr ? slot->motion : MotionKind::Static;
}

void PhysicsWorld::SetLinearVelocity(BodyId id, core::Float3 velocity)
{
    BodySlot* slot = m_impl->Find(id);
    if (slot == nullptr || !IsFinite(velocity) || slot->motion == MotionKind::Static)
        return;
    // Step moves kinematic bodies from the stored rate, so the velocity has to be kept there as
    // well. The stored spin is unchanged.
    if (slot->motion == MotionKind::Kinematic)
        slot->kinematicLinear = ToBt(velocity);
    slot->body->setLinearVelocity(ToBt(velocity));
    // Setting zero velocity does not wake a sleeping body, so it can be repeated without keeping
    // the body active.
    if (!velocity.x && !velocity.y && !velocity.z)
        return;
    slot->body->activate(true);
}

core::Float3 PhysicsWorld::LinearVelocity(BodyId id) const
{
    BodySlot const* slot = m_impl->Find(id);
    if (slot == nullptr || slot->motion == MotionKind::Static)
        return {};
    if (slot->motion == MotionKind::Kinematic)
        return FromBt(slot->kinematicLinear);
    return FromBt(slot->body->getLinearVelocity());
}

void PhysicsWorld::AddImpulse(BodyId id, core::Float3 impulse)
{
    BodySlot* slot = m_impl->Find(id);
    if (slot == nullptr || slot->motion != MotionKind::Dynamic || !IsFinite(impulse))
        return;
    slot->body->applyCentralImpulse(ToBt(impulse));
    slot->body->activate(true);
}

void PhysicsWorld::AddForce(BodyId id, core::Float3 force)
{
    BodySlot* slot = m_impl->Find(id);
    if (slot == nullptr || slot->motion != MotionKind::Dynamic || !IsFinite(force))
        return;
    // The force is held back rather than given to Bullet, which clears applied forces after each
    // stepSimulation call and would use it in the first sub-step only. Calls add up until the next
    // Step.
    slot->pendingForce += ToBt(force);
    slot->body->activate(true);
}

bool PhysicsWorld::IsActive(BodyId id) const
{
    BodySlot const* slot = m_impl->Find(id);
    return slot != nullptr && slot->motion != MotionKind::Static && slot->body->isActive();
}

u64 PhysicsWorld::UserData(BodyId id) const
{
    return m_impl->UserDataOf(id);
}

void PhysicsWorld::Step(f32 dt, int collisionSteps)
{
    Impl& impl = *m_impl;
    // An unusable dt leaves the world as it is, pending forces included.
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return;
    int const steps = collisionSteps < 1 ? 1 : collisionSteps;
    f32 const sub = dt / f32(steps);
    impl.subStep = sub;
    for (JointSlot& joint : impl.joints)
        if (joint.constraint != nullptr && joint.kind == JointKind::Hinge)
        {
            auto* hinge = static_cast<btHingeConstraint*>(joint.constraint);
            // The motor limit is a torque while Bullet expects an impulse per step, so it is
            // scaled by the sub-step length: 100 over 0.01 s allows 1. This is redone on each Step
            // because the length may change.
            hinge->setMaxMotorImpulse(joint.motorLimit * sub);
        }
    for (int s = 0; s < steps; ++s)
    {
        for (BodySlot& slot : impl.bodies)
        {
            if (slot.body == nullptr)
                continue;
            if (slot.motion == MotionKind::Dynamic && !slot.pendingForce.isZero())
                slot.body->applyCentralForce(slot.pendingForce);
            if (slot.motion == MotionKind::Kinematic &&
                (!slot.kinematicLinear.isZero() || !slot.kinematicAngular.isZero()))
            {
                // The library derives a kinematic body's velocity from the
                // pose it is given before each step.
                btTransform next;
                btTransformUtil::integrateTransform(slot.body->getWorldTransform(), slot.kinematicLinear,
                                                    slot.kinematicAngular, sub, next);
                slot.body->setWorldTransform(next);
                // Bullet skips sleeping bodies when it derives kinematic velocities, so the body
                // is woken before the step.
                slot.body->activate(true);
            }
        }
        // A maximum of 0 sub-steps makes Bullet advance by exactly sub, without storing left-over
        // time, so the tick callbacks run once per loop pass.
        impl.world->stepSimulation(sub, 0, sub);
    }
    // Cleared only after the last sub-step, so a force acts for the whole of dt.
    for (BodySlot& slot : impl.bodies)
        slot.pendingForce.setZero();
}

// Appends to out without emptying it, oldest event first. Events from several Steps stay queued
// until this is called, so an id in one may no longer name a living body.
void PhysicsWorld::DrainContacts(core::Array<ContactEvent>& out)
{
    core::MutexLock lock(m_impl->contactMutex);
    for (ContactEvent const& event : m_impl->events)
        out.PushBack(event);
    m_impl->events.Clear();
}

} // namespace foundation::physics
