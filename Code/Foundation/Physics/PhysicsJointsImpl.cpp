// Joints between two bodies or a body and the world.
#include "Foundation/Physics/PhysicsWorldState.h"

#include <cmath>

namespace foundation::physics
{

namespace
{

// Holds two points between a minimum and a maximum distance, which the
// library's constraints cannot: one one-sided row along the line between them.
class DistanceConstraint final : public btTypedConstraint
{
public:
    // Both pivots are in the centre-of-mass frame of their own body, as Measure expects.
    DistanceConstraint(btRigidBody& a, btRigidBody& b, btVector3 const& pivotA, btVector3 const& pivotB,
                       btScalar minDistance, btScalar maxDistance)
        : btTypedConstraint(CONTACT_CONSTRAINT_TYPE, a, b), m_pivotA(pivotA), m_pivotB(pivotB), m_min(minDistance),
          m_max(maxDistance)
    {
    }

    // The solver asks for the row count before the rows. Measure picks the row from the bodies'
    // present pose; strictly between the two distances there is none, and the bodies move freely.
    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        info->m_numConstraintRows = m_row == Row::None ? 0 : 1;
        info->nub = m_row == Row::None ? 6 : 5;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        Measure();
        if (m_row == Row::None)
            return;
        btVector3 const n = m_direction;
        btVector3 const ra = m_worldA - m_rbA.getCenterOfMassPosition();
        btVector3 const rb = m_worldB - m_rbB.getCenterOfMassPosition();
        // Since n points from A to B, these entries make the row's speed the rate at which the
        // points close: n.(vA + wA x ra) - n.(vB + wB x rb). Flipping them would turn a pull into
        // a push.
        btVector3 const angularA = ra.cross(n), angularB = rb.cross(n);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[i] = n[i];
            info->m_J1angularAxis[i] = angularA[i];
            info->m_J2linearAxis[i] = -n[i];
            info->m_J2angularAxis[i] = -angularB[i];
        }
        // Turns a length error into the closing speed asked of the solver. With fps 60 and erp
        // 0.2, k is 12, so a distance of 2.5 against a maximum of 2 asks for 6 units per second.
        btScalar const k = info->fps * info->erp;
        // A positive impulse pulls the bodies together.
        switch (m_row)
        {
        case Row::Pull:
            info->m_constraintError[0] = k * (m_distance - m_max);
            // No negative impulse here: at the maximum the points may still come closer, but the
            // row does not push them apart.
            info->m_lowerLimit[0] = 0;
            info->m_upperLimit[0] = SIMD_INFINITY;
            break;
        case Row::Push:
            info->m_constraintError[0] = k * (m_distance - m_min);
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            info->m_upperLimit[0] = 0;
            break;
        case Row::Rod:
            info->m_constraintError[0] = k * (m_distance - m_max);
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            info->m_upperLimit[0] = SIMD_INFINITY;
            break;
        case Row::None:
            break;
        }
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    enum class Row
    {
        None,
        Pull,
        Push,
        Rod,
    };

    void Measure()
    {
        m_worldA = m_rbA.getCenterOfMassTransform() * m_pivotA;
        m_worldB = m_rbB.getCenterOfMassTransform() * m_pivotB;
        btVector3 const d = m_worldB - m_worldA;
        m_distance = d.length();
        // Coincident points have no direction, so up stands in and nothing is divided by zero.
        m_direction = m_distance > 1e-6f ? d / m_distance : btVector3(0, 1, 0);
        // The one-sided rows switch on just before the limit, so the solver has a row by the time
        // it is reached: with a maximum of 2, pulling starts at 1.999.
        constexpr btScalar kSlop = 1e-3f;
        // Tested first, because with equal bounds the pull row would stop the points parting but
        // let them close. A minimum above the maximum lands here too and is held at m_max.
        if (m_max - m_min < 1e-4f)
            m_row = Row::Rod;
        else if (m_distance >= m_max - kSlop)
            m_row = Row::Pull;
        else if (m_distance <= m_min + kSlop)
            m_row = Row::Push;
        else
            m_row = Row::None;
    }

