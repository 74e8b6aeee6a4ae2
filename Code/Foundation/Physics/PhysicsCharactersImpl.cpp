// Capsule characters moved by sweeps and contact tests: collide and slide,
// ground states, stairs, sticking to the floor, pushing bodies and sensing
// triggers. The library's own character controller has none of these.
#include "Foundation/Physics/PhysicsWorldState.h"

#include <cmath>

namespace foundation::physics
{

namespace
{

// Slide gives up after this many contacts in one update; displacement still left then is dropped.
constexpr int kSlideIterations = 5;
// Gap that Slide, Stairs and StickToFloor leave along the contact normal, so that the next sweep
// does not start in contact.
constexpr f32 kPadding = 0.02f;
// Growth of the capsule for the ground test. DetectGround adds it back to each touch distance to
// get the real gap.
constexpr f32 kPredictiveDistance = 0.1f;
constexpr f32 kCollisionTolerance = 0.001f;
// Faster than this along a contact's normal and the character leaves it.
constexpr f32 kLeavingSpeed = 1e-3f;
// Stairs moves forward at least this far, so that a tiny remainder of a blocked move can still
// bring the capsule over the step.
constexpr f32 kMinStepForward = 0.02f;
constexpr f32 kStepForwardTest = 0.15f;
// Contacts whose normal is this close to horizontal or below are walls, not slopes.
constexpr f32 kSlopeCosine = 0.08f;

// Characters have no collision object of their own in the world, so they are filtered as if they
// were dynamic bodies of group 0.
u16 const kCharacterLayer = ObjectLayerOf(PhysicsLayer::Dynamic, 0);

} // namespace

bool CharacterCollides(btCollisionObject const* object, u32 const* groupMasks)
{
    // The third user index holds the body id, and -1 marks an object without one. Sensors do not
    // block; SenseTriggers handles them separately.
    if (object->getUserIndex3() == -1 || IsSensorObject(object))
        return false;
    return LayersCollide(u16(object->getUserIndex2()), kCharacterLayer, groupMasks);
}

namespace
{

// Without a hit the fraction stays 1, which stands for the whole path being free.
struct SweepHit
{
    bool hit = false;
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
    btVector3 point{0, 0, 0};
    btCollisionObject const* object = nullptr;
};

// Closest-hit callback for the capsule sweep. Objects that PlaneSquareOf recognises are solved in
// closed form inside needsCollision, and the rest go on to the library's own convex cast. Both
// kinds compete through the same closest fraction.
struct CharacterSweep final : btCollisionWorld::ClosestConvexResultCallback
{
    CharacterSweep(btVector3 const& from, btVector3 const& to, PhysicsWorld::Impl const& world, btScalar radius,
                   btScalar halfHeight)
        : ClosestConvexResultCallback(from, to), impl(world), radius(radius), halfHeight(halfHeight)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        auto const* object = static_cast<btCollisionObject const*>(proxy->m_clientObject);
        if (!CharacterCollides(object, impl.groupMasks))
            return false;
        PlaneSquare square;
        if (!PlaneSquareOf(object, impl, square))
            return true;
        // The capsule does not rotate, so its gap to the plane changes linearly along the path and
        // the two end gaps are enough to find the meeting point.
        btScalar startGap, endGap;
        btVector3 onSquare;
        CapsuleOverSquare(square, m_convexFromWorld, radius, halfHeight, startGap, onSquare);
        CapsuleOverSquare(square, m_convexToWorld, radius, halfHeight, endGap, onSquare);
        // Moving away from or along the plane, or ending above it, cannot produce a hit. Past this
        // test startGap - endGap is positive, so the division below is sound.
        if (endGap >= startGap || endGap > 0)
            return false;
        // With a start gap of 0.3 and an end gap of -0.1, contact comes at 0.3 / 0.4 = 0.75 of the
        // path. A capsule that already touches or penetrates gets 0.
        btScalar const t = startGap > 0 ? startGap / (startGap - endGap) : 0;
        btScalar gap;
        // The plane is only a square, so the pose at the moment of contact is tested again before
        // the hit counts.
        if (!CapsuleOverSquare(square, m_convexFromWorld.lerp(m_convexToWorld, t), radius, halfHeight, gap, onSquare))
            return false;
        if (t < m_closestHitFraction)
        {
            // The library declares this hook const, yet the result must be stored here because
            // returning false skips its own test. The lowered fraction also makes hasHit true and
            // rejects later hits that are farther away.
            auto& self = const_cast<CharacterSweep&>(*this);
            self.m_closestHitFraction = t;
            self.m_hitCollisionObject = object;
            self.m_hitNormalWorld = square.normal;
            self.m_hitPointWorld = onSquare;
        }
        return false;
    }
    PhysicsWorld::Impl const& impl;
    btScalar radius;
    btScalar halfHeight;
};

// Moves one character for the length of one call. Update runs the whole sequence, and the other
// methods read and write the slot directly, so their order matters. The slot is held by reference,
// so the character array must not grow while a Mover exists.
class Mover
{
public:
    Mover(PhysicsWorld::Impl& impl, CharacterSlot& slot, core::Float2 steps)
        : m_impl(impl), m_slot(slot), m_stepUp(steps.x), m_stepDown(steps.y),
          m_capsule(slot.radius, 2.0f * slot.halfHeight)
    {
    }

