// Ray casts, point and shape overlaps and shape casts over the world's bodies.
#include "Foundation/Physics/PhysicsWorldState.h"

#include <cmath>

namespace foundation::physics
{

namespace
{

bool Wanted(btBroadphaseProxy const* proxy, u32 groupMask, bool solidOnly)
{
    auto const* object = static_cast<btCollisionObject const*>(proxy->m_clientObject);
    // An index of -1 marks an object that is not one of the world's bodies; the others carry their
    // body id there.
    if (object->getUserIndex3() == -1 || !GroupPasses(object, groupMask))
        return false;
    return !(solidOnly && IsSensorObject(object));
}

struct ClosestRay final : btCollisionWorld::ClosestRayResultCallback
{
    ClosestRay(btVector3 const& from, btVector3 const& to, u32 mask, bool solid,
               PhysicsWorld::Impl const* world = nullptr)
        : ClosestRayResultCallback(from, to), groupMask(mask), solidOnly(solid), planes(world)
    {
    }
    // Runs in the library's filter step, before the shape test. A plane's square is answered here
    // in closed form: the hit goes straight into this callback, and returning false keeps the
    // library from testing the slab as well. With planes null, the library tests every wanted
    // object.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        if (!Wanted(proxy, groupMask, solidOnly))
            return false;
        auto const* object = static_cast<btCollisionObject const*>(proxy->m_clientObject);
        PlaneSquare square;
        if (planes == nullptr || !PlaneSquareOf(object, *planes, square))
            return true;
        // From in front of the face only; a ray from behind meets the slab.
        btScalar const start = square.Height(m_rayFromWorld);
        // start is the height above the face, along the height gained over the whole ray. With
        // start 2 and along -8 the ray crosses at t = 2 / 8 = 0.25; with along -1 it ends at
        // height 1 and misses.
        btScalar const along = square.normal.dot(m_rayToWorld - m_rayFromWorld);
        if (start <= 0)
            return true;
        if (along >= 0 || start + along > 0)
            return false;
        // Here start is above 0 and along below 0, so the divisor is positive.
        btScalar const t = start / -along;
        btVector3 const point = m_rayFromWorld.lerp(m_rayToWorld, t);
        // Past the edge the ray may still meet the slab's side.
        if (!square.Covers(point))
            return true;
        if (t < m_closestHitFraction)
        {
            // The filter method is const, yet the hit must be stored where the library's own hits
            // go. The lower fraction makes farther hits lose later on, and the triangle index is
            // cleared because an earlier mesh hit may have set it.
            auto& self = const_cast<ClosestRay&>(*this);
            self.m_closestHitFraction = t;
            self.m_collisionObject = object;
            self.m_hitNormalWorld = square.normal;
            self.m_hitPointWorld = point;
            self.triangleIndex = -1;
        }
        return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // The library reports only hits that are no farther than the best so far, so this index
        // belongs to the hit that is kept. A shape without local information gives -1.
        triangleIndex = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    u32 groupMask;
    bool solidOnly;
    PhysicsWorld::Impl const* planes;
    int triangleIndex = -1;
};

// Every touched body once, in order of first report, and the deepest touch.
struct Overlaps
{
    Overlaps(core::Array<Touch> const& touches)
    {
        for (Touch const& touch : touches)
        {
            BodyId const id{u32(touch.object->getUserIndex3())};
            // Overlap distances are negative, so the smallest is the deepest: -0.1 beats -0.02.
            // Without touches deepestBody stays invalid, which ShapeCast takes as no overlap.
            if (touch.distance < deepest)
            {
                deepest = touch.distance;
                deepestBody = id;
                deepestPoint = touch.point;
                deepestNormal = touch.normal;
            }
            bool known = false;
            for (BodyId const other : bodies)
                known = known || other == id;
            if (!known)
                bodies.PushBack(id);
        }
    }
    core::Array<BodyId> bodies;
    btScalar deepest = BT_LARGE_FLOAT;
    BodyId deepestBody;
    btVector3 deepestPoint{0, 0, 0};
    btVector3 deepestNormal{0, 0, 0};
};

Overlaps OverlapsOf(btDiscreteDynamicsWorld* world, btCollisionObject& query, u32 groupMask)
{
    // The query object is not added to the world. The collector gets it as self, to tell which
    // side of each contact is the query.
    TouchCollector collector(&query, TouchCollector::Filter::GroupMask, groupMask, nullptr);
    world->contactTest(&query, collector);
    return Overlaps(collector.touches);
}

struct ClosestSweep final : btCollisionWorld::ClosestConvexResultCallback
{
    ClosestSweep(btVector3 const& from, btVector3 const& to, u32 mask) : ClosestConvexResultCallback(from, to), groupMask(mask)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return Wanted(proxy, groupMask, false); }
    u32 groupMask;
};

// Query shapes live on the stack for the call; false for a bad shape.
template <class Use>
bool WithQueryShape(QueryShape const& shape, Use&& use)
{
    switch (shape.kind)
    {
    case ShapeKind::Box:
    {
        core::Float3 const h = shape.halfExtents;
        f32 const m = btMin(h.x, btMin(h.y, h.z));
        if (!(m > 0.0f) || !IsFinite(h))
            return false;
        btBoxShape box(ToBt(h));
        // The margin has to stay below the smallest half extent, or nothing would be left of the
        // box inside it. A smallest half extent of 0.04 gives 0.02; from 0.1 upwards it is 0.05.
        box.setMargin(btMin(0.5f * m, 0.05f));
        // The callable runs at once and the shape dies on return, so it must not keep the
        // reference.
        use(static_cast<btConvexShape&>(box));
        return true;
    }
    case ShapeKind::Sphere:
    {
        // Written as a negated comparison so that NaN fails too.
        if (!(shape.radius > 0.0f) || !std::isfinite(shape.radius))
            return false;
        btSphereShape sphere(shape.radius);
        use(static_cast<btConvexShape&>(sphere));
        return true;
    }
    case ShapeKind::Capsule:
    {
        if (!(shape.radius > 0.0f) || !(shape.halfHeight > 0.0f) || !std::isfinite(shape.radius) ||
            !std::isfinite(shape.halfHeight))
            return false;
        // The library wants the cylinder's full length: a half height of 0.6 becomes 1.2.
        btCapsuleShape capsule(shape.radius, 2.0f * shape.halfHeight);
        use(static_cast<btConvexShape&>(capsule));
        return true;
    }
    default:
        return false;
    }
}

u32 SurfaceOf(ShapeLeaf const& leaf, int triangle)
{
    // A triangle of -1 means the hit named none; a mesh without user values fails the size test.
    if (leaf.mesh == nullptr || triangle < 0 || usize(triangle) >= leaf.mesh->triangleUserData.Size())
        return 0;
    return leaf.mesh->triangleUserData[usize(triangle)];
}

// Where a ray from `from` along `span` (t in [0, 1]) first meets a round
// surface, with that surface's normal.
struct RoundHit
{
    // The large start value makes a miss fail RayCast's test against the end of the ray.
    btScalar t = BT_LARGE_FLOAT;
    btVector3 normal{0, 0, 0};
};

// The smaller root of |offset + t span|^2 = r^2; false when the ray misses
// or starts inside.
bool EnterSphere(btVector3 const& offset, btVector3 const& span, btScalar radius, btScalar& t)
{
    btScalar const a = span.length2();
    btScalar const c = offset.length2() - radius * radius;
    if (!(a > 0) || c <= 0)
        return false;
    // b is half the usual linear term, so the factors 2 and 4 cancel. Offset (-5, 0, 0), span (10,
    // 0, 0) and radius 1 give a = 100, b = -50, c = 24, a discriminant of 100 and t = (50 - 10) /
    // 100 = 0.4, the point x = -1.
    btScalar const b = offset.dot(span);
    btScalar const discriminant = b * b - a * c;
    if (discriminant < 0)
        return false;
    t = (-b - btSqrt(discriminant)) / a;
    // A negative t means the sphere lies behind the ray. A t above 1 passes and is left to the
    // caller.
    return t >= 0;
}

void SphereHit(btVector3 const& from, btVector3 const& span, btVector3 const& centre, btScalar radius, RoundHit& best)
{
    btScalar t;
    if (EnterSphere(from - centre, span, radius, t) && t < best.t)
    {
        best.t = t;
        // The hit point is one radius from the centre, so this division gives a unit normal.
        best.normal = (from + span * t - centre) / radius;
    }
}

void CapsuleHit(btVector3 const& from, btVector3 const& span, btVector3 const& centre, btVector3 const& axis,
                btScalar radius, btScalar halfHeight, RoundHit& best)
{
    btVector3 const offset = from - centre;
    btScalar const along = offset.dot(axis);
    // Starting inside: the library's answer stands.
    btScalar const nearest = btClamped(along, -halfHeight, halfHeight);
    if ((offset - axis * nearest).length2() <= radius * radius)
        return;
    // Removing the part along the axis turns the cylinder into a circle, which EnterSphere can
    // solve. The hit counts only between the cylinder's two ends. A ray parallel to the axis has
    // no flat span and can meet only a cap.
    btVector3 const flatOffset = offset - axis * along, flatSpan = span - axis * span.dot(axis);
    btScalar t;
    if (EnterSphere(flatOffset, flatSpan, radius, t) && t < best.t && btFabs(along + t * span.dot(axis)) <= halfHeight)
    {
        best.t = t;
        best.normal = (flatOffset + flatSpan * t) / radius;
    }
    // Half of each cap's sphere lies inside the capsule, so only points at or beyond the
    // cylinder's end count. Multiplying by side handles both ends: for side -0.6, a point at
    // height -0.8 gives 0.48 >= 0.36.
    for (btScalar const side : {halfHeight, -halfHeight})
    {
        btVector3 const cap = centre + axis * side;
        if (EnterSphere(from - cap, span, radius, t) && t < best.t &&
            (from + span * t - centre).dot(axis) * side >= side * side)
        {
            best.t = t;
            best.normal = (from + span * t - cap) / radius;
        }
    }
}

// The library's convex ray test converges on spheres and capsules only
// approximately (degrees off the normal); their surfaces have closed forms.
RoundHit RoundSurfaceHit(BodySlot const& slot, btVector3 const& from, btVector3 const& span)
{
    RoundHit best;
    for (ShapeLeaf const& leaf : slot.shape.leaves)
    {
        if (leaf.kind != LeafKind::Sphere && leaf.kind != LeafKind::Capsule)
            continue;
        btVector3 const& s = leaf.scale;
        // Only a positive, uniform scale keeps these surfaces round; for others the library's hit
        // stands.
        if (!(s.x() > 0) || s.x() != s.y() || s.x() != s.z())
            continue;
        btTransform const world = slot.body->getWorldTransform() * leaf.local;
        if (leaf.kind == LeafKind::Sphere)
            SphereHit(from, span, world.getOrigin(), leaf.radius * s.x(), best);
        else
            CapsuleHit(from, span, world.getOrigin(), world.getBasis().getColumn(1), leaf.radius * s.x(),
                       leaf.halfHeight * s.x(), best);
    }
    return best;
}

} // namespace