    btVector3 m_pivotA, m_pivotB;
    btScalar m_min, m_max;
    btVector3 m_worldA{0, 0, 0}, m_worldB{0, 0, 0}, m_direction{0, 1, 0};
    btScalar m_distance = 0;
    Row m_row = Row::None;
};

// A world frame whose column `primary` is the axis and `secondary` the
// hinge normal axis; the third completes a right-handed basis.
btTransform AxisFrame(btVector3 const& origin, btVector3 const& axis, int primary)
{
    // The axis must have unit length, or the basis is no rotation. For axis (0, 1, 0) the normal
    // is (0, 0, -1), and a hinge's y becomes (-1, 0, 0).
    btVector3 const normal = ToBt(HingeNormalAxis(FromBt(axis)));
    btMatrix3x3 basis;
    if (primary == 2)
    {
        // Hinges turn about their frames' z.
        btVector3 const y = axis.cross(normal);
        basis.setValue(normal.x(), y.x(), axis.x(), normal.y(), y.y(), axis.y(), normal.z(), y.z(), axis.z());
    }
    else
    {
        // Sliders move along their frames' x.
        btVector3 const z = axis.cross(normal);
        basis.setValue(axis.x(), normal.x(), z.x(), axis.y(), normal.y(), z.y(), axis.z(), normal.z(), z.z());
    }
    return btTransform(basis, origin);
}

void Wake(PhysicsWorld::Impl& impl, BodyId id)
{
    BodySlot* slot = impl.Find(id);
    if (slot != nullptr && slot->motion != MotionKind::Static)
        slot->body->activate(true);
}

// An id resolves while its slot holds a constraint or is marked detached. A detached slot may have
// no constraint, so callers test that pointer before using it.
JointSlot* FindJoint(PhysicsWorld::Impl& impl, JointId id)
{
    if (!id.IsValid() || id.value >= impl.joints.Size())
        return nullptr;
    JointSlot& slot = impl.joints[id.value];
    return slot.constraint != nullptr || slot.detached ? &slot : nullptr;
}

} // namespace

// Leaves out the smaller of x and y and turns the remaining pair a quarter, which keeps the
// divisor large: at least about 0.7 for a unit axis. Axis (1, 0, 0) gives (0, 0, -1). The axis
// must not be zero.
core::Float3 HingeNormalAxis(core::Float3 axis)
{
    if (std::fabs(axis.x) > std::fabs(axis.y))
    {
        f32 const length = std::sqrt(axis.x * axis.x + axis.z * axis.z);
        return {axis.z / length, 0.0f, -axis.x / length};
    }
    f32 const length = std::sqrt(axis.y * axis.y + axis.z * axis.z);
    return {0.0f, axis.z / length, -axis.y / length};
}