    SweepHit Sweep(btVector3 const& from, btVector3 const& to) const
    {
        SweepHit result;
        // A path shorter than about 1e-7 has no usable direction and counts as free.
        if ((to - from).length2() < 1e-14f)
            return result;
        btTransform const start(btQuaternion::getIdentity(), from), end(btQuaternion::getIdentity(), to);
        CharacterSweep sweep(from, to, m_impl, m_slot.radius, m_slot.halfHeight);
        m_impl.world->convexSweepTest(&m_capsule, start, end, sweep, 0.0f);
        if (!sweep.hasHit())
            return result;
        result.hit = true;
        result.fraction = sweep.m_closestHitFraction;
        // A degenerate normal is replaced by straight up, so callers can rely on unit length.
        result.normal = sweep.m_hitNormalWorld.length2() > 1e-12f ? sweep.m_hitNormalWorld.normalized()
                                                                   : btVector3(0, 1, 0);
        result.point = sweep.m_hitPointWorld;
        result.object = sweep.m_hitCollisionObject;
        return result;
    }

    // Contacts of the capsule grown by inflate, at position.
    core::Array<Touch> Contacts(btVector3 const& position, btScalar inflate, bool sensors) const
    {
        // Distances are measured from the grown surface: a body 0.015 away from the real capsule
        // reads -0.085 when inflate is 0.1. The query object is temporary and is not added to the
        // world.
        btCapsuleShape grown(m_slot.radius + inflate, 2.0f * m_slot.halfHeight);
        btCollisionObject query;
        query.setCollisionShape(&grown);
        query.setWorldTransform(btTransform(btQuaternion::getIdentity(), position));
        TouchCollector contacts(&query, sensors ? TouchCollector::Filter::Sensors : TouchCollector::Filter::CharacterBlocks,
                                ~0u, m_impl.groupMasks);
        // Plane squares are met analytically here too, matching the sweep. The sensor query leaves
        // this out.
        if (!sensors)
            contacts.MeetPlanesAsCapsule(&m_impl, position, m_slot.radius + inflate, m_slot.halfHeight);
        m_impl.world->contactTest(&query, contacts);
        core::Array<Touch> touches;
        // Without a direction a touch can neither support nor push.
        for (Touch const& touch : contacts.touches)
            if (sensors || touch.normal.length2() > 0.5f)
                touches.PushBack(touch);
        return touches;
    }

    // The y of a unit normal is the cosine of the slope. With a limit of 60 degrees cosMaxSlope is
    // 0.5, so a 45 degree slope at 0.707 is walkable.
    bool Walkable(btVector3 const& normal) const { return normal.y() >= m_slot.cosMaxSlope; }

    // Penetrations pushed out in full.
    void Recover()
    {
        // The second pass deals with overlaps that remain or arise after the first push. Depths up
        // to 1e-4 are tolerated to avoid jitter.
        for (int pass = 0; pass < 2; ++pass)
        {
            core::Array<Touch> const touches = Contacts(m_slot.position, 0.0f, false);
            btVector3 push(0, 0, 0);
            for (Touch const& touch : touches)
                if (touch.distance < -1e-4f)
                    push += touch.normal * (-touch.distance);
            if (push.length2() < 1e-10f)
                return;
            m_slot.position += push;
        }
    }

