/*
 * Short builders for worlds, shapes and bodies, plus helpers that step a world and read a position
 * back. A test composes them: a shape goes into BodyOf, the result into CreateBody, and the id
 * returned is what PositionOf takes.
 */
#pragma once
// Small worlds and bodies the physics tests build on.
#include "Foundation/Physics/PhysicsWorld.h"

#include <gtest/gtest.h>
#include <memory>

namespace foundation::physics::testing
{

inline constexpr float kFrame = 1.0f / 60.0f;

inline std::unique_ptr<PhysicsWorld> MakeWorld(core::Float3 gravity = {0.0f, -9.81f, 0.0f},
                                               PhysicsWorldSettings settings = {})
{
    // The gravity argument replaces any gravity already set in the settings.
    settings.gravity = gravity;
    return std::make_unique<PhysicsWorld>(core::DefaultAllocator(), settings);
}

inline ShapeDesc BoxShape(core::Float3 halfExtents)
{
    ShapeDesc shape;
    shape.kind = ShapeKind::Box;
    shape.halfExtents = halfExtents;
    return shape;
}

inline ShapeDesc SphereShape(float radius)
{
    ShapeDesc shape;
    shape.kind = ShapeKind::Sphere;
    shape.radius = radius;
    return shape;
}

inline BodyDesc BodyOf(MotionKind motion, ShapeDesc const& shape, core::Float3 position = {})
{
    BodyDesc desc;
    desc.motion = motion;
    // The layer is derived from the motion so that the two agree. A test that wants another layer
    // changes the descriptor afterwards.
    desc.layer = motion == MotionKind::Static    ? PhysicsLayer::Static
                 : motion == MotionKind::Dynamic ? PhysicsLayer::Dynamic
                                                 : PhysicsLayer::Kinematic;
    desc.shapes.PushBack(shape);
    desc.position = position;
    return desc;
}

// A static ground plane y = height.
inline BodyId AddGround(PhysicsWorld& world, float height = 0.0f)
{
    ShapeDesc plane;
    plane.kind = ShapeKind::Plane;
    plane.planeNormal = {0.0f, 1.0f, 0.0f};
    // The plane is normal . p + constant = 0, so a ground at height 2 needs the constant -2.
    plane.planeConstant = -height;
    return world.CreateBody(BodyOf(MotionKind::Static, plane));
}

inline core::Float3 PositionOf(PhysicsWorld const& world, BodyId id)
{
    core::Float3 position;
    core::Quaternion rotation;
    world.GetBodyTransform(id, position, rotation);
    return position;
}

inline void Simulate(PhysicsWorld& world, float seconds)
{
    // Adding one half rounds to the nearest whole step, so a product just under a whole number
    // does not lose a step: 0.2 s gives 12.
    for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i)
        world.Step(kFrame, 1);
}

} // namespace foundation::physics::testing
