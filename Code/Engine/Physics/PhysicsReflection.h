#pragma once
// The physics feature's reflected types, registered together.
namespace engine::physics
{

inline constexpr char const* kReflectionNamespace = "rtti::engine::physics";

// Once per process: the enums MotionKind, PhysicsLayer, ShapeKind and
// JointKind, then RigidBodyComponent, ColliderComponent, JointComponent,
// CharacterComponent and PhysicsSceneSettings.
void RegisterPhysicsComponentReflection();

} // namespace engine::physics