    // A sweep stops the capsule only where it would touch: ground it ends up
    // nearer than its padding lifts it back to the padding. Walls and edges
    // are left to the slide, which keeps the stair test's contacts.
    void KeepPadding()
    {
        for (int pass = 0; pass < 3; ++pass)
        {
            // Grown by the padding, a distance of 0 means exactly the wanted gap. Ground 0.005
            // away reads -0.015, so the capsule is lifted by 0.015.
            core::Array<Touch> const touches = Contacts(m_slot.position, kPadding, false);
            Touch const* deepest = nullptr;
            for (Touch const& touch : touches)
                if (touch.distance < -kCollisionTolerance && Walkable(touch.normal) &&
                    (deepest == nullptr || touch.distance < deepest->distance))
                    deepest = &touch;
            if (deepest == nullptr)
                return;
            m_slot.position += deepest->normal * -deepest->distance;
            // Speed into the ground is removed with the lift, or the next move would press
            // straight back into it.
            btScalar const into = m_slot.velocity.dot(deepest->normal);
            if (into < 0)
                m_slot.velocity -= deepest->normal * into;
        }
    }

    // Passes the character's motion on to a dynamic body it ran into. Static, kinematic and
    // infinitely heavy bodies are left alone.
    void Push(SweepHit const& hit, btVector3 const& velocity, f32 dt)
    {
        btRigidBody* body = const_cast<btRigidBody*>(btRigidBody::upcast(hit.object));
        if (body == nullptr || body->isStaticOrKinematicObject() || !(body->getInvMass() > 0))
            return;
        btScalar const into = -velocity.dot(hit.normal);
        if (into <= 0)
            return;
        // Mass times approach speed is the impulse that gives a free body at rest that speed,
        // capped by strength over the step. For a mass of 10, a speed of 2, a strength of 100 and
        // dt 0.02, 20 is wanted but 2 is applied.
        btScalar const wanted = into / body->getInvMass();
        btScalar const impulse = btMin(wanted, btScalar(m_slot.maxStrength * dt));
        if (impulse <= 0)
            return;
        // A sleeping body would not respond to the impulse, so it is woken first. The impulse
        // point is given relative to the centre of mass.
        body->activate(true);
        body->applyImpulse(-hit.normal * impulse, hit.point - body->getCenterOfMassPosition());
    }

    // Collide and slide; returns the horizontal displacement a steep contact stopped.
    btVector3 Slide(btVector3 displacement, f32 dt)
    {
        btVector3 blocked(0, 0, 0);
        for (int i = 0; i < kSlideIterations && displacement.length2() > 1e-12f; ++i)
        {
            btVector3 const from = m_slot.position;
            SweepHit const hit = Sweep(from, from + displacement);
            if (!hit.hit)
            {
                m_slot.position += displacement;
                break;
            }
            // This must come before the velocity is clipped below, because the push is computed
            // from the speed into the contact.
            Push(hit, m_slot.velocity, dt);
            // Advance to the contact, then back off along the normal. A move of 0.1 stopped by a
            // wall at fraction 0.4 advances 0.04, backs off 0.02 and leaves 0.06 to slide.
            m_slot.position += displacement * hit.fraction + hit.normal * kPadding;
            btVector3 remaining = displacement * (1 - hit.fraction);
            bool const steep = !Walkable(hit.normal);
            if (steep)
            {
                // Taken before the part into the surface is removed, since Stairs needs the
                // direction the character wanted to go. A later steep contact overwrites an
                // earlier one.
                btVector3 const horizontal(remaining.x(), 0, remaining.z());
                if (horizontal.dot(hit.normal) < 0)
                    blocked = horizontal;
            }
            // Only the part pointing into the surface is removed; motion along it or away from it
            // survives.
            btScalar const into = remaining.dot(hit.normal);
            if (into < 0)
                remaining -= hit.normal * into;
            btScalar const intoVelocity = m_slot.velocity.dot(hit.normal);
            if (intoVelocity < 0)
                m_slot.velocity -= hit.normal * intoVelocity;
            // A slope too steep to walk is not climbed by sliding along it.
            if (steep && hit.normal.y() > 0)
            {
                // Moving 0.1 along x into the normal (-0.8, 0.6, 0) would otherwise leave (0.036,
                // 0.048, 0), which climbs.
                if (remaining.y() > 0)
                    remaining.setY(0);
                // Upward speed is kept when the move itself was rising, so a jump beside a steep
                // slope is not cut short.
                if (m_slot.velocity.y() > 0 && displacement.y() <= 0)
                    m_slot.velocity.setY(0);
            }
            displacement = remaining;
        }
        return blocked;
    }