JointId PhysicsWorld::CreateJoint(JointDesc const& desc)
{
    Impl& impl = *m_impl;
    BodySlot* a = impl.Find(desc.bodyA);
    if (a == nullptr)
        return {};
    BodySlot* b = nullptr;
    if (desc.bodyB.IsValid())
    {
        // A valid id that finds no body fails the call instead of tying A to the world.
        b = impl.Find(desc.bodyB);
        if (b == nullptr)
            return {};
    }
    if (u8(desc.kind) > u8(JointKind::Distance) || !IsFinite(desc.anchor))
        return {};
    btVector3 axis = IsFinite(desc.axis) ? ToBt(desc.axis) : btVector3(0, 1, 0);
    axis = axis.length2() > 1.1754944e-38f ? axis.normalized() : btVector3(0, 1, 0);
    btRigidBody& bodyA = *a->body;
    // The library's shared immovable body stands for the world. Its frame is the identity, so
    // pivots on that side are plain world coordinates.
    btRigidBody& bodyB = b != nullptr ? *b->body : btTypedConstraint::getFixedBody();
    btTransform const comA = bodyA.getCenterOfMassTransform();
    btTransform const comB = bodyB.getCenterOfMassTransform();
    btVector3 const anchor = ToBt(desc.anchor);
    bool const limited = desc.limitMax >= desc.limitMin;

    btTypedConstraint* constraint = nullptr;
    switch (desc.kind)
    {
    case JointKind::Fixed:
        // A's present frame expressed in B's, so the joint keeps the relative pose the bodies have
        // now.
        constraint = new btFixedConstraint(bodyA, bodyB, btTransform::getIdentity(), comB.inverse() * comA);
        break;
    case JointKind::Point:
        constraint = new btPoint2PointConstraint(bodyA, bodyB, comA.inverse() * anchor, comB.inverse() * anchor);
        break;
    case JointKind::Hinge:
    {
        btTransform const frame = AxisFrame(anchor, axis, 2);
        auto* hinge = new btHingeConstraint(bodyA, bodyB, comA.inverse() * frame, comB.inverse() * frame);
        if (limited)
            hinge->setLimit(desc.limitMin, desc.limitMax);
        // The hinge takes its motor limit as an impulse per step, hence the factor: a limit of 120
        // at a sub-step of 1/60 gives 2.
        if (desc.motorEnabled)
            hinge->enableAngularMotor(true, desc.motorTargetVelocity, desc.motorLimit * impl.subStep);
        constraint = hinge;
        break;
    }
    case JointKind::Slider:
    {
        // The frame sits at A's centre of mass, so the anchor plays no part for a slider.
        btTransform const frame = AxisFrame(comA.getOrigin(), axis, 0);
        auto* slider = new btSliderConstraint(bodyA, bodyB, comA.inverse() * frame, comB.inverse() * frame, true);
        if (limited)
        {
            slider->setLowerLinLimit(desc.limitMin);
            slider->setUpperLinLimit(desc.limitMax);
        }
        else
        {
            // A lower limit above the upper one tells the library that travel is free.
            slider->setLowerLinLimit(1);
            slider->setUpperLinLimit(-1);
        }
        slider->setLowerAngLimit(0);
        slider->setUpperAngLimit(0);
        // Set even when the motor is off: SetJointMotor changes only power and speed later and
        // relies on this force.
        slider->setMaxLinMotorForce(desc.motorLimit);
        slider->setTargetLinMotorVelocity(desc.motorTargetVelocity);
        slider->setPoweredLinMotor(desc.motorEnabled);
        constraint = slider;
        break;
    }
    case JointKind::Distance:
    {
        btVector3 const pointA = comA.getOrigin();
        btVector3 const pointB = b != nullptr ? comB.getOrigin() : anchor;
        btScalar const now = (pointB - pointA).length();
        // With the ends 3 apart, a minimum of -1 and a maximum of 5 hold them between 3 and 5; two
        // negative bounds make a rod of length 3.
        btScalar const minDistance = desc.minDistance < 0.0f ? now : desc.minDistance;
        btScalar const maxDistance = desc.maxDistance < 0.0f ? now : desc.maxDistance;
        if (!std::isfinite(minDistance) || !std::isfinite(maxDistance))
            return {};
        constraint = new DistanceConstraint(bodyA, bodyB, comA.inverse() * pointA, comB.inverse() * pointB,
                                            minDistance, maxDistance);
        break;
    }
    }
    if (constraint == nullptr)
        return {};
    // False keeps the two bodies colliding with each other. The world does not own the constraint;
    // DestroyJoint deletes it.
    impl.world->addConstraint(constraint, false);
    bodyA.activate(true);

    JointSlot slot;
    slot.constraint = constraint;
    slot.bodyA = desc.bodyA;
    slot.bodyB = b != nullptr ? desc.bodyB : BodyId{};
    slot.kind = desc.kind;
    slot.motorLimit = desc.motorLimit;
    // The first free slot is reused. A detached slot counts as taken although its constraint is
    // null, since its id must still resolve. Ids are plain indexes, so a reused slot hands out the
    // same id again.
    for (u32 i = 0; i < impl.joints.Size(); ++i)
    {
        if (impl.joints[i].constraint == nullptr && !impl.joints[i].detached)
        {
            impl.joints[i] = slot;
            return JointId{i};
        }
    }
    impl.joints.PushBack(slot);
    return JointId{u32(impl.joints.Size() - 1)};
}

void PhysicsWorld::DestroyJoint(JointId id)
{
    Impl& impl = *m_impl;
    JointSlot* slot = FindJoint(impl, id);
    if (slot == nullptr)
        return;
    // Done while the slot still names the bodies. A sleeping body would otherwise stay where the
    // joint had held it.
    Wake(impl, slot->bodyA);
    Wake(impl, slot->bodyB);
    if (slot->constraint != nullptr)
    {
        // The world must drop its pointer before the constraint is deleted.
        impl.world->removeConstraint(slot->constraint);
        delete slot->constraint;
    }
    *slot = JointSlot{};
}

bool PhysicsWorld::JointHolds(JointId id, BodyId body) const
{
    JointSlot const* slot = FindJoint(*m_impl, id);
    // A joint to the world stores an invalid bodyB, which would equal an invalid id, hence the
    // validity test.
    return slot != nullptr && body.IsValid() && (slot->bodyA == body || slot->bodyB == body);
}

void PhysicsWorld::SetJointMotor(JointId id, bool enabled, f32 targetVelocity)
{
    Impl& impl = *m_impl;
    JointSlot* slot = FindJoint(impl, id);
    if (slot == nullptr || slot->constraint == nullptr || !std::isfinite(targetVelocity))
        return;
    if (slot->kind == JointKind::Hinge)
        static_cast<btHingeConstraint*>(slot->constraint)
            ->enableAngularMotor(enabled, targetVelocity, slot->motorLimit * impl.subStep);
    else if (slot->kind == JointKind::Slider)
    {
        auto* slider = static_cast<btSliderConstraint*>(slot->constraint);
        slider->setPoweredLinMotor(enabled);
        slider->setTargetLinMotorVelocity(targetVelocity);
    }
    else
        return;
    // Switching the motor off or asking for speed 0 leaves sleeping bodies asleep.
    if (enabled && targetVelocity != 0.0f)
    {
        Wake(impl, slot->bodyA);
        Wake(impl, slot->bodyB);
    }
}

} // namespace foundation::physics