bool TouchCollector::needsCollision(btBroadphaseProxy* proxy) const
{
    auto const* object = static_cast<btCollisionObject const*>(proxy->m_clientObject);
    if (object == self || object->getUserIndex3() == -1)
        return false;
    switch (filter)
    {
    case Filter::GroupMask:
        return GroupPasses(object, groupMask);
    case Filter::Sensors:
        return IsSensorObject(object);
    case Filter::CharacterBlocks:
    {
        if (!CharacterCollides(object, groupMasks))
            return false;
        PlaneSquare square;
        if (planes == nullptr || !PlaneSquareOf(object, *planes, square))
            return true;
        // The capsule's gap to the square is worked out here and a touch is stored directly. False
        // is returned either way, so the library does not report the slab as well.
        btScalar gap;
        btVector3 onSquare;
        if (CapsuleOverSquare(square, capsuleCentre, capsuleRadius, capsuleHalfHeight, gap, onSquare) && gap <= 0)
            touches.PushBack(Touch{square.normal, onSquare, gap, object});
        return false;
    }
    }
    return false;
}

btScalar TouchCollector::addSingleResult(btManifoldPoint& point, btCollisionObjectWrapper const* wrap0, int, int,
                                         btCollisionObjectWrapper const* wrap1, int, int)
{
    // The library can also report pairs that are merely close; a distance of exactly 0 still
    // counts as a touch.
    if (point.getDistance() > 0)
        return 0;
    // The library may pass the pair in either order. Both are brought to one form: the normal
    // points from the other object towards the query, and the point lies on the other object.
    bool const selfFirst = wrap0->getCollisionObject() == self;
    Touch touch;
    touch.object = selfFirst ? wrap1->getCollisionObject() : wrap0->getCollisionObject();
    // The library's normal points from its second object to its first.
    touch.normal = selfFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
    touch.point = selfFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
    touch.distance = point.getDistance();
    if (touch.normal.length2() > 1e-12f)
        touch.normal.normalize();
    touches.PushBack(touch);
    return 0;
}