    // Down from a raised position: the landing, when walkable ground is met.
    bool Land(btVector3 const& from, btScalar depth, btVector3& landing, btVector3& normal) const
    {
        // The outputs are written only on a hit, and the normal is returned without a slope test,
        // so the caller has to check Walkable itself.
        SweepHit const down = Sweep(from, from - btVector3(0, depth, 0));
        if (!down.hit)
            return false;
        landing = from - btVector3(0, depth * down.fraction, 0) + btVector3(0, kPadding, 0);
        normal = down.normal;
        return true;
    }

    // Tries to climb what stopped the slide: up, forward, then down. All of it is worked out on
    // local positions, so a refused step leaves the character where Slide put it.
    bool Stairs(btVector3 const& blocked)
    {
        btVector3 forward = blocked;
        btScalar length = forward.length();
        if (length < 1e-6f)
            return false;
        btVector3 const direction = forward / length;
        if (length < kMinStepForward)
            forward = direction * kMinStepForward;
        btVector3 const start = m_slot.position;
        SweepHit const up = Sweep(start, start + btVector3(0, m_stepUp, 0));
        // A ceiling limits the rise. With a step of 0.4 stopped halfway, the rise is 0.2 less the
        // padding, 0.18.
        btScalar const rise = up.hit ? btMax(btScalar(0), m_stepUp * up.fraction - kPadding) : m_stepUp;
        btVector3 const raised = start + btVector3(0, rise, 0);
        SweepHit const ahead = Sweep(raised, raised + forward);
        btVector3 const moved = raised + forward * (ahead.hit ? ahead.fraction : 1) +
                                (ahead.hit ? ahead.normal * kPadding : btVector3(0, 0, 0));
        // Still blocked at the raised height means a wall rather than a step.
        if (ahead.hit && (moved - raised).length2() < 1e-10f)
            return false;
        btVector3 landing, normal;
        // The sweep goes down just far enough to reach the starting level again, and ground no
        // higher than the start is refused. For a rise of 0.4 and a step of 0.25, the capsule
        // drops 0.17 to contact and ends 0.25 above its start.
        if (!Land(moved, rise + kPadding, landing, normal) || landing.y() <= start.y() + 1e-3f)
            return false;
        if (!Walkable(normal))
        {
            // On an edge: accept the step only when ground a little further on is walkable.
            btVector3 const further = moved + direction * kStepForwardTest;
            // The rounded bottom resting on a step's edge reports a slanted normal, so the tread
            // behind it is probed. The probe only decides; the character still goes to the first
            // landing.
            SweepHit const clear = Sweep(moved, further);
            btVector3 testLanding, testNormal;
            if (clear.hit || !Land(further, rise + kPadding, testLanding, testNormal) || !Walkable(testNormal))
                return false;
        }
        m_slot.position = landing;
        return true;
    }

    // Down by at most stepDown, sliding off an edge met on the way; nothing
    // moves unless walkable ground ends it.
    void StickToFloor()
    {
        btVector3 position = m_slot.position;
        btVector3 remaining(0, -m_stepDown, 0);
        for (int i = 0; i < 3 && remaining.length2() > 1e-10f; ++i)
        {
            SweepHit const hit = Sweep(position, position + remaining);
            if (!hit.hit)
                return;
            // The path is followed on a local copy, so leaving without walkable ground changes
            // nothing.
            position += remaining * hit.fraction + hit.normal * kPadding;
            if (Walkable(hit.normal))
            {
                // Held to the floor, the character moves along it, not off it.
                m_slot.position = position;
                btScalar const away = m_slot.velocity.dot(hit.normal);
                if (away > 0)
                    m_slot.velocity -= hit.normal * away;
                // DetectGround runs again after this and ignores ground that the requested
                // velocity leaves. Without this cut, walking over a crest and down would still
                // count as leaving the floor.
                btScalar const asked = m_requested.dot(hit.normal);
                if (asked > 0)
                    m_requested -= hit.normal * asked;
                return;
            }
            remaining *= 1 - hit.fraction;
            // The rest of the drop is turned along the steep surface, so the next pass follows it
            // downwards.
            remaining -= hit.normal * remaining.dot(hit.normal);
        }
    }

    // Rebuilds the ground state, normal and body from scratch. No contact at all gives InAir, and
    // contacts that cannot carry the character give NotSupported. Needs m_requested, which Update
    // sets first.
    void DetectGround()
    {
        core::Array<Touch> const touches = Contacts(m_slot.position, kPredictiveDistance, false);
        m_slot.ground = GroundState::InAir;
        m_slot.groundNormal = btVector3(0, 1, 0);
        m_slot.groundBody = BodyId{};
        if (touches.IsEmpty())
            return;
        m_slot.ground = GroundState::NotSupported;
        btScalar best = -2;
        for (Touch const& touch : touches)
        {
            // Contacts on the upper cap, at or above its centre, cannot support. With halfHeight
            // 0.6, a touch 0.7 above the middle is skipped.
            bool const supporting = touch.point.y() - m_slot.position.y() < m_slot.halfHeight;
            if (!supporting)
                continue;
            // Contacts within the predictive distance are only near: the
            // character stands on one no further than the padding (and the
            // tolerance) away that it is not asked to move off. The asked
            // velocity, as sliding turns the velocity off what it meets.
            btScalar const gap = touch.distance + kPredictiveDistance;
            if (gap > kPadding + kCollisionTolerance || m_requested.dot(touch.normal) > kLeavingSpeed)
                continue;
            GroundState const state = Walkable(touch.normal)            ? GroundState::OnGround
                                      : touch.normal.y() > kSlopeCosine ? GroundState::OnSteepGround
                                                                        : GroundState::NotSupported;
            // This relies on GroundState listing better support with lower values; reordering the
            // enumerators would break the choice.
            if (u8(state) < u8(m_slot.ground))
                m_slot.ground = state;
            // The most upright contact supplies the normal, point and body, even when it is too
            // steep to count as ground.
            if (touch.normal.y() > best)
            {
                best = touch.normal.y();
                m_slot.groundNormal = touch.normal;
                m_slot.groundPoint = touch.point;
                m_slot.groundBody = BodyId{u32(touch.object->getUserIndex3())};
            }
        }
    }

    // One step: leave overlaps, slide, try stairs, restore the floor gap, find the ground and, if
    // it was lost, reach down for it. Gravity is not added to the character's velocity here, so it
    // has to be part of the velocity the caller sets.
    void Update(f32 dt)
    {
        m_requested = m_slot.velocity;
        // Read before DetectGround overwrites it: this is the support left from the previous
        // update, and it allows both climbing and sticking.
        bool const wasSupported = m_slot.ground == GroundState::OnGround || m_slot.ground == GroundState::OnSteepGround;
        Recover();
        btVector3 const blocked = Slide(m_slot.velocity * dt, dt);
        bool const stepped = m_stepUp > 0 && wasSupported && blocked.length2() > 0 && Stairs(blocked);
        KeepPadding();
        DetectGround();
        // Sticking is for a character that walked off a drop or down a slope. One that is rising
        // is excluded, or a jump would be pulled back to the floor.
        if (m_stepDown > 0 && wasSupported && !stepped && m_slot.ground != GroundState::OnGround &&
            m_slot.velocity.y() <= 1e-4f)
        {
            StickToFloor();
            DetectGround();
        }
        // Speed into the floor is dropped, so a falling speed does not remain after landing.
        if (m_slot.ground == GroundState::OnGround && m_slot.velocity.dot(m_slot.groundNormal) < 0)
            m_slot.velocity -= m_slot.groundNormal * m_slot.velocity.dot(m_slot.groundNormal);
        // The character's weight on what it stands on.
        BodySlot* ground = m_impl.Find(m_slot.groundBody);
        if (m_slot.ground == GroundState::OnGround && ground != nullptr && ground->motion == MotionKind::Dynamic)
        {
            // Gravity as an impulse over this step: a mass of 70 with gravity 10 and dt 0.02
            // presses with 14.
            btVector3 const weight = m_impl.world->getGravity() * (m_slot.mass * dt);
            ground->body->activate(true);
            ground->body->applyImpulse(weight, m_slot.groundPoint - ground->body->getCenterOfMassPosition());
        }
    }

private:
    PhysicsWorld::Impl& m_impl;
    CharacterSlot& m_slot;
    f32 m_stepUp;
    f32 m_stepDown;
    btCapsuleShape m_capsule;
    // The velocity the update was asked for.
    btVector3 m_requested{0, 0, 0};
};

CharacterSlot* FindCharacter(PhysicsWorld::Impl& impl, CharacterId id)
{
    // The id is an index into the character array. The returned pointer holds only until that
    // array grows.
    if (!id.IsValid() || id.value >= impl.characters.Size() || !impl.characters[id.value].used)
        return nullptr;
    return &impl.characters[id.value];
}

} // namespace