bool PhysicsWorld::RayCast(core::Float3 origin, core::Float3 direction, f32 maxDistance, RayHit& hit, u32 groupMask,
                           bool solidOnly) const
{
    Impl const& impl = *m_impl;
    // The direction is not normalised: (0, 0, 2) with a maxDistance of 5 casts 10 units, and the
    // fraction is a share of those 10.
    core::Float3 const span = direction * maxDistance;
    if (!IsFinite(origin) || !IsFinite(span) || core::LengthSquared(span) <= 0.0f || groupMask == 0)
        return false;
    btVector3 const from = ToBt(origin), to = ToBt(origin + span);
    ClosestRay callback(from, to, groupMask, solidOnly, &impl);
    impl.world->rayTest(from, to, callback);
    if (!callback.hasHit())
        return false;
    BodyId const id = impl.IdOf(callback.m_collisionObject);
    BodySlot const* slot = impl.Find(id);
    if (slot == nullptr)
        return false;
    hit.body = id;
    hit.fraction = callback.m_closestHitFraction;
    hit.position = origin + span * hit.fraction;
    hit.userData = slot->userData;
    btVector3 normal = callback.m_hitNormalWorld;
    // The closed form replaces the library's hit when both are the same
    // surface, within a centimetre; anything nearer keeps the library's.
    btScalar const spanLength = (to - from).length();
    RoundHit const round = RoundSurfaceHit(*slot, from, to - from);
    // Multiplying by the length compares distances, not fractions. On a ray of 100 units, 0.5
    // against 0.50005 differs by 0.005 and is replaced; against 0.5002 it differs by 0.02 and
    // stays.
    if (round.t <= 1.0000001f && btFabs(round.t - hit.fraction) * spanLength <= 0.01f)
    {
        hit.fraction = round.t;
        hit.position = origin + span * hit.fraction;
        normal = round.normal;
    }
    hit.normal = normal.length2() > 1e-12f ? FromBt(normal.normalized()) : core::Float3{};
    hit.surface = 0;
    BuiltShape const& shape = slot->shape;
    if (shape.leaves.Size() == 1 && shape.leaves[0].kind == LeafKind::Mesh)
        hit.surface = SurfaceOf(shape.leaves[0], callback.triangleIndex);
    else if (shape.root->getShapeType() == COMPOUND_SHAPE_PROXYTYPE)
    {
        // A compound does not tell which child was hit: ask each mesh child.
        btScalar best = BT_LARGE_FLOAT;
        for (ShapeLeaf const& leaf : shape.leaves)
        {
            if (leaf.kind != LeafKind::Mesh)
                continue;
            // Each mesh child gets a fresh callback without the plane handling, and the nearest
            // child hit supplies the surface. The child's shape is tested on its own, so its local
            // transform has to be applied here.
            ClosestRay child(from, to, groupMask, solidOnly);
            btTransform const from3(btQuaternion::getIdentity(), from), to3(btQuaternion::getIdentity(), to);
            btCollisionWorld::rayTestSingle(from3, to3, slot->body, leaf.shape,
                                            slot->body->getWorldTransform() * leaf.local, child);
            if (child.hasHit() && child.m_closestHitFraction < best)
            {
                best = child.m_closestHitFraction;
                hit.surface = SurfaceOf(leaf, child.triangleIndex);
            }
        }
    }
    return true;
}