// Unusable position, radius and half height fall back to defaults. The first unused slot is taken
// again, so an id is meaningful only until its character is destroyed.
CharacterId PhysicsWorld::CreateCharacter(CharacterDesc const& desc)
{
    Impl& impl = *m_impl;
    CharacterSlot slot;
    slot.used = true;
    slot.position = IsFinite(desc.position) ? ToBt(desc.position) : btVector3(0, 0, 0);
    // NaN fails the comparison and infinity fails isfinite, so both end at the default.
    slot.radius = desc.radius > 0.0f && std::isfinite(desc.radius) ? desc.radius : 0.3f;
    slot.halfHeight = desc.halfHeight >= 0.0f && std::isfinite(desc.halfHeight) ? desc.halfHeight : 0.6f;
    slot.cosMaxSlope = std::cos(desc.maxSlopeDegrees * 0.0174532924f);
    slot.mass = desc.mass;
    slot.maxStrength = desc.maxStrength;
    slot.userData = desc.userData;
    // Negative and NaN step heights become 0, which switches off Stairs or StickToFloor in Update.
    core::Float2 const steps{desc.stepUp > 0.0f ? desc.stepUp : 0.0f, desc.stepDown > 0.0f ? desc.stepDown : 0.0f};
    for (u32 i = 0; i < impl.characters.Size(); ++i)
    {
        if (impl.characters[i].used)
            continue;
        impl.characters[i] = slot;
        impl.characterSteps[i] = steps;
        // The new character must not inherit the previous occupant's triggers, or it would report
        // exits for them.
        impl.sensedTriggers[i].Clear();
        return CharacterId{i};
    }
    // Characters, steps and sensed triggers share one index, so the three arrays must grow
    // together.
    impl.characters.PushBack(slot);
    impl.characterSteps.PushBack(steps);
    impl.sensedTriggers.EmplaceBack();
    return CharacterId{u32(impl.characters.Size() - 1)};
}

// The remembered triggers are dropped without queueing TriggerExit events.
void PhysicsWorld::DestroyCharacter(CharacterId id)
{
    CharacterSlot* slot = FindCharacter(*m_impl, id);
    if (slot == nullptr)
        return;
    slot->used = false;
    m_impl->sensedTriggers[id.value].Clear();
}

void PhysicsWorld::UpdateCharacter(CharacterId id, f32 dt)
{
    CharacterSlot* slot = FindCharacter(*m_impl, id);
    if (slot == nullptr)
        return;
    // A zero, negative or non-finite dt skips the movement, but triggers are still sensed, so a
    // character that was repositioned gets its events.
    if (dt > 0.0f && std::isfinite(dt))
    {
        Mover mover(*m_impl, *slot, m_impl->characterSteps[id.value]);
        mover.Update(dt);
    }
    SenseTriggers(id);
}

// Compares the triggers touched now with those remembered from the last call and queues the
// differences. A trigger touched in both calls produces no event.
void PhysicsWorld::SenseTriggers(CharacterId id)
{
    Impl& impl = *m_impl;
    CharacterSlot* slot = FindCharacter(impl, id);
    if (slot == nullptr)
        return;
    Mover const mover(impl, *slot, impl.characterSteps[id.value]);
    // The capsule is tested one padding higher and without growth, so barely reaching into its
    // underside does not count as entering.
    core::Array<Touch> const touches = mover.Contacts(slot->position + btVector3(0, kPadding, 0), 0.0f, true);
    core::Array<BodyId> sensed;
    sensed.Reserve(8);
    for (Touch const& touch : touches)
    {
        BodyId const body{u32(touch.object->getUserIndex3())};
        // One body can report several touches; it is listed once so that it causes a single event.
        bool known = false;
        for (BodyId const other : sensed)
            known = known || other == body;
        if (!known)
            sensed.PushBack(body);
    }
    core::Array<BodyId>& previous = impl.sensedTriggers[id.value];
    // The trigger is the event's A side and the character supplies user data for B. The point is
    // the character's position, not the contact.
    auto event = [&](ContactKind kind, BodyId body) {
        ContactEvent e;
        e.kind = kind;
        e.bodyA = body;
        e.userDataA = impl.UserDataOf(body);
        e.userDataB = slot->userData;
        e.point = FromBt(slot->position);
        impl.Queue(e);
    };
    auto contains = [](core::Array<BodyId> const& list, BodyId body) {
        for (BodyId const other : list)
            if (other == body)
                return true;
        return false;
    };
    for (BodyId const body : sensed)
        if (!contains(previous, body))
            event(ContactKind::TriggerEnter, body);
    for (BodyId const body : previous)
        if (!contains(sensed, body))
            event(ContactKind::TriggerExit, body);
    // Replaced only after both comparisons, which need the old list intact.
    previous = std::move(sensed);
}

// The velocity stays in the slot between updates, and Update changes it at contacts. A non-finite
// value is ignored and the old one kept.
void PhysicsWorld::SetCharacterVelocity(CharacterId id, core::Float3 velocity)
{
    CharacterSlot* slot = FindCharacter(*m_impl, id);
    if (slot != nullptr && IsFinite(velocity))
        slot->velocity = ToBt(velocity);
}

core::Float3 PhysicsWorld::CharacterVelocity(CharacterId id) const
{
    CharacterSlot const* slot = FindCharacter(*m_impl, id);
    return slot != nullptr ? FromBt(slot->velocity) : core::Float3{};
}

// Zero or a negative strength is accepted and stops the character from pushing bodies.
void PhysicsWorld::SetCharacterStrength(CharacterId id, f32 maxStrength)
{
    CharacterSlot* slot = FindCharacter(*m_impl, id);
    if (slot != nullptr && std::isfinite(maxStrength))
        slot->maxStrength = maxStrength;
}

core::Float3 PhysicsWorld::CharacterPosition(CharacterId id) const
{
    CharacterSlot const* slot = FindCharacter(*m_impl, id);
    return slot != nullptr ? FromBt(slot->position) : core::Float3{};
}

// Places the character without a sweep. Ground state and triggers keep their old values until the
// next update, whose Recover also pushes it out of overlaps.
void PhysicsWorld::SetCharacterPosition(CharacterId id, core::Float3 position)
{
    CharacterSlot* slot = FindCharacter(*m_impl, id);
    if (slot != nullptr && IsFinite(position))
        slot->position = ToBt(position);
}

// Straight up is returned for an unknown id, in the air, or when the stored normal is too short to
// normalise.
core::Float3 PhysicsWorld::CharacterGroundNormal(CharacterId id) const
{
    CharacterSlot const* slot = FindCharacter(*m_impl, id);
    if (slot == nullptr || slot->ground == GroundState::InAir || slot->groundNormal.length2() <= 0.000001f)
        return {0.0f, 1.0f, 0.0f};
    return FromBt(slot->groundNormal.normalized());
}

// The state is the one found by the last update that moved the character; an unknown id reads as
// InAir.
GroundState PhysicsWorld::GetCharacterGround(CharacterId id) const
{
    CharacterSlot const* slot = FindCharacter(*m_impl, id);
    return slot != nullptr ? slot->ground : GroundState::InAir;
}

} // namespace foundation::physics