void PhysicsWorld::QueryPoint(core::Float3 point, core::Array<BodyId>& out, u32 groupMask) const
{
    // Cleared before the checks, so rejected input leaves an empty list and no stale results.
    out.Clear();
    if (!IsFinite(point) || groupMask == 0)
        return;
    // A sphere of radius 0 is a point, so the contact test reports the bodies touching or
    // containing it.
    btSphereShape sphere(0.0f);
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    query.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(point)));
    for (BodyId const id : OverlapsOf(m_impl->world, query, groupMask).bodies)
        out.PushBack(id);
}

void PhysicsWorld::ShapeOverlap(QueryShape const& shape, core::Float3 position, core::Quaternion rotation,
                                core::Array<BodyId>& out, u32 groupMask) const
{
    out.Clear();
    if (!IsFinite(position) || !IsFinite(rotation) || groupMask == 0)
        return;
    // An unusable shape never runs the lambda, and out stays empty.
    WithQueryShape(shape, [&](btConvexShape& convex) {
        btCollisionObject query;
        query.setCollisionShape(&convex);
        query.setWorldTransform(btTransform(UnitRotation(rotation), ToBt(position)));
        for (BodyId const id : OverlapsOf(m_impl->world, query, groupMask).bodies)
            out.PushBack(id);
    });
}

bool PhysicsWorld::ShapeCast(QueryShape const& shape, core::Float3 position, core::Quaternion rotation,
                             core::Float3 direction, f32 distance, RayHit& hit, u32 groupMask) const
{
    core::Float3 const span = direction * distance;
    if (!IsFinite(position) || !IsFinite(rotation) || !IsFinite(span) || groupMask == 0)
        return false;
    Impl const& impl = *m_impl;
    // A return inside the lambda ends only the lambda, so success is carried out through found.
    // hit is written only once there is something to report, and a miss leaves it as it was.
    bool found = false;
    WithQueryShape(shape, [&](btConvexShape& convex) {
        btTransform const start(UnitRotation(rotation), ToBt(position));
        btCollisionObject query;
        query.setCollisionShape(&convex);
        query.setWorldTransform(start);
        // The start pose is tested first, and its deepest touch wins over anything a sweep would
        // find.
        Overlaps const overlap = OverlapsOf(impl.world, query, groupMask);
        BodyId body;
        if (overlap.deepestBody.IsValid())
        {
            body = overlap.deepestBody;
            hit.fraction = 0.0f;
            hit.position = FromBt(overlap.deepestPoint);
            btVector3 const n = overlap.deepestNormal;
            hit.normal = n.length2() > 1e-12f ? FromBt(n.normalized()) : core::Float3{};
        }
        else
        {
            // Checked only after the overlap test, so a cast of no length still reports what it
            // starts in.
            if (core::LengthSquared(span) <= 1e-12f)
                return;
            // The rotation is the same at both ends: the shape slides without turning.
            btTransform const end(start.getRotation(), ToBt(position + span));
            ClosestSweep sweep(start.getOrigin(), end.getOrigin(), groupMask);
            impl.world->convexSweepTest(&convex, start, end, sweep, 0.0f);
            if (!sweep.hasHit())
                return;
            body = impl.IdOf(sweep.m_hitCollisionObject);
            hit.fraction = sweep.m_closestHitFraction;
            hit.position = FromBt(sweep.m_hitPointWorld);
            btVector3 const n = sweep.m_hitNormalWorld;
            hit.normal = n.length2() > 1e-12f ? FromBt(n.normalized()) : core::Float3{};
        }
        hit.body = body;
        hit.userData = impl.UserDataOf(body);
        // Shape casts do not look up a triangle, even when they hit a mesh.
        hit.surface = 0;
        found = true;
    });
    return found;
}

} // namespace foundation::physics
